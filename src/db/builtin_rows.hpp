// The built-in rows every store holds: three system sorting rules that sort
// trusted vendors' mail, and four system virtual folders. Opening restores
// their definitions whenever a stored row differs from them (the user's
// enabled flag, deletion state and sync columns of a rule survive; a deleted
// built-in folder comes back).
#pragma once

#include <cstdint>
#include <vector>

#include "base/result.hpp"

namespace vantaro::db {

class Database;

struct SystemRule {
  const char* id;
  const char* name;
  const char* description;
  const char* folder;
  const char* keywords;  // compact JSON array of strings
  bool match_from;
  bool match_subject;
  bool match_body;
  bool ai_enabled;
  const char* ai_prompt;
  std::int64_t priority;
};

struct SystemFolder {
  const char* id;
  const char* name;
  std::int64_t sort_order;
};

// In the order they are written.
const std::vector<SystemRule>& system_rules();
const std::vector<SystemFolder>& system_virtual_folders();

// Restores the three built-in rules: re-keys an older copy stored under
// another id (is_system 1, same name) and upserts each definition. Fails
// with "Failed to ensure system rule '{name}': {error}" at the first rule
// that cannot be written; the rules after it are not written, the ones
// before it stay. Inside a transaction each row (and each re-keying) is
// written in a savepoint of its own, so a failing one is undone alone.
Result<void> seed_system_rules(Database& db);

// Upserts the four built-in folders (name, sort order, live again). Fails
// with "Failed to ensure system virtual folder '{name}': {error}", in the
// same way as the rules.
Result<void> ensure_system_virtual_folders(Database& db);

// Reads alone: true when the two functions above would change nothing,
// that is when every built-in rule is stored under its id with its
// definition and every built-in folder under its id with its name and sort
// order, live. False when anything differs or cannot be read.
bool system_rows_are_current(Database& db);

}  // namespace vantaro::db
