/*
 * Changes how cached messages are marked, scheduled and filed when rules, folders or senders
 * change, and reads single messages for the report. Work on many rows is split in two: the
 * selection is first read into memory, then each row is updated by its key, so no open SELECT runs
 * over rows that are being changed. For re-sorts the two halves are separate calls,
 * find_resort_candidates and set_resorted_folder, and the caller picks the folder in between.
 * Marking only sets a flag; the sorting itself is left to a later run.
 */
#include "db/message_cache_marks.hpp"

#include <utility>
#include <vector>

#include "db/database.hpp"
#include "db/message_cache_statements.hpp"
#include "db/record_rows.hpp"
#include "helpers/dates.hpp"

namespace vantaro::db {

using cache_statements::one_message_row;

Result<void> mark_all_for_reclassify(Database& db) {
  return db.run("UPDATE mail_messages SET needs_reclassify = 1 WHERE needs_reclassify = 0");
}

void schedule_folder_deletions(Database& db, const std::string& account_id,
                               const std::string& folder, std::int64_t days,
                               const std::string& now) {
  if (days < 1) return;
  struct Due {
    std::string mailbox;
    std::int64_t uid;
    std::string delete_after_at;
  };
  // Only rows without a schedule are picked, so a second call does not move a date already set:
  // after a call with 30 days, one with 7 leaves those rows at 30.
  auto st = db.prepare(
      "SELECT mailbox, uid, date FROM mail_messages WHERE account_id = ?1 AND folder = ?2 AND "
      "delete_status IN ('none', '') AND (delete_after_at = '' OR delete_after_at IS NULL)");
  if (!st) return;
  st->bind_all(account_id, folder);
  std::vector<Due> due;
  while (true) {
    auto row = st->step();
    // Leaving here, or at an unreadable row below, comes before the first UPDATE, so a half-read
    // selection changes nothing.
    if (!row) return;
    if (!*row) break;
    auto mailbox = st->text(0);
    auto uid = st->integer(1);
    auto date = st->text(2);
    if (!mailbox || !uid || !date) return;
    due.push_back({std::move(*mailbox), *uid, helpers::add_days_rfc3339(*date, days)});
  }
  // Ends the read before the updates, which change the very columns it selects on.
  st->reset();
  for (const Due& d : due) {
    (void)db.run(
        "UPDATE mail_messages SET auto_delete_days = ?1, delete_after_at = ?2, "
        "delete_status = 'pending', updated_at = ?3 WHERE account_id = ?4 AND mailbox = ?5 AND "
        "uid = ?6",
        days, d.delete_after_at, now, account_id, d.mailbox, d.uid);
  }
}

std::vector<ResortCandidate> find_resort_candidates(Database& db, const std::string& pattern) {
  std::vector<ResortCandidate> found;
  auto st = db.prepare(
      "SELECT account_id, mailbox, uid, from_addr, subject, COALESCE(body_text,'') AS body_text "
      "FROM mail_messages WHERE LOWER(from_addr) LIKE ?1");
  if (!st) return found;
  // The caller supplies the wildcards: '%shop%' finds a sender stored as 'SHOP News', while 'shop'
  // alone would match only that exact text. LOWER folds ASCII letters only.
  st->bind_all(pattern);
  while (true) {
    auto row = st->step();
    // The end of the rows and a failed step look the same to the caller, who gets what was found
    // so far.
    if (!row || !*row) break;
    auto account_id = st->text(0);
    auto mailbox = st->text(1);
    auto uid = st->integer(2);
    auto from_addr = st->text(3);
    auto subject = st->text(4);
    auto body_text = st->text(5);
    // The range is tested before the cast, as 4294967296 would otherwise become UID 0 and name
    // another row. One bad row is skipped here, whereas schedule_folder_deletions gives up
    // entirely.
    if (!account_id || !mailbox || !uid || *uid < 0 || *uid > 0xFFFFFFFF || !from_addr ||
        !subject || !body_text) {
      continue;
    }
    found.push_back({std::move(*account_id), std::move(*mailbox), static_cast<std::uint32_t>(*uid),
                     std::move(*from_addr), std::move(*subject), std::move(*body_text)});
  }
  return found;
}

// A row in INBOX with a pending deletion that is filed under 'News' loses its rule and schedule;
// filed under INBOX again, it keeps both and only updated_at changes. The needs_reclassify mark is
// left as it is.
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

Result<ReportMessage> load_report_message(Database& db, const std::string& account_id,
                                          const std::string& mailbox, std::uint32_t uid) {
  auto st = one_message_row(
      db, "SELECT from_addr, subject, body_text, folder FROM mail_messages", account_id, mailbox,
      uid);
  if (!st) return std::move(st).take_error();
  ReportMessage m;
  // The targets are filled from column 0 onward, so their order must match the SELECT list above.
  auto read = read_texts(*st, 0, {&m.from_addr, &m.subject, &m.body_text, &m.folder});
  if (!read) return std::move(read).take_error();
  return m;
}

}  // namespace vantaro::db
