/*
 * Turns pending local edits into change rows for the sync service and moves rows between 'pending'
 * and 'synced'. The table descriptions drive it: their column lists build each SELECT, choose how
 * each value is read and fix the order of the values in a row. A round trip collects first and
 * marks afterwards, and the collected rows must be kept until then, because the marking compares
 * their updated_at with the stored one. Id lists, counts and collected lists are matched to their
 * tables by position alone.
 */
#include "db/sync_rows.hpp"

#include <string_view>
#include <unordered_map>

#include "db/database.hpp"
#include "db/device_identity.hpp"
#include "db/time_text.hpp"
#include "helpers/text.hpp"

namespace vantaro::db {

namespace {

using K = SyncKind;

// In each of these lists `id` must stay first, because ChangeRow::id() reads values[0], and an
// updated_at entry must be present, because ChangeRow::updated_at looks it up by name. Only
// OptText columns may hold NULL; a NULL in another column ends the whole collection with an error.
const std::vector<SyncColumn> kAccountColumns = {
    {"id", K::Text},          {"label", K::Text},         {"host", K::Text},
    {"port", K::Integer},     {"username", K::Text},      {"use_tls", K::Boolean},
    {"smtp_host", K::Text},   {"smtp_port", K::Integer},  {"smtp_username", K::Text},
    {"smtp_use_tls", K::Boolean}, {"sort_order", K::Integer}, {"display_name", K::OptText},
    {"signature", K::OptText}, {"created_at", K::Text},   {"updated_at", K::Text},
    {"deleted_at", K::OptText}, {"last_modified_device_id", K::Text}};

const std::vector<SyncColumn> kContactColumns = {
    {"id", K::Text},         {"first_name", K::Text}, {"last_name", K::Text},
    {"business_name", K::Text}, {"email", K::Text},   {"phone", K::Text},
    {"folder", K::Text},     {"created_at", K::Text}, {"updated_at", K::Text},
    {"deleted_at", K::OptText}, {"last_modified_device_id", K::Text}};

const std::vector<SyncColumn> kVendorColumns = {
    {"id", K::Text},         {"vendor_name", K::Text}, {"vendor_url", K::Text},
    {"folder", K::Text},     {"created_at", K::Text},  {"updated_at", K::Text},
    {"deleted_at", K::OptText}, {"last_modified_device_id", K::Text}};

// The Boolean entries are integers in the table; auto_delete_days is a plain Integer, so 0 can be
// carried but NULL cannot.
const std::vector<SyncColumn> kSortingRuleColumns = {
    {"id", K::Text},
    {"name", K::Text},
    {"description", K::Text},
    {"folder", K::Text},
    {"keywords", K::Text},
    {"match_from", K::Boolean},
    {"match_subject", K::Boolean},
    {"match_body", K::Boolean},
    {"require_trusted_vendor", K::Boolean},
    {"ai_enabled", K::Boolean},
    {"ai_prompt", K::Text},
    {"priority", K::Integer},
    {"enabled", K::Boolean},
    {"stop_on_match", K::Boolean},
    {"is_system", K::Boolean},
    {"auto_delete_days", K::Integer},
    {"created_at", K::Text},
    {"updated_at", K::Text},
    {"deleted_at", K::OptText},
    {"last_modified_device_id", K::Text}};

const std::vector<SyncColumn> kSavedThemeColumns = {
    {"id", K::Text},         {"name", K::Text},       {"theme_json", K::Text},
    {"created_at", K::Text}, {"updated_at", K::Text}, {"deleted_at", K::OptText},
    {"last_modified_device_id", K::Text}};

// account_id is read as Text, so it must not be NULL in a row that is collected.
const std::vector<SyncColumn> kVirtualFolderColumns = {
    {"id", K::Text},           {"name", K::Text},       {"scope", K::Text},
    {"account_id", K::Text},   {"sort_order", K::Integer}, {"color", K::Text},
    {"icon", K::Text},         {"auto_delete_days", K::Integer}, {"created_at", K::Text},
    {"updated_at", K::Text},   {"deleted_at", K::OptText}, {"last_modified_device_id", K::Text}};

// deleted_at is not tested here, so a soft-deleted row that is pending is collected too, and its
// deletion reaches the service as a deleted_at value.
constexpr const char* kPending = "sync_status = 'pending'";

// The name must be in the table's list: an unknown one gives 0, the index of `id`, without an
// error.
std::size_t column_index(const SyncTable& table, std::string_view name) {
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (table.columns[i].name == name) return i;
  }
  return 0;
}

// Selects the columns in list order, so result column i is table.columns[i], which collect_table
// relies on when it picks the kind for each index. The names are joined into the SQL unquoted, so
// they must be plain identifiers from the constant lists.
std::string select_sql(const SyncTable& table) {
  std::string sql = "SELECT ";
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += table.columns[i].name;
  }
  sql += std::string(" FROM ") + table.table + " WHERE " + table.condition +
         " ORDER BY updated_at ASC";
  return sql;
}

// SQLite may give a null column name when memory runs out, hence the "?". Example: a bad email in
// contacts gives "Invalid UTF-8 text at index: 4, name: email".
Error utf8_error(const Statement& st, int index) {
  const char* name = sqlite3_column_name(st.handle(), index);
  return Err("Invalid UTF-8 text at index: " + std::to_string(index) +
             ", name: " + (name ? name : "?"));
}

// Reads one column of the current row by its declared kind and sets only the member of SyncValue
// that belongs to that kind.
Result<SyncValue> read_value(const Statement& st, int index, SyncKind kind) {
  SyncValue v;
  switch (kind) {
    case SyncKind::OptText:
      // A new SyncValue already has kind Null, so it is returned as it stands; a value that is
      // present goes on to be read as ordinary text.
      if (st.is_null(index)) return v;
      [[fallthrough]];
    case SyncKind::Text: {
      auto text = st.text(index);
      if (!text) return std::move(text).take_error();
      // SQLite stores text without checking its encoding, so the check has to be made here, before
      // the text goes into a change row.
      if (!helpers::is_valid_utf8(*text)) return utf8_error(st, index);
      v.kind = SyncValue::Kind::Text;
      v.text = std::move(*text);
      return v;
    }
    case SyncKind::Integer:
    case SyncKind::Boolean: {
      auto number = st.integer(index);
      if (!number) return std::move(number).take_error();
      if (kind == SyncKind::Integer) {
        v.kind = SyncValue::Kind::Integer;
        v.integer = *number;
      } else {
        v.kind = SyncValue::Kind::Boolean;
        // Non-zero values such as 2 or -1 count as true as well.
        v.boolean = *number != 0;
      }
      return v;
    }
  }
  return v;
}

// Reads the pending rows of one table. The label begins each error text, so a failure in
// app_saved_themes reads "saved themes row failed: ...".
Result<std::vector<ChangeRow>> collect_table(Database& db, const SyncTable& table) {
  const std::string label = table.label;
  auto st = db.prepare(select_sql(table));
  if (!st) return Err(label + " prepare failed: ", st.failure());
  std::vector<ChangeRow> rows;
  while (true) {
    auto more = st->step();
    if (!more) return Err(label + " row failed: ", more.failure());
    // A successful step that gives false is the end of the rows, not a fault.
    if (!*more) break;
    ChangeRow row;
    row.values.reserve(table.columns.size());
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      auto value = read_value(*st, static_cast<int>(i), table.columns[i].kind);
      if (!value) return Err(label + " row failed: ", value.failure());
      row.values.push_back(std::move(*value));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Runs one UPDATE per id with `bind(statement, id)` and counts the rows
// changed; a failing update counts 0.
template <class Bind>
std::uint64_t update_each(Database& db, const std::string& sql, const std::vector<std::string>& ids,
                          Bind bind) {
  // An empty list is answered before preparing, so tables without ids cost no statement.
  if (ids.empty()) return 0;
  auto st = db.prepare(sql);
  if (!st) return 0;
  std::uint64_t changed = 0;
  for (const auto& id : ids) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the reset
    // comes before `bind` on each pass.
    st->reset();
    // `bind` returns false to leave an id out; nothing is run or counted for it.
    if (!bind(*st, id)) continue;
    // The change count is read only after a successful run. An id that matches no row adds 0.
    if (st->run()) changed += static_cast<std::uint64_t>(db.changes());
  }
  return changed;
}

}  // namespace

// The entries stand in the order of SyncTableIndex, and both must be changed together. The array
// copies the column lists on the first call, so that call must not come from another source file's
// static initialiser, which could run before the lists are filled.
const std::array<SyncTable, kSyncTableCount>& sync_tables() {
  static const std::array<SyncTable, kSyncTableCount> tables = {{
      {"accounts", "accounts", "accounts", "account_ids", kPending, kAccountColumns},
      {"contacts", "contacts", "contacts", "contact_ids", kPending, kContactColumns},
      {"vendors", "vendors", "vendors", "vendor_ids", kPending, kVendorColumns},
      {"sorting_rules", "sorting_rules", "sorting_rules", "sorting_rule_ids", kPending,
       kSortingRuleColumns},
      {"saved_themes", "app_saved_themes", "saved themes", "saved_theme_ids", kPending,
       kSavedThemeColumns},
      {"virtual_folders", "virtual_folders", "virtual_folders", "virtual_folder_ids",
       "sync_status = 'pending' AND scope = 'account'", kVirtualFolderColumns},
  }};
  return tables;
}

// The position differs between tables (8 in contacts, 5 in vendors), so `table` must be the one
// the row was collected from.
const std::string& ChangeRow::updated_at(const SyncTable& table) const {
  return values[column_index(table, "updated_at")].text;
}

Result<PendingChanges> collect_pending_changes() {
  auto db = open_database();
  if (!db) return std::move(db).take_error();
  PendingChanges changes;
  changes.device_id = get_or_create_device_id(*db);
  // Any failing table ends the loop, so a caller never gets the lists of some tables without the
  // others.
  for (std::size_t t = 0; t < kSyncTableCount; ++t) {
    auto rows = collect_table(*db, sync_tables()[t]);
    if (!rows) return std::move(rows).take_error();
    changes.lists[t] = std::move(*rows);
  }
  return changes;
}

Result<SyncCounts> mark_rows_synced(const SyncIdLists& ids) {
  auto db = open_database();
  if (!db) return std::move(db).take_error();
  // Taken once, before the loop, so all rows marked by this call share one last_synced_at.
  const std::string now = now_rfc3339();
  SyncCounts counts{};
  for (std::size_t t = 0; t < kSyncTableCount; ++t) {
    const std::string sql = std::string("UPDATE ") + sync_tables()[t].table +
                            " SET sync_status = 'synced', last_synced_at = ?1 WHERE id = ?2";
    counts[t] = update_each(*db, sql, ids[t], [&](Statement& st, const std::string& id) {
      st.bind_all(now, id);
      return true;
    });
  }
  return counts;
}

// Works like mark_rows_synced but guards each update with the updated_at that was sent. Example: a
// row sent with 09:30:15 and edited at 09:30:18 no longer matches ?3, so it keeps 'pending' and
// goes out with the next collection.
Result<void> mark_sent_rows_synced(const SyncIdLists& accepted, const PendingChanges& sent) {
  auto db = open_database();
  if (!db) return std::move(db).take_error();
  const std::string now = now_rfc3339();
  // Without the write lock each update commits by itself, as marking by
  // id does; with it, all of them commit at once.
  auto tx = Transaction::begin(*db, true);
  for (std::size_t t = 0; t < kSyncTableCount; ++t) {
    const SyncTable& table = sync_tables()[t];
    // Maps each sent id to its sent updated_at. The views point into `sent`, which must stay
    // unchanged while the map is in use.
    std::unordered_map<std::string_view, std::string_view> carried;
    carried.reserve(sent.lists[t].size());
    for (const auto& row : sent.lists[t]) carried.emplace(row.id(), row.updated_at(table));
    const std::string sql = std::string("UPDATE ") + table.table +
                            " SET sync_status = 'synced', last_synced_at = ?1 "
                            "WHERE id = ?2 AND updated_at = ?3";
    update_each(*db, sql, accepted[t], [&](Statement& st, const std::string& id) {
      const auto found = carried.find(id);
      // An accepted id that the request did not carry has no updated_at to compare with, so it is
      // left out.
      if (found == carried.end()) return false;
      st.bind_all(now, id, found->second);
      return true;
    });
  }
  if (tx) (void)tx->commit();
  return Ok();
}

// Gives the marked rows the same updated_at and device, so they all count as fresh edits of this
// device. Soft-deleted rows keep their status and times.
Result<void> mark_all_rows_pending(Database& db, const std::string& device_id, const std::string& now) {
  Result<void> outcome = Ok();
  for (const SyncTable& table : sync_tables()) {
    // Repeats the scope test of the pending condition in sync_tables(); the two must agree, or
    // folders would be marked that are never collected.
    const bool folders = std::string_view(table.table) == "virtual_folders";
    const std::string sql = std::string("UPDATE ") + table.table +
                            " SET sync_status = 'pending', last_modified_device_id = ?1, "
                            "updated_at = ?2 WHERE deleted_at IS NULL" +
                            (folders ? " AND scope = 'account'" : "");
    auto done = db.run(sql, device_id, now);
    // Keeps the first failure only: if contacts and vendors both fail, the contacts text is
    // returned and the later tables have still been tried.
    if (!done && outcome) outcome = std::move(done);
  }
  return outcome;
}

}  // namespace vantaro::db
