/*
 * Loads the active theme and the saved ones for the page and writes changes to either. Each
 * command opens its own database connection and rejects the request if that fails. Writes to saved
 * themes also pass the current time and this device's id, while the active theme is written
 * without them.
 */
#include "app/commands/commands.hpp"
#include "db/database.hpp"
#include "db/device_identity.hpp"
#include "db/themes.hpp"
#include "db/time_text.hpp"

namespace vantaro::commands {

// Themes are JSON texts that the page defines; they are stored and returned
// exactly as received, never parsed here.

VANTARO_COMMAND(themeGetState) {
  (void)args;
  (void)app;
  auto conn = db::open_database();
  if (!conn) return CommandOutput::fail(conn.error());

  // The active theme comes back as plain text with no error to test, so only a failed connection
  // or a failed list rejects this command.
  std::string active = db::read_active_theme_json(*conn);
  auto saved = db::list_saved_themes(*conn);
  if (!saved) return CommandOutput::fail("themeGetState " + saved.error());

  Json themes = Json::array();
  // The loop variable is a non-const reference so that the texts can be moved out of the list,
  // which is not used again.
  for (db::SavedTheme& theme : *saved) {
    Json row = Json::object();
    row["id"] = std::move(theme.id);
    row["name"] = std::move(theme.name);
    row["theme_json"] = std::move(theme.theme_json);
    row["created_at"] = std::move(theme.created_at);
    row["updated_at"] = std::move(theme.updated_at);
    themes.push_back(std::move(row));
  }
  // The state is the usual success record with two more members, so the page finds the outcome and
  // the data in one object.
  Json state = command_result(true, "Loaded theme state");
  state["active_theme_json"] = std::move(active);
  state["saved_themes"] = std::move(themes);
  return CommandOutput::of(std::move(state));
}

// Takes no theme id: the text itself is what is stored, with no link to a saved theme.
VANTARO_COMMAND(themeSetActive) {
  (void)app;
  auto conn = db::open_database();
  if (!conn) return CommandOutput::fail(conn.error());
  auto done = db::write_active_theme_json(*conn, args.text("themeJson"));
  if (!done) return CommandOutput::fail("themeSetActive failed: " + done.error());
  return CommandOutput::of(command_result(true, "Active theme saved"));
}

// The id comes from the request and none is generated here, unlike for vendors.
VANTARO_COMMAND(themeSavedUpsert) {
  (void)app;
  auto conn = db::open_database();
  if (!conn) return CommandOutput::fail(conn.error());
  const std::string now = db::now_rfc3339();
  const std::string device = db::read_device_id(*conn);
  auto done = db::upsert_saved_theme(*conn, args.text("id"), args.text("name"), args.text("themeJson"), now, device);
  if (!done) return CommandOutput::fail("themeSavedUpsert failed: " + done.error());
  return CommandOutput::of(command_result(true, "Saved theme stored"));
}

// Deleting passes the time and device as well, just as saving does. The active theme is not
// touched here, even if its text equals the deleted one.
VANTARO_COMMAND(themeSavedDelete) {
  (void)app;
  auto conn = db::open_database();
  if (!conn) return CommandOutput::fail(conn.error());
  const std::string now = db::now_rfc3339();
  const std::string device = db::read_device_id(*conn);
  auto done = db::delete_saved_theme(*conn, args.text("id"), now, device);
  if (!done) return CommandOutput::fail("themeSavedDelete failed: " + done.error());
  return CommandOutput::of(command_result(true, "Saved theme deleted"));
}

}  // namespace vantaro::commands
