#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/regex.hpp"
#include "helpers/text.hpp"
#include "security/text_scan.hpp"

namespace {

using vantaro::helpers::Regex;
using vantaro::helpers::unicode_lower;
using vantaro::security::for_each_link;
using vantaro::security::NameLists;

constexpr std::string_view kFirst[] = {"phishtank", "uri_phish"};
constexpr std::string_view kSecond[] = {"mfa", "bank"};

TEST(NameLists, AnswersPerList) {
  NameLists lists;
  const auto first = lists.add(kFirst);
  const auto second = lists.add(kSecond);
  NameLists::Mask found = 0;
  lists.scan("see uri_phis and banks", first | second, found);
  EXPECT_EQ(found, second);
  found = 0;
  lists.scan("uri_phish", second, found);  // only the lists asked for
  EXPECT_EQ(found, 0u);
  lists.scan("ba", first | second, found);  // a name longer than the rest of the text
  EXPECT_EQ(found, 0u);
}

// Text is lowered a piece at a time: a name across the cut between pieces
// is found, and the cut never splits a character (a Kelvin sign lowers to
// "k" only whole).
TEST(NameLists, NamesAcrossPieces) {
  NameLists lists;
  const auto first = lists.add(kFirst);
  for (std::size_t before : {65536 - 9, 65536 - 8, 65536 - 7, 65536 - 2, 65536 + 1}) {
    const std::string text = std::string(before, 'x') + "PHISHTAN\xE2\x84\xAA" + std::string(10, 'y');
    NameLists::Mask found = 0;
    lists.scan_lowered(text, first, found);
    EXPECT_EQ(found, first) << before;
  }
  NameLists::Mask found = 0;
  lists.scan_lowered(std::string(200000, 'x') + "PHISHTAN", first, found);
  EXPECT_EQ(found, 0u);
}

// Pieces that are all ASCII are searched without being lowered, their
// letters compared without case; what is found is what the lowered whole
// text holds, wherever the name stands, in any case, beside pieces of
// either kind.
TEST(NameLists, AsciiPiecesFindWhatTheLoweredTextHolds) {
  NameLists lists;
  const auto first = lists.add(kFirst);
  const auto second = lists.add(kSecond);
  const std::string other = "\xC3\xA9t\xC3\xA9 ";  // "été ": the piece is not ASCII
  std::vector<std::string> texts;
  for (std::size_t before : {std::size_t{0}, std::size_t{65536 - 9}, std::size_t{65536 - 4},
                             std::size_t{65536 - 1}, std::size_t{65536}, std::size_t{131072 - 5}}) {
    for (const char* name : {"PhIsHtAnK", "URI_PHISH", "uri_phis", "MfA", "BAN"}) {
      texts.push_back(std::string(before, 'Q') + name + std::string(70000, 'z'));
      texts.push_back(std::string(before, 'Q') + name + other + std::string(70000, 'z'));
      texts.push_back(other + std::string(before, 'Q') + name + std::string(70000, 'z'));
    }
  }
  texts.push_back("PHISHTAN\xE2\x84\xAA");  // a Kelvin sign lowers to "k"
  texts.push_back("bAnK");
  for (const std::string& text : texts) {
    NameLists::Mask pieces = 0;
    NameLists::Mask whole = 0;
    lists.scan_lowered(text, first | second, pieces);
    lists.scan(unicode_lower(text), first | second, whole);
    EXPECT_EQ(pieces, whole) << text.substr(0, 16) << "... of " << text.size() << " bytes";
  }
}

// The links found without lowering the text are the pattern's matches in
// the lowered text.
std::vector<std::string> plain_links(const std::string& text) {
  std::vector<std::string> links;
  for_each_link(text, [&](std::string_view link) {
    links.emplace_back(link);
    return true;
  });
  return links;
}

std::vector<std::string> pattern_links(const std::string& text) {
  static const Regex pattern("https?://[^\\s\"'<>)]+");
  const std::string lowered = unicode_lower(text);
  std::vector<std::string> links;
  for (std::size_t pos = 0;;) {
    auto m = pattern.find(lowered, pos);
    if (!m) break;
    links.emplace_back(m->group(0));
    pos = m->end();
  }
  return links;
}

TEST(Links, SameAsThePatternOnTheLoweredText) {
  const std::string texts[] = {
      "see http://a.example/x and HTTPS://WWW.Example.COM/A?B=1.",
      "https:// http://\"x\" https:/x http:///p",
      "xhttp://a.example/q)rest http://http://b.example",
      "http://a.example/\xFF" "b http://c\xC3(d",
      "http://a\xE1\xA0\x8E" "b http://c\xC2\xA0" "d http://e\xE2\x80\x8B" "f",
      "HtTpS://\xC3\x84rger.example/\xC4\xB0stanbul http://\xE2\x84\xAA.example",
      "https://a.example/x'y <https://b.example/>\thttps://c.example/\r\n",
      "http\xC5\xBF://long-s.example https://ok.example",
  };
  for (const auto& text : texts) EXPECT_EQ(plain_links(text), pattern_links(text)) << text;
}

TEST(Links, CharactersThatEndALinkAreThePatternsOwn) {
  std::string text;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    text = "http://a";
    vantaro::helpers::append_utf8(text, cp);
    text += "b";
    ASSERT_EQ(plain_links(text), pattern_links(text)) << std::hex << static_cast<unsigned>(cp);
  }
}

TEST(Links, StopsWhenAsked) {
  int seen = 0;
  for_each_link("http://a.example http://b.example http://c.example", [&](std::string_view) {
    return ++seen < 2;
  });
  EXPECT_EQ(seen, 2);
}

}  // namespace
