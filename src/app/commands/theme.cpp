#include "app/commands/commands.hpp"
#include "db/database.hpp"
#include "db/device_identity.hpp"
#include "db/time_text.hpp"

namespace vantaro::commands {

// Themes are JSON texts that the page defines; they are stored and returned
// exactly as received, never parsed here. One active theme (row 1 of
// app_theme_active) and any number of saved themes (synced, soft-deleted).

namespace {

// The saved themes, most recently changed first; rejects on any failure
// without returning the rows read so far.
Result<Json> list_saved_themes(db::Database& conn) {
  auto st = conn.prepare(
      "SELECT id, name, theme_json, created_at, updated_at FROM app_saved_themes "
      "WHERE deleted_at IS NULL ORDER BY updated_at DESC");
  if (!st) return Err("themeGetState prepare failed: " + st.error());
  Json themes = Json::array();
  static const char* const keys[] = {"id", "name", "theme_json", "created_at", "updated_at"};
  bool first = true;
  while (true) {
    auto row = st->step();
    if (!row) {
      return Err(std::string(first ? "themeGetState query failed: " : "themeGetState row failed: ") +
                 row.error());
    }
    first = false;
    if (!*row) break;
    Json theme = Json::object();
    for (int i = 0; i < 5; ++i) {
      auto value = st->text(i);
      if (!value) return Err("themeGetState row failed: " + value.error());
      theme[keys[i]] = std::move(*value);
    }
    themes.push_back(std::move(theme));
  }
  return themes;
}

}  // namespace

VANTARO_COMMAND(themeGetState) {
  (void)args;
  (void)app;
  auto conn = db::open_database();
  if (!conn) return CommandOutput::fail(conn.error());

  std::string active;
  if (auto st = conn->prepare("SELECT theme_json FROM app_theme_active WHERE id = 1")) {
    auto row = st->step();
    if (row && *row) {
      if (auto stored = st->text(0)) active = std::move(*stored);
    }
  }

  auto saved = list_saved_themes(*conn);
  if (!saved) return CommandOutput::fail(saved.error());

  Json state = command_result(true, "Loaded theme state");
  state["active_theme_json"] = std::move(active);
  state["saved_themes"] = std::move(*saved);
  return CommandOutput::of(std::move(state));
}

VANTARO_COMMAND(themeSetActive) {
  (void)app;
  auto conn = db::open_database();
  if (!conn) return CommandOutput::fail(conn.error());
  auto done = conn->run(
      "UPDATE app_theme_active SET theme_json = ?1, updated_at = datetime('now') WHERE id = 1",
      args.text("themeJson"));
  if (!done) return CommandOutput::fail("themeSetActive failed: " + done.error());
  return CommandOutput::of(command_result(true, "Active theme saved"));
}

VANTARO_COMMAND(themeSavedUpsert) {
  (void)app;
  auto conn = db::open_database();
  if (!conn) return CommandOutput::fail(conn.error());
  const std::string now = db::now_rfc3339();
  const std::string device = db::read_device_id(*conn);
  auto done = conn->run(
      "INSERT INTO app_saved_themes (id, name, theme_json, created_at, updated_at, deleted_at, "
      "sync_status, last_synced_at, last_modified_device_id) "
      "VALUES (?1, ?2, ?3, ?4, ?4, NULL, 'pending', NULL, ?5) "
      "ON CONFLICT(id) DO UPDATE SET name = excluded.name, theme_json = excluded.theme_json, "
      "updated_at = excluded.updated_at, deleted_at = NULL, sync_status = 'pending', "
      "last_modified_device_id = excluded.last_modified_device_id",
      args.text("id"), args.text("name"), args.text("themeJson"), now, device);
  if (!done) return CommandOutput::fail("themeSavedUpsert failed: " + done.error());
  return CommandOutput::of(command_result(true, "Saved theme stored"));
}

VANTARO_COMMAND(themeSavedDelete) {
  (void)app;
  auto conn = db::open_database();
  if (!conn) return CommandOutput::fail(conn.error());
  const std::string now = db::now_rfc3339();
  const std::string device = db::read_device_id(*conn);
  auto done = conn->run(
      "UPDATE app_saved_themes SET deleted_at = ?1, updated_at = ?1, sync_status = 'pending', "
      "last_modified_device_id = ?2 WHERE id = ?3 AND deleted_at IS NULL",
      now, device, args.text("id"));
  if (!done) return CommandOutput::fail("themeSavedDelete failed: " + done.error());
  return CommandOutput::of(command_result(true, "Saved theme deleted"));
}

}  // namespace vantaro::commands
