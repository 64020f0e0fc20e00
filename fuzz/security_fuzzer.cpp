// libFuzzer target for the security scorer and the link and domain
// helpers. The input is split at its first four NUL bytes into the From
// value, subject, HTML body, plain-text body and raw source. Besides
// crashes and sanitizer reports it checks that every verdict is well
// formed (one of the three levels, a score from 0 to 100, reasons from the
// table, sorted, unique, none when "safe"), what the helpers promise about
// their results, and that the plain scans the scorer uses in place of two
// patterns find exactly the patterns' matches.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "mime/mail_text.hpp"
#include "helpers/regex.hpp"
#include "helpers/text.hpp"
#include "mime/unsubscribe.hpp"
#include "security/registrable_domain.hpp"
#include "security/scorer.hpp"
#include "security/text_scan.hpp"

namespace {

using namespace vantaro;

// The comparisons with the patterns run on inputs up to this size, where
// the patterns' own time stays small.
constexpr std::size_t kCompareLimit = 4096;

void check(bool condition) {
  if (!condition) std::abort();
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool is_web_link(std::string_view text) {
  return starts_with(text, "http://") || starts_with(text, "https://");
}

bool has_upper_ascii(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

void check_verdict(const security::SecurityAssessment& verdict) {
  check(verdict.level == security::kLevelSafe || verdict.level == security::kLevelSuspicious ||
        verdict.level == security::kLevelDanger);
  check(verdict.score >= 0 && verdict.score <= 100);
  check(std::adjacent_find(verdict.reasons.begin(), verdict.reasons.end(),
                           [](const std::string& a, const std::string& b) { return a >= b; }) ==
        verdict.reasons.end());
  for (const std::string& reason : verdict.reasons) {
    check(std::find(security::kSecurityReasons.begin(), security::kSecurityReasons.end(), reason) !=
          security::kSecurityReasons.end());
  }
  if (verdict.level == security::kLevelSafe) check(verdict.reasons.empty());
  if (verdict.level == security::kLevelDanger) check(!verdict.reasons.empty());
}

void check_spam_score(std::string_view text) {
  static const helpers::Regex pattern("(?is)x-spam-status:.*?score=([\\-0-9.]+)");
  const auto run = security::spam_score_run(text);
  const auto match = pattern.find(text);
  check(run.has_value() == match.has_value());
  if (run) check(run->data() == match->group(1).data() && run->size() == match->group(1).size());
  if (!run) check(!security::parse_spam_score(text).has_value());
}

void check_links(std::string_view text) {
  static const helpers::Regex pattern("https?://[^\\s\"'<>)]+");
  const std::string lowered = helpers::unicode_lower(text);
  std::vector<std::string> expected;
  for (std::size_t pos = 0;;) {
    auto m = pattern.find(lowered, pos);
    if (!m) break;
    expected.emplace_back(m->group(0));
    pos = m->end();
  }
  std::vector<std::string> found;
  security::for_each_link(text, [&](std::string_view link) {
    found.emplace_back(link);
    return true;
  });
  check(found == expected);
}

void check_helpers(std::string_view field) {
  const bool valid = helpers::is_valid_utf8(field);
  const std::string domain = security::registrable_domain(field);
  check(!has_upper_ascii(domain));
  if (valid) check(helpers::is_valid_utf8(domain));
  const std::string sender = security::sender_domain_of(field);
  check(!has_upper_ascii(sender));
  if (field.find('@') == std::string_view::npos) check(sender.empty());

  if (auto url = helpers::first_http_url(field)) {
    check(is_web_link(*url) && field.find(*url) != std::string_view::npos);
  }
  const std::string address = helpers::mailto_address(field);
  check(address.size() <= field.size());
  const helpers::ListUnsubscribeLinks links = helpers::parse_list_unsubscribe(field);
  if (links.web) check(is_web_link(*links.web));
  if (links.mail) check(starts_with(*links.mail, "mailto:"));
  (void)security::has_blocklist_hit(field);

  if (field.size() <= kCompareLimit) {
    check_spam_score(field);
    check_links(field);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view fields[5];
  std::size_t pos = 0;
  for (int k = 0; k < 5; ++k) {
    const std::size_t nul = k < 4 ? input.find('\0', pos) : std::string_view::npos;
    const std::size_t end = nul == std::string_view::npos ? input.size() : nul;
    fields[k] = input.substr(std::min(pos, input.size()), end - std::min(pos, end));
    pos = end + 1;
  }
  const auto& [from, subject, html, text, raw] = fields;

  check_verdict(security::assess_message_security(from, subject, html, text, raw));
  // The whole input as each single text too.
  check_verdict(security::assess_message_security(input, input, input, input, input));

  for (std::string_view field : fields) check_helpers(field);
  check_helpers(input);

  if (auto link = helpers::find_unsubscribe_link(html, text)) {
    // The plain-text pass reads the text normalised (entities decoded).
    check(html.find(*link) != std::string_view::npos ||
          helpers::decode_html_entities(text).find(*link) != std::string::npos);
    check(is_web_link(helpers::unicode_lower(*link)));
  }
  return 0;
}
