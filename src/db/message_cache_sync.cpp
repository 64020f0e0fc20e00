/*
 * Reads and writes what the local database holds of a mailbox's cached messages for comparison
 * with the server: flags, UID spans, the mod-sequence and the fetch's progress marks. The reading
 * functions treat a failed query or an out-of-range number as nothing kept. `apply_server_state`
 * writes results back over several statements and stops at the first error, so it relies on the
 * caller's transaction to undo a partial write. The two forget functions clear the marks so that a
 * later fetch has nothing old to build on.
 */
#include "db/message_cache_sync.hpp"

#include <utility>

#include "db/database.hpp"
#include "db/time_text.hpp"

namespace vantaro::db {

std::vector<MessageFlags> cached_flags(Database& db, std::string_view account_id, std::string_view mailbox,
                                       std::size_t count, std::optional<std::uint32_t> below,
                                       std::uint32_t at_least) {
  std::vector<MessageFlags> rows;
  // The parameters are bound by number, not by their place in the text, so ?5 may stand before ?4.
  // With ?3 NULL the upper bound drops out; otherwise it is exclusive, while ?5 is inclusive:
  // `below` 50 and `at_least` 40 select UIDs 49 down to 40.
  auto st = db.prepare(
      "SELECT uid, seen, flagged FROM mail_messages WHERE account_id = ?1 AND mailbox = ?2 "
      "AND (?3 IS NULL OR uid < ?3) AND uid >= ?5 ORDER BY uid DESC LIMIT ?4");
  if (!st) return rows;
  st->bind_all(account_id, mailbox, below, static_cast<std::int64_t>(count), at_least);
  while (true) {
    auto row = st->step();
    if (!row || !*row) break;
    const std::int64_t uid = st->integer_or_zero(0);
    // The column is 64 bits wide but a UID is 32, so a value outside 1 to 0xFFFFFFFF is skipped
    // before the cast could cut it. A skipped row has already counted towards LIMIT, so the list
    // can be shorter than `count`.
    if (uid <= 0 || uid > 0xFFFFFFFFll) continue;
    rows.push_back({static_cast<std::uint32_t>(uid), st->integer_or_zero(1) != 0, st->integer_or_zero(2) != 0});
  }
  return rows;
}

std::optional<KeptModSequence> kept_mod_sequence(Database& db, std::string_view account_id,
                                                 std::string_view mailbox) {
  auto st = db.prepare(
      "SELECT uid_validity, highest_modseq, "
      "(SELECT MIN(uid) FROM mail_messages WHERE account_id = ?1 AND mailbox = ?2), "
      "(SELECT MAX(uid) FROM mail_messages WHERE account_id = ?1 AND mailbox = ?2) "
      "FROM mailbox_mod_sequence WHERE account_id = ?1 AND mailbox = ?2");
  if (!st) return std::nullopt;
  st->bind_all(account_id, mailbox);
  auto row = st->step();
  if (!row || !*row) return std::nullopt;
  const std::int64_t validity = st->integer_or_zero(0);
  const std::int64_t modseq = st->integer_or_zero(1);
  const std::int64_t lowest = st->integer_or_zero(2);
  const std::int64_t highest = st->integer_or_zero(3);
  auto in_u32 = [](std::int64_t v) { return v > 0 && v <= 0xFFFFFFFFll; };
  // A mod-sequence means something only together with a valid UIDVALIDITY, so if either is
  // unusable the whole record counts as not kept.
  if (!in_u32(validity) || modseq <= 0) return std::nullopt;
  KeptModSequence kept;
  kept.uid_validity = static_cast<std::uint32_t>(validity);
  kept.highest_modseq = modseq;
  // MIN and MAX are NULL for a mailbox without rows and arrive here as 0. The two ends are set
  // together or not at all, so a reader never meets half a span.
  if (in_u32(lowest) && in_u32(highest)) {
    kept.lowest_uid = static_cast<std::uint32_t>(lowest);
    kept.highest_uid = static_cast<std::uint32_t>(highest);
  }
  return kept;
}

StoredSyncState read_sync_state(Database& db, std::string_view account_id, std::string_view mailbox) {
  StoredSyncState out;
  auto in_u32 = [](std::int64_t v) { return v > 0 && v <= 0xFFFFFFFFll; };
  // The span has its own query because a mailbox can have cached rows while it has no row in
  // mailbox_mod_sequence. Each part of the result is read separately, and a failure in one leaves
  // the others usable.
  if (auto st = db.prepare(
          "SELECT (SELECT MIN(uid) FROM mail_messages WHERE account_id = ?1 AND mailbox = ?2), "
          "(SELECT MAX(uid) FROM mail_messages WHERE account_id = ?1 AND mailbox = ?2)")) {
    st->bind_all(account_id, mailbox);
    if (auto row = st->step(); row && *row) {
      const std::int64_t lowest = st->integer_or_zero(0);
      const std::int64_t highest = st->integer_or_zero(1);
      if (in_u32(lowest) && in_u32(highest)) {
        out.lowest_uid = static_cast<std::uint32_t>(lowest);
        out.highest_uid = static_cast<std::uint32_t>(highest);
      }
    }
  }
  if (auto st = db.prepare(
          "SELECT uid_validity, frontier, sweep_run, sweep_below, changes_run FROM mailbox_sync_state "
          "WHERE account_id = ?1 AND mailbox = ?2")) {
    st->bind_all(account_id, mailbox);
    // A row with an unusable UIDVALIDITY is treated as absent, as its frontier and sweep place
    // cannot be tied to any state of the mailbox.
    if (auto row = st->step(); row && *row && in_u32(st->integer_or_zero(0))) {
      MailboxSyncRow sync;
      sync.uid_validity = static_cast<std::uint32_t>(st->integer_or_zero(0));
      const std::int64_t frontier = st->integer_or_zero(1);
      const std::int64_t below = st->integer_or_zero(3);
      sync.frontier = in_u32(frontier) ? static_cast<std::uint32_t>(frontier) : 0;
      sync.sweep_run = st->integer_or_zero(2);
      sync.sweep_below = in_u32(below) ? static_cast<std::uint32_t>(below) : 0;
      sync.changes_run = st->integer_or_zero(4);
      out.row = sync;
    }
  }
  out.kept = kept_mod_sequence(db, account_id, mailbox);
  return out;
}

// Both ends of a range are inclusive, and a range that fails to read adds nothing. Each range is
// counted by itself, so overlapping ones count a row twice: (1,5) and (4,8) count UID 4 two times.
std::size_t count_cached_in(Database& db, std::string_view account_id, std::string_view mailbox,
                            const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges) {
  std::size_t count = 0;
  auto st = db.prepare(
      "SELECT COUNT(*) FROM mail_messages WHERE account_id = ?1 AND mailbox = ?2 AND uid BETWEEN ?3 AND ?4");
  if (!st) return 0;
  for (const auto& [low, high] : ranges) {
    // SQLite refuses new bindings on a statement that has been stepped, so the reset has to come
    // before the bind.
    st->reset();
    st->bind_all(account_id, mailbox, low, high);
    if (auto row = st->step(); row && *row) count += static_cast<std::size_t>(st->integer_or_zero(0));
  }
  return count;
}

Result<void> apply_server_state(Database& db, std::string_view account_id, std::string_view mailbox,
                                const ServerState& state) {
  // Taken once, so the rows changed by one call share the same updated_at.
  const std::string now = now_rfc3339();
  if (!state.flags.empty()) {
    // The last condition leaves rows that already match untouched, which keeps their updated_at.
    // IS NOT also compares correctly with NULL. A UID that is not cached matches no row and is not
    // inserted.
    auto st = db.prepare(
        "UPDATE mail_messages SET seen = ?4, flagged = ?5, updated_at = ?6 "
        "WHERE account_id = ?1 AND mailbox = ?2 AND uid = ?3 AND (seen IS NOT ?4 OR flagged IS NOT ?5)");
    if (!st) return std::move(st).take_error();
    for (const MessageFlags& f : state.flags) {
      st->reset();
      st->bind_all(account_id, mailbox, f.uid, f.seen ? 1 : 0, f.flagged ? 1 : 0, now);
      if (auto done = st->run(); !done) return done;
    }
  }
  if (!state.gone.empty()) {
    auto st = db.prepare(
        "DELETE FROM mail_messages WHERE account_id = ?1 AND mailbox = ?2 AND uid BETWEEN ?3 AND ?4");
    if (!st) return std::move(st).take_error();
    for (const auto& [low, high] : state.gone) {
      st->reset();
      st->bind_all(account_id, mailbox, low, high);
      if (auto done = st->run(); !done) return done;
    }
  }
  // A new mod-sequence takes precedence over `forget_modseq`. It replaces the stored one even when
  // lower, because values under different UIDVALIDITYs cannot be compared.
  if (state.highest_modseq) {
    auto written = db.run(
        "INSERT INTO mailbox_mod_sequence (account_id, mailbox, uid_validity, highest_modseq) "
        "VALUES (?1, ?2, ?3, ?4) ON CONFLICT (account_id, mailbox) DO UPDATE SET "
        "uid_validity = excluded.uid_validity, highest_modseq = excluded.highest_modseq",
        account_id, mailbox, state.highest_modseq->first, state.highest_modseq->second);
    if (!written) return written;
  } else if (state.forget_modseq) {
    if (auto forgot = db.run("DELETE FROM mailbox_mod_sequence WHERE account_id = ?1 AND mailbox = ?2",
                             account_id, mailbox);
        !forgot) {
      return forgot;
    }
  }
  if (state.sync) {
    // The right-hand sides of the update see the old row, so the CASE still compares with the old
    // UIDVALIDITY although that column is set too. With 120 stored under 7, an incoming 100 under
    // 7 keeps 120, but 100 under 8 stores 100. The sweep and run fields are simply overwritten.
    auto written = db.run(
        "INSERT INTO mailbox_sync_state (account_id, mailbox, uid_validity, frontier, sweep_run, sweep_below, "
        "changes_run) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT (account_id, mailbox) DO UPDATE SET "
        "frontier = CASE WHEN uid_validity = excluded.uid_validity "
        "THEN MAX(frontier, excluded.frontier) ELSE excluded.frontier END, "
        "uid_validity = excluded.uid_validity, sweep_run = excluded.sweep_run, "
        "sweep_below = excluded.sweep_below, changes_run = excluded.changes_run",
        account_id, mailbox, static_cast<std::int64_t>(state.sync->uid_validity),
        static_cast<std::int64_t>(state.sync->frontier), state.sync->sweep_run,
        static_cast<std::int64_t>(state.sync->sweep_below), state.sync->changes_run);
    if (!written) return written;
  }
  return Ok();
}

// Setting the frontier to 0 also lifts the rule that it only rises: the next write under the same
// UIDVALIDITY takes MAX(0, new), which is the new value even if it is lower than before.
Result<void> forget_mod_sequence(Database& db, std::string_view account_id, std::string_view mailbox) {
  if (auto done = db.run("DELETE FROM mailbox_mod_sequence WHERE account_id = ?1 AND mailbox = ?2", account_id,
                         mailbox);
      !done) {
    return done;
  }
  // The run marks stay: a mailbox cleared and fetched again in one run is
  // not fetched for the run's first time again.
  return db.run("UPDATE mailbox_sync_state SET frontier = 0, sweep_below = 0 WHERE account_id = ?1 AND mailbox = ?2",
                account_id, mailbox);
}

// Only the two tables of fetch state are cleared; the cached messages stay. If the first delete
// fails, the second is not tried.
Result<void> forget_account_sync_state(Database& db, std::string_view account_id) {
  if (auto done = db.run("DELETE FROM mailbox_mod_sequence WHERE account_id = ?1", account_id); !done) return done;
  return db.run("DELETE FROM mailbox_sync_state WHERE account_id = ?1", account_id);
}

}  // namespace vantaro::db
