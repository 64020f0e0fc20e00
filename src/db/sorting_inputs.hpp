// What the classification engine reads of the store: the live vendors, the
// live enabled sorting rules by priority and the live contacts' folders.
// None of these reports an error: a table that cannot be read counts as
// empty (or ends where the fault was met, as each function says), so a
// damaged row never stops mail from being sorted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantaro::db {

class Database;

struct VendorUrlRow {
  std::string vendor_url;  // as stored, not normalised
  std::string folder;
};

// The live vendors in store order; empty when any of them cannot be read.
std::vector<VendorUrlRow> read_live_vendor_urls(Database& db);

struct EnabledRuleRow {
  std::string id;
  std::string folder;
  std::string keywords;  // as stored: a JSON array or a comma-separated text
  bool match_from = false;
  bool match_subject = false;
  bool match_body = false;
  bool require_trusted_vendor = false;
  std::optional<std::int64_t> auto_delete_days;  // none when not an integer
  std::string name;                              // empty when not a text
};

// The live enabled rules by priority, highest first (equal priorities in the
// order the store yields them; served by idx_sorting_rules_priority). A row
// that cannot be read is skipped; a fault while stepping ends the list; none
// at all when the query cannot be prepared.
std::vector<EnabledRuleRow> read_enabled_rules(Database& db);

// The folder of the first live contact whose e-mail equals `email` under the
// store's lower() (ASCII letters folded); empty when none or on a fault.
std::string contact_folder_by_email(Database& db, std::string_view email);

struct ContactFolderRow {
  std::string email;
  std::string folder;  // empty when not a text
};

// Every live contact with an e-mail, in store order (a NULL e-mail equals
// nothing and is left out); a fault ends the list.
std::vector<ContactFolderRow> read_live_contact_folders(Database& db);

}  // namespace vantaro::db
