/*
 * Checks how links for leaving a mailing list are drawn from message bodies and from header
 * values. The body finder runs over a case table kept in a header of its own, while the URL,
 * mailto and header parsers get small tables or single calls written here. Optional results are
 * turned into strings before they are compared, so a found link and a missing one go through the
 * same equality check. The tests share no changing state and can run in any order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "mime/unsubscribe.hpp"
#include "unsubscribe_cases.hpp"

namespace {

using namespace vantaro::helpers;
namespace cases = vantaro::helpers::test;

// The brackets keep an empty link, shown as <>, apart from a missing one, shown as none.
std::string show(const std::optional<std::string>& link) { return link ? "<" + *link + ">" : "none"; }

TEST(Unsubscribe, FindLinkTableCases) {
  for (const auto& c : cases::unsubscribe_cases()) {
    EXPECT_EQ(show(find_unsubscribe_link(c.html, c.text)), show(c.expected)) << c.name;
  }
}

// The plain text comes as the message shows it and is read normalised.
TEST(Unsubscribe, ThePlainTextIsReadNormalised) {
  EXPECT_EQ(show(find_unsubscribe_link("", "To unsubscribe:&nbsp;https://x.test/u?a=1&amp;b=2\n")),
            "<https://x.test/u?a=1&b=2>");
}

TEST(Unsubscribe, FirstHttpUrl) {
  const struct {
    std::string text;
    std::optional<std::string> expected;
  } table[] = {
      {"See https://example.com/unsub.", "https://example.com/unsub"},
      {"Links: (https://example.com/a), <http://example.com/b>", "https://example.com/a"},
      {"'\"https://example.com/q\"',", "https://example.com/q"},
      {"HTTPS://EXAMPLE.COM/x", std::nullopt},              // scheme case is exact
      {"<a href=\"https://example.com/x\">", std::nullopt},  // the word starts with href
      {"ftp://example.com http://", "http://"},
      {"x\xC2\xA0https://example.com/nbsp\xE3\x80\x80y", "https://example.com/nbsp"},
      {"https://example.com/a\xE2\x80\x8Bz", "https://example.com/a\xE2\x80\x8Bz"},  // not a space
      {"", std::nullopt},
      {" \t\r\n", std::nullopt},
  };
  for (const auto& c : table) EXPECT_EQ(show(first_http_url(c.text)), show(c.expected)) << c.text;
}

TEST(Unsubscribe, MailtoAddress) {
  EXPECT_EQ(mailto_address("mailto:list@example.com?subject=unsubscribe"), "list@example.com");
  // The prefix is matched in lower case only, so this value comes back whole.
  EXPECT_EQ(mailto_address("MAILTO:list@example.com"), "MAILTO:list@example.com");
  EXPECT_EQ(mailto_address(" \xC2\xA0mailto: list@example.com ?x"), "list@example.com");
  // One prefix is removed, not every one, and percent escapes stay encoded.
  EXPECT_EQ(mailto_address("mailto:mailto:a%40b@example.com"), "mailto:a%40b@example.com");
  EXPECT_EQ(mailto_address(""), "");
}

TEST(Unsubscribe, ParseListUnsubscribe) {
  // Only entries in angle brackets count, and the first web and first mail link are kept
  // separately, whichever comes first. With a doubled opening bracket the first entry starts with
  // < instead of a scheme, so the second entry supplies the web link.
  const struct {
    std::string value;
    std::optional<std::string> web, mail;
  } table[] = {
      {"<mailto:u@example.com?subject=x>, <https://example.com/u?id=1>", "https://example.com/u?id=1",
       "mailto:u@example.com?subject=x"},
      {"<https://example.com/u?id=1>,<mailto:u@example.com>", "https://example.com/u?id=1",
       "mailto:u@example.com"},
      {"<https://a.example/1>, <http://b.example/2>, <mailto:a@x>, <mailto:b@x>", "https://a.example/1",
       "mailto:a@x"},
      {"mailto:u@example.com, https://example.com/u", std::nullopt, std::nullopt},
      {"< \thttps://a.example/ >", "https://a.example/", std::nullopt},
      {"<ftp://x.example>, <MAILTO:x@y>, <HTTPS://X>", std::nullopt, std::nullopt},
      {"<https://a.example/1", std::nullopt, std::nullopt},
      {"<<https://a.example/1>, <http://b.example/2>", "http://b.example/2", std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : table) {
    const ListUnsubscribeLinks links = parse_list_unsubscribe(c.value);
    EXPECT_EQ(show(links.web), show(c.web)) << c.value;
    EXPECT_EQ(show(links.mail), show(c.mail)) << c.value;
  }
}

}  // namespace
