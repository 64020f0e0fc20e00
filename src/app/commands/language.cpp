/*
 * Reads and writes the interface language, each command on a database connection it opens itself.
 * Failures go through CommandOutput::fail, and only a failed write gets a prefix; a successful
 * write answers null.
 */
#include "app/commands/commands.hpp"
#include "db/database.hpp"
#include "db/language.hpp"

namespace vantaro::commands {

// The interface language. Neither command looks at the value.

VANTARO_COMMAND(languageGet) {
  (void)args;
  (void)app;
  auto db = db::open_database();
  if (!db) return CommandOutput::fail(db.error());
  return CommandOutput::of(Json(db::read_language(*db)));
}

VANTARO_COMMAND(languageSet) {
  (void)app;
  auto db = db::open_database();
  if (!db) return CommandOutput::fail(db.error());
  auto done = db::write_language(*db, args.text("lang"));
  if (!done) return CommandOutput::fail("languageSet failed: " + done.error());
  return CommandOutput::of(nullptr);
}

}  // namespace vantaro::commands
