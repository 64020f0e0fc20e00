#include "db/sorting_rules.hpp"

#include <string>
#include <string_view>

#include "app/commands/commands.hpp"
#include "app/commands/record_results.hpp"
#include "db/database.hpp"
#include "db/device_identity.hpp"
#include "db/message_cache.hpp"
#include "db/record_rows.hpp"
#include "helpers/text.hpp"

namespace vantaro::commands {

// The sorting-rule commands. Every successful create, update, toggle and
// delete marks the whole message cache for re-classification in the same
// transaction; the keyword rewrite, the list and every refused or failed
// command do not.

namespace {

Json rule_json(const db::SortingRule& r) {
  Json j = Json::object();
  j["id"] = r.id;
  j["name"] = r.name;
  j["description"] = r.description;
  j["folder"] = r.folder;
  j["keywords"] = r.keywords;
  j["match_from"] = r.match_from;
  j["match_subject"] = r.match_subject;
  j["match_body"] = r.match_body;
  j["require_trusted_vendor"] = r.require_trusted_vendor;
  j["ai_enabled"] = r.ai_enabled;
  j["ai_prompt"] = r.ai_prompt;
  j["priority"] = r.priority;
  j["enabled"] = r.enabled;
  j["stop_on_match"] = r.stop_on_match;
  j["auto_delete_days"] = r.auto_delete_days;
  j["is_system"] = r.is_system;
  return j;
}

db::SortingRule rule_of(const SortingRuleInput& in) {
  db::SortingRule r;
  r.id = in.id;
  r.name = in.name;
  r.description = in.description;
  r.folder = in.folder;
  r.keywords = in.keywords;
  r.match_from = in.match_from;
  r.match_subject = in.match_subject;
  r.match_body = in.match_body;
  r.require_trusted_vendor = in.require_trusted_vendor;
  r.ai_enabled = in.ai_enabled;
  r.ai_prompt = in.ai_prompt;
  r.priority = in.priority;
  r.enabled = in.enabled;
  r.stop_on_match = in.stop_on_match;
  r.auto_delete_days = in.auto_delete_days;
  r.is_system = false;
  return r;
}

// Runs a rule change and the cache's re-classification mark in one
// transaction, so that a crash at any moment leaves either neither or both:
// a rule stored without its mark would never re-sort the cached mail. When
// the mark (or the commit) fails, the change is undone too and the failure
// is told with `prefix` and the database's text; `write` gives its own
// failure text.
template <class Write>
Result<void> change_and_mark(db::Database& conn, std::string_view prefix, Write write) {
  auto failed = [&](const std::string& error) { return Err(std::string(prefix) + error); };
  auto tx = db::Transaction::begin(conn, true);
  if (!tx) return failed(tx.error());
  if (auto done = write(); !done) return done;
  if (auto marked = db::mark_all_for_reclassify(conn); !marked) return failed(marked.error());
  if (auto committed = tx->commit(); !committed) return failed(committed.error());
  return Ok();
}

}  // namespace

VANTARO_COMMAND(sortingRulesList) {
  (void)args;
  (void)app;
  auto conn = db::open_database();
  if (!conn) return failed_record(conn.error(), "rules", Json::array());
  return loaded_list(db::list_sorting_rules(*conn), "rules", "sorting rules", rule_json);
}

VANTARO_COMMAND(sortingRulesUpsert) {
  (void)app;
  auto failed = [](const std::string& message) { return failed_record(message, "rule", nullptr); };
  auto conn = db::open_database();
  if (!conn) return failed(conn.error());
  const db::EditStamp stamp = db::local_edit_stamp(*conn);
  db::SortingRule rule = rule_of(args.get<SortingRuleInput>("rule"));
  rule.id = helpers::trim(rule.id);
  if (rule.id.empty()) rule.id = db::new_uuid_v4();
  // A soft-deleted rule with the id counts: saving it brings it back.
  const bool exists = db::sorting_rule_exists(*conn, rule.id);
  constexpr std::string_view kSaveFailed = "Failed to save rule: ";
  auto done = change_and_mark(*conn, kSaveFailed, [&]() -> Result<void> {
    auto written = exists ? db::update_sorting_rule(*conn, rule, stamp) : db::insert_sorting_rule(*conn, rule, stamp);
    if (!written) return Err(std::string(kSaveFailed), written.failure());
    return Ok();
  });
  if (!done) return failed(done.error());
  return saved_record(exists ? "Rule updated" : "Rule created", "rule", rule_json(rule));
}

VANTARO_COMMAND(sortingRulesDelete) {
  (void)app;
  auto conn = db::open_database();
  if (!conn) return CommandOutput::of(command_result(false, conn.error()));
  const std::string& id = args.text("id");
  if (db::is_system_sorting_rule(*conn, id)) {
    return CommandOutput::of(
        command_result(false, "Cannot delete system rules. Disable them instead."));
  }
  const db::EditStamp stamp = db::local_edit_stamp(*conn);
  return answer_write(
      change_and_mark(*conn, "Failed to delete rule: ", [&] { return db::delete_sorting_rule(*conn, id, stamp); }),
      "Rule deleted");
}

VANTARO_COMMAND(sortingRulesToggle) {
  (void)app;
  auto conn = db::open_database();
  if (!conn) return CommandOutput::of(command_result(false, conn.error()));
  const bool enabled = args.boolean("enabled");
  const db::EditStamp stamp = db::local_edit_stamp(*conn);
  auto done = change_and_mark(*conn, "Failed to toggle rule: ", [&] {
    return db::set_sorting_rule_enabled(*conn, args.text("id"), enabled, stamp);
  });
  return answer_write(done, enabled ? "Rule enabled" : "Rule disabled");
}

VANTARO_COMMAND(sortingRulesFixKeywords) {
  (void)app;
  auto conn = db::open_database();
  if (!conn) return CommandOutput::of(command_result(false, conn.error()));
  Json keywords = Json::array();
  for (const auto& k : args.text_list("keywords")) keywords.push_back(k);
  const std::string text = dump_json(keywords);
  auto done =
      db::set_sorting_rule_keywords(*conn, args.text("id"), text, db::local_edit_stamp(*conn));
  if (!done) return CommandOutput::of(command_result(false, done.error()));
  return CommandOutput::of(command_result(true, "Fixed keywords: " + text));
}

}  // namespace vantaro::commands
