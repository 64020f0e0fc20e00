/*
 * Reads and writes row 1 of app_sync_state. The readers share one helper and turn a failure into
 * an absent value or a default, so a caller cannot tell a missing row from a failing query; the
 * two setters return the failure as an error. The cursor is handled as opaque text and never
 * parsed.
 */
#include "db/sync_state.hpp"

#include "db/database.hpp"
#include "db/sync_rows.hpp"
#include "db/time_text.hpp"
#include "helpers/text.hpp"

namespace vantaro::db {

namespace {

// The first row of a query without parameters, or none.
std::optional<Statement> first_row(Database& db, const char* sql) {
  auto st = db.prepare(sql);
  if (!st) return std::nullopt;
  auto row = st->step();
  if (!row || !*row) return std::nullopt;
  // The statement is returned still standing on its row, so callers read columns at once and must
  // not step it first.
  return std::move(*st);
}

}  // namespace

std::optional<std::string> read_last_sync_at(Database& db) {
  auto st = first_row(db, "SELECT last_sync_at FROM app_sync_state WHERE id = 1");
  if (!st) return std::nullopt;
  auto text = st->text(0);
  if (!text) return std::nullopt;
  return std::move(*text);
}

Result<void> set_last_sync_at(Database& db, const std::string& now) {
  auto done = db.run("UPDATE app_sync_state SET last_sync_at = ?1, updated_at = ?1 WHERE id = 1", now);
  if (!done) return Err("Failed to update sync state: ", done.failure());
  return Ok();
}

std::optional<std::string> read_enabled_cursor(Database& db) {
  auto st = first_row(db, "SELECT sync_enabled, last_server_cursor FROM app_sync_state WHERE id = 1");
  if (!st) return std::nullopt;
  auto enabled = st->integer(0);
  auto cursor = st->text(1);
  // Only the switch and readability count here: a blank cursor is still returned, unlike in
  // cursor_to_send.
  if (!enabled || !cursor || *enabled == 0) return std::nullopt;
  return std::move(*cursor);
}

// The cursor is written back unchanged, so in effect only updated_at moves in the state row.
bool mark_all_pending_if_enabled(Database& db, const std::string& device_id, const std::string& now) {
  auto cursor = read_enabled_cursor(db);
  if (!cursor) return false;
  (void)mark_all_rows_pending(db, device_id, now);
  (void)db.run("UPDATE app_sync_state SET last_server_cursor = ?1, updated_at = ?2 WHERE id = 1",
               *cursor, now);
  return true;
}

std::string cursor_to_send(Database& db) {
  auto st = first_row(db, "SELECT last_server_cursor FROM app_sync_state WHERE id = 1");
  if (!st) return "0";
  auto text = st->text(0);
  // Blank text is replaced, but other text is not trimmed.
  if (!text || helpers::is_blank(*text)) return "0";
  return std::move(*text);
}

Result<void> sync_set_server_cursor(Database& db, const std::string& cursor) {
  auto done = db.run("UPDATE app_sync_state SET last_server_cursor = ?1, updated_at = ?2 WHERE id = 1",
                     cursor, now_rfc3339());
  if (!done) return Err("sync_set_server_cursor failed: ", done.failure());
  return Ok();
}

}  // namespace vantaro::db
