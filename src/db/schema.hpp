// The store's schema: thirteen tables and six named indexes, created only with
// CREATE ... IF NOT EXISTS and never altered, plus the statements that every
// open re-applies when they would change something (account fix-ups,
// single-row seeds, built-in rules and folders). `ensure_schema`
// (database.hpp) first asks `store_is_current` and runs the steps only when
// it says no.
//
// Tables: the six synced record tables (accounts, contacts, vendors,
// sorting_rules, app_saved_themes, virtual_folders), the three single-row
// settings tables (ai_settings, app_theme_active, app_sync_state; id 1 only)
// and the message cache (mail_messages) with the UIDVALIDITY under which
// each mailbox's rows were cached (mailbox_identity) and what the header
// fetch keeps of each mailbox (mailbox_mod_sequence, mailbox_sync_state).
#pragma once

#include <vector>

#include "base/result.hpp"

namespace vantaro::db {

class Database;

// The default base URL of the AI endpoint (local machine, no TLS).
inline constexpr const char* kDefaultOllamaUrl = "http://localhost:11434";

// What one step of opening runs: one statement without parameters, or the
// writes of the built-in rules or folders (builtin_rows.hpp).
enum class StepKind { kStatement, kSystemRules, kSystemFolders };

// One step of opening. `failure_prefix` null: a failure is ignored and
// opening goes on; otherwise opening stops with prefix + the engine's text,
// or, for the built-in rows, with their own text.
struct SchemaStep {
  const char* sql = nullptr;
  const char* failure_prefix = nullptr;
  StepKind kind = StepKind::kStatement;
};

// The steps in the order they run.
const std::vector<SchemaStep>& schema_steps();

// Reads alone: true when running the steps would change nothing and fail
// nothing, that is when the stored schema is exactly the one the steps
// create (no table, index, trigger or view missing, added or different),
// no account row is one a fix-up would change, the three single rows exist
// and every built-in rule and folder matches its definition (a folder also
// being live). False when anything differs or a read of the rows fails;
// the error only when the schema itself cannot be read (the engine's text).
Result<bool> store_is_current(Database& db);

}  // namespace vantaro::db
