/*
 * Looks up and clears rows of the message cache, each function working on its own short-lived
 * statement. The UIDVALIDITY part is layered: note_uid_validity reads through stored_uid_validity
 * and, when the value differs, empties the mailbox through clear_cached_mailbox inside the
 * transaction that also stores the new value. The single-message reads copy their columns into
 * owned values before the statement goes out of scope. The caller's connection is the only state
 * they share.
 */
#include "db/message_cache_reading.hpp"

#include <utility>

#include "db/database.hpp"
#include "db/message_cache_statements.hpp"
#include "db/message_cache_sync.hpp"
#include "db/record_rows.hpp"

namespace vantaro::db {

using cache_statements::one_message_row;

std::optional<std::int64_t> max_cached_uid(Database& db, std::string_view account_id,
                                           std::string_view mailbox) {
  auto st = db.prepare("SELECT MAX(uid) FROM mail_messages WHERE account_id = ?1 AND mailbox = ?2");
  if (!st) return std::nullopt;
  st->bind_all(account_id, mailbox);
  auto row = st->step();
  if (!row || !*row) return std::nullopt;
  auto max = st->integer(0);  // NULL when the mailbox has no row
  if (!max || *max <= 0) return std::nullopt;
  return *max;
}

Result<std::int64_t> clear_cached_mailbox(Database& db, std::string_view account_id,
                                          std::string_view mailbox) {
  // The kept mod-sequence goes with the rows: the next fetch starts anew.
  if (auto forgot = forget_mod_sequence(db, account_id, mailbox); !forgot) return std::move(forgot).take_error();
  // No transaction is opened here, because note_uid_validity calls this inside its own and SQLite
  // does not nest BEGIN.
  auto done = db.run("DELETE FROM mail_messages WHERE account_id = ?1 AND mailbox = ?2", account_id, mailbox);
  if (!done) return std::move(done).take_error();
  // Must follow the DELETE directly: SQLite's change count belongs to the latest INSERT, UPDATE or
  // DELETE on the connection.
  return db.changes();
}

Result<std::optional<std::int64_t>> stored_uid_validity(Database& db, std::string_view account_id,
                                                        std::string_view mailbox) {
  auto st = db.prepare("SELECT uid_validity FROM mailbox_identity WHERE account_id = ?1 AND mailbox = ?2");
  if (!st) return std::move(st).take_error();
  st->bind_all(account_id, mailbox);
  auto row = st->step();
  if (!row) return std::move(row).take_error();
  // A missing row is a success holding an empty optional, which keeps "nothing stored" apart from
  // a failed query.
  if (!*row) return std::optional<std::int64_t>{};
  auto value = st->integer(0);
  // The 64-bit type leaves room for the marker: a 32-bit UIDVALIDITY widens to 0 up to 4294967295,
  // so -1 equals none of them.
  return std::optional<std::int64_t>{value ? *value : -1};
}

Result<MailboxIdentity> note_uid_validity(Database& db, std::string_view account_id,
                                          std::string_view mailbox, std::uint32_t uid_validity) {
  // The common case, an unchanged mailbox, only reads: it does not wait for
  // another connection's write.
  auto seen = stored_uid_validity(db, account_id, mailbox);
  if (!seen) return std::move(seen).take_error();
  if (*seen && **seen == static_cast<std::int64_t>(uid_validity)) return MailboxIdentity::Same;
  auto tx = Transaction::begin(db, true);
  if (!tx) return std::move(tx).take_error();
  // Read again inside the transaction, since another connection may have stored a value after the
  // first read; the decision below rests on this second one.
  auto again = stored_uid_validity(db, account_id, mailbox);
  if (!again) return std::move(again).take_error();
  const std::optional<std::int64_t> stored = *again;
  // Leaving without a commit loses nothing, as the transaction has only read so far.
  if (stored && *stored == static_cast<std::int64_t>(uid_validity)) return MailboxIdentity::Same;
  // An unreadable stored value arrives as -1, so it counts as a change and the rows are dropped.
  if (stored) {
    auto cleared = clear_cached_mailbox(db, account_id, mailbox);
    if (!cleared) return std::move(cleared).take_error();
  }
  // One statement serves both cases. With 7 stored and 9 given, the rows are gone and 9 replaces 7
  // (Changed); with nothing stored, 9 is inserted and the rows stay (First).
  auto written = db.run(
      "INSERT INTO mailbox_identity (account_id, mailbox, uid_validity) VALUES (?1, ?2, ?3) "
      "ON CONFLICT (account_id, mailbox) DO UPDATE SET uid_validity = excluded.uid_validity",
      account_id, mailbox, static_cast<std::int64_t>(uid_validity));
  if (!written) return std::move(written).take_error();
  if (auto committed = tx->commit(); !committed) return std::move(committed).take_error();
  // `stored` was copied before the write, so it still tells which case applied.
  return stored ? MailboxIdentity::Changed : MailboxIdentity::First;
}

bool is_cached(Database& db, std::string_view account_id, std::string_view mailbox, std::uint32_t uid) {
  auto st = db.prepare("SELECT 1 FROM mail_messages WHERE account_id = ?1 AND mailbox = ?2 AND uid = ?3");
  if (!st) return false;
  st->bind_all(account_id, mailbox, uid);
  auto row = st->step();
  return row && *row;
}

std::optional<CachedMessageView> read_cached_message(Database& db, std::string_view account_id,
                                                     std::string_view mailbox, std::uint32_t uid) {
  auto st = db.prepare(
      "SELECT subject, from_addr, to_addr, cc_addr, date, body_text, body_html, has_html, raw_source, "
      "security_score, security_level, security_reasons FROM mail_messages "
      "WHERE account_id = ?1 AND mailbox = ?2 AND uid = ?3 LIMIT 1");
  if (!st) return std::nullopt;
  st->bind_all(account_id, mailbox, uid);
  auto row = st->step();
  if (!row || !*row) return std::nullopt;
  CachedMessageView v;
  // Each index is a position in the SELECT list, so a change to that list must be made here too.
  // Columns 7 to 9 are missing because they are not plain text and are read below. The first entry
  // spells out std::pair to fix the element type for the others.
  for (auto [index, field] : {std::pair{0, &v.subject}, {1, &v.from_addr}, {2, &v.to_addr}, {3, &v.cc_addr},
                              {4, &v.date}, {5, &v.body_text}, {6, &v.body_html}, {10, &v.security_level},
                              {11, &v.security_reasons}}) {
    auto text = st->text(index);
    if (!text) return std::nullopt;
    *field = std::move(*text);
  }
  auto has_html = st->integer(7);
  // The store writes a source as a BLOB but an empty one as the text '', so both types must be
  // accepted. An empty source still counts as read.
  auto source = st->text_or_blob(8);
  auto score = st->integer(9);
  if (!has_html || !source || !score) return std::nullopt;
  v.has_html = *has_html;
  v.raw_source = std::move(*source);
  v.security_score = *score;
  return v;
}

Result<std::string> read_raw_source(Database& db, std::string_view account_id, std::string_view mailbox,
                                    std::uint32_t uid) {
  auto st = db.prepare(
      "SELECT raw_source FROM mail_messages WHERE account_id = ?1 AND mailbox = ?2 AND uid = ?3 LIMIT 1");
  if (!st) return std::move(st).take_error();
  st->bind_all(account_id, mailbox, uid);
  auto row = st->step();
  if (!row) return std::move(row).take_error();
  if (!*row) return Err("Query returned no rows");
  // A column of the wrong type comes back as this call's own error, passed on unchanged.
  return st->text_or_blob(0);
}

}  // namespace vantaro::db
