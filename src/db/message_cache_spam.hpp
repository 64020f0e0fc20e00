// The message cache's part of the spam and unsubscribe action.
//
// Error rule: the error is the engine's text, or "Query returned no rows"
// when the message is not cached.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.hpp"
#include "db/message_cache_store.hpp"

namespace vantaro::db {

class Database;
class Statement;

// The columns of one cached message that the spam action reads.
struct UnsubscribeMessage {
  std::string from_addr;
  std::string body_text;
  std::string body_html;
  std::string raw_source;  // bytes, stored as TEXT or BLOB
};

// The message (account, mailbox, UID), read in full and its statement
// finished before this returns; the error is the engine's text, or "Query
// returned no rows" when it is not cached.
Result<UnsubscribeMessage> load_unsubscribe_message(Database& db, const std::string& account_id,
                                                    const std::string& mailbox, std::uint32_t uid);

}  // namespace vantaro::db
