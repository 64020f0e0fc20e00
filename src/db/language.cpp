/*
 * Reads and overwrites one column of the settings row with id 1; writing is an UPDATE, so with
 * that row absent it stores nothing and creates none.
 */
#include "db/language.hpp"

#include "db/database.hpp"

namespace vantaro::db {

std::string read_language(Database& db) {
  auto st = db.prepare("SELECT language FROM app_sync_state WHERE id = 1 LIMIT 1");
  if (!st) return "en";
  auto row = st->step();
  if (!row || !*row) return "en";
  return st->text(0).value_or("en");
}

Result<void> write_language(Database& db, std::string_view language) {
  return db.run("UPDATE app_sync_state SET language = ?1, updated_at = datetime('now') WHERE id = 1", language);
}

}  // namespace vantaro::db
