/*
 * Supplies the background mail jobs with cached rows and stores what they find out. A
 * re-classification run first loads its rows into memory with read_reclassify_rows, then writes
 * them back one at a time, through ReclassifyWriter when many rows follow or
 * write_reclassification for a single one; both use the same SQL for the whole result. The
 * prefetch asks per UID through PrefetchLookups, which keeps its prepared statements for the
 * length of a run. A failed deletion leaves only a count and an error text on its row.
 */
#include "db/message_cache_jobs.hpp"

#include <utility>

#include "db/database.hpp"
#include "db/message_cache_statements.hpp"
#include "db/record_rows.hpp"

namespace vantaro::db {

using cache_statements::ResetWhenDone;
using cache_statements::read_uid;
using cache_statements::run_reused;

Result<std::vector<ReclassifyRow>> read_reclassify_rows(Database& db, ReclassifyScope scope,
                                                        std::string_view account_id,
                                                        std::string_view mailbox) {
  const char* sql = nullptr;
  switch (scope) {
    case ReclassifyScope::Inbox:
      // COALESCE turns a body that is NULL into '', so that the row can be read as text. Rows past
      // the 1000 highest UIDs are not looked at.
      sql = "SELECT uid, from_addr, subject, COALESCE(body_text, '') FROM mail_messages "
            "WHERE account_id = ?1 AND mailbox = ?2 AND folder = 'INBOX' ORDER BY uid DESC LIMIT 1000";
      break;
    case ReclassifyScope::Stale:
      // The limit works in batches, because writing a result clears the mark: with 2500 marked
      // rows, three runs read 1000, 1000 and 500. Only this query selects date, as column 4.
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
    if (!row) return std::vector<ReclassifyRow>{};
    if (!*row) break;
    ReclassifyRow r;
    auto uid = read_uid(*st, 0);
    if (!uid) return std::vector<ReclassifyRow>{};
    r.uid = *uid;
    if (!read_texts(*st, 1, {&r.from_addr, &r.subject, &r.body_text})) return std::vector<ReclassifyRow>{};
    // The other two queries end at column 3, so the scope must be tested before column 4 is read.
    if (scope == ReclassifyScope::Stale && !read_texts(*st, 4, {&r.date})) {
      return std::vector<ReclassifyRow>{};
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

namespace {
constexpr const char* kSetFolderSql =
    "UPDATE mail_messages SET folder = ?1, updated_at = ?2 "
    "WHERE account_id = ?3 AND mailbox = ?4 AND uid = ?5";
// Setting needs_reclassify to 0 takes the row out of the stale run's selection. Clearing the
// attempts and the error lets a message that had used up its deletion attempts become due again
// under its new schedule.
constexpr const char* kReclassificationSql =
    "UPDATE mail_messages SET folder = ?1, matched_rule_id = ?2, auto_delete_days = ?3, "
    "delete_after_at = ?4, delete_status = ?5, delete_attempts = 0, last_delete_error = '', "
    "last_classified_at = ?6, updated_at = ?6, needs_reclassify = 0 "
    "WHERE account_id = ?7 AND mailbox = ?8 AND uid = ?9";

}  // namespace

void write_reclassification(Database& db, std::string_view account_id, std::string_view mailbox,
                            std::uint32_t uid, const Reclassification& r, std::string_view now) {
  (void)db.run(kReclassificationSql, r.folder, r.matched_rule_id, r.auto_delete_days, r.delete_after_at,
               r.delete_status, now, account_id, mailbox, uid);
}

ReclassifyWriter::ReclassifyWriter(Database& db) : db_(db) {}

// Defined here because the header only declares Statement, and unique_ptr needs the full type to
// destroy one.
ReclassifyWriter::~ReclassifyWriter() = default;

// Changes the folder and updated_at only. The matched rule, the deletion schedule and the
// needs_reclassify mark stay, so a marked row filed this way is still read by the next stale run.
void ReclassifyWriter::set_folder(std::string_view account_id, std::string_view mailbox, std::uint32_t uid,
                                  std::string_view folder, std::string_view now) {
  (void)run_reused(db_, folder_, kSetFolderSql,
             [&](Statement& st) { st.bind_all(folder, now, account_id, mailbox, uid); });
}

void ReclassifyWriter::write(std::string_view account_id, std::string_view mailbox, std::uint32_t uid,
                             const Reclassification& r, std::string_view now) {
  (void)run_reused(db_, whole_, kReclassificationSql, [&](Statement& st) {
    // The order must follow ?1 to ?9 in the SQL; now is the sixth value and fills both
    // last_classified_at and updated_at.
    st.bind_all(r.folder, r.matched_rule_id, r.auto_delete_days, r.delete_after_at, r.delete_status, now,
                account_id, mailbox, uid);
  });
}

// The count is raised inside the UPDATE itself, so no earlier read of it is needed. Only the
// latest error text is kept.
void record_delete_failure(Database& db, const DueDeletion& entry, std::string_view error) {
  (void)db.run(
      "UPDATE mail_messages SET delete_attempts = delete_attempts + 1, last_delete_error = ?1 "
      "WHERE account_id = ?2 AND mailbox = ?3 AND uid = ?4",
      error, entry.account_id, entry.mailbox, entry.uid);
}

// The source check must exist for a PrefetchLookups to be made at all, while flags may stay empty
// when its SQL could not be prepared.
struct PrefetchLookups::Statements {
  Statement source_check;
  std::optional<Statement> flags;
};

PrefetchLookups::PrefetchLookups(std::unique_ptr<Statements> st) : st_(std::move(st)) {}
// The moves and the destructor are defined after Statements, whose full type they need. A
// moved-from object holds no statements and must not be queried.
PrefetchLookups::PrefetchLookups(PrefetchLookups&&) noexcept = default;
PrefetchLookups& PrefetchLookups::operator=(PrefetchLookups&&) noexcept = default;
PrefetchLookups::~PrefetchLookups() = default;

Result<PrefetchLookups> PrefetchLookups::prepare(Database& db) {
  // A source is stored as a BLOB; length() tells an empty one (text '' or
  // an empty BLOB) without reading a large one.
  auto check = db.prepare(
      "SELECT uid FROM mail_messages WHERE account_id = ?1 AND mailbox = ?2 AND uid = ?3 "
      "AND IFNULL(length(raw_source), 0) = 0");
  if (!check) return std::move(check).take_error();
  auto st = std::make_unique<Statements>();
  st->source_check = std::move(*check);
  auto flags = db.prepare(
      "SELECT seen, flagged FROM mail_messages WHERE account_id = ?1 AND mailbox = ?2 AND uid = ?3");
  // A failure here is dropped on purpose: the prefetch can go on, with cached_flags answering
  // false for both.
  if (flags) st->flags = std::move(*flags);
  return PrefetchLookups(std::move(st));
}

bool PrefetchLookups::lacks_source(std::string_view account_id, std::string_view mailbox,
                                   std::uint32_t uid) {
  Statement& st = st_->source_check;
  st.reset();
  // All three parameters are bound anew on each call, so no value of the previous UID can remain
  // and the bindings need no clearing.
  st.bind_all(account_id, mailbox, uid);
  auto row = st.step();
  st.reset();
  // The SQL has already tested for the empty source, so the mere presence of a row is the answer.
  // It was taken from step before the reset.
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
    // Both columns must be readable, otherwise neither is used and the defaults stand.
    if (seen && flagged) out = Flags{*seen != 0, *flagged != 0};
  }
  // Comes after the values are copied out, since columns can no longer be read once the statement
  // is reset.
  st.reset();
  return out;
}

}  // namespace vantaro::db
