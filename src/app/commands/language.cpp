#include "app/commands/commands.hpp"
#include "db/database.hpp"

namespace vantaro::commands {

// The interface language: one column of the sync-state row. Neither command
// looks at the value; the page offers "en" and "es".

VANTARO_COMMAND(languageGet) {
  (void)args;
  (void)app;
  auto db = db::open_database();
  if (!db) return CommandOutput::fail(db.error());
  std::string language = "en";
  if (auto st = db->prepare("SELECT language FROM app_sync_state WHERE id = 1 LIMIT 1")) {
    auto row = st->step();
    if (row && *row) {
      if (auto stored = st->text(0)) language = std::move(*stored);
    }
  }
  return CommandOutput::of(Json(language));
}

VANTARO_COMMAND(languageSet) {
  (void)app;
  auto db = db::open_database();
  if (!db) return CommandOutput::fail(db.error());
  auto done = db->run("UPDATE app_sync_state SET language = ?1, updated_at = datetime('now') WHERE id = 1",
                      args.text("lang"));
  if (!done) return CommandOutput::fail("languageSet failed: " + done.error());
  return CommandOutput::of(nullptr);
}

}  // namespace vantaro::commands
