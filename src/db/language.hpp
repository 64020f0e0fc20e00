// The interface language: one column of the sync-state row (and so synced
// with the other settings). Nothing here looks at the value; the page offers
// "en" and "es".
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vantaro::db {

class Database;

// The stored language; "en" when the row is missing or cannot be read.
std::string read_language(Database& db);

// Stores the language as given. The error is the engine's text.
Result<void> write_language(Database& db, std::string_view language);

}  // namespace vantaro::db
