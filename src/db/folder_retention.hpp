// The retention period a virtual folder gives the messages moved into the
// server mailbox of the same name.
#pragma once

#include <cstdint>
#include <string_view>

namespace vantaro::db {

class Database;

// The auto_delete_days of the first live virtual folder (deleted_at NULL)
// named exactly `name`, of any scope and account, as the store yields it;
// 0 when there is none, the value is not an integer or the read fails.
std::int64_t folder_retention_days(Database& db, std::string_view name);

}  // namespace vantaro::db
