// The cache side of the mailbox actions (flag, move and delete commands):
// each mirrors a change the server has already accepted. Flag changes of
// single messages use update_message_flags, deletions delete_cached_message.
//
// Error rule: a failure is dropped; the server holds the truth and the next
// header fetch brings the cache back in line.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/result.hpp"
#include "db/message_cache_store.hpp"

namespace vantaro::db {

class Database;
class Statement;

// Marks every cached message of one mailbox read (seen 1, updated_at now).
void mark_mailbox_read(Database& db, std::string_view account_id, std::string_view mailbox);

// Carries a cached message along with a move on the server. When the server
// reported the UID the message has in the target mailbox (`target_uid`),
// the row is copied to (account, target mailbox, that UID): subject, the
// three address fields, date, seen, flagged, and updated_at now. A row
// already there keeps its other columns; a new one takes the defaults (no
// bodies or source, folder INBOX, nothing scheduled). Then, for a
// `retention_days` above 0, the target row is scheduled for deletion:
// auto_delete_days, delete_after_at = its Date plus the days ('' when the
// Date cannot be read) and delete_status 'pending'. Without a target UID
// nothing is written there (the next header fetch of the target brings the
// message). The source row is removed in every case. A missing source row
// copies nothing; each step's failure is dropped.
void move_cached_message(Database& db, std::string_view account_id,
                         std::string_view source_mailbox, std::uint32_t source_uid,
                         std::string_view target_mailbox, std::optional<std::uint32_t> target_uid,
                         std::int64_t retention_days);

}  // namespace vantaro::db
