/*
 * Stores, lists and removes rows of mail_messages, keyed by account, mailbox and UID. A header
 * passes through folder_to_keep, then through the classifier if no folder is kept, and ends in an
 * upsert that leaves bodies and verdict of an existing row alone. A whole message passes through
 * bind_message into an upsert that replaces the row's content and schedule. The writer classes
 * keep prepared statements between calls and must reset and rebind them for each row, while the
 * free functions work with fresh ones. list_due_deletions later reads the schedule columns that
 * both paths write.
 */
#include "db/message_cache_store.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "db/database.hpp"
#include "db/message_cache_statements.hpp"
#include "db/time_text.hpp"
#include "helpers/dates.hpp"
#include "helpers/text.hpp"

namespace vantaro::db {

using cache_statements::ResetWhenDone;
using cache_statements::read_uid;
using cache_statements::run_reused;

namespace {

constexpr std::uint32_t kDefaultListLimit = 500;
constexpr std::uint32_t kMaxListLimit = 5000;
constexpr std::size_t kMaxDueDeletions = 100;
// A due message whose deletion failed this often is no longer listed, so
// one unreachable account cannot fill every pass.
constexpr std::int64_t kMaxDeleteAttempts = 5;

// Expects the column order of the SELECT in list_cached_headers. Every column is read first and
// checked together, so one NULL or mistyped value rejects the row instead of giving a half-filled
// header.
std::optional<CachedHeader> read_cached_header(const Statement& st) {
  auto uid = read_uid(st, 0);
  auto subject = st.text(1);
  auto from = st.text(2);
  auto date = st.text(3);
  auto seen = st.integer(4);
  auto flagged = st.integer(5);
  auto folder = st.text(6);
  if (!uid || !subject || !from || !date || !seen || !flagged || !folder) return std::nullopt;
  return CachedHeader{*uid,           std::move(*subject), std::move(*from),  std::move(*date),
                      *seen != 0,     *flagged != 0,       std::move(*folder)};
}

// The folder a header store keeps instead of classifying again: the stored
// folder when it is set, i.e. neither blank nor exactly "INBOX". `st` is
// the prepared folder query, or its preparation error.
std::optional<std::string> folder_to_keep(Result<Statement>& st, const HeaderRow& row) {
  // A query that could not be prepared counts as "no folder kept", so the header is classified and
  // can still be stored.
  if (!st) return std::nullopt;
  // Declared before the step, so that each early return below also resets the statement for the
  // next header.
  ResetWhenDone done{*st};
  st->clear_bindings();
  st->bind_all(row.account_id, row.mailbox, row.uid);
  auto found = st->step();
  if (!found || !*found) return std::nullopt;
  auto folder = st->text(0);
  if (!folder) return std::nullopt;
  // Only the test uses the trimmed view: " INBOX " is classified again, while a kept folder is
  // returned exactly as stored. The view points into `folder`, so the test must come before the
  // move.
  const std::string_view trimmed = helpers::trim_view(*folder);
  if (trimmed.empty() || trimmed == "INBOX") return std::nullopt;
  return std::move(*folder);
}

// A row already cached keeps its security verdict (a header carries none);
// one already scheduled for deletion ('pending' with a delete_after_at) keeps
// its whole schedule, which only the deletion pass and the writers of whole
// messages change.
const std::string& upsert_header_row_sql() {
  // The text is built once, on first use, and lives until the program ends, so the returned
  // reference stays valid.
  static const std::string sql = [] {
    std::string text = R"sql(
INSERT INTO mail_messages (account_id, mailbox, uid, subject, from_addr, to_addr, cc_addr, date,
  seen, flagged, folder, matched_rule_id, security_score, security_level, security_reasons,
  auto_delete_days, delete_after_at, delete_status, delete_attempts, last_delete_error,
  last_classified_at, updated_at)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 0, 'safe', '', ?13, '', ?14, 0, '', ?15, ?15)
ON CONFLICT(account_id, mailbox, uid) DO UPDATE SET
  subject = excluded.subject, from_addr = excluded.from_addr, to_addr = excluded.to_addr,
  cc_addr = excluded.cc_addr, date = excluded.date, seen = excluded.seen,
  flagged = excluded.flagged, folder = excluded.folder,
  last_classified_at = excluded.last_classified_at, updated_at = excluded.updated_at)sql";
    // Every expression of the SET reads the row as it was before the update.
    for (const char* column : {"matched_rule_id", "auto_delete_days", "delete_after_at", "delete_status",
                               "delete_attempts", "last_delete_error"}) {
      // A bare column name means the row already stored and `excluded.` the incoming one. For
      // delete_attempts this yields "delete_attempts = CASE WHEN ... THEN delete_attempts ELSE
      // excluded.delete_attempts END", so a dated pending schedule keeps its count and any other
      // row starts again at 0.
      text += std::string(",\n  ") + column +
              " = CASE WHEN delete_status = 'pending' AND delete_after_at <> '' THEN " + column +
              " ELSE excluded." + column + " END";
    }
    return text;
  }();
  return sql;
}

}  // namespace

std::vector<CachedHeader> list_cached_headers(Database& db, std::string_view account_id,
                                              std::string_view mailbox, std::uint32_t limit) {
  // For example, 0 becomes 500, 20 stays 20 and 9000 becomes 5000.
  const std::uint32_t effective = limit == 0 ? kDefaultListLimit : std::min(limit, kMaxListLimit);
  std::vector<CachedHeader> headers;
  auto st = db.prepare(
      "SELECT uid, subject, from_addr, date, seen, flagged, folder FROM mail_messages "
      "WHERE account_id = ?1 AND mailbox = ?2 ORDER BY uid DESC LIMIT ?3");
  if (!st) return headers;
  st->bind_all(account_id, mailbox, effective);
  while (true) {
    auto row = st->step();
    if (!row || !*row) break;
    // SQL applies the limit before unreadable rows are skipped, so the list can be shorter than
    // the limit although more rows exist.
    if (auto header = read_cached_header(*st)) headers.push_back(std::move(*header));
  }
  return headers;
}

namespace {

// The parameter numbers are a contract with bind_message. ?28 appears twice, which gives
// fetched_at and updated_at the same instant. No CASE guards the schedule here, unlike in the
// header upsert: the message's own values replace it.
constexpr const char* kUpsertMessageSql = R"sql(
INSERT INTO mail_messages (account_id, mailbox, uid, subject, from_addr, to_addr, cc_addr, date,
  seen, flagged, body_text, body_html, has_html, raw_source, size_bytes, folder, matched_rule_id,
  security_score, security_level, security_reasons, auto_delete_days, delete_after_at,
  delete_status, delete_attempts, last_delete_error, last_classified_at, needs_reclassify,
  fetched_at, updated_at)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20,
  ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?28)
ON CONFLICT(account_id, mailbox, uid) DO UPDATE SET
  subject = excluded.subject, from_addr = excluded.from_addr, to_addr = excluded.to_addr,
  cc_addr = excluded.cc_addr, date = excluded.date, seen = excluded.seen,
  flagged = excluded.flagged, body_text = excluded.body_text, body_html = excluded.body_html,
  has_html = excluded.has_html, raw_source = excluded.raw_source,
  size_bytes = excluded.size_bytes, folder = excluded.folder,
  matched_rule_id = excluded.matched_rule_id, security_score = excluded.security_score,
  security_level = excluded.security_level, security_reasons = excluded.security_reasons,
  auto_delete_days = excluded.auto_delete_days, delete_after_at = excluded.delete_after_at,
  delete_status = excluded.delete_status, delete_attempts = excluded.delete_attempts,
  last_delete_error = excluded.last_delete_error,
  last_classified_at = excluded.last_classified_at,
  needs_reclassify = excluded.needs_reclassify, fetched_at = excluded.fetched_at,
  updated_at = excluded.updated_at
)sql";

// Fills ?1 to ?13 by position, then the rest by number, because ?14 is bound as one of two types.
// A new column needs its number changed in the VALUES list and here alike.
void bind_message(Statement& st, const CachedMessage& m) {
  const std::string now = now_rfc3339();
  st.bind_all(m.account_id, m.mailbox, m.uid, m.subject, m.from_addr, m.to_addr, m.cc_addr, m.date,
              m.seen, m.flagged, m.body_text, m.body_html, m.has_html);
  // The source is bytes, not text; an empty one is the text '' that marks a
  // message whose source has not been fetched yet.
  if (m.raw_source.empty()) st.bind(14, "");
  else st.bind(14, Blob{m.raw_source, true});  // bound until the row is written, while `m` lives
  st.bind(15, m.size_bytes).bind(16, m.folder).bind(17, m.matched_rule_id);
  st.bind(18, m.security_score).bind(19, m.security_level).bind(20, m.security_reasons);
  st.bind(21, m.auto_delete_days).bind(22, m.delete_after_at).bind(23, m.delete_status);
  st.bind(24, m.delete_attempts).bind(25, m.last_delete_error).bind(26, m.last_classified_at);
  st.bind(27, m.needs_reclassify).bind(28, now);
}

}  // namespace

void upsert_message(Database& db, const CachedMessage& m) {
  // Shares its SQL and binder with MessageWriter, so a message is stored the same way by either;
  // only the reuse of the statement and the reporting of errors differ.
  auto st = db.prepare(kUpsertMessageSql);
  if (!st) return;
  bind_message(*st, m);
  (void)st->run();
}

// Nothing is prepared yet, so an SQL error first shows in write().
MessageWriter::MessageWriter(Database& db) : db_(db) {}

// Defined here because the header only declares Statement, and unique_ptr needs the complete type
// to delete it.
MessageWriter::~MessageWriter() = default;

Result<void> MessageWriter::write(const CachedMessage& message) {
  // If preparing fails, `upsert_` stays empty and the next write tries again. Otherwise the old
  // bindings are cleared before this message's values are bound, so nothing carries over from the
  // previous row.
  return run_reused(db_, upsert_, kUpsertMessageSql, [&](Statement& st) { bind_message(st, message); });
}

void update_message_flags(Database& db, std::string_view account_id, std::string_view mailbox,
                          std::uint32_t uid, std::optional<bool> seen, std::optional<bool> flagged) {
  // Without this return, the chain below would pick the `seen` statement with no value to bind for
  // it.
  if (!seen && !flagged) return;
  // The assignments are numbered in order, the three key parameters last.
  const char* sql = !flagged ? "UPDATE mail_messages SET seen = ?1, updated_at = ?2 "
                               "WHERE account_id = ?3 AND mailbox = ?4 AND uid = ?5"
                    : !seen  ? "UPDATE mail_messages SET flagged = ?1, updated_at = ?2 "
                               "WHERE account_id = ?3 AND mailbox = ?4 AND uid = ?5"
                             : "UPDATE mail_messages SET seen = ?1, flagged = ?2, updated_at = ?3 "
                               "WHERE account_id = ?4 AND mailbox = ?5 AND uid = ?6";
  auto st = db.prepare(sql);
  if (!st) return;
  // The index moves only past flags that are given, matching the statement chosen above. With
  // `flagged` alone, it is ?1, the time ?2 and the key ?3 to ?5; with both flags, the time is ?3
  // and the key ?4 to ?6.
  int index = 1;
  // Tests whether a value was given, not what it is: a given false clears the flag.
  if (seen) st->bind(index++, *seen);
  if (flagged) st->bind(index++, *flagged);
  st->bind(index, now_rfc3339()).bind(index + 1, account_id).bind(index + 2, mailbox).bind(index + 3, uid);
  (void)st->run();
}

// Keeps each preparation as a Result, because the constructor has no way to return an error. A
// failed folder query is tolerated by folder_to_keep; a failed upsert is reported by write().
struct HeaderRowWriter::Statements {
  Result<Statement> folder;
  Result<Statement> upsert;
};

HeaderRowWriter::HeaderRowWriter(Database& db)
    : statements_(new Statements{
          db.prepare("SELECT folder FROM mail_messages WHERE account_id = ?1 AND mailbox = ?2 AND uid = ?3 LIMIT 1"),
          db.prepare(upsert_header_row_sql())}) {}

// Must stand after the definition of Statements, which the header only declares.
HeaderRowWriter::~HeaderRowWriter() = default;

Result<void> HeaderRowWriter::write(const HeaderRow& row, const HeaderClassifier& classify) {
  HeaderClassification chosen;
  // With a kept folder, `chosen` has no rule and 0 days, so the status below becomes 'none'. A
  // dated pending schedule survives this, because the upsert's CASE ignores the incoming values
  // for such a row.
  if (auto kept = folder_to_keep(statements_->folder, row)) {
    chosen.folder = std::move(*kept);
  } else {
    // The folder query has already been reset by this point, so it is not left running while the
    // classifier works.
    chosen = classify(row.from_addr, row.subject);
  }
  // 1 day or more gives 'pending'; 0 or a negative number gives 'none'.
  const char* status = chosen.auto_delete_days >= 1 ? "pending" : "none";
  Result<Statement>& st = statements_->upsert;
  // The stored Result is not moved from, so later headers written through this object get the same
  // error.
  if (!st) return Err(st.failure());
  ResetWhenDone done{*st};
  st->clear_bindings();
  // The fifteen values follow ?1 to ?15 of the upsert; the last one, the time, fills both
  // last_classified_at and updated_at.
  st->bind_all(row.account_id, row.mailbox, row.uid, row.subject, row.from_addr, row.to_addr, row.cc_addr,
               row.date, row.seen, row.flagged, chosen.folder, chosen.matched_rule_id,
               chosen.auto_delete_days, status, now_rfc3339());
  return st->run();
}

void upsert_header_row(Database& db, const HeaderRow& row, const HeaderClassifier& classify) {
  (void)HeaderRowWriter(db).write(row, classify);
}

// The folder set here also steers later header fetches: folder_to_keep holds on to it, unless it
// is blank or "INBOX", in which case the next fetch classifies the message again.
void set_message_folder(Database& db, std::string_view account_id, std::string_view mailbox,
                        std::uint32_t uid, std::string_view folder) {
  (void)db.run(
      "UPDATE mail_messages SET folder = ?1, updated_at = ?2 "
      "WHERE account_id = ?3 AND mailbox = ?4 AND uid = ?5",
      folder, now_rfc3339(), account_id, mailbox, uid);
}

void delete_cached_message(Database& db, std::string_view account_id, std::string_view mailbox,
                           std::uint32_t uid) {
  (void)db.run("DELETE FROM mail_messages WHERE account_id = ?1 AND mailbox = ?2 AND uid = ?3", account_id,
               mailbox, uid);
}

// Collects every due row, sorts by instant and only then cuts to the limit. SQL cannot do the
// ordering or the cut, because the stored texts may carry different offsets.
std::vector<DueDeletion> list_due_deletions(Database& db) {
  // The instant of each text is worked out here rather than by SQLite's date
  // functions, which also read 'now', a blank for the T and other forms.
  struct Due {
    helpers::UtcInstant at;
    DueDeletion key;
  };
  std::vector<Due> due;
  auto st = db.prepare(
      "SELECT delete_after_at, account_id, mailbox, uid FROM mail_messages "
      "WHERE delete_status = 'pending' AND delete_after_at <> '' AND delete_attempts < ?1");
  if (!st) return {};
  st->bind_all(kMaxDeleteAttempts);
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // Rounding down keeps the nanoseconds between 0 and 999999999 even before the epoch: -0.5 s
  // becomes -1 s plus 500000000 ns, where truncation would leave a negative rest that does not fit
  // the unsigned field.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds);
  const helpers::UtcInstant now{seconds.count(), static_cast<std::uint32_t>(nanos.count())};
  while (true) {
    auto row = st->step();
    // Rows gathered so far are dropped too, since a partial set might lack the earliest deletions.
    if (!row) return {};
    if (!*row) break;
    auto after = st->text(0);
    if (!after) continue;  // not a text, so not a date-time
    auto at = helpers::parse_rfc3339(*after);
    // An instant equal to now is already due.
    if (!at || *at > now) continue;
    auto account_id = st->text(1);
    auto mailbox = st->text(2);
    auto uid = read_uid(*st, 3);
    // Checked only after the time, so a bad key empties the list only when its row is due; in a
    // row that is not yet due it goes unnoticed.
    if (!account_id || !mailbox || !uid) return {};
    due.push_back(Due{*at, DueDeletion{std::move(*account_id), std::move(*mailbox), *uid}});
  }
  // Compares instants, not texts: 10:00+02:00 is 08:00 UTC and comes before 09:00Z on the same
  // day, though its text sorts later. Equal instants keep the order of the query.
  std::stable_sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.at < b.at; });
  std::vector<DueDeletion> result;
  // Due rows beyond the first 100 are left as they are in the table, so a later call can list
  // them.
  for (std::size_t i = 0; i < due.size() && i < kMaxDueDeletions; ++i) result.push_back(std::move(due[i].key));
  return result;
}

}  // namespace vantaro::db
