// Flags, moves and deletions of messages on their server: each action runs
// in a session of the account's pool with the mailbox selected, refuses
// UIDs taken from rows cached under another UIDVALIDITY, and mirrors in the
// message cache only what the server accepted. The cache write's outcome
// is part of the action's: a failed one is given beside the server's
// outcomes. A store that cannot be written (open for reading only) makes
// every action refuse before anything reaches the server.
//
// Actions that take two steps on the server (a move without MOVE, a
// delete) write an intent row before the first and remove it with the
// cache write after the last; `finish_pending_intents` finishes an action
// that was cut between them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "db/database.hpp"
#include "mail/session_pool.hpp"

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

// What became of the local copy of what the server accepted: nothing when
// the cache followed, else the store's text.
using CacheFailure = std::optional<std::string>;

struct ActionRows {
  std::vector<UidOutcome> rows;
  CacheFailure cache_failure;
};

// The error of the functions below is the text to answer with: the failure
// to take a session, to select the mailbox, the UIDVALIDITY change, or the
// store's refusal to be written.

// UID STORE of `change` for each UID, all sent in one flight, and the
// cached flags of each UID the server accepted. Without a change (the caller knew no such
// action) every UID fails with "unknown action" once the mailbox is
// selected.
Result<ActionRows> set_flags(const std::string& account_id, const std::string& mailbox,
                             const std::optional<FlagChange>& change, const std::vector<std::uint32_t>& uids);

// UID STORE 1:* +FLAGS (\Seen), then every cached row of the mailbox read.
Result<CacheFailure> mark_all_read(const std::string& account_id, const std::string& mailbox);

// Moves the UIDs to `target` with one command for the whole set (for each
// 2,000 UIDs of a larger selection): UID MOVE
// where offered; otherwise UID COPY, then UID STORE \Deleted of the copied
// originals with UID EXPUNGE of exactly them (UIDPLUS) or, as the last
// resort, a plain EXPUNGE behind it. A set command the server refuses is
// sent again per UID, so each UID gets its own outcome (not after
// TRYCREATE, which no UID of the set can pass). A moved message's cached
// row, as read before the move, follows it under the UID the server gave
// it (COPYUID), with the target's retention. A UID listed twice is moved
// once; its later outcomes repeat the first.
Result<ActionRows> move_messages(const std::string& account_id, const std::string& mailbox,
                                 const std::string& target, const std::vector<std::uint32_t>& uids);

// UID STORE +FLAGS (\Deleted), then UID EXPUNGE of that UID (UIDPLUS) or a
// plain EXPUNGE; the cached row goes once both were accepted.
Result<CacheFailure> delete_message(const std::string& account_id, const std::string& mailbox, std::uint32_t uid);

// Finishes the account's actions on `mailbox` that were cut between their
// steps, on `session` (which selects it): a delete, and a move whose copy
// the server had accepted, get their \Deleted and expunge (by UID where
// UIDPLUS allows) and their cached source rows removed; a move cut before
// its copy was answered is finished for the originals whose Message-ID the
// target holds (the copy happened) and given up for the others, which stay
// where they are (nothing is lost). A mailbox with a new UIDVALIDITY drops its
// intents unfinished. An intent whose step fails on the connection stays
// for the next try; one the server refuses is dropped. Nothing is sent
// when the mailbox has no intent.
void finish_pending_intents(db::Database& db, PooledSession& session, const std::string& account_id,
                            const std::string& mailbox);

// The same for every account and mailbox with intents (the start-up pass):
// a session of the account's pool for each.
void finish_all_pending_intents(db::Database& db);

}  // namespace vantaro::mail
