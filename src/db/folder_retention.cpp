/*
 * Looks up a folder's retention days with one query; having no ORDER BY, it leaves the choice
 * among several namesakes to SQLite.
 */
#include "db/folder_retention.hpp"

#include "db/database.hpp"

namespace vantaro::db {

std::int64_t folder_retention_days(Database& db, std::string_view name) {
  auto st = db.prepare(
      "SELECT auto_delete_days FROM virtual_folders WHERE name = ?1 AND deleted_at IS NULL LIMIT 1");
  if (!st) return 0;
  st->bind_all(name);
  auto row = st->step();
  if (!row || !*row) return 0;
  return st->integer(0).value_or(0);
}

}  // namespace vantaro::db
