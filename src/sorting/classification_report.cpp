/*
 * Builds the text report on one cached message by setting two judgements side by side: the
 * engine's, asked through `classify_folder`, `contact_folder_for_sender` and
 * `block_rule_before_contact`, and looser vendor and keyword tests written here. The message is
 * loaded first, and both judgements work from its From value, subject and body. The looser tests
 * read keyword lists more strictly than the engine and merely display a rule's vendor requirement,
 * so the rules listed as matches need not include the one behind the computed folder.
 */
#include "sorting/classification_report.hpp"

#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "db/database.hpp"
#include "db/message_cache.hpp"
#include "db/sorting_rules.hpp"
#include "db/vendors.hpp"
#include "mime/mail_text.hpp"
#include "helpers/text.hpp"
#include "sorting/classification.hpp"
#include "sorting/domain_tests.hpp"

namespace vantaro::sorting {

namespace {

// An empty list gives an empty text, so the report tests for emptiness itself before it prints
// "None".
std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

// Removes `prefix` from the start of `text` as often as it repeats.
void strip_repeated(std::string_view& text, std::string_view prefix) {
  while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
}

// The report's own form of a vendor URL: trimmed, without leading
// "https://", "http://" and "www." (each as often as it repeats, letter case
// as written), cut before the first "/", lowered.
std::string report_url_form(const std::string& url) {
  std::string_view text = helpers::trim_view(url);
  strip_repeated(text, "https://");
  strip_repeated(text, "http://");
  strip_repeated(text, "www.");
  return helpers::unicode_lower(text.substr(0, text.find('/')));
}

// The keywords of a rule as the report reads them: a JSON array of strings
// and nothing else, used as stored; anything else gives none.
std::vector<std::string> report_keywords(const std::string& text) {
  // With exceptions turned off, malformed JSON yields a discarded value, which is not an array. A
  // comma-separated list such as "invoice, receipt" therefore gives no keywords here, although the
  // engine splits it at the commas.
  Json parsed = Json::parse(text, nullptr, false);
  if (!parsed.is_array()) return {};
  std::vector<std::string> keywords;
  for (const auto& item : parsed) {
    // One entry of another type drops the whole list: ["invoice", 5] gives no keywords, not one.
    if (!item.is_string()) return {};
    keywords.push_back(item.get<std::string>());
  }
  return keywords;
}

// Counts code points by skipping UTF-8 continuation bytes, so "é" stored in two bytes counts once.
std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char byte : text) {
    if (!helpers::is_utf8_continuation(byte)) ++count;
  }
  return count;
}

const char* mark(bool on) { return on ? "\u2713" : "\u2717"; }

}  // namespace

Result<std::string> classification_report(db::Database& db, const std::string& account_id,
                                          const std::string& mailbox, std::uint32_t uid) {
  auto message = db::load_report_message(db, account_id, mailbox, uid);
  if (!message) return Err("Email not found in cache: ", message.failure());
  const auto& m = *message;

  const std::string sender = helpers::extract_sender_email(m.from_addr);
  // Lowered here because `is_domain_or_subdomain` compares bytes; the vendor side is lowered in
  // `report_url_form`.
  const std::string domain = helpers::unicode_lower(domain_piece(sender));
  const std::string contact = contact_folder_for_sender(db, sender);

  std::vector<std::string> vendor_names;
  for (const auto& vendor : db::list_report_vendors(db)) {
    // With the vendor form "shop.com", the domains "shop.com" and "mail.shop.com" match, while
    // "myshop.com" does not, since a dot must precede the base. Every matching vendor is kept, not
    // just the first.
    if (is_domain_or_subdomain(domain, report_url_form(vendor.vendor_url))) {
      vendor_names.push_back(vendor.vendor_name);
    }
  }
  const bool has_vendor = !vendor_names.empty();

  const std::string from_lower = helpers::unicode_lower(m.from_addr);
  const std::string subject_lower = helpers::unicode_lower(m.subject);
  // The body as the classification reads it (normalised).
  const std::string body = helpers::decode_html_entities(m.body_text);
  const std::string body_lower = helpers::unicode_lower(body);
  std::vector<std::string> blocks;
  for (const auto& rule : db::list_report_rules(db)) {
    std::vector<std::string> found;
    for (const auto& keyword : report_keywords(rule.keywords)) {
      const std::string k = helpers::unicode_lower(keyword);
      // The fields are tried in the order From, Subject, Body, and a keyword is noted once, for
      // the first enabled field that holds it. A keyword present in both subject and body shows as
      // "in Subject" when both fields are enabled.
      if (rule.match_from && from_lower.find(k) != std::string::npos) {
        found.push_back(keyword + " in From");
      } else if (rule.match_subject && subject_lower.find(k) != std::string::npos) {
        found.push_back(keyword + " in Subject");
      } else if (rule.match_body && body_lower.find(k) != std::string::npos) {
        found.push_back(keyword + " in Body");
      }
    }
    // A rule without keywords never gets a block, though the engine can let such a rule decide.
    if (found.empty()) continue;
    // The vendor requirement is shown, not applied: a rule that needs a trusted vendor is still
    // listed when the sender has none, and the last line of its block reveals the mismatch.
    blocks.push_back("  Rule '" + rule.name + "' \u2192 '" + rule.folder + "'\n  Matched: " +
                     join(found, ", ") + "\n  Fields: From=" + mark(rule.match_from) +
                     ", Subject=" + mark(rule.match_subject) + ", Body=" + mark(rule.match_body) +
                     "\n  Requires Vendor: " + (rule.require_trusted_vendor ? "true" : "false") +
                     ", Has Vendor: " + (has_vendor ? "true" : "false"));
  }

  // The stored body goes in, not the normalised `body`, because the engine normalises what it is
  // given; passing `body` would decode entities twice.
  const std::string computed = classify_folder(db, m.from_addr, m.subject, m.body_text);
  std::string report = "=== EMAIL DEBUG INFO ===\n";
  report += "UID: " + std::to_string(uid) + "\n";
  report += "From: " + m.from_addr + "\n";
  report += "Sender Email: " + sender + "\n";
  report += "Sender Domain: " + domain + "\n";
  report += "Subject: " + m.subject + "\n";
  report += "Body Length: " + std::to_string(character_count(body)) + " chars\n";
  report += "Current Folder: " + m.folder + "\n";
  report += "Computed Folder: " + computed + "\n";
  report += "\n";
  // A sender block rule outranks the contact's folder; the line says so.
  std::string contact_line = contact.empty() ? std::string("None") : contact;
  // A name comes back only when the sender has a contact folder and a block rule matches, so the
  // note explains why the computed folder differs from the contact's.
  if (auto block = block_rule_before_contact(db, m.from_addr, m.subject, m.body_text)) {
    contact_line += " (outranked by rule '" + *block + "')";
  }
  report += "Contact Match: " + contact_line + "\n";
  report += "\n";
  report +=
      "Vendor Matches: " + (has_vendor ? join(vendor_names, ", ") : std::string("None")) + "\n";
  report += "\n";
  report += "Rule Matches:\n";
  report += (blocks.empty() ? std::string("  None") : join(blocks, "\n\n")) + "\n";
  return report;
}

}  // namespace vantaro::sorting
