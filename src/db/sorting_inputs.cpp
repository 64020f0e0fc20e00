/*
 * Reads what mail classification needs from the store with plain SELECTs over rows whose
 * deleted_at is NULL. Each function prepares its own statement, steps it and copies the columns
 * out, so the results outlive the statement. They meet a badly typed value differently: the vendor
 * list is given up whole, a rule is dropped alone, and a contact's folder becomes empty.
 */
#include "db/sorting_inputs.hpp"

#include <utility>

#include "db/database.hpp"

namespace vantaro::db {

std::vector<VendorUrlRow> read_live_vendor_urls(Database& db) {
  std::vector<VendorUrlRow> vendors;
  auto st = db.prepare("SELECT vendor_url, folder FROM vendors WHERE deleted_at IS NULL");
  if (!st) return {};
  while (true) {
    auto row = st->step();
    // Vendors gathered before the fault are thrown away, so a caller gets the full list or none,
    // not a part that looks complete.
    if (!row) return {};
    if (!*row) return vendors;
    auto url = st->text(0);
    auto folder = st->text(1);
    if (!url || !folder) return {};
    vendors.push_back(VendorUrlRow{std::move(*url), std::move(*folder)});
  }
}

namespace {

// The indexes follow the column list in read_enabled_rules and must change with it. A NULL or
// wrongly typed value in the first seven columns rejects the row.
std::optional<EnabledRuleRow> read_rule(const Statement& st) {
  auto id = st.text(0);
  auto folder = st.text(1);
  auto keywords = st.text(2);
  auto match_from = st.integer(3);
  auto match_subject = st.integer(4);
  auto match_body = st.integer(5);
  auto require_vendor = st.integer(6);
  if (!id || !folder || !keywords || !match_from || !match_subject || !match_body || !require_vendor) {
    return std::nullopt;
  }
  EnabledRuleRow rule;
  rule.id = std::move(*id);
  rule.folder = std::move(*folder);
  rule.keywords = std::move(*keywords);
  rule.match_from = *match_from != 0;
  rule.match_subject = *match_subject != 0;
  rule.match_body = *match_body != 0;
  rule.require_trusted_vendor = *require_vendor != 0;
  // The last two columns cannot reject a rule: a NULL day count leaves the field unset, while a
  // stored 0 stays 0.
  if (auto days = st.integer(7)) rule.auto_delete_days = *days;
  rule.name = st.text(8).value_or(std::string());
  return rule;
}

}  // namespace

std::vector<EnabledRuleRow> read_enabled_rules(Database& db) {
  std::vector<EnabledRuleRow> rules;
  auto st = db.prepare(
      "SELECT id, folder, keywords, match_from, match_subject, match_body, require_trusted_vendor, "
      "auto_delete_days, name FROM sorting_rules WHERE deleted_at IS NULL AND enabled = 1 ORDER BY priority DESC");
  if (!st) return rules;
  while (true) {
    auto row = st->step();
    // Rows come highest priority first, so a list cut short by a fault still holds the top rules.
    if (!row || !*row) return rules;
    if (auto rule = read_rule(*st)) rules.push_back(std::move(*rule));
  }
}

// There is no ORDER BY, so which of several contacts sharing an address answers is left to SQLite.
std::string contact_folder_by_email(Database& db, std::string_view email) {
  auto st = db.prepare(
      "SELECT folder FROM contacts WHERE deleted_at IS NULL AND lower(email) = lower(?1) LIMIT 1");
  if (!st) return std::string();
  st->bind_all(email);
  auto row = st->step();
  if (!row || !*row) return std::string();
  return st->text(0).value_or(std::string());
}

std::vector<ContactFolderRow> read_live_contact_folders(Database& db) {
  std::vector<ContactFolderRow> contacts;
  auto st = db.prepare("SELECT email, folder FROM contacts WHERE deleted_at IS NULL");
  if (!st) return contacts;
  while (true) {
    auto row = st->step();
    if (!row || !*row) return contacts;
    if (st->is_null(0)) continue;
    // An e-mail stored as a number is taken in its text form.
    contacts.push_back(ContactFolderRow{st->text_or_empty(0), st->text(1).value_or(std::string())});
  }
}

}  // namespace vantaro::db
