/*
 * Runs the SQL for the virtual_folders table. Listing, inserting, renaming and deleting hand
 * failures back with a prefix of their own, while the yes/no checks and the number lookups turn a
 * failure into false or 0. The writes do not test names or scope themselves, so a caller that
 * cares asks folder_name_taken, rename_target_taken or is_system_folder first and takes the sort
 * order from next_folder_sort_order. Deleted rows stay in the table, which is why the queries
 * filter on deleted_at; is_system_folder is the exception and looks at them too.
 */
#include "db/virtual_folders.hpp"

#include <utility>

#include "db/database.hpp"
#include "db/device_identity.hpp"
#include "db/record_rows.hpp"

namespace vantaro::db {

namespace {

// One folder from the eleven listed columns, or the conversion's error.
Result<VirtualFolder> read_folder(const Statement& st) {
  // The column numbers follow the SELECT list in list_virtual_folders, so a column added or moved
  // there must be moved here as well. Numbers and deleted_at are read first but checked last: a
  // row with both a bad text and a bad number reports the text.
  VirtualFolder f;
  auto sort_order = st.integer(4);
  auto days = st.integer(7);
  auto deleted = st.opt_text(10);
  Result<void> texts = read_texts(st, 0, {&f.id, &f.name, &f.scope, &f.account_id});
  if (texts) texts = read_texts(st, 5, {&f.color, &f.icon});
  if (texts) texts = read_texts(st, 8, {&f.created_at, &f.updated_at});
  if (!texts) return std::move(texts).take_error();
  if (!sort_order) return std::move(sort_order).take_error();
  if (!days) return std::move(days).take_error();
  if (!deleted) return std::move(deleted).take_error();
  f.sort_order = *sort_order;
  f.auto_delete_days = *days;
  f.deleted_at = std::move(*deleted);
  return f;
}

}  // namespace

Result<std::vector<VirtualFolder>> list_virtual_folders(Database& db,
                                                        const std::string& account_id) {
  // The CASE puts system folders (0) ahead of account folders (1) whatever their sort_order, so an
  // account folder with order 0 still follows a system folder with order 9.
  auto st = db.prepare(
      "SELECT id, name, scope, account_id, sort_order, color, icon, auto_delete_days, "
      "created_at, updated_at, deleted_at FROM virtual_folders WHERE deleted_at IS NULL AND "
      "(scope = 'system' OR (scope = 'account' AND account_id = ?1)) "
      "ORDER BY CASE WHEN scope = 'system' THEN 0 ELSE 1 END, sort_order ASC, LOWER(name) ASC");
  if (!st) return Err("DB prepare failed: ", st.failure());
  st->bind_all(account_id);
  std::vector<VirtualFolder> folders;
  // `first` only chooses the error prefix: a failure on the first step means the query itself did
  // not run, a later one means a row was lost. Either way the folders gathered so far are dropped.
  for (bool first = true;; first = false) {
    auto row = st->step();
    if (!row) return Err((first ? "DB query failed: " : "DB row read failed: "), row.failure());
    if (!*row) break;
    auto folder = read_folder(*st);
    if (!folder) return Err("DB row read failed: ", folder.failure());
    folders.push_back(std::move(*folder));
  }
  return folders;
}

bool folder_name_taken(Database& db, const std::string& scope, const std::string& account_id,
                       const std::string& name) {
  // Scope and account must both match, so an account folder may pass this check with the name of a
  // system folder; rename_target_taken compares more widely.
  return count_is_positive(db,
                           "SELECT COUNT(1) FROM virtual_folders WHERE scope = ?1 AND "
                           "account_id = ?2 AND LOWER(name) = LOWER(?3) AND deleted_at IS NULL",
                           scope, account_id, name);
}

std::int64_t next_folder_sort_order(Database& db, const std::string& scope,
                                    const std::string& account_id) {
  // MAX over no rows is NULL, which COALESCE turns into -1, so the first folder gets 0. Live
  // orders 0, 1 and 4 give 5: gaps are not filled. Deleted rows do not count, so the number of a
  // deleted last folder is handed out again.
  auto st = db.prepare(
      "SELECT COALESCE(MAX(sort_order), -1) + 1 FROM virtual_folders WHERE scope = ?1 AND "
      "account_id = ?2 AND deleted_at IS NULL");
  if (!st) return 0;
  st->bind_all(scope, account_id);
  auto row = st->step();
  if (!row || !*row) return 0;
  return st->integer(0).value_or(0);
}

Result<void> insert_virtual_folder(Database& db, const VirtualFolder& f, const EditStamp& stamp) {
  // The id, created_at, updated_at and deleted_at of `f` are ignored. The row gets a new id, and
  // ?9 is used twice so that both times start out equal to stamp.now.
  auto done = db.run(
      "INSERT INTO virtual_folders (id, name, scope, account_id, sort_order, color, icon, "
      "auto_delete_days, created_at, updated_at, deleted_at, sync_status, "
      "last_modified_device_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9, NULL, "
      "'pending', ?10)",
      new_uuid_v4(), f.name, f.scope, f.account_id, f.sort_order, f.color, f.icon,
      f.auto_delete_days, stamp.now, stamp.device_id);
  if (!done) return Err("Create virtual folder failed: ", done.failure());
  return Ok();
}

bool is_system_folder(Database& db, const std::string& id) {
  return count_is_positive(
      db, "SELECT COUNT(1) FROM virtual_folders WHERE id = ?1 AND scope = 'system'", id);
}

// The final NOT EXISTS lets a folder keep its own name: changing "Bills" to "bills" is not taken,
// even if another folder is called "BILLS". For an id without a row the inner SELECT yields NULL,
// which equals no account_id.
bool rename_target_taken(Database& db, const std::string& id, const std::string& name) {
  // The folder's own account comes from its row; for an id without a row
  // only the system folders are compared.
  return count_is_positive(
      db,
      "SELECT COUNT(1) FROM virtual_folders WHERE deleted_at IS NULL AND id != ?1 AND "
      "LOWER(name) = LOWER(?2) AND (scope = 'system' OR (scope = 'account' AND account_id = "
      "(SELECT account_id FROM virtual_folders WHERE id = ?1))) AND NOT EXISTS (SELECT 1 FROM "
      "virtual_folders WHERE id = ?1 AND deleted_at IS NULL AND LOWER(name) = LOWER(?2))",
      id, name);
}

Result<std::optional<std::string>> rename_virtual_folder(Database& db, const std::string& id,
                                                         const std::string& name,
                                                         std::int64_t auto_delete_days,
                                                         const EditStamp& stamp) {
  // RETURNING hands back the account in the same statement as the update, so no second query can
  // see a different row. Scope is not tested, so system folders are renamed too.
  auto st = db.prepare(
      "UPDATE virtual_folders SET name = ?1, auto_delete_days = ?2, updated_at = ?3, "
      "sync_status = 'pending', last_modified_device_id = ?4 WHERE id = ?5 AND deleted_at IS NULL "
      "RETURNING account_id");
  if (!st) return Err("Rename virtual folder failed: ", st.failure());
  st->bind_all(name, auto_delete_days, stamp.now, stamp.device_id, id);
  std::optional<std::string> account;
  // Stepping goes on until the statement reports its end, so a failure after the returned row is
  // still an error. A changed row with an empty account gives an empty string, which differs from
  // the nothing given when no row matched.
  while (true) {
    auto row = st->step();
    if (!row) return Err("Rename virtual folder failed: ", row.failure());
    if (!*row) break;
    account = st->text_or_empty(0);
  }
  return account;
}

Result<void> delete_virtual_folder(Database& db, const std::string& id, const EditStamp& stamp) {
  auto done = soft_delete_record(db, "virtual_folders", id, stamp);
  if (!done) return Err("Delete virtual folder failed: ", done.failure());
  return Ok();
}

std::int64_t folder_retention_days(Database& db, const std::string& name) {
  // Unlike the name checks above, this comparison does not fold case: "Bills" does not find
  // "bills". A stored 0 and a failed read look the same to the caller.
  auto st = db.prepare(
      "SELECT auto_delete_days FROM virtual_folders WHERE name = ?1 AND deleted_at IS NULL LIMIT 1");
  if (!st) return 0;
  st->bind_all(name);
  auto row = st->step();
  if (!row || !*row) return 0;
  return st->integer(0).value_or(0);
}

}  // namespace vantaro::db
