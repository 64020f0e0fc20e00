/*
 * Loads the rules whose AI check applies into memory in a single pass, handing back the first
 * engine error unchanged instead of a partial list.
 */
#include "db/ai_rules.hpp"

#include "db/database.hpp"

namespace vantaro::db {

Result<std::vector<AiRule>> read_ai_rules(Database& db) {
  auto st = db.prepare(
      "SELECT name, folder, ai_prompt FROM sorting_rules "
      "WHERE enabled = 1 AND ai_enabled = 1 AND ai_prompt != '' AND deleted_at IS NULL "
      "ORDER BY priority DESC");
  if (!st) return std::move(st).take_error();
  std::vector<AiRule> rules;
  while (true) {
    auto row = st->step();
    if (!row) return std::move(row).take_error();
    if (!*row) break;
    AiRule rule;
    // Pairs each column number with the field it fills, so the numbers must follow the SELECT
    // order. The pointers refer to this turn's `rule`, which is moved into the list only after all
    // three are set.
    for (auto [index, target] :
         {std::pair{0, &rule.name}, std::pair{1, &rule.folder}, std::pair{2, &rule.ai_prompt}}) {
      auto text = st->text(index);
      if (!text) return std::move(text).take_error();
      *target = std::move(*text);
    }
    rules.push_back(std::move(rule));
  }
  return rules;
}

}  // namespace vantaro::db
