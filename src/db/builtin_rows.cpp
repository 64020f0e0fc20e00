#include "db/builtin_rows.hpp"

#include <string>

#include "db/database.hpp"
#include "db/time_text.hpp"

namespace vantaro::db {

const std::vector<SystemRule>& system_rules() {
  static const std::vector<SystemRule> rules = {
      {"system-rule-vendor-due-pay", "Vendor Due and Pay",
       "Finds bills, payment reminders, and due notices", "Vendor Due & Pay",
       R"(["bill","payment due","payment has been","payment is on","payment reminder",)"
       R"("invoice due","invoice","balance owed","balance due","account statement",)"
       R"("amount owed","outstanding balance"])",
       true, true, true, false, "", 50},
      {"system-rule-vendor-promotions", "Vendor Promotions", "Vendor Promotions", "Vendor Promos",
       R"(["coupons","discount","low rate","special offer","% off","deals"])", true, true, true, true,
       "Match promotional emails offering discounts, sales, coupons, bargains, deals or special "
       "offers - even if they don't use those exact words. Look for percentage signs, dollar "
       "amounts off, \"limited time\", \"today only\", etc.",
       49},
      {"system-rule-vendors", "Vendors",
       "Trusted Vendor emails that are not promotions, bills or receipts", "Vendors", "[]", true,
       true, false, false, "", 48},
  };
  return rules;
}

const std::vector<SystemFolder>& system_virtual_folders() {
  static const std::vector<SystemFolder> folders = {
      {"system-vf-vendor-due-pay", "Vendor Due & Pay", 0},
      {"system-vf-vendor-promotions", "Vendor Promos", 1},
      {"system-vf-vendors", "Vendors", 2},
      {"system-vf-blocked", "Blocked", 3},
  };
  return folders;
}

namespace {

// The number of rows under `id`, deleted ones included; nullopt when the
// count cannot be read.
std::optional<std::int64_t> count_rule_rows(Database& db, const char* id) {
  auto st = db.prepare("SELECT COUNT(*) FROM sorting_rules WHERE id = ?1");
  if (!st) return std::nullopt;
  st->bind_all(id);
  auto row = st->step();
  if (!row || !*row) return std::nullopt;
  auto count = st->integer(0);
  if (!count) return std::nullopt;
  return *count;
}

// Moves an older copy of a built-in rule (is_system 1, same name, stored
// under another id; the earliest created when there are several) to the
// rule's fixed id. Failures leave the rows as they are.
void rekey_older_copy(Database& db, const SystemRule& rule) {
  auto st = db.prepare(
      "SELECT id FROM sorting_rules WHERE is_system = 1 AND name = ?1 "
      "ORDER BY created_at ASC LIMIT 1");
  if (!st) return;
  st->bind_all(rule.name);
  auto row = st->step();
  if (!row || !*row) return;
  auto found = st->text(0);
  if (!found) return;
  (void)db.run("UPDATE sorting_rules SET id = ?1 WHERE id = ?2", rule.id, *found);
}

constexpr const char* kUpsertRule = R"sql(
INSERT INTO sorting_rules (id, name, description, folder, keywords, match_from, match_subject,
  match_body, require_trusted_vendor, ai_enabled, ai_prompt, priority, enabled, stop_on_match,
  is_system, auto_delete_days, created_at, updated_at, sync_status, last_modified_device_id)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 1, ?9, ?10, ?11, 1, 0, 1, 0, ?12, ?12, 'synced', '')
ON CONFLICT(id) DO UPDATE SET
  name = excluded.name,
  description = excluded.description,
  folder = excluded.folder,
  keywords = excluded.keywords,
  match_from = excluded.match_from,
  match_subject = excluded.match_subject,
  match_body = excluded.match_body,
  require_trusted_vendor = excluded.require_trusted_vendor,
  ai_enabled = excluded.ai_enabled,
  ai_prompt = excluded.ai_prompt,
  priority = excluded.priority,
  stop_on_match = excluded.stop_on_match,
  is_system = excluded.is_system,
  auto_delete_days = excluded.auto_delete_days)sql";

constexpr const char* kUpsertFolder = R"sql(
INSERT INTO virtual_folders (id, name, scope, account_id, sort_order, color, icon, created_at,
  updated_at, deleted_at)
VALUES (?1, ?2, 'system', '', ?3, '', '', ?4, ?4, NULL)
ON CONFLICT(id) DO UPDATE SET
  name = excluded.name,
  sort_order = excluded.sort_order,
  deleted_at = NULL)sql";

}  // namespace

Result<void> seed_system_rules(Database& db) {
  const std::string now = now_rfc3339();
  for (const SystemRule& rule : system_rules()) {
    const auto count = count_rule_rows(db, rule.id);
    if (!count || *count == 0) rekey_older_copy(db, rule);
    auto written = db.run(kUpsertRule, rule.id, rule.name, rule.description, rule.folder,
                          rule.keywords, rule.match_from, rule.match_subject, rule.match_body,
                          rule.ai_enabled, rule.ai_prompt, rule.priority, now);
    if (!written) {
      return Err(std::string("Failed to ensure system rule '") + rule.name + "': " + written.error());
    }
  }
  return Ok();
}

Result<void> ensure_system_virtual_folders(Database& db) {
  const std::string now = now_rfc3339();
  for (const SystemFolder& folder : system_virtual_folders()) {
    auto written = db.run(kUpsertFolder, folder.id, folder.name, folder.sort_order, now);
    if (!written) {
      return Err(std::string("Failed to ensure system virtual folder '") + folder.name +
                 "': " + written.error());
    }
  }
  return Ok();
}

}  // namespace vantaro::db
