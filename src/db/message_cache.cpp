/*
 * Keeps a local copy of mail in mail_messages, keyed by account, mailbox and UID, with each
 * mailbox's UIDVALIDITY in a second table. Whole messages and bare headers enter through two
 * different upserts; later calls change flags, folders and deletion schedules on the same rows.
 * The schedule is the state shared most widely: a row is due once delete_status is 'pending',
 * delete_after_at has passed and its attempts are under the limit. The void functions that write
 * rows drop database errors, and several readers turn them into an empty result. Writer and lookup
 * objects hold prepared statements for use over many rows, so each use must reset and rebind them.
 */
#include "db/message_cache.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include "db/database.hpp"
#include "db/record_rows.hpp"
#include "db/time_text.hpp"
#include "helpers/dates.hpp"
#include "helpers/text.hpp"

namespace vantaro::db {

namespace {

// Stands in for a limit of 0; requests above kMaxListLimit are cut down to that.
constexpr std::uint32_t kDefaultListLimit = 500;
constexpr std::uint32_t kMaxListLimit = 5000;
// Caps what one call of list_due_deletions returns. Rows beyond it stay 'pending' and come up once
// earlier ones are gone or out of attempts.
constexpr std::size_t kMaxDueDeletions = 100;
// A due message whose deletion failed this often is no longer listed, so
// one unreachable account cannot fill every pass.
constexpr std::int64_t kMaxDeleteAttempts = 5;

// A UID column: an integer that fits the 32 bits of an IMAP UID.
std::optional<std::uint32_t> read_uid(const Statement& st, int index) {
  // SQLite integers have 64 signed bits, so the range is checked before the cast: 4294967296 would
  // otherwise become 0 and name another message.
  auto value = st.integer(index);
  if (!value || *value < 0 || *value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// The indexes follow the SELECT in list_cached_headers and must change with it. Columns count from
// 0, while bound parameters count from 1. One unreadable column rejects the whole row.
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

// Resets a reused statement when the scope ends, whatever path it takes.
struct ResetWhenDone {
  // Only a reference, so the statement has to outlive this guard.
  Statement& statement;
  ~ResetWhenDone() { statement.reset(); }
};

// Runs the statement `slot` holds, preparing it from `sql` on first use,
// with the values `bind` binds; the statement is reset whatever happens, so
// none stays running between rows. The error is the engine's text.
template <class Bind>
Result<void> run_reused(Database& db, std::unique_ptr<Statement>& slot, const char* sql, const Bind& bind) {
  // A failed preparation leaves `slot` empty, so the next call tries again instead of repeating a
  // stored error.
  if (!slot) {
    auto st = db.prepare(sql);
    if (!st) return std::move(st).take_error();
    slot = std::make_unique<Statement>(std::move(*st));
  }
  ResetWhenDone done{*slot};
  // SQLite keeps bound values across a reset; without this, a parameter that `bind` left out would
  // carry the previous row's value.
  slot->clear_bindings();
  bind(*slot);
  // The result is formed before `done` is destroyed, so the reset comes after the run has reported
  // its outcome.
  return slot->run();
}

// The folder a header store keeps instead of classifying again: the stored
// folder when it is set, i.e. neither blank nor exactly "INBOX". `st` is
// the prepared folder query, or its preparation error.
std::optional<std::string> folder_to_keep(Result<Statement>& st, const HeaderRow& row) {
  // A failed preparation, like a failed step or a missing row below, means there is no folder to
  // keep, so the caller classifies the message.
  if (!st) return std::nullopt;
  ResetWhenDone done{*st};
  st->clear_bindings();
  st->bind_all(row.account_id, row.mailbox, row.uid);
  auto found = st->step();
  if (!found || !*found) return std::nullopt;
  auto folder = st->text(0);
  if (!folder) return std::nullopt;
  // Only the test uses the trimmed view; the folder returned keeps its blanks. " INBOX " therefore
  // counts as not set, while "inbox" is kept.
  const std::string_view trimmed = helpers::trim_view(*folder);
  if (trimmed.empty() || trimmed == "INBOX") return std::nullopt;
  return std::move(*folder);
}

// A row already cached keeps its security verdict (a header carries none);
// one already scheduled for deletion ('pending' with a delete_after_at) keeps
// its whole schedule, which only the deletion pass and the writers of whole
// messages change.
const std::string& upsert_header_row_sql() {
  // Built once, on the first call, and shared by later ones; C++ makes the initialisation of a
  // local static thread-safe.
  static const std::string sql = [] {
    // HeaderRowWriter::write binds ?1 to ?15, and ?15 fills both time columns. delete_after_at is
    // always inserted as '', so a new row can be 'pending' without a deadline; list_due_deletions
    // passes over such a row.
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
      // For "auto_delete_days" this appends: auto_delete_days = CASE WHEN delete_status =
      // 'pending' AND delete_after_at <> '' THEN auto_delete_days ELSE excluded.auto_delete_days
      // END. The bare name is the stored value, the excluded one the value offered by the INSERT.
      // The leading comma continues the SET list above.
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
  // A limit of 0 gives 500, 20 stays 20, and 9000 becomes 5000.
  const std::uint32_t effective = limit == 0 ? kDefaultListLimit : std::min(limit, kMaxListLimit);
  std::vector<CachedHeader> headers;
  auto st = db.prepare(
      "SELECT uid, subject, from_addr, date, seen, flagged, folder FROM mail_messages "
      "WHERE account_id = ?1 AND mailbox = ?2 ORDER BY uid DESC LIMIT ?3");
  if (!st) return headers;
  st->bind_all(account_id, mailbox, effective);
  while (true) {
    auto row = st->step();
    // `!row` is a failed step and `!*row` the end of the rows. Both end the loop here, so after an
    // error the caller gets the headers read so far.
    if (!row || !*row) break;
    // An unreadable row is skipped after the LIMIT has counted it, so the list can be shorter than
    // the limit although more rows exist.
    if (auto header = read_cached_header(*st)) headers.push_back(std::move(*header));
  }
  return headers;
}

namespace {

// Unlike the header upsert, this replaces every column outside the key, the security verdict and
// the deletion schedule included. A caller that wants a stored schedule to survive must pass it in
// the message: one written with delete_status 'none' cancels it. A column added here needs its
// place in the column list, the VALUES, the SET and bind_message.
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

// Binds all 28 parameters of kUpsertMessageSql. upsert_message and MessageWriter::write share it,
// so both store a message in the same form.
void bind_message(Statement& st, const CachedMessage& m) {
  const std::string now = now_rfc3339();
  // Fills ?1 to ?13 in order. The raw source comes next as ?14 and is bound apart because its type
  // depends on whether it is empty.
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
  // ?28 stands for both fetched_at and updated_at, so a whole-message write gives the two the same
  // time.
  st.bind(27, m.needs_reclassify).bind(28, now);
}

}  // namespace

// Prepares a statement for this one message and drops any error. For a series of messages, or to
// learn of a failure, MessageWriter is the counterpart.
void upsert_message(Database& db, const CachedMessage& m) {
  auto st = db.prepare(kUpsertMessageSql);
  if (!st) return;
  bind_message(*st, m);
  (void)st->run();
}

// Nothing is prepared yet; the first write does that, so a preparation error shows up there.
MessageWriter::MessageWriter(Database& db) : db_(db) {}

MessageWriter::~MessageWriter() = default;

// The first call prepares the statement and later ones reuse it. Each call reports its own
// failure, and a failed row does not prevent the next write.
Result<void> MessageWriter::write(const CachedMessage& message) {
  return run_reused(db_, upsert_, kUpsertMessageSql, [&](Statement& st) { bind_message(st, message); });
}

void update_message_flags(Database& db, std::string_view account_id, std::string_view mailbox,
                          std::uint32_t uid, std::optional<bool> seen, std::optional<bool> flagged) {
  // With neither flag given there is nothing to set, and updated_at stays as it was too.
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
  // `index` follows the placeholders of the SQL chosen above. With one flag it ends at 2, so the
  // time is ?2 and the UID ?5; with both it ends at 3, so the time is ?3 and the UID ?6.
  int index = 1;
  if (seen) st->bind(index++, *seen);
  if (flagged) st->bind(index++, *flagged);
  st->bind(index, now_rfc3339()).bind(index + 1, account_id).bind(index + 2, mailbox).bind(index + 3, uid);
  (void)st->run();
}

// Holds the preparation results rather than bare statements, because the two failures differ in
// effect: without the folder query each message is classified again, without the upsert each write
// returns the error.
struct HeaderRowWriter::Statements {
  Result<Statement> folder;
  Result<Statement> upsert;
};

// Both statements are prepared here, once, and a failure is kept for write() to deal with.
// Prepared this way, the writer is suited to a run of headers.
HeaderRowWriter::HeaderRowWriter(Database& db)
    : statements_(new Statements{
          db.prepare("SELECT folder FROM mail_messages WHERE account_id = ?1 AND mailbox = ?2 AND uid = ?3 LIMIT 1"),
          db.prepare(upsert_header_row_sql())}) {}

HeaderRowWriter::~HeaderRowWriter() = default;

// Settles the folder first and then writes the row. `classify` is called only when folder_to_keep
// finds nothing, so a message already sorted is not sorted again by a header fetch.
Result<void> HeaderRowWriter::write(const HeaderRow& row, const HeaderClassifier& classify) {
  HeaderClassification chosen;
  if (auto kept = folder_to_keep(statements_->folder, row)) {
    // Only the folder is carried over. The rule id and the days stay at the defaults of
    // HeaderClassification, and the upsert stores those unless the row already has a schedule with
    // a deadline.
    chosen.folder = std::move(*kept);
  } else {
    chosen = classify(row.from_addr, row.subject);
  }
  // One day or more asks for deletion; 0 or a negative number does not.
  const char* status = chosen.auto_delete_days >= 1 ? "pending" : "none";
  Result<Statement>& st = statements_->upsert;
  // The error is copied, not taken as elsewhere, because it stays in the writer and has to be
  // there for the next write as well.
  if (!st) return Err(st.error());
  ResetWhenDone done{*st};
  st->clear_bindings();
  // The order is that of ?1 to ?15 in upsert_header_row_sql; the security values and the empty
  // deadline are literals in the SQL and take no parameter.
  st->bind_all(row.account_id, row.mailbox, row.uid, row.subject, row.from_addr, row.to_addr, row.cc_addr,
               row.date, row.seen, row.flagged, chosen.folder, chosen.matched_rule_id,
               chosen.auto_delete_days, status, now_rfc3339());
  return st->run();
}

// Builds a writer for a single row, which prepares two statements each time; a loop should hold
// one HeaderRowWriter instead.
void upsert_header_row(Database& db, const HeaderRow& row, const HeaderClassifier& classify) {
  (void)HeaderRowWriter(db).write(row, classify);
}

// Changes the folder and nothing else about the sorting: the matched rule and any deletion
// schedule stay, unlike in set_resorted_folder. A message that is not cached is left alone without
// an error.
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

// SQL narrows the rows to scheduled ones with attempts left; the deadline itself is compared here,
// as an instant. The result is oldest first. A failed query or step gives an empty list, not a
// partial one, and the caller cannot tell that from nothing being due.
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
  // The comparison is strict: a row with 4 failed attempts is still listed, one with 5 is not.
  st->bind_all(kMaxDeleteAttempts);
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // Splits the clock into whole seconds and the rest, the two parts of a UtcInstant: 12.25 s
  // becomes 12 and 250000000 ns. Rounding down keeps the rest from being negative, as its unsigned
  // type needs.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds);
  const helpers::UtcInstant now{seconds.count(), static_cast<std::uint32_t>(nanos.count())};
  while (true) {
    auto row = st->step();
    if (!row) return {};
    if (!*row) break;
    auto after = st->text(0);
    if (!after) continue;  // not a text, so not a date-time
    auto at = helpers::parse_rfc3339(*after);
    // A text that does not parse is passed over without spoiling the list. A deadline equal to
    // `now` is already due.
    if (!at || *at > now) continue;
    auto account_id = st->text(1);
    auto mailbox = st->text(2);
    auto uid = read_uid(*st, 3);
    // Reached only for a due row, where an unreadable key gives up the whole list; rows not yet
    // due are never checked for it.
    if (!account_id || !mailbox || !uid) return {};
    due.push_back(Due{*at, DueDeletion{std::move(*account_id), std::move(*mailbox), *uid}});
  }
  // Sorts by instant, because texts with different offsets do not sort by time: 01:00:00+02:00 is
  // earlier than 00:00:00Z of the same date. Equal deadlines keep the order of the query. Sorting
  // before the cut matters: of 130 due rows, the 100 oldest are returned.
  std::stable_sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.at < b.at; });
  std::vector<DueDeletion> result;
  for (std::size_t i = 0; i < due.size() && i < kMaxDueDeletions; ++i) result.push_back(std::move(due[i].key));
  return result;
}

// ---- Re-classification marks, folder retention and re-sorts ------------

Result<void> mark_all_for_reclassify(Database& db) {
  // Rows already marked are left out, which spares rewriting them. The marks are what
  // ReclassifyScope::Stale reads, and write_reclassification clears them.
  return db.run("UPDATE mail_messages SET needs_reclassify = 1 WHERE needs_reclassify = 0");
}

// Gives a deadline to the messages of one folder that have none yet. Rows with a schedule do not
// match the SELECT, so a repeated call does not move their deadlines.
void schedule_folder_deletions(Database& db, const std::string& account_id,
                               const std::string& folder, std::int64_t days,
                               const std::string& now) {
  // Less than one day means the folder has no retention.
  if (days < 1) return;
  struct Due {
    std::string mailbox;
    std::int64_t uid;
    std::string delete_after_at;
  };
  auto st = db.prepare(
      "SELECT mailbox, uid, date FROM mail_messages WHERE account_id = ?1 AND folder = ?2 AND "
      "delete_status IN ('none', '') AND (delete_after_at = '' OR delete_after_at IS NULL)");
  if (!st) return;
  st->bind_all(account_id, folder);
  std::vector<Due> due;
  while (true) {
    auto row = st->step();
    // No row has been updated at this point, so a failure while reading schedules nothing at all.
    if (!row) return;
    if (!*row) break;
    auto mailbox = st->text(0);
    auto uid = st->integer(1);
    auto date = st->text(2);
    if (!mailbox || !uid || !date) return;
    // The deadline counts from the message's own date, not from `now`. With 30 days, a message
    // dated 40 days ago gets a deadline 10 days in the past and is due at the next pass.
    due.push_back({std::move(*mailbox), *uid, helpers::add_days_rfc3339(*date, days)});
  }
  // The rows are collected and the read is ended before any update. SQLite does not define whether
  // a running SELECT sees rows changed under it, and these updates change the columns it filters
  // on.
  st->reset();
  // Each update stands alone: one that fails is dropped and the others still apply.
  for (const Due& d : due) {
    (void)db.run(
        "UPDATE mail_messages SET auto_delete_days = ?1, delete_after_at = ?2, "
        "delete_status = 'pending', updated_at = ?3 WHERE account_id = ?4 AND mailbox = ?5 AND "
        "uid = ?6",
        days, d.delete_after_at, now, account_id, d.mailbox, d.uid);
  }
}

// `pattern` is a LIKE pattern, in which % and _ are wildcards, so the caller decides whether it
// matches a whole address or part of one.
std::vector<ResortCandidate> find_resort_candidates(Database& db, const std::string& pattern) {
  std::vector<ResortCandidate> found;
  auto st = db.prepare(
      "SELECT account_id, mailbox, uid, from_addr, subject, COALESCE(body_text,'') AS body_text "
      "FROM mail_messages WHERE LOWER(from_addr) LIKE ?1");
  if (!st) return found;
  st->bind_all(pattern);
  while (true) {
    auto row = st->step();
    // A failed step ends the search like the last row does, and the candidates found so far are
    // returned.
    if (!row || !*row) break;
    auto account_id = st->text(0);
    auto mailbox = st->text(1);
    auto uid = st->integer(2);
    auto from_addr = st->text(3);
    auto subject = st->text(4);
    auto body_text = st->text(5);
    // 0xFFFFFFFF is the largest 32-bit UID. An unreadable row is skipped rather than ending the
    // search; a NULL body is no reason to skip, since COALESCE has made it ''.
    if (!account_id || !mailbox || !uid || *uid < 0 || *uid > 0xFFFFFFFF || !from_addr ||
        !subject || !body_text) {
      continue;
    }
    found.push_back({std::move(*account_id), std::move(*mailbox), static_cast<std::uint32_t>(*uid),
                     std::move(*from_addr), std::move(*subject), std::move(*body_text)});
  }
  return found;
}

// Re-sorting into the same folder keeps the rule and the schedule, while a real change of folder
// drops them. For a row in "News" due in 30 days, "News" changes only updated_at; "Work" sets the
// rule to NULL, the days to 0, the status to 'none' and the deadline to ''.
Result<void> set_resorted_folder(Database& db, const ResortCandidate& m, const std::string& folder,
                                 const std::string& now) {
  // The CASE tests see the row as it was before this statement.
  return db.run(
      "UPDATE mail_messages SET folder = ?1, updated_at = ?2, "
      "matched_rule_id = CASE WHEN folder = ?1 THEN matched_rule_id ELSE NULL END, "
      "auto_delete_days = CASE WHEN folder = ?1 THEN auto_delete_days ELSE 0 END, "
      "delete_status = CASE WHEN folder = ?1 THEN delete_status ELSE 'none' END, "
      "delete_after_at = CASE WHEN folder = ?1 THEN delete_after_at ELSE '' END "
      "WHERE account_id = ?3 AND mailbox = ?4 AND uid = ?5",
      folder, now, m.account_id, m.mailbox, m.uid);
}

namespace {

// The statement `select_columns` (a SELECT ... FROM mail_messages with the
// row's key as ?1 to ?3) stepped onto the row of one cached message; the
// error is the engine's text, or "Query returned no rows".
Result<Statement> one_message_row(Database& db, std::string_view select_columns,
                                  const std::string& account_id, const std::string& mailbox,
                                  std::uint32_t uid) {
  // The WHERE is appended here, so `select_columns` must end with the table name and carry no
  // conditions of its own.
  auto st = db.prepare(std::string(select_columns) +
                       " WHERE account_id = ?1 AND mailbox = ?2 AND uid = ?3");
  if (!st) return std::move(st).take_error();
  st->bind_all(account_id, mailbox, uid);
  auto row = st->step();
  if (!row) return std::move(row).take_error();
  // A message that is not cached is an error here, unlike in read_cached_message, where it is an
  // empty result.
  if (!*row) return Err("Query returned no rows");
  // Handed over while still on its row, so the caller reads columns at once and must not step
  // first.
  return std::move(*st);
}

}  // namespace

Result<ReportMessage> load_report_message(Database& db, const std::string& account_id,
                                          const std::string& mailbox, std::uint32_t uid) {
  auto st = one_message_row(
      db, "SELECT from_addr, subject, body_text, folder FROM mail_messages", account_id, mailbox,
      uid);
  if (!st) return std::move(st).take_error();
  ReportMessage m;
  // The fields are filled from column 0 on, in the order of the SELECT above; the two lists have
  // to change together.
  auto read = read_texts(*st, 0, {&m.from_addr, &m.subject, &m.body_text, &m.folder});
  if (!read) return std::move(read).take_error();
  return m;
}

// ---- Reading mail: header fetch, message view, attachments ----------------

std::optional<std::int64_t> max_cached_uid(Database& db, std::string_view account_id,
                                           std::string_view mailbox) {
  auto st = db.prepare("SELECT MAX(uid) FROM mail_messages WHERE account_id = ?1 AND mailbox = ?2");
  if (!st) return std::nullopt;
  st->bind_all(account_id, mailbox);
  auto row = st->step();
  if (!row || !*row) return std::nullopt;
  auto max = st->integer(0);  // NULL when the mailbox has no row
  // IMAP UIDs start at 1, so a maximum of 0 or less is treated as nothing cached.
  if (!max || *max <= 0) return std::nullopt;
  return *max;
}

Result<std::int64_t> clear_cached_mailbox(Database& db, std::string_view account_id,
                                          std::string_view mailbox) {
  auto done = db.run("DELETE FROM mail_messages WHERE account_id = ?1 AND mailbox = ?2", account_id, mailbox);
  if (!done) return std::move(done).take_error();
  // SQLite counts the rows of the latest write on the connection, so this has to follow the DELETE
  // directly.
  return db.changes();
}

namespace {

// The UIDVALIDITY stored for the mailbox; -1 for a value that cannot be
// read, which matches none.
Result<std::optional<std::int64_t>> stored_uid_validity(Database& db, std::string_view account_id,
                                                        std::string_view mailbox) {
  // Has three outcomes: an error when the query fails, an empty optional when no value was ever
  // noted for the mailbox, and otherwise a number.
  auto st = db.prepare("SELECT uid_validity FROM mailbox_identity WHERE account_id = ?1 AND mailbox = ?2");
  if (!st) return std::move(st).take_error();
  st->bind_all(account_id, mailbox);
  auto row = st->step();
  if (!row) return std::move(row).take_error();
  if (!*row) return std::optional<std::int64_t>{};
  auto value = st->integer(0);
  return std::optional<std::int64_t>{value ? *value : -1};
}

}  // namespace

// A new UIDVALIDITY means, in IMAP, that the old UIDs no longer name the same messages, so the
// cached rows must go. With 7 stored, a reported 7 gives Same; a reported 9 deletes the mailbox's
// rows, stores 9 and gives Changed. With nothing stored, the value is noted, the rows are kept and
// the result is First.
Result<MailboxIdentity> note_uid_validity(Database& db, std::string_view account_id,
                                          std::string_view mailbox, std::uint32_t uid_validity) {
  // The common case, an unchanged mailbox, only reads: it does not wait for
  // another connection's write.
  auto seen = stored_uid_validity(db, account_id, mailbox);
  if (!seen) return std::move(seen).take_error();
  if (*seen && **seen == static_cast<std::int64_t>(uid_validity)) return MailboxIdentity::Same;
  auto tx = Transaction::begin(db, true);
  if (!tx) return std::move(tx).take_error();
  // Read again inside the transaction, since another connection may have noted the new value after
  // the first read; clearing on the old answer would delete rows fetched since.
  auto again = stored_uid_validity(db, account_id, mailbox);
  if (!again) return std::move(again).take_error();
  const std::optional<std::int64_t> stored = *again;
  // Nothing has been written yet, so leaving without a commit loses nothing.
  if (stored && *stored == static_cast<std::int64_t>(uid_validity)) return MailboxIdentity::Same;
  // An unreadable value comes back as -1 and so counts as changed: the reported number is unsigned
  // and can never equal it.
  if (stored) {
    auto cleared = clear_cached_mailbox(db, account_id, mailbox);
    if (!cleared) return std::move(cleared).take_error();
  }
  // Shares one transaction with the clearing above. Stored on its own, the new value would make
  // rows with old UIDs look valid if the deletion then failed.
  auto written = db.run(
      "INSERT INTO mailbox_identity (account_id, mailbox, uid_validity) VALUES (?1, ?2, ?3) "
      "ON CONFLICT (account_id, mailbox) DO UPDATE SET uid_validity = excluded.uid_validity",
      account_id, mailbox, static_cast<std::int64_t>(uid_validity));
  if (!written) return std::move(written).take_error();
  if (auto committed = tx->commit(); !committed) return std::move(committed).take_error();
  return stored ? MailboxIdentity::Changed : MailboxIdentity::First;
}

// A failed query also answers false, so false does not prove that the message is absent.
bool is_cached(Database& db, std::string_view account_id, std::string_view mailbox, std::uint32_t uid) {
  auto st = db.prepare("SELECT 1 FROM mail_messages WHERE account_id = ?1 AND mailbox = ?2 AND uid = ?3");
  if (!st) return false;
  st->bind_all(account_id, mailbox, uid);
  auto row = st->step();
  return row && *row;
}

// Empty for a missing row, a database error or any unreadable column; a message is never returned
// half filled.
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
  // Pairs each text column with its field. The indexes follow the SELECT; 7 to 9 are left out
  // because they are not plain texts and are read below.
  for (auto [index, field] : {std::pair{0, &v.subject}, {1, &v.from_addr}, {2, &v.to_addr}, {3, &v.cc_addr},
                              {4, &v.date}, {5, &v.body_text}, {6, &v.body_html}, {10, &v.security_level},
                              {11, &v.security_reasons}}) {
    auto text = st->text(index);
    if (!text) return std::nullopt;
    *field = std::move(*text);
  }
  auto has_html = st->integer(7);
  // The column holds a BLOB once a source is stored and the text '' before that, so both types
  // have to be accepted.
  auto source = st->text_or_blob(8);
  auto score = st->integer(9);
  if (!has_html || !source || !score) return std::nullopt;
  v.has_html = *has_html;
  v.raw_source = std::move(*source);
  v.security_score = *score;
  return v;
}

// Tells apart what read_cached_message merges: a missing row and a database error each give an
// error, while a source stored as '' gives an empty string.
Result<std::string> read_raw_source(Database& db, std::string_view account_id, std::string_view mailbox,
                                    std::uint32_t uid) {
  auto st = db.prepare(
      "SELECT raw_source FROM mail_messages WHERE account_id = ?1 AND mailbox = ?2 AND uid = ?3 LIMIT 1");
  if (!st) return std::move(st).take_error();
  st->bind_all(account_id, mailbox, uid);
  auto row = st->step();
  if (!row) return std::move(row).take_error();
  if (!*row) return Err("Query returned no rows");
  return st->text_or_blob(0);
}

// ---- Mailbox actions -------------------------------------------------------

void mark_mailbox_read(Database& db, std::string_view account_id, std::string_view mailbox) {
  (void)db.run("UPDATE mail_messages SET seen = 1, updated_at = ?1 WHERE account_id = ?2 AND mailbox = ?3",
               now_rfc3339(), account_id, mailbox);
}

// Copies the row to its new key, deletes the old one and then schedules the copy if the target
// folder has a retention. The copy has to come first because it reads the source row. Only header
// columns and flags are copied: a new target row takes the table's defaults for the rest, and an
// existing one keeps what it has. Without a target UID the message just leaves the cache.
void move_cached_message(Database& db, std::string_view account_id,
                         std::string_view source_mailbox, std::uint32_t source_uid,
                         std::string_view target_mailbox, std::optional<std::uint32_t> target_uid,
                         std::int64_t retention_days) {
  const std::string now = now_rfc3339();
  if (target_uid) {
    // The WHERE clause also keeps SQLite from reading ON CONFLICT as part
    // of the SELECT.
    (void)db.run(R"sql(
INSERT INTO mail_messages (account_id, mailbox, uid, subject, from_addr, to_addr, cc_addr, date,
  seen, flagged, updated_at)
SELECT account_id, ?4, ?5, subject, from_addr, to_addr, cc_addr, date, seen, flagged, ?6
FROM mail_messages WHERE account_id = ?1 AND mailbox = ?2 AND uid = ?3
ON CONFLICT(account_id, mailbox, uid) DO UPDATE SET
  subject = excluded.subject, from_addr = excluded.from_addr, to_addr = excluded.to_addr,
  cc_addr = excluded.cc_addr, date = excluded.date, seen = excluded.seen,
  flagged = excluded.flagged, updated_at = excluded.updated_at)sql",
                 account_id, source_mailbox, source_uid, target_mailbox, *target_uid, now);
  }
  delete_cached_message(db, account_id, source_mailbox, source_uid);
  // Without a target UID there is no row to schedule, and 0 or fewer days means no retention.
  if (!target_uid || retention_days <= 0) return;
  std::string date;
  if (auto st = db.prepare(
          "SELECT date FROM mail_messages WHERE account_id = ?1 AND mailbox = ?2 AND uid = ?3 LIMIT 1")) {
    // Read from the target row because the source row is already gone. The deadline counts from
    // the message's date, not from the time of the move.
    st->bind_all(account_id, target_mailbox, *target_uid);
    auto row = st->step();
    if (row && *row) date = st->text_or_empty(0);
  }
  (void)db.run(
      "UPDATE mail_messages SET auto_delete_days = ?1, delete_after_at = ?2, delete_status = 'pending', "
      "updated_at = ?3 WHERE account_id = ?4 AND mailbox = ?5 AND uid = ?6",
      retention_days, helpers::add_days_rfc3339(date, retention_days), now, account_id, target_mailbox,
      *target_uid);
}

// ---- Mail jobs: prefetch, re-classification runs, deletion passes -------

Result<std::vector<ReclassifyRow>> read_reclassify_rows(Database& db, ReclassifyScope scope,
                                                        std::string_view account_id,
                                                        std::string_view mailbox) {
  // Inbox and Stale take at most the 1000 highest UIDs, while All has neither limit nor order.
  // Stale works in rounds because writing a result clears the mark: 2500 marked rows come as 1000,
  // 1000 and 500.
  const char* sql = nullptr;
  switch (scope) {
    case ReclassifyScope::Inbox:
      sql = "SELECT uid, from_addr, subject, COALESCE(body_text, '') FROM mail_messages "
            "WHERE account_id = ?1 AND mailbox = ?2 AND folder = 'INBOX' ORDER BY uid DESC LIMIT 1000";
      break;
    case ReclassifyScope::Stale:
      sql = "SELECT uid, from_addr, subject, COALESCE(body_text, ''), date FROM mail_messages "
            "WHERE account_id = ?1 AND mailbox = ?2 AND needs_reclassify = 1 ORDER BY uid DESC LIMIT 1000";
      break;
    case ReclassifyScope::All:
      sql = "SELECT uid, from_addr, subject, body_text FROM mail_messages "
            "WHERE account_id = ?1 AND mailbox = ?2";
      break;
  }
  auto st = db.prepare(sql);
  if (!st) return std::move(st).take_error();
  st->bind_all(account_id, mailbox);
  std::vector<ReclassifyRow> rows;
  while (true) {
    auto row = st->step();
    // From here on a failed step or an unreadable row gives an empty list, not an error; only a
    // failed preparation is reported.
    if (!row) return std::vector<ReclassifyRow>{};
    if (!*row) break;
    ReclassifyRow r;
    auto uid = read_uid(*st, 0);
    if (!uid) return std::vector<ReclassifyRow>{};
    r.uid = *uid;
    if (!read_texts(*st, 1, {&r.from_addr, &r.subject, &r.body_text})) return std::vector<ReclassifyRow>{};
    // Only the Stale query selects a fifth column, so the scope is tested before column 4 is read.
    if (scope == ReclassifyScope::Stale && !read_texts(*st, 4, {&r.date})) {
      return std::vector<ReclassifyRow>{};
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

namespace {
// Leaves needs_reclassify alone, so a marked row that only gets a folder this way is read again by
// the Stale scope.
constexpr const char* kSetFolderSql =
    "UPDATE mail_messages SET folder = ?1, updated_at = ?2 "
    "WHERE account_id = ?3 AND mailbox = ?4 AND uid = ?5";
// Stores a whole result and ends the mark. Setting delete_attempts back to 0 matters for a row
// that had used up its attempts: with a new schedule it can be listed for deletion again.
constexpr const char* kReclassificationSql =
    "UPDATE mail_messages SET folder = ?1, matched_rule_id = ?2, auto_delete_days = ?3, "
    "delete_after_at = ?4, delete_status = ?5, delete_attempts = 0, last_delete_error = '', "
    "last_classified_at = ?6, updated_at = ?6, needs_reclassify = 0 "
    "WHERE account_id = ?7 AND mailbox = ?8 AND uid = ?9";

}  // namespace

// Takes the time from the caller, so that a whole run can share one timestamp; set_message_folder
// reads the clock itself.
void set_message_folder_at(Database& db, std::string_view account_id, std::string_view mailbox,
                           std::uint32_t uid, std::string_view folder, std::string_view now) {
  (void)db.run(kSetFolderSql, folder, now, account_id, mailbox, uid);
}

void write_reclassification(Database& db, std::string_view account_id, std::string_view mailbox,
                            std::uint32_t uid, const Reclassification& r, std::string_view now) {
  (void)db.run(kReclassificationSql, r.folder, r.matched_rule_id, r.auto_delete_days, r.delete_after_at,
               r.delete_status, now, account_id, mailbox, uid);
}

// Both statements are prepared on first use, so a run that only sets folders never prepares the
// larger one.
ReclassifyWriter::ReclassifyWriter(Database& db) : db_(db) {}

ReclassifyWriter::~ReclassifyWriter() = default;

// An error is dropped and the row stays as it was; the next call goes on with the same statement.
void ReclassifyWriter::set_folder(std::string_view account_id, std::string_view mailbox, std::uint32_t uid,
                                  std::string_view folder, std::string_view now) {
  (void)run_reused(db_, folder_, kSetFolderSql,
             [&](Statement& st) { st.bind_all(folder, now, account_id, mailbox, uid); });
}

void ReclassifyWriter::write(std::string_view account_id, std::string_view mailbox, std::uint32_t uid,
                             const Reclassification& r, std::string_view now) {
  (void)run_reused(db_, whole_, kReclassificationSql, [&](Statement& st) {
    // The nine values follow the placeholders of kReclassificationSql. `now` is bound once, as ?6,
    // and fills both time columns.
    st.bind_all(r.folder, r.matched_rule_id, r.auto_delete_days, r.delete_after_at, r.delete_status, now,
                account_id, mailbox, uid);
  });
}

// Leaves the status at 'pending', so the message is tried again at later passes until the fifth
// failure takes it off the list.
void record_delete_failure(Database& db, const DueDeletion& entry, std::string_view error) {
  (void)db.run(
      "UPDATE mail_messages SET delete_attempts = delete_attempts + 1, last_delete_error = ?1 "
      "WHERE account_id = ?2 AND mailbox = ?3 AND uid = ?4",
      error, entry.account_id, entry.mailbox, entry.uid);
}

// The source check is required; the flag lookup may be absent, in which case cached_flags returns
// its default.
struct PrefetchLookups::Statements {
  Statement source_check;
  std::optional<Statement> flags;
};

PrefetchLookups::PrefetchLookups(std::unique_ptr<Statements> st) : st_(std::move(st)) {}
// The moves and the destructor are defined here because Statements is a complete type only in this
// file, which a unique_ptr needs in order to delete it.
PrefetchLookups::PrefetchLookups(PrefetchLookups&&) noexcept = default;
PrefetchLookups& PrefetchLookups::operator=(PrefetchLookups&&) noexcept = default;
PrefetchLookups::~PrefetchLookups() = default;

Result<PrefetchLookups> PrefetchLookups::prepare(Database& db) {
  // A source is stored as a BLOB; length() tells an empty one (text '' or
  // an empty BLOB) without reading a large one.
  auto check = db.prepare(
      "SELECT uid FROM mail_messages WHERE account_id = ?1 AND mailbox = ?2 AND uid = ?3 "
      "AND IFNULL(length(raw_source), 0) = 0");
  // Only this failure stops the preparation. If the flag query below cannot be prepared, the
  // object is still returned, without it.
  if (!check) return std::move(check).take_error();
  auto st = std::make_unique<Statements>();
  st->source_check = std::move(*check);
  auto flags = db.prepare(
      "SELECT seen, flagged FROM mail_messages WHERE account_id = ?1 AND mailbox = ?2 AND uid = ?3");
  if (flags) st->flags = std::move(*flags);
  return PrefetchLookups(std::move(st));
}

// True only for a message that is cached with an empty source. One that is not cached at all gives
// false, and so does a failed query.
bool PrefetchLookups::lacks_source(std::string_view account_id, std::string_view mailbox,
                                   std::uint32_t uid) {
  Statement& st = st_->source_check;
  // SQLite refuses to bind to a statement that is still running, so it is reset first. The old
  // values need no clearing, as all three parameters are bound each time.
  st.reset();
  st.bind_all(account_id, mailbox, uid);
  auto row = st.step();
  // `row` already holds the answer and no column is read, so the statement can be reset before
  // returning.
  st.reset();
  return row && *row;
}

PrefetchLookups::Flags PrefetchLookups::cached_flags(std::string_view account_id,
                                                     std::string_view mailbox, std::uint32_t uid) {
  Flags out;
  if (!st_->flags) return out;
  Statement& st = *st_->flags;
  st.reset();
  st.bind_all(account_id, mailbox, uid);
  auto row = st.step();
  if (row && *row) {
    auto seen = st.integer(0);
    auto flagged = st.integer(1);
    // Both flags are taken or neither, so the result never mixes a stored flag with a default one.
    if (seen && flagged) out = Flags{*seen != 0, *flagged != 0};
  }
  // Comes after the columns are read, because a reset ends the row they belong to.
  st.reset();
  return out;
}

// ---- Spam and unsubscribe ------------------------------------------------

Result<UnsubscribeMessage> load_unsubscribe_message(Database& db, const std::string& account_id,
                                                    const std::string& mailbox, std::uint32_t uid) {
  // The three texts and the raw source are read in this column order; the source goes through
  // text_or_blob, as it may be a BLOB. Any failure returns an error rather than a partly filled
  // message.
  auto st = one_message_row(
      db, "SELECT from_addr, body_text, body_html, raw_source FROM mail_messages", account_id,
      mailbox, uid);
  if (!st) return std::move(st).take_error();
  UnsubscribeMessage m;
  auto read = read_texts(*st, 0, {&m.from_addr, &m.body_text, &m.body_html});
  if (!read) return std::move(read).take_error();
  auto source = st->text_or_blob(3);
  if (!source) return std::move(source).take_error();
  m.raw_source = std::move(*source);
  return m;
}

}  // namespace vantaro::db
