/*
 * Lists, writes, switches and soft-deletes rows of the sorting_rules table, and answers yes-or-no
 * questions about them. Insert and update are separate statements and neither looks whether the id
 * is present, so the choice between them is the caller's, with sorting_rule_exists to ask first.
 * The update, switch and keyword statements do not look at is_system either; a caller that treats
 * built-in rules differently asks is_system_sorting_rule beforehand. No function opens a
 * transaction, so a check and the write after it are atomic only inside one held by the caller.
 */
#include "db/sorting_rules.hpp"

#include <optional>
#include <utility>

#include "db/database.hpp"
#include "db/record_rows.hpp"

namespace vantaro::db {

namespace {

// One rule from the sixteen columns in SortingRule order; nothing when a
// value has an unexpected type.
std::optional<SortingRule> read_rule(const Statement& st) {
  auto id = st.text(0);
  auto name = st.text(1);
  auto description = st.text(2);
  auto folder = st.text(3);
  auto keywords = st.text(4);
  auto match_from = st.integer(5);
  auto match_subject = st.integer(6);
  auto match_body = st.integer(7);
  auto require_vendor = st.integer(8);
  auto ai_enabled = st.integer(9);
  auto ai_prompt = st.text(10);
  // Read at 64 bits, so an oversized value does not reject the row; it is narrowed below, where
  // 4294967297 becomes 1.
  auto priority = st.integer(11);
  auto enabled = st.integer(12);
  auto stop_on_match = st.integer(13);
  auto days = st.integer(14);
  auto is_system = st.integer(15);
  // Every column is required here. A NULL auto_delete_days rejects the row, whereas the reader in
  // sorting_inputs.cpp accepts such a rule with no day count.
  if (!id || !name || !description || !folder || !keywords || !match_from || !match_subject ||
      !match_body || !require_vendor || !ai_enabled || !ai_prompt || !priority || !enabled ||
      !stop_on_match || !days || !is_system) {
    return std::nullopt;
  }
  SortingRule r;
  r.id = std::move(*id);
  r.name = std::move(*name);
  r.description = std::move(*description);
  r.folder = std::move(*folder);
  r.keywords = std::move(*keywords);
  // Any non-zero integer counts as on, so a stored 2 reads as true.
  r.match_from = *match_from != 0;
  r.match_subject = *match_subject != 0;
  r.match_body = *match_body != 0;
  r.require_trusted_vendor = *require_vendor != 0;
  r.ai_enabled = *ai_enabled != 0;
  r.ai_prompt = std::move(*ai_prompt);
  // The low 32 bits, as the page's record holds a 32-bit priority.
  r.priority = static_cast<std::int32_t>(static_cast<std::uint32_t>(*priority));
  r.enabled = *enabled != 0;
  r.stop_on_match = *stop_on_match != 0;
  r.auto_delete_days = *days;
  r.is_system = *is_system != 0;
  return r;
}

// The value must be exactly 1 for on, because the queries for active rules compare enabled = 1 and
// would miss any other non-zero number.
int flag(bool on) { return on ? 1 : 0; }

}  // namespace

Result<std::vector<SortingRule>> list_sorting_rules(Database& db) {
  auto st = db.prepare(
      "SELECT id, name, description, folder, keywords, match_from, match_subject, match_body, "
      "require_trusted_vendor, ai_enabled, ai_prompt, priority, enabled, stop_on_match, "
      "auto_delete_days, is_system FROM sorting_rules WHERE deleted_at IS NULL "
      "ORDER BY priority DESC, name ASC");
  if (!st) return Err("Failed to prepare query: ", st.failure());
  return read_rows<SortingRule>(*st, read_rule);
}

// The query leaves deleted_at out on purpose of the answer: a soft-deleted rule still occupies its
// id, and update_sorting_rule can bring it back.
bool sorting_rule_exists(Database& db, const std::string& id) {
  return count_is_positive(db, "SELECT COUNT(1) FROM sorting_rules WHERE id = ?1", id);
}

Result<void> insert_sorting_rule(Database& db, const SortingRule& r, const EditStamp& stamp) {
  auto st = db.prepare(
      "INSERT INTO sorting_rules (id, name, description, folder, keywords, match_from, "
      "match_subject, match_body, require_trusted_vendor, ai_enabled, ai_prompt, priority, "
      "enabled, stop_on_match, is_system, auto_delete_days, created_at, updated_at, deleted_at, "
      "sync_status, last_synced_at, last_modified_device_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
      "?8, ?9, ?10, ?11, ?12, ?13, ?14, 0, ?15, ?16, ?16, NULL, 'pending', NULL, ?17)");
  if (!st) return std::move(st).take_error();
  // Bound by position: seventeen values fill twenty-two columns, because ?16 serves both
  // created_at and updated_at and four columns are literals. is_system is one of them and stands
  // before auto_delete_days, so the day count is ?15 though it is the sixteenth column. A new
  // column means renumbering the SQL and this list together.
  st->bind_all(r.id, r.name, r.description, r.folder, r.keywords, flag(r.match_from),
               flag(r.match_subject), flag(r.match_body), flag(r.require_trusted_vendor),
               flag(r.ai_enabled), r.ai_prompt, r.priority, flag(r.enabled), flag(r.stop_on_match),
               r.auto_delete_days, stamp.now, stamp.device_id);
  return st->run();
}

// The WHERE clause tests the id alone, and deleted_at = NULL is what revives a deleted row. The id
// is bound last, as ?17, unlike in the insert. An id that matches no row changes nothing and is
// still a success.
Result<void> update_sorting_rule(Database& db, const SortingRule& r, const EditStamp& stamp) {
  return db.run(
      "UPDATE sorting_rules SET name = ?1, description = ?2, folder = ?3, keywords = ?4, "
      "match_from = ?5, match_subject = ?6, match_body = ?7, require_trusted_vendor = ?8, "
      "ai_enabled = ?9, ai_prompt = ?10, priority = ?11, enabled = ?12, stop_on_match = ?13, "
      "auto_delete_days = ?14, updated_at = ?15, deleted_at = NULL, sync_status = 'pending', "
      "last_modified_device_id = ?16 WHERE id = ?17",
      r.name, r.description, r.folder, r.keywords, flag(r.match_from), flag(r.match_subject),
      flag(r.match_body), flag(r.require_trusted_vendor), flag(r.ai_enabled), r.ai_prompt,
      r.priority, flag(r.enabled), flag(r.stop_on_match), r.auto_delete_days, stamp.now,
      stamp.device_id, r.id);
}

// A deleted rule is left untouched, its updated_at and sync_status included. Setting the value a
// live rule already has still stamps it and makes it pending again.
Result<void> set_sorting_rule_enabled(Database& db, const std::string& id, bool enabled,
                                      const EditStamp& stamp) {
  auto done = db.run(
      "UPDATE sorting_rules SET enabled = ?1, updated_at = ?2, sync_status = 'pending', "
      "last_modified_device_id = ?3 WHERE id = ?4 AND deleted_at IS NULL",
      flag(enabled), stamp.now, stamp.device_id, id);
  if (!done) return Err("Failed to toggle rule: ", done.failure());
  return Ok();
}

bool is_system_sorting_rule(Database& db, const std::string& id) {
  auto st = db.prepare("SELECT is_system FROM sorting_rules WHERE id = ?1");
  if (!st) return false;
  st->bind_all(id);
  auto row = st->step();
  if (!row || !*row) return false;
  // A value that is not an integer, NULL included, counts as not built in.
  auto value = st->integer(0);
  return value && *value != 0;
}

// The row stays in the table, so sorting_rule_exists still finds it while the listing queries pass
// over it.
Result<void> delete_sorting_rule(Database& db, const std::string& id, const EditStamp& stamp) {
  auto done = soft_delete_record(db, "sorting_rules", id, stamp);
  if (!done) return Err("Failed to delete rule: ", done.failure());
  return Ok();
}

// The text is not checked or parsed here, so it is for the caller to pass a form that the readers
// of keywords understand.
Result<void> set_sorting_rule_keywords(Database& db, const std::string& id,
                                       const std::string& keywords_json, const EditStamp& stamp) {
  auto done = db.run(
      "UPDATE sorting_rules SET keywords = ?1, updated_at = ?2, sync_status = 'pending', "
      "last_modified_device_id = ?3 WHERE id = ?4 AND deleted_at IS NULL",
      keywords_json, stamp.now, stamp.device_id, id);
  if (!done) return Err("Failed: ", done.failure());
  return Ok();
}

// Several live, enabled rules may share the name; one is enough for a yes. A rule that is switched
// off or deleted does not count.
bool enabled_sorting_rule_named(Database& db, const std::string& name) {
  return count_is_positive(
      db,
      "SELECT COUNT(1) FROM sorting_rules WHERE name = ?1 AND enabled = 1 AND deleted_at IS NULL",
      name);
}

// Selects and orders the same rows as read_enabled_rules but treats a bad one differently: a
// single enabled rule with a NULL folder empties this whole list, while there only that rule is
// skipped.
std::vector<ReportRule> list_report_rules(Database& db) {
  auto st = db.prepare(
      "SELECT name, folder, keywords, match_from, match_subject, match_body, "
      "require_trusted_vendor FROM sorting_rules WHERE deleted_at IS NULL AND enabled = 1 "
      "ORDER BY priority DESC");
  if (!st) return {};
  return read_all_rows_or_none<ReportRule>(
      *st, [](const Statement& row) -> std::optional<ReportRule> {
        auto name = row.text(0);
        auto folder = row.text(1);
        auto keywords = row.text(2);
        auto match_from = row.integer(3);
        auto match_subject = row.integer(4);
        auto match_body = row.integer(5);
        auto require_vendor = row.integer(6);
        if (!name || !folder || !keywords || !match_from || !match_subject || !match_body ||
            !require_vendor) {
          return std::nullopt;
        }
        // The values fill ReportRule by member order, three texts and then four flags. Swapping
        // two of the same type would still compile and show the wrong field.
        return ReportRule{std::move(*name),    std::move(*folder),  std::move(*keywords),
                          *match_from != 0,    *match_subject != 0, *match_body != 0,
                          *require_vendor != 0};
      });
}

}  // namespace vantaro::db
