// Flags, moves and deletions of messages on their server: each action runs
// in a session of the account's pool with the mailbox selected, refuses
// UIDs taken from rows cached under another UIDVALIDITY, and mirrors in the
// message cache only what the server accepted. A cache that cannot be
// opened or written never changes an outcome.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace vantaro::mail {

// A flag change: the change sent with UID STORE and the cached columns it
// sets (none = unchanged).
struct FlagChange {
  const char* change;
  std::optional<bool> seen;
  std::optional<bool> flagged;
};

// One UID's outcome, in the order the UIDs were given: none when the server
// accepted the action, else the text of the failure.
struct UidOutcome {
  std::uint32_t uid;
  std::optional<std::string> error;
};

// The error of the functions below is the text to answer with: the failure
// to take a session, to select the mailbox, or the UIDVALIDITY change.

// UID STORE of `change` for each UID, all sent in one flight, and the
// cached flags of each UID the server accepted. Without a change (the caller knew no such
// action) every UID fails with "unknown action" once the mailbox is
// selected.
Result<std::vector<UidOutcome>> set_flags(const std::string& account_id, const std::string& mailbox,
                                          const std::optional<FlagChange>& change,
                                          const std::vector<std::uint32_t>& uids);

// UID STORE 1:* +FLAGS (\Seen), then every cached row of the mailbox read.
Result<void> mark_all_read(const std::string& account_id, const std::string& mailbox);

// Moves each UID to `target`: UID MOVE where offered; otherwise UID COPY,
// \Deleted on the original and, at the end, UID EXPUNGE of exactly the
// originals (UIDPLUS) or, as the last resort, a plain EXPUNGE. The COPYs
// (or MOVEs) go in one flight, then the STOREs of the UIDs whose copy
// succeeded with the expunge behind them in another. A moved
// message's cached row follows it (under its new UID when the server told
// it, with the target's retention). A UID listed twice is moved once; its
// later outcomes repeat the first.
Result<std::vector<UidOutcome>> move_messages(const std::string& account_id, const std::string& mailbox,
                                              const std::string& target, const std::vector<std::uint32_t>& uids);

// UID STORE +FLAGS (\Deleted), then UID EXPUNGE of that UID (UIDPLUS) or a
// plain EXPUNGE; the cached row goes once both were accepted.
Result<void> delete_message(const std::string& account_id, const std::string& mailbox, std::uint32_t uid);

}  // namespace vantaro::mail
