// The virtual folders (table virtual_folders; account folders are synced).
// A folder is a named view of the cached mail: messages, rules, contacts and
// vendors name it by its text, not by its id. System folders (scope
// 'system', account '') show for every account; account folders belong to
// one account. Every write stamps the row as a local edit (sync_status
// 'pending', updated_at = now, last_modified_device_id = the device
// identity).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "db/accounts.hpp"

namespace vantaro::db {

class Database;

struct VirtualFolder {
  std::string id;
  std::string name;
  std::string scope;
  std::string account_id;
  std::int64_t sort_order = 0;
  std::string color;
  std::string icon;
  std::int64_t auto_delete_days = 0;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;
};

// The live system folders, then the live folders of `account_id` (none when
// it is empty), each by sort order and then by the store's LOWER of the
// name. Never a partial list. Errors: "DB prepare failed: {}", "DB query
// failed: {}", "DB row read failed: {}".
Result<std::vector<VirtualFolder>> list_virtual_folders(Database& db,
                                                        const std::string& account_id);

// True when a live folder of this scope and account has the name under the
// store's LOWER of both; a failing check gives false.
bool folder_name_taken(Database& db, const std::string& scope, const std::string& account_id,
                       const std::string& name);

// One more than the highest sort order of the live folders of this scope and
// account; 0 when there are none or the query fails.
std::int64_t next_folder_sort_order(Database& db, const std::string& scope,
                                    const std::string& account_id);

// Inserts a new live folder with a new id (name, scope, account, sort order,
// colour, icon and retention as given). Error: "Create virtual folder
// failed: {}".
Result<void> insert_virtual_folder(Database& db, const VirtualFolder& folder,
                                   const EditStamp& stamp);

// True when a row with the id (deleted or not) is a system folder; a failing
// count gives false.
bool is_system_folder(Database& db, const std::string& id);

// True when renaming folder `id` to `name` would give it the name of another
// live folder: a system folder or a folder of the same account, compared
// under the store's LOWER. A name equal to the folder's own one under LOWER
// is never taken. A failing check gives false.
bool rename_target_taken(Database& db, const std::string& id, const std::string& name);

// Sets name and retention of the live folder with the id. The value is the
// account of the folder changed, or nothing when no live folder has the id.
// Error: "Rename virtual folder failed: {}".
Result<std::optional<std::string>> rename_virtual_folder(Database& db, const std::string& id,
                                                         const std::string& name,
                                                         std::int64_t auto_delete_days,
                                                         const EditStamp& stamp);

// Soft delete of the live folder with the id. No live folder with the id is
// not an error. Error: "Delete virtual folder failed: {}".
Result<void> delete_virtual_folder(Database& db, const std::string& id, const EditStamp& stamp);

// The retention period a folder gives the messages moved into the server
// mailbox of its name: the auto_delete_days of the first live folder named
// exactly `name`, of any scope and account, as the store yields it; 0 when
// there is none, the value is not an integer or the read fails.
std::int64_t folder_retention_days(Database& db, const std::string& name);

}  // namespace vantaro::db
