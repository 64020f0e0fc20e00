/*
 * Keeps one identity per store in row 1 of app_sync_state. Both public readers share one lookup,
 * which treats a blank value as missing; only the creating one writes.
 */
#include "db/device_identity.hpp"

#include <uuid/uuid.h>

#include <optional>

#include "db/database.hpp"
#include "db/time_text.hpp"
#include "helpers/text.hpp"

namespace vantaro::db {

namespace {

// The stored identity when it can be read and is not blank.
std::optional<std::string> stored_device_id(Database& db) {
  auto st = db.prepare("SELECT device_id FROM app_sync_state WHERE id = 1");
  if (!st) return std::nullopt;
  auto row = st->step();
  if (!row || !*row) return std::nullopt;
  auto value = st->text(0);
  if (!value || helpers::is_blank(*value)) return std::nullopt;
  return std::move(*value);
}

}  // namespace

std::string new_uuid_v4() {
  uuid_t raw;
  uuid_generate_random(raw);
  // 32 hex digits and 4 hyphens make 36 characters; the 37th byte holds the terminating NUL, which
  // the returned string leaves out.
  char text[37];
  uuid_unparse_lower(raw, text);
  return std::string(text, 36);
}

std::string get_or_create_device_id(Database& db) {
  if (auto stored = stored_device_id(db)) return std::move(*stored);
  std::string id = new_uuid_v4();
  // On an existing row the upsert changes only device_id and updated_at, so the user id and sync
  // cursor survive.
  const std::string now = now_rfc3339();
  (void)db.run(
      "INSERT INTO app_sync_state (id, sync_enabled, user_id, device_id, last_server_cursor, "
      "last_sync_at, created_at, updated_at) VALUES (1, 0, '', ?1, '', '', ?2, ?2) "
      "ON CONFLICT(id) DO UPDATE SET device_id = excluded.device_id, updated_at = excluded.updated_at",
      id, now);
  return id;
}

std::string read_device_id(Database& db) { return stored_device_id(db).value_or(std::string()); }

}  // namespace vantaro::db
