#include "db/sorting_rules.hpp"

#include "app/commands/commands.hpp"
#include "app/commands/record_results.hpp"
#include "db/database.hpp"
#include "db/device_identity.hpp"
#include "db/message_cache.hpp"
#include "db/record_rows.hpp"
#include "helpers/text.hpp"

namespace vantaro::commands {

// The sorting-rule commands. Every successful create, update, toggle and
// delete marks the whole message cache for re-classification; the keyword
// rewrite, the list and every refused or failed command do not.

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

// A rule change that succeeded marks the cache; the mark's own failure is
// not reported.
CommandOutput changed(const Result<void>& done, const char* success, db::Database& conn) {
  if (done) db::mark_all_for_reclassify(conn);
  return answer_write(done, success);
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
  auto done = exists ? db::update_sorting_rule(*conn, rule, stamp)
                     : db::insert_sorting_rule(*conn, rule, stamp);
  if (!done) return failed("Failed to save rule: " + done.error());
  db::mark_all_for_reclassify(*conn);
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
  return changed(db::delete_sorting_rule(*conn, id, db::local_edit_stamp(*conn)), "Rule deleted",
                 *conn);
}

VANTARO_COMMAND(sortingRulesToggle) {
  (void)app;
  auto conn = db::open_database();
  if (!conn) return CommandOutput::of(command_result(false, conn.error()));
  const bool enabled = args.boolean("enabled");
  return changed(
      db::set_sorting_rule_enabled(*conn, args.text("id"), enabled, db::local_edit_stamp(*conn)),
      enabled ? "Rule enabled" : "Rule disabled", *conn);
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
