#include "sorting/block_sender.hpp"

#include "base/json.hpp"
#include "db/database.hpp"
#include "db/device_identity.hpp"
#include "db/record_rows.hpp"
#include "db/sorting_rules.hpp"
#include "mime/mail_text.hpp"
#include "helpers/text.hpp"
#include "sorting/domain_tests.hpp"

namespace vantaro::sorting {

Result<std::string> auto_block_sender(db::Database& db, const std::string& from) {
  // The domain as written after the "@", trimmed and lowered (no quote or
  // bracket is stripped).
  const std::string domain =
      helpers::unicode_lower(helpers::trim(domain_piece(helpers::extract_sender_email(from))));
  if (domain.empty()) return Err("Could not extract domain from sender");
  const std::string name = "Block: " + domain;
  if (db::enabled_sorting_rule_named(db, name)) {
    return "Domain '" + domain + "' is already blocked";
  }

  // The keywords match the domain only where it follows the "@" or a dot of
  // the sender's address, so "shop.example" does not catch "myshop.example".
  db::SortingRule rule;
  rule.id = db::new_uuid_v4();
  rule.name = name;
  rule.description = "Auto-blocked spam sender";
  rule.folder = "Blocked";
  rule.keywords = dump_json(Json::array({"@" + domain, "." + domain}));
  rule.match_from = true;
  rule.priority = 999;
  rule.enabled = true;
  rule.stop_on_match = true;
  rule.auto_delete_days = 10;
  auto done = db::insert_sorting_rule(db, rule, db::local_edit_stamp(db));
  if (!done) return Err("Failed to create block rule: ", done.failure());
  return "Blocked domain: " + domain;
}

}  // namespace vantaro::sorting
