/*
 * Carries server-side flag, move and delete actions over to the cached rows, and journals the
 * actions that take two steps. Lists of UIDs are worked off with one prepared statement, re-run
 * per UID inside a single transaction. A journaled move goes from rows_to_move, which copies the
 * rows before the server is asked, through begin_intent and note_intent_copied to record_move,
 * which writes the target rows from that copy, drops the source rows and deletes the journal row
 * in one commit. A journaled delete needs no copy and ends in remove_cached_messages. What an
 * interrupted action leaves behind is read back by pending_intents.
 */
#include "db/message_cache_actions.hpp"

#include <string>
#include <unordered_map>
#include <utility>

#include "db/database.hpp"
#include "db/message_cache_reading.hpp"
#include "db/time_text.hpp"
#include "helpers/dates.hpp"

namespace vantaro::db {

namespace {

constexpr const char* kDeleteRow = "DELETE FROM mail_messages WHERE account_id = ?1 AND mailbox = ?2 AND uid = ?3";
constexpr const char* kDeleteIntent = "DELETE FROM mail_action_intents WHERE id = ?1";

// Runs `write` in one transaction that takes the write lock at once: all
// of it is stored, or nothing is and the engine's text is given.
template <class Write>
Result<void> in_one_transaction(Database& db, Write&& write) {
  auto tx = Transaction::begin(db, true);
  if (!tx) return std::move(tx).take_error();
  // A failed write returns before the commit, so tx goes out of scope uncommitted and the rows
  // written earlier in the same call are not kept.
  if (auto done = write(); !done) return done;
  return tx->commit();
}

// Steps a reused statement once with fresh bindings.
template <class... Values>
Result<void> run_again(Statement& st, const Values&... values) {
  // SQLite refuses new bindings on a statement that is still mid-run, so the reset has to come
  // first. A reset keeps the old values, which is why they are cleared separately.
  st.reset();
  st.clear_bindings();
  st.bind_all(values...);
  auto done = st.run();
  // The outcome is already held in done; this reset only ends the statement's run, so it is not
  // still active when the transaction commits.
  st.reset();
  return done;
}

}  // namespace

Result<void> mark_mailbox_read(Database& db, std::string_view account_id, std::string_view mailbox) {
  return db.run("UPDATE mail_messages SET seen = 1, updated_at = ?1 WHERE account_id = ?2 AND mailbox = ?3",
                now_rfc3339(), account_id, mailbox);
}

Result<void> set_cached_flags(Database& db, std::string_view account_id, std::string_view mailbox,
                              const std::vector<std::uint32_t>& uids, std::optional<bool> seen,
                              std::optional<bool> flagged) {
  // With no UIDs or no flag to set, the write lock is not taken. Without the flag test, the
  // statement would still change updated_at on each listed row.
  if (uids.empty() || (!seen && !flagged)) return Ok();
  return in_one_transaction(db, [&]() -> Result<void> {
    // An absent value keeps its column: COALESCE(NULL, seen) is seen.
    auto st = db.prepare(
        "UPDATE mail_messages SET seen = COALESCE(?1, seen), flagged = COALESCE(?2, flagged), updated_at = ?3 "
        "WHERE account_id = ?4 AND mailbox = ?5 AND uid = ?6");
    if (!st) return std::move(st).take_error();
    // Taken once, so all rows of this call carry the same updated_at.
    const std::string now = now_rfc3339();
    for (std::uint32_t uid : uids) {
      // With seen = true and flagged absent, a row at seen 0, flagged 1 ends at seen 1, flagged 1.
      if (auto done = run_again(*st, seen, flagged, now, account_id, mailbox, uid); !done) return done;
    }
    return Ok();
  });
}

Result<std::vector<MovedRow>> rows_to_move(Database& db, std::string_view account_id, std::string_view mailbox,
                                           const std::vector<std::uint32_t>& uids) {
  auto st = db.prepare(
      "SELECT subject, from_addr, to_addr, cc_addr, date, seen, flagged FROM mail_messages "
      "WHERE account_id = ?1 AND mailbox = ?2 AND uid = ?3");
  if (!st) return std::move(st).take_error();
  std::vector<MovedRow> rows;
  // The result follows the order of uids, and a UID listed twice gives two entries.
  for (std::uint32_t uid : uids) {
    st->reset();
    st->clear_bindings();
    st->bind_all(account_id, mailbox, uid);
    auto row = st->step();
    if (!row) return std::move(row).take_error();
    // A UID that is not cached is left out, so the result can be shorter than uids. Match entries
    // by their uid, not by position; record_move does so through its map.
    if (!*row) continue;
    MovedRow& r = rows.emplace_back();
    r.account_id = std::string(account_id);
    r.mailbox = std::string(mailbox);
    r.uid = uid;
    r.subject = st->text_or_empty(0);
    r.from_addr = st->text_or_empty(1);
    r.to_addr = st->text_or_empty(2);
    r.cc_addr = st->text_or_empty(3);
    r.date = st->text_or_empty(4);
    r.seen = st->integer_or_zero(5) != 0;
    r.flagged = st->integer_or_zero(6) != 0;
  }
  // The key finds at most one row and step is called once per UID, so the last read has not run to
  // its end; the reset closes it.
  st->reset();
  return rows;
}

Result<void> record_move(Database& db, std::string_view account_id, std::string_view source_mailbox,
                         std::string_view target_mailbox, const std::vector<MovedRow>& read_before,
                         const std::vector<MovedMessage>& moved, std::int64_t retention_days,
                         std::optional<std::int64_t> intent) {
  return in_one_transaction(db, [&]() -> Result<void> {
    auto insert = db.prepare(R"sql(
INSERT INTO mail_messages (account_id, mailbox, uid, subject, from_addr, to_addr, cc_addr, date,
  seen, flagged, auto_delete_days, delete_after_at, delete_status, updated_at)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)
ON CONFLICT(account_id, mailbox, uid) DO NOTHING)sql");
    if (!insert) return std::move(insert).take_error();
    // Both statements are prepared before the loop, so SQL that does not fit the table fails
    // before a row is touched.
    auto remove = db.prepare(kDeleteRow);
    if (!remove) return std::move(remove).take_error();
    const std::string now = now_rfc3339();
    // The map points into read_before, which outlives this call. For a repeated UID emplace keeps
    // the first entry.
    std::unordered_map<std::uint32_t, const MovedRow*> row_of;
    for (const MovedRow& r : read_before) row_of.emplace(r.uid, &r);
    for (const MovedMessage& message : moved) {
      const auto found = row_of.find(message.source_uid);
      // Without a row read before the move there is nothing to copy, and without a target UID
      // there is no key to store it under. In both cases only the source row is removed below, and
      // the message returns to the cache when the target's headers are fetched.
      if (found != row_of.end() && message.target_uid) {
        const MovedRow* row = found->second;
        // Retention counts from the message's Date, not from the move: with 30 days and a Date of
        // 1 March the row is due on 31 March, even if it was moved in June. Zero or negative days
        // mean no schedule.
        const bool scheduled = retention_days > 0;
        auto done = run_again(*insert, account_id, target_mailbox, *message.target_uid, row->subject,
                              row->from_addr, row->to_addr, row->cc_addr, row->date, row->seen ? 1 : 0,
                              row->flagged ? 1 : 0, scheduled ? retention_days : 0,
                              scheduled ? helpers::add_days_rfc3339(row->date, retention_days) : std::string(),
                              scheduled ? "pending" : "none", now);
        if (!done) return done;
      }
      // Runs for each moved message, whether or not a target row was written, because the source
      // UID no longer stands for a message there.
      if (auto done = run_again(*remove, account_id, source_mailbox, message.source_uid); !done) return done;
    }
    // Deleted in the same transaction as the row changes, so the journal entry cannot vanish while
    // the cache still shows the old state, or stay behind once the change is stored.
    if (intent) return db.run(kDeleteIntent, *intent);
    return Ok();
  });
}

Result<void> remove_cached_messages(Database& db, std::string_view account_id, std::string_view mailbox,
                                    const std::vector<std::uint32_t>& uids, std::optional<std::int64_t> intent) {
  return in_one_transaction(db, [&]() -> Result<void> {
    auto remove = db.prepare(kDeleteRow);
    if (!remove) return std::move(remove).take_error();
    // An empty list is not turned away early, unlike in set_cached_flags: the journal row below
    // must still go. A UID without a row deletes nothing and is no error.
    for (std::uint32_t uid : uids) {
      if (auto done = run_again(*remove, account_id, mailbox, uid); !done) return done;
    }
    if (intent) return db.run(kDeleteIntent, *intent);
    return Ok();
  });
}

std::optional<std::uint32_t> noted_uid_validity(Database& db, std::string_view account_id,
                                                std::string_view mailbox) {
  auto stored = stored_uid_validity(db, account_id, mailbox);
  // A failed read, a missing value and a number outside 1 to 4294967295 all come out as nothing,
  // so the cast below cannot cut a value short.
  if (!stored || !*stored || **stored <= 0 || **stored > 0xFFFFFFFFLL) return std::nullopt;
  return static_cast<std::uint32_t>(**stored);
}

Result<std::int64_t> begin_intent(Database& db, std::string_view account_id, std::string_view mailbox,
                                  std::uint32_t uid_validity, IntentKind kind, std::string_view target_mailbox,
                                  std::string_view uids) {
  auto done = db.run(
      "INSERT INTO mail_action_intents (account_id, mailbox, uid_validity, kind, target_mailbox, uids, step, "
      "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'started', ?7)",
      account_id, mailbox, uid_validity, kind == IntentKind::Move ? "move" : "delete", target_mailbox, uids,
      now_rfc3339());
  if (!done) return std::move(done).take_error();
  // SQLite keeps the last rowid per connection, so no other insert may run on db between the
  // statement above and this call.
  return static_cast<std::int64_t>(sqlite3_last_insert_rowid(db.handle()));
}

Result<void> note_intent_copied(Database& db, std::int64_t id, std::string_view uids) {
  // The stored set is replaced along with the step, so from here on the row names the messages
  // that were copied rather than those first asked for.
  return db.run("UPDATE mail_action_intents SET step = 'copied', uids = ?1 WHERE id = ?2", uids, id);
}

Result<void> clear_intent(Database& db, std::int64_t id) { return db.run(kDeleteIntent, id); }

Result<std::vector<Intent>> pending_intents(Database& db, std::optional<std::string_view> account_id,
                                            std::optional<std::string_view> mailbox) {
  // A NULL parameter switches its filter off. An account without a mailbox therefore gives that
  // account's rows in all its mailboxes.
  auto st = db.prepare(
      "SELECT id, account_id, mailbox, uid_validity, kind, target_mailbox, uids, step FROM mail_action_intents "
      "WHERE (?1 IS NULL OR account_id = ?1) AND (?2 IS NULL OR mailbox = ?2) ORDER BY id");
  if (!st) return std::move(st).take_error();
  st->bind_all(account_id, mailbox);
  std::vector<Intent> intents;
  while (true) {
    auto row = st->step();
    if (!row) return std::move(row).take_error();
    if (!*row) break;
    Intent intent;
    intent.id = st->integer_or_zero(0);
    intent.account_id = st->text_or_empty(1);
    intent.mailbox = st->text_or_empty(2);
    const std::int64_t validity = st->integer_or_zero(3);
    // A value that does not fit becomes 0, the mark for none. A plain cast would turn 4294967297
    // into 1, which could pass for a real UIDVALIDITY.
    intent.uid_validity = validity > 0 && validity <= 0xFFFFFFFFLL ? static_cast<std::uint32_t>(validity) : 0;
    // Any text other than 'delete' is read as a move, and below any step other than 'copied'
    // counts as not copied yet.
    intent.kind = st->text_or_empty(4) == "delete" ? IntentKind::Delete : IntentKind::Move;
    intent.target_mailbox = st->text_or_empty(5);
    intent.uids = st->text_or_empty(6);
    intent.copied = st->text_or_empty(7) == "copied";
    intents.push_back(std::move(intent));
  }
  return intents;
}

}  // namespace vantaro::db
