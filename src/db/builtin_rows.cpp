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
// rule's fixed id. False when a statement fails; the rows are then as they
// were.
bool rekey_older_copy(Database& db, const SystemRule& rule) {
  auto st = db.prepare(
      "SELECT id FROM sorting_rules WHERE is_system = 1 AND name = ?1 "
      "ORDER BY created_at ASC LIMIT 1");
  if (!st) return false;
  st->bind_all(rule.name);
  auto row = st->step();
  if (!row) return false;
  if (!*row) return true;
  auto found = st->text(0);
  if (!found) return false;
  auto moved = db.run("UPDATE sorting_rules SET id = ?1 WHERE id = ?2", rule.id, *found);
  return moved.ok();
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

// One condition per built-in rule and folder, true when the row under the
// fixed id holds exactly what the upserts above would write into an
// existing row: for a rule the fourteen definition columns (with the
// literals of kUpsertRule), for a folder its name and sort order and no
// deleted_at. IS compares type and value, as a rewrite would change a value
// of another type. Parameters follow `bind_system_rows_check`.
const std::string& system_rows_check_sql() {
  static const std::string sql = [] {
    std::string text = "SELECT 1";
    int n = 0;
    auto param = [&n] { return " ?" + std::to_string(++n); };
    for (std::size_t i = 0; i < system_rules().size(); ++i) {
      text += " AND EXISTS (SELECT 1 FROM sorting_rules WHERE id =" + param();
      for (const char* column : {"name", "description", "folder", "keywords", "match_from",
                                 "match_subject", "match_body", "ai_enabled", "ai_prompt", "priority"}) {
        text += std::string(" AND ") + column + " IS" + param();
      }
      text += " AND require_trusted_vendor IS 1 AND stop_on_match IS 0 AND is_system IS 1"
              " AND auto_delete_days IS 0)";
    }
    for (std::size_t i = 0; i < system_virtual_folders().size(); ++i) {
      text += " AND EXISTS (SELECT 1 FROM virtual_folders WHERE id =" + param();
      text += " AND name IS" + param();
      text += " AND sort_order IS" + param();
      text += " AND deleted_at IS NULL)";
    }
    return text;
  }();
  return sql;
}

void bind_system_rows_check(Statement& st) {
  int n = 0;
  auto bind = [&st, &n](const auto&... values) { (st.bind(++n, values), ...); };
  for (const SystemRule& r : system_rules()) {
    bind(r.id, r.name, r.description, r.folder, r.keywords, r.match_from, r.match_subject,
         r.match_body, r.ai_enabled, r.ai_prompt, r.priority);
  }
  for (const SystemFolder& f : system_virtual_folders()) bind(f.id, f.name, f.sort_order);
}

// Inside a transaction every built-in row is written in a savepoint of its
// own (and the re-keying in another), so a failing row is undone alone and
// the rows before it stay. When the transaction ends under a row, nothing
// more is written: the text returned then is only a stop sign for the
// transaction's owner, which sees the ended transaction.
constexpr const char* kTransactionEnded = "transaction ended";

}  // namespace

bool system_rows_are_current(Database& db) {
  auto st = db.prepare(system_rows_check_sql());
  if (!st) return false;
  bind_system_rows_check(*st);
  auto row = st->step();
  return row && *row && st->integer_or_zero(0) == 1;
}

Result<void> seed_system_rules(Database& db) {
  const std::string now = now_rfc3339();
  for (const SystemRule& rule : system_rules()) {
    {
      Savepoint rekey(db);
      const auto count = count_rule_rows(db, rule.id);
      const bool moved = (count && *count > 0) || rekey_older_copy(db, rule);
      if (moved) rekey.release();
      else rekey.roll_back();
      if (!rekey.intact()) return Err(kTransactionEnded);
    }
    Savepoint row(db);
    auto written = db.run(kUpsertRule, rule.id, rule.name, rule.description, rule.folder,
                          rule.keywords, rule.match_from, rule.match_subject, rule.match_body,
                          rule.ai_enabled, rule.ai_prompt, rule.priority, now);
    if (!written) {
      return Err(std::string("Failed to ensure system rule '") + rule.name + "': ", written.failure());
    }
    row.release();
    if (!row.intact()) return Err(kTransactionEnded);
  }
  return Ok();
}

Result<void> ensure_system_virtual_folders(Database& db) {
  const std::string now = now_rfc3339();
  for (const SystemFolder& folder : system_virtual_folders()) {
    Savepoint row(db);
    auto written = db.run(kUpsertFolder, folder.id, folder.name, folder.sort_order, now);
    if (!written) {
      return Err(std::string("Failed to ensure system virtual folder '") + folder.name +
                 "': ", written.failure());
    }
    row.release();
    if (!row.intact()) return Err(kTransactionEnded);
  }
  return Ok();
}

}  // namespace vantaro::db
