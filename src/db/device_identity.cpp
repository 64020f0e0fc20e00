#include "db/device_identity.hpp"

#include <uuid/uuid.h>

#include <optional>

#include "db/database.hpp"
#include "db/time_text.hpp"

namespace vantaro::db {

namespace {

// True when `text` holds only Unicode white space (or nothing). The text
// is UTF-8; a byte sequence that is not white space counts as content.
bool is_blank(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D)) { ++i; continue; }
    unsigned cp = 0;
    std::size_t len = 0;
    if ((b0 & 0xE0) == 0xC0 && i + 1 < text.size()) {
      cp = ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
      len = 2;
    } else if ((b0 & 0xF0) == 0xE0 && i + 2 < text.size()) {
      cp = ((b0 & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
      len = 3;
    } else {
      return false;
    }
    const bool space = cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
                       cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
    if (!space) return false;
    i += len;
  }
  return true;
}

// The stored identity when it can be read and is not blank.
std::optional<std::string> stored_device_id(Database& db) {
  auto st = db.prepare("SELECT device_id FROM app_sync_state WHERE id = 1");
  if (!st) return std::nullopt;
  auto row = st->step();
  if (!row || !*row) return std::nullopt;
  auto value = st->text(0);
  if (!value || is_blank(*value)) return std::nullopt;
  return std::move(*value);
}

}  // namespace

std::string new_uuid_v4() {
  uuid_t raw;
  uuid_generate_random(raw);
  char text[37];
  uuid_unparse_lower(raw, text);
  return std::string(text, 36);
}

std::string get_or_create_device_id(Database& db) {
  if (auto stored = stored_device_id(db)) return std::move(*stored);
  std::string id = new_uuid_v4();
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
