// Records the page sends as command arguments. Plain values: the command
// table decodes them from the request, and the bodies hand them to the
// domain code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantaro {

struct SortingRuleInput {
  std::string id;
  std::string name;
  std::string description;
  std::string folder;
  std::string keywords;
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
};

struct VendorUpsertInput {
  std::string id;
  std::string vendor_name;
  std::string vendor_url;
  std::string folder;
};

struct ContactUpsertInput {
  std::string id;
  std::string first_name;
  std::string last_name;
  std::string business_name;
  std::string email;
  std::string phone;
  std::string folder;
};

struct EmailAttachment {
  std::string filename;
  std::string mime;
  std::string base64;
};

struct EmailSearchItem {
  std::uint32_t uid = 0;
  std::string subject;
  std::string from;
  std::string mailbox;
  std::string body_preview;
};

struct SyncMarkRowsSyncedInput {
  std::vector<std::string> account_ids;
  std::vector<std::string> contact_ids;
  std::vector<std::string> vendor_ids;
  std::vector<std::string> sorting_rule_ids;
  std::vector<std::string> saved_theme_ids;
  std::vector<std::string> virtual_folder_ids;
};

}  // namespace vantaro
