// The one-pass keyword search against a plain substring search: random
// keyword sets over a small alphabet (so keywords overlap, nest and share
// suffixes) and random texts, then the bytes that break naive tables.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "sorting/keyword_matcher.hpp"

namespace vantaro::sorting {
namespace {

std::vector<std::uint8_t> naive(const std::vector<std::string>& keywords, const std::string& text) {
  std::vector<std::uint8_t> found;
  // Searching with std::string compares whole lengths, zero bytes included. Each bool is stored as
  // 1 or 0, so the result compares directly with the marks that scan leaves.
  for (const auto& k : keywords) found.push_back(text.find(k) != std::string::npos);
  return found;
}

std::string random_text(std::mt19937& rng, const std::string& alphabet, std::size_t max_len) {
  std::string text(rng() % (max_len + 1), ' ');
  for (char& c : text) c = alphabet[rng() % alphabet.size()];
  return text;
}

TEST(KeywordMatcher, FindsWhatASubstringSearchFinds) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    std::set<std::string> distinct;
    // The set drops duplicates, so the loop below draws until count different keywords exist. It
    // ends because 364 are possible, against at most 12 wanted. The appended "a" keeps a keyword
    // from being empty and gives them all a common last byte.
    const std::size_t count = 1 + rng() % 12;
    while (distinct.size() < count) distinct.insert(random_text(rng, "abc", 5) + "a");
    const std::vector<std::string> keywords(distinct.begin(), distinct.end());
    auto matcher = KeywordMatcher::build(keywords);
    ASSERT_TRUE(matcher.has_value());
    ASSERT_EQ(matcher->keyword_count(), keywords.size());
    for (int t = 0; t < 20; ++t) {
      // No keyword contains "d", so it breaks off partial matches. The text may also be empty.
      const std::string text = random_text(rng, "abcd", 40);
      std::vector<std::uint8_t> found(keywords.size(), 0);
      matcher->scan(text, found);
      ASSERT_EQ(found, naive(keywords, text)) << "text " << text;
    }
  }
}

TEST(KeywordMatcher, MarksAccumulateOverScans) {
  const std::vector<std::string> keywords = {"she", "he", "hers", "his"};
  auto matcher = KeywordMatcher::build(keywords);
  ASSERT_TRUE(matcher.has_value());
  std::vector<std::uint8_t> found(keywords.size(), 0);
  // "she" and "he" end on the same byte, so one position must mark both; "hers" then continues
  // from "he".
  matcher->scan("ushers", found);
  EXPECT_EQ(found, (std::vector<std::uint8_t>{1, 1, 1, 0}));
  // "this" contains only "his"; the three earlier marks stay because scan adds to found without
  // clearing it.
  matcher->scan("this", found);
  EXPECT_EQ(found, (std::vector<std::uint8_t>{1, 1, 1, 1}));
}

TEST(KeywordMatcher, AnyBytes) {
  // The explicit length is needed because the first keyword starts with a zero byte, which would
  // otherwise end the literal.
  const std::vector<std::string> keywords = {std::string("\x00\xFF", 2), "\xC3\xA9t\xC3\xA9", "\xE2\x82", "%"};
  auto matcher = KeywordMatcher::build(keywords);
  ASSERT_TRUE(matcher.has_value());
  // The 17 bytes stop after the first three of the second keyword's five, so it stays unmarked,
  // while "\xE2\x82" is found inside a longer sequence.
  const std::string text = std::string("x\x00\xFF y \xE2\x82\xAC 10% \xC3\xA9t", 17);
  std::vector<std::uint8_t> found(keywords.size(), 0);
  matcher->scan(text, found);
  EXPECT_EQ(found, naive(keywords, text));
  EXPECT_EQ(found, (std::vector<std::uint8_t>{1, 0, 1, 1}));
}

TEST(KeywordMatcher, RefusesATableTooLarge) {
  // Every byte value in long keywords: the table would pass its bound.
  std::vector<std::string> keywords;
  // Keyword k starts with byte k, so no two share a prefix: 80 keywords of 256 bytes bring 20480
  // distinct prefixes, the first ten only 2560.
  for (int k = 0; k < 80; ++k) {
    std::string keyword;
    for (int b = 0; b < 256; ++b) keyword += static_cast<char>((b + k) % 256);
    keywords.push_back(keyword);
  }
  EXPECT_FALSE(KeywordMatcher::build(keywords).has_value());
  keywords.resize(10);
  EXPECT_TRUE(KeywordMatcher::build(keywords).has_value());
}

}  // namespace
}  // namespace vantaro::sorting
