#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <string>

#include "helpers/regex.hpp"
#include "helpers/text.hpp"
#include "locale_support.hpp"
#include "security/scorer.hpp"
#include "security/security_cases.hpp"

namespace {

using namespace vantaro::security;
namespace cases = vantaro::security::test;
using vantaro::helpers::Regex;
using vantaro::helpers::regex_match_limit_hits;

std::string join(const std::vector<std::string>& reasons) {
  std::string out;
  for (const auto& r : reasons) out += "[" + r + "]";
  return out;
}

TEST(Scorer, TableCases) {
  const auto hits = regex_match_limit_hits();
  for (const auto& c : cases::scorer_cases()) {
    const SecurityAssessment verdict = assess_message_security(c.from, c.subject, c.html, c.text, c.raw);
    EXPECT_EQ(verdict.level, c.level) << c.name;
    EXPECT_EQ(verdict.score, c.score) << c.name;
    EXPECT_EQ(join(verdict.reasons), join(c.reasons)) << c.name;
  }
  EXPECT_EQ(regex_match_limit_hits(), hits) << "a table case reached the match limit";
}

// Upper-case letters and other scripts are lowered before the lists are
// searched; a Kelvin sign lowers to an ASCII k.
TEST(Scorer, WordingIsMatchedAfterUnicodeLowering) {
  const std::string from = "Support <help@example.net>";
  const std::string text = "Go to https://tracker.example.org/x\n";
  const auto plain = assess_message_security(from, "REVIEW YOUR BANK DETAILS", "", text, "");
  const auto kelvin = assess_message_security(from, "REVIEW YOUR BAN\xE2\x84\xAA DETAILS", "", text, "");
  EXPECT_EQ(plain.score, 50);
  EXPECT_EQ(kelvin.score, 50);
  const auto none = assess_message_security(from, "REVIEW YOUR BAN DETAILS", "", text, "");
  EXPECT_EQ(none.score, 0);
}

// The plain text comes as the message shows it and is read normalised.
TEST(Scorer, ThePlainTextIsReadNormalised) {
  const std::string raw = "X-Spam-Status: No, score=4.2\r\n\r\n";
  const auto as_written = assess_message_security("a@b.test", "", "", "Claim&nbsp;your   funds\n", raw);
  const auto plain = assess_message_security("a@b.test", "", "", "Claim your funds", raw);
  EXPECT_EQ(as_written.score, 45);
  EXPECT_EQ(as_written.reasons, plain.reasons);
  EXPECT_EQ(as_written.level, "suspicious");
}

// Only the patterns' anchors decide which From line counts: the first line
// of the raw source that starts with "From:", in any letter case.
TEST(Scorer, FirstFromLineOfTheRawSource) {
  const std::string raw =
      "Received: from mx.example.com by mx.example.org\r\n"
      "FROM: \"Examplebank.com\" <service@mail.example.net>\r\n"
      "From: \"Other.org\" <x@other.example.com>\r\n\r\nhi\r\n";
  const auto verdict = assess_message_security("", "", "", "", raw);
  EXPECT_EQ(verdict.score, 35);  // examplebank.com against example.net
}

// The header patterns read the header block only, whichever line end ends
// it: a body line of a bare-LF message is never taken for the sender, its
// Return-Path or the spam filter's score.
TEST(Scorer, HeaderLinesOfTheBodyAreNotHeaders) {
  const std::string body = "From: \"Examplebank.com\" <service@mail.example.net>\n"
                           "Return-Path: <x@example.net>\nX-Spam-Status: No, score=9.0\n";
  for (const char* head : {"Subject: hi\n\n", "Subject: hi\r\n\r\n", "Subject: hi\n\r\n"}) {
    const auto verdict = assess_message_security("", "", "", "", head + body);
    EXPECT_EQ(verdict.score, 0) << head;
    EXPECT_EQ(join(verdict.reasons), "") << head;
  }
}

// What the plain scan for the spam score finds is what the pattern finds.
TEST(SpamScore, TableCasesAgreeWithThePattern) {
  const Regex pattern("(?is)x-spam-status:.*?score=([\\-0-9.]+)");
  ASSERT_TRUE(pattern.ok());
  for (const auto& c : cases::spam_score_cases()) {
    const auto value = parse_spam_score(c.raw);
    ASSERT_EQ(value.has_value(), c.expected.has_value()) << c.name;
    if (value) {
      EXPECT_DOUBLE_EQ(*value, *c.expected) << c.name;
    }

    const auto run = spam_score_run(c.raw);
    const auto match = pattern.find(c.raw);
    ASSERT_EQ(run.has_value(), match.has_value()) << c.name;
    if (run) {
      EXPECT_EQ(run->data(), match->group(1).data()) << c.name;
      EXPECT_EQ(run->size(), match->group(1).size()) << c.name;
    }
  }
}

// The plain scan ignores letter case as the caseless pattern does under
// UTF: the only character outside ASCII that matches a letter of
// "x-spam-status:" or "score=" is U+017F, which folds to "s".
TEST(SpamScore, CaseFoldingOfTheHeaderLetters) {
  const Regex letters("(?i)^[xspamtucore]$");
  ASSERT_TRUE(letters.ok());
  std::string matched;
  std::string encoded;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    encoded.clear();
    vantaro::helpers::append_utf8(encoded, cp);
    if (!letters.find(encoded)) continue;
    if (cp < 0x80) {
      EXPECT_NE(std::string("xspamtucoreXSPAMTUCORE").find(static_cast<char>(cp)), std::string::npos);
    } else {
      EXPECT_EQ(cp, 0x17Fu);
    }
    matched += encoded;
  }
  EXPECT_EQ(matched.size(), 22u + 2u);  // 11 letters in two cases, and U+017F
}

// Under a German locale strtod reads "2.9" as 2; the score must not change
// with the locale the desktop host sets.
TEST(SpamScore, ReadsNumbersWithoutTheLocale) {
  vantaro::test::ScopedLocale german("de_DE");
  if (!german.active()) GTEST_SKIP() << "no de_DE locale (package locales)";
  ASSERT_EQ(std::strtod("2.9", nullptr), 2.0);  // the locale took effect
  const auto value = parse_spam_score("X-Spam-Status: No, score=2.9 required=5.0\r\n");
  ASSERT_TRUE(value.has_value());
  EXPECT_DOUBLE_EQ(*value, 2.9);
  const auto verdict = assess_message_security(
      "", "", "", "", "X-Spam-Status: No, score=2.9 required=5.0\r\n");
  EXPECT_EQ(verdict.score, 10);
}

TEST(SpamScore, BlocklistNames) {
  EXPECT_TRUE(has_blocklist_hit("tests=uribl_dbl_abuse_spam,x"));
  EXPECT_TRUE(has_blocklist_hit("rcvd_in_bl_spamcop_net"));
  EXPECT_FALSE(has_blocklist_hit("RCVD_IN_BL_SPAMCOP_NET"));  // callers lower the text
  EXPECT_FALSE(has_blocklist_hit("rcvd_in_mspike_h5 uribl_dbl"));
  EXPECT_FALSE(has_blocklist_hit(""));
}

}  // namespace
