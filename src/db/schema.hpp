// The store's schema: ten tables and five named indexes, created only with
// CREATE ... IF NOT EXISTS and never altered, plus the statements that every
// open re-applies (account fix-ups, single-row seeds, built-in rules and
// folders). `ensure_schema` (database.hpp) runs the steps in order.
//
// Tables: the six synced record tables (accounts, contacts, vendors,
// sorting_rules, app_saved_themes, virtual_folders), the three single-row
// settings tables (ai_settings, app_theme_active, app_sync_state; id 1 only)
// and the message cache (mail_messages).
#pragma once

#include <vector>

#include "base/result.hpp"

namespace vantaro::db {

class Database;

// The default base URL of the AI endpoint (local machine, no TLS).
inline constexpr const char* kDefaultOllamaUrl = "http://localhost:11434";

// One step of opening. Either `sql` (one statement, no parameters, its own
// transaction) or `builtin` (a function that writes the built-in rows).
// `failure_prefix` null: a failure is ignored and opening goes on; otherwise
// opening stops with prefix + the engine's text, or, for a builtin, with the
// builtin's own text.
struct SchemaStep {
  const char* sql = nullptr;
  const char* failure_prefix = nullptr;
  Result<void> (*builtin)(Database&) = nullptr;
};

// The steps in the order they run on every open.
const std::vector<SchemaStep>& schema_steps();

}  // namespace vantaro::db
