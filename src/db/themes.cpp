/*
 * Stores the active theme in a fixed row and the saved themes as synced rows. Reading the active
 * theme hides failures behind an empty text, while the other functions report them. Saving and
 * deleting both leave the row 'pending', which is how the sync collection finds it.
 */
#include "db/themes.hpp"

#include <utility>

#include "db/database.hpp"

namespace vantaro::db {

std::string read_active_theme_json(Database& db) {
  auto st = db.prepare("SELECT theme_json FROM app_theme_active WHERE id = 1");
  if (!st) return std::string();
  auto row = st->step();
  if (!row || !*row) return std::string();
  return st->text(0).value_or(std::string());
}

Result<void> write_active_theme_json(Database& db, std::string_view theme_json) {
  return db.run("UPDATE app_theme_active SET theme_json = ?1, updated_at = datetime('now') WHERE id = 1",
                theme_json);
}

Result<std::vector<SavedTheme>> list_saved_themes(Database& db) {
  auto st = db.prepare(
      "SELECT id, name, theme_json, created_at, updated_at FROM app_saved_themes "
      "WHERE deleted_at IS NULL ORDER BY updated_at DESC");
  if (!st) return Err("prepare failed: ", st.failure());
  std::vector<SavedTheme> themes;
  // Tells a failure of the first step ("query failed") from one after rows have been read ("row
  // failed").
  bool first = true;
  while (true) {
    auto row = st->step();
    if (!row) return Err(std::string(first ? "query failed: " : "row failed: "), row.failure());
    first = false;
    if (!*row) return themes;
    SavedTheme theme;
    // The pointers stand in the order of the SELECT's columns, so fields[i] receives column i;
    // change both together, along with the 5 in the loop.
    std::string* const fields[] = {&theme.id, &theme.name, &theme.theme_json, &theme.created_at,
                                   &theme.updated_at};
    for (int i = 0; i < 5; ++i) {
      auto value = st->text(i);
      if (!value) return Err("row failed: ", value.failure());
      *fields[i] = std::move(*value);
    }
    themes.push_back(std::move(theme));
  }
}

// A new row gets `now` as both created_at and updated_at through ?4. On a conflict created_at and
// last_synced_at are not in the SET list, so they keep their stored values.
Result<void> upsert_saved_theme(Database& db, std::string_view id, std::string_view name,
                                std::string_view theme_json, std::string_view now, std::string_view device) {
  return db.run(
      "INSERT INTO app_saved_themes (id, name, theme_json, created_at, updated_at, deleted_at, "
      "sync_status, last_synced_at, last_modified_device_id) "
      "VALUES (?1, ?2, ?3, ?4, ?4, NULL, 'pending', NULL, ?5) "
      "ON CONFLICT(id) DO UPDATE SET name = excluded.name, theme_json = excluded.theme_json, "
      "updated_at = excluded.updated_at, deleted_at = NULL, sync_status = 'pending', "
      "last_modified_device_id = excluded.last_modified_device_id",
      id, name, theme_json, now, device);
}

// The row stays in the table so that the deletion can be synced. The deleted_at test makes a
// second delete change nothing, which preserves the time of the first one.
Result<void> delete_saved_theme(Database& db, std::string_view id, std::string_view now,
                                std::string_view device) {
  return db.run(
      "UPDATE app_saved_themes SET deleted_at = ?1, updated_at = ?1, sync_status = 'pending', "
      "last_modified_device_id = ?2 WHERE id = ?3 AND deleted_at IS NULL",
      now, device, id);
}

}  // namespace vantaro::db
