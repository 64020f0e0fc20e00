// Keeping a mailbox's cached rows in line with its server: the flags and
// the existence of messages the header fetch found changed elsewhere (on
// another device, by a server-side filter, by a command of ours that was
// cut short), and the mailbox's highest mod-sequence (RFC 7162), kept under
// the UIDVALIDITY it was read with, so the next fetch can ask only for
// what changed since.
//
// Error rule: reads give what they could read (nothing on failure, which
// only makes the next fetch compare more); `apply_server_state` gives the
// engine's text, so the fetch can tell what it could not store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace vantaro::db {

class Database;

// The seen and flagged state of one message, cached or as the server has it.
struct MessageFlags {
  std::uint32_t uid = 0;
  bool seen = false;
  bool flagged = false;
};

// The cached flags of a mailbox's rows, highest UID first: the newest
// `count` rows, of those under `below` and at or above `at_least` where
// given.
std::vector<MessageFlags> cached_flags(Database& db, std::string_view account_id, std::string_view mailbox,
                                       std::size_t count, std::optional<std::uint32_t> below = std::nullopt,
                                       std::uint32_t at_least = 0);

// What is kept of a mailbox for asking its server what changed: the highest
// mod-sequence last brought in line, under its UIDVALIDITY, and the lowest
// and highest cached UID (0 without rows).
struct KeptModSequence {
  std::uint32_t uid_validity = 0;
  std::int64_t highest_modseq = 0;
  std::uint32_t lowest_uid = 0;
  std::uint32_t highest_uid = 0;
};
std::optional<KeptModSequence> kept_mod_sequence(Database& db, std::string_view account_id,
                                                 std::string_view mailbox);

// What the header fetch keeps of a mailbox between fetches (see
// mailbox_sync_state), under the UIDVALIDITY it was read with; read as one
// with the kept mod-sequence and the span of the cached UIDs.
struct MailboxSyncRow {
  std::uint32_t uid_validity = 0;
  std::uint32_t frontier = 0;     // 0: none kept yet
  std::int64_t sweep_run = 0;     // the start of the run that began the sweep
  std::uint32_t sweep_below = 0;  // 0: every older row compared
  std::int64_t changes_run = 0;   // the run that first asked for changes
};
struct StoredSyncState {
  std::optional<MailboxSyncRow> row;
  std::optional<KeptModSequence> kept;  // lowest and highest cached UID too
  std::uint32_t lowest_uid = 0;         // of the cached rows, 0 without rows
  std::uint32_t highest_uid = 0;
};
StoredSyncState read_sync_state(Database& db, std::string_view account_id, std::string_view mailbox);

// The cached rows of a mailbox whose UIDs lie in `ranges` (low, high).
std::size_t count_cached_in(Database& db, std::string_view account_id, std::string_view mailbox,
                            const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges);

// What a fetch found the server to hold for cached rows.
struct ServerState {
  std::vector<MessageFlags> flags;  // rows whose cached flags differ are updated
  std::vector<std::pair<std::uint32_t, std::uint32_t>> gone;  // UID ranges the server no longer has
  // The highest mod-sequence to keep, with its UIDVALIDITY; nothing keeps
  // what is kept.
  std::optional<std::pair<std::uint32_t, std::int64_t>> highest_modseq;
  // The kept mod-sequence is forgotten (an answer it brought was not
  // believed, or one over 63 bits came); the next fetch compares in full.
  bool forget_modseq = false;
  // The fetch's own state to write; a frontier kept under the same
  // UIDVALIDITY only rises (two instances may write in either order).
  std::optional<MailboxSyncRow> sync;
};

// Applies `state` on the caller's open transaction: flags (and updated_at)
// of the rows that differ, the removal of the rows gone (their deletion
// schedules with them), and the mod-sequence. The engine's text on failure.
Result<void> apply_server_state(Database& db, std::string_view account_id, std::string_view mailbox,
                                const ServerState& state);

// Forgets a mailbox's kept mod-sequence and the fetch's frontier and sweep
// place (not the marks of the run that made its first fetch), so the next
// fetch starts anew (after its rows were cleared or replaced).
Result<void> forget_mod_sequence(Database& db, std::string_view account_id, std::string_view mailbox);

// Forgets what the header fetch kept of every mailbox of an account (when
// the account is deleted).
Result<void> forget_account_sync_state(Database& db, std::string_view account_id);

}  // namespace vantaro::db
