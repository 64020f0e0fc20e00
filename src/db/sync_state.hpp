// The sync state of this device: row 1 of app_sync_state (last completed
// sync, the switch read by the bootstrap, the service's cursor). The
// device identity in the same row is reached through device_identity.hpp.
#pragma once

#include <optional>
#include <string>

#include "base/result.hpp"

namespace vantaro::db {

class Database;

// last_sync_at as stored, or none when it cannot be read (no row, not
// text, a failing query).
std::optional<std::string> read_last_sync_at(Database& db);

// Sets last_sync_at and updated_at to `now`; no row 1 is not an error.
// Error: "Failed to update sync state: {}".
Result<void> set_last_sync_at(Database& db, const std::string& now);

// The stored cursor when sync_enabled reads as a non-zero integer and the
// cursor as text; none for a disabled state or any failure to read them.
std::optional<std::string> read_enabled_cursor(Database& db);

// When the sync state says sync is enabled (read_enabled_cursor), marks
// every live row of the six tables pending (mark_all_rows_pending) and
// writes the cursor back with updated_at = now, each failure skipped;
// false, with nothing written, otherwise.
bool mark_all_pending_if_enabled(Database& db, const std::string& device_id, const std::string& now);

// The cursor to send: the stored text exactly, or "0" when it is blank or
// cannot be read.
std::string cursor_to_send(Database& db);

// Stores the cursor with updated_at = now; no row 1 is not an error.
// Error: "sync_set_server_cursor failed: {}".
Result<void> sync_set_server_cursor(Database& db, const std::string& cursor);

}  // namespace vantaro::db
