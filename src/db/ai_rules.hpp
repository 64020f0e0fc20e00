// The sorting rules the AI rule check asks about.
#pragma once

#include <string>
#include <vector>

#include "base/result.hpp"

namespace vantaro::db {

class Database;

struct AiRule {
  std::string name;
  std::string folder;
  std::string ai_prompt;
};

// Every live rule that is enabled, has its AI check on and a non-empty
// prompt, highest priority first (rules of equal priority in store order).
// Read to the end before returning; a row that is not three texts fails
// the whole list with the engine's text.
Result<std::vector<AiRule>> read_ai_rules(Database& db);

}  // namespace vantaro::db
