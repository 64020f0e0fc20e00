// The keyword sorting rules (table sorting_rules, synced). The classification
// engine reads them by priority; these functions list, write, switch,
// soft-delete and rewrite them. Every write stamps the row as a local edit
// (sync_status 'pending', updated_at = now, last_modified_device_id = the
// device identity). Ids are used as given: callers trim them where that is
// wanted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "db/accounts.hpp"

namespace vantaro::db {

class Database;

// One rule with the columns the page sees. `priority` read from the store is
// the column's value narrowed to its low 32 bits.
struct SortingRule {
  std::string id;
  std::string name;
  std::string description;
  std::string folder;
  std::string keywords;  // stored verbatim: a JSON array of strings or a comma list
  bool match_from = false;
  bool match_subject = false;
  bool match_body = false;
  bool require_trusted_vendor = false;
  bool ai_enabled = false;
  std::string ai_prompt;
  std::int32_t priority = 0;
  bool enabled = false;
  bool stop_on_match = false;
  std::int64_t auto_delete_days = 0;
  bool is_system = false;
};

// The live rules by priority (highest first), then name (byte order). Rows
// that cannot be read are left out; a failure while stepping ends the list.
// Error: "Failed to prepare query: {}".
Result<std::vector<SortingRule>> list_sorting_rules(Database& db);

// True when a row has the id, soft-deleted rows included; a failing count
// gives false.
bool sorting_rule_exists(Database& db, const std::string& id);

// Inserts a new live user rule (is_system 0 whatever `rule` says, created_at
// = updated_at = now, never synced). The error is the engine's text; each
// caller puts it into its own message.
Result<void> insert_sorting_rule(Database& db, const SortingRule& rule, const EditStamp& stamp);

// Replaces the editable columns of the row with the id, deleted or not, and
// makes it live again; is_system, created_at and last_synced_at stay. The
// error is the engine's text.
Result<void> update_sorting_rule(Database& db, const SortingRule& rule, const EditStamp& stamp);

// Switches a live rule on or off. No live rule with the id is not an error.
// Error: "Failed to toggle rule: {}".
Result<void> set_sorting_rule_enabled(Database& db, const std::string& id, bool enabled,
                                      const EditStamp& stamp);

// True when the row with the id (deleted or not) is a built-in rule; no row
// or a failing read gives false.
bool is_system_sorting_rule(Database& db, const std::string& id);

// Soft delete of a live rule; `enabled` is left as it was. No live rule with
// the id is not an error. Error: "Failed to delete rule: {}".
Result<void> delete_sorting_rule(Database& db, const std::string& id, const EditStamp& stamp);

// Stores `keywords_json` as the keyword text of a live rule. No live rule
// with the id is not an error. Error: "Failed: {}".
Result<void> set_sorting_rule_keywords(Database& db, const std::string& id,
                                       const std::string& keywords_json, const EditStamp& stamp);

// True when a live, enabled rule has exactly this name (case-sensitive); a
// failing lookup gives false.
bool enabled_sorting_rule_named(Database& db, const std::string& name);

// The parts of a live, enabled rule that the classification report shows,
// by priority (highest first; equal priorities in the store's order).
struct ReportRule {
  std::string name;
  std::string folder;
  std::string keywords;
  bool match_from = false;
  bool match_subject = false;
  bool match_body = false;
  bool require_trusted_vendor = false;
};

// All or nothing: any failure, an unreadable row included, gives no rules.
std::vector<ReportRule> list_report_rules(Database& db);

}  // namespace vantaro::db
