// The cache side of the mailbox actions (flag, move and delete commands):
// each mirrors a change the server has already accepted, and the intent
// journal of the actions that take two steps on the server.
//
// Error rule: every write gives its outcome (the engine's text, or the
// store's refusal when it is open for reading only), so the action can say
// that its local copy was not updated; the server holds the truth and the
// next header fetch brings the cache back in line. Each write is one
// transaction: a failed one leaves the cache as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "db/message_cache_store.hpp"

namespace vantaro::db {

class Database;
class Statement;

// Marks every cached message of one mailbox read (seen 1, updated_at now).
Result<void> mark_mailbox_read(Database& db, std::string_view account_id, std::string_view mailbox);

// Sets \Seen and/or \Flagged (and updated_at) of each listed UID's row, all
// in one transaction; a UID without a row changes nothing.
Result<void> set_cached_flags(Database& db, std::string_view account_id, std::string_view mailbox,
                              const std::vector<std::uint32_t>& uids, std::optional<bool> seen,
                              std::optional<bool> flagged);

// What a moved message's cached row carries to its target: the header
// fields and the flags of its source row, read before the move was sent.
using MovedRow = HeaderRow;

// The cached rows of `uids` in a mailbox (those that have one), read before
// a move is sent, so the move writes its target rows from them whatever
// another connection does to the source rows meanwhile.
Result<std::vector<MovedRow>> rows_to_move(Database& db, std::string_view account_id, std::string_view mailbox,
                                           const std::vector<std::uint32_t>& uids);

// One message the server moved: its source UID and, when the server told
// it, its UID in the target mailbox.
struct MovedMessage {
  std::uint32_t source_uid = 0;
  std::optional<std::uint32_t> target_uid;
};

// Carries moved messages' cached rows along, in one transaction: for each
// moved message whose row was read before the move (`read_before`) and
// whose target UID is known, a row (account, target, target UID) with the
// header fields and flags read and updated_at now, unless the target
// already holds a row at that UID (another message's, or this one's as a
// header fetch of the target stored it: it is never overwritten); a new
// row takes the defaults for everything else (no bodies or source, folder
// INBOX) and, for a `retention_days` above 0, is scheduled for deletion
// (auto_delete_days, delete_after_at = its Date plus the days, '' when the
// Date cannot be read, delete_status 'pending'). Every moved message's
// source row is removed. With `intent`, that journal row goes too.
Result<void> record_move(Database& db, std::string_view account_id, std::string_view source_mailbox,
                         std::string_view target_mailbox, const std::vector<MovedRow>& read_before,
                         const std::vector<MovedMessage>& moved, std::int64_t retention_days,
                         std::optional<std::int64_t> intent);

// Removes the cached rows of `uids` and, with `intent`, that journal row,
// in one transaction.
Result<void> remove_cached_messages(Database& db, std::string_view account_id, std::string_view mailbox,
                                    const std::vector<std::uint32_t>& uids, std::optional<std::int64_t> intent);

// The UIDVALIDITY last noted for a mailbox, nothing when none was (or the
// read fails).
std::optional<std::uint32_t> noted_uid_validity(Database& db, std::string_view account_id,
                                                std::string_view mailbox);

// ---- The intent journal (table mail_action_intents) ----

enum class IntentKind { Move, Delete };

// A two-step action begun and not yet seen through.
struct Intent {
  std::int64_t id = 0;
  std::string account_id;
  std::string mailbox;
  std::uint32_t uid_validity = 0;  // 0: the server showed none
  IntentKind kind = IntentKind::Move;
  std::string target_mailbox;  // '' for a delete
  std::string uids;            // a UID set text of `mailbox`
  bool copied = false;         // a move whose copy the server accepted
};

// Writes the journal row of an action about to begin; gives its id.
Result<std::int64_t> begin_intent(Database& db, std::string_view account_id, std::string_view mailbox,
                                  std::uint32_t uid_validity, IntentKind kind, std::string_view target_mailbox,
                                  std::string_view uids);

// A move's copy was accepted for the messages of `uids` (a set text).
Result<void> note_intent_copied(Database& db, std::int64_t id, std::string_view uids);

Result<void> clear_intent(Database& db, std::int64_t id);

// The journal rows, oldest first: of one account's mailbox, or all of them.
Result<std::vector<Intent>> pending_intents(Database& db, std::optional<std::string_view> account_id = std::nullopt,
                                            std::optional<std::string_view> mailbox = std::nullopt);

}  // namespace vantaro::db
