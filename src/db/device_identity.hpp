// This installation's device identity: a random version-4 UUID kept in
// app_sync_state.device_id (row 1). It stamps every local edit of a synced
// row (last_modified_device_id) and names the device to the sync service.
// Also the generator of new record identifiers.
#pragma once

#include <string>

namespace vantaro::db {

class Database;

// A new random version-4 UUID as 36-character lower-case hyphenated text.
std::string new_uuid_v4();

// The stored identity; when there is none (no row, a failing read, a blank
// value) a new one is made and stored, creating row 1 when it is missing.
// Never fails: when the identity cannot be stored the new one is returned
// all the same.
std::string get_or_create_device_id(Database& db);

// The stored identity, or "" when there is none or it cannot be read.
// Never writes.
std::string read_device_id(Database& db);

}  // namespace vantaro::db
