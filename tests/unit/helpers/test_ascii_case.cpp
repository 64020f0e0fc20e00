// Letter case of protocol words under a Turkish locale, where the C
// library lowers 'I' to something other than 'i' and raises 'i' to
// something other than 'I': capability and status words, URL schemes,
// header names and charset labels still compare as ASCII.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "helpers/text.hpp"
#include "imap_client/response.hpp"
#include "locale_support.hpp"
#include "platform/http_text.hpp"

namespace {

using namespace vantaro;

struct Case {
  const char* name;
  // Deferred so that the routine runs when the test calls it under the Turkish locale, not while
  // the table is being built.
  std::function<std::string()> run;
  std::string expected;
};

std::string yes_no(bool b) { return b ? "yes" : "no"; }

// A line that fails to parse becomes a "malformed: " text, which then shows up as an ordinary
// mismatch with the reason in it. The field is a plain function pointer, so the lambdas passed
// here must not capture.
std::string parsed(std::string_view line, std::string (*field)(const imap::Response&)) {
  auto out = imap::parse_response(line);
  return out.ok ? field(out.response) : "malformed: " + out.error;
}

TEST(AsciiCase, ProtocolWordsIgnoreATurkishLocale) {
  // The bytes C4 B0 and C4 B1 are the dotted capital and dotless small i. They must come through
  // unchanged and must not match an ASCII i.
  const std::vector<Case> table = {
      {"lower", [] { return helpers::ascii_lower("MAILTO:INBOX \xC4\xB0"); }, "mailto:inbox \xC4\xB0"},
      {"upper", [] { return helpers::ascii_upper("imap4rev1 uidplus \xC4\xB1"); }, "IMAP4REV1 UIDPLUS \xC4\xB1"},
      {"equal", [] { return yes_no(helpers::ascii_equal_ignore_case("UIDPLUS", "uidplus")); }, "yes"},
      {"equal_not_dotless",
       [] { return yes_no(helpers::ascii_equal_ignore_case("\xC4\xB1" "d", "ID")); }, "no"},
      {"starts_with",
       [] { return yes_no(helpers::ascii_starts_with_ignore_case("[UNAVAILABLE] later", "[unavailable]")); },
       "yes"},
      {"starts_with_longer_prefix", [] { return yes_no(helpers::ascii_starts_with_ignore_case("in", "INBOX")); },
       "no"},
      {"charset_label", [] { return platform::content_type_charset("text/plain; CHARSET=\"ISO-8859-1\""); },
       "iso-8859-1"},
      {"charset_label_big5", [] { return platform::content_type_charset("text/html; charset=BIG5-HKSCS"); },
       "big5-hkscs"},
      {"status_word",
       [] { return parsed("* ok [capability imap4rev1 idle] hi\r\n", [](const imap::Response& r) {
           return r.status + " " + r.code_name();
         }); },
       "OK CAPABILITY"},
      {"data_name", [] { return parsed("* 3 fetch (uid 9)\r\n", [](const imap::Response& r) { return r.name; }); },
       "FETCH"},
      {"nil", [] { return parsed("* LIST (\\Noinferiors) nil INBOX\r\n", [](const imap::Response& r) {
           // The size is checked first, so a list of another length gives "no" instead of an index
           // past the end.
           return yes_no(r.values.size() == 3 && r.values[1].is_nil());
         }); },
       "yes"},
  };
  // Results are gathered while the locale object lives and compared after its scope closes,
  // keeping the test framework's own comparisons and messages outside it.
  std::vector<std::string> got;
  {
    test::ScopedLocale turkish("tr_TR");
    // The skip leaves the whole test, so the loop below never indexes an empty result list.
    if (!turkish.active()) GTEST_SKIP() << "no tr_TR locale (localedef failed)";
    for (const Case& c : table) got.push_back(c.run());
  }
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(got[i], table[i].expected) << table[i].name;
}

}  // namespace
