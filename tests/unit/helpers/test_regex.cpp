#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "helpers/regex.hpp"

namespace {

using vantaro::helpers::Regex;
using vantaro::helpers::regex_match_limit_hits;

std::string first(const Regex& re, const std::string& subject, std::size_t group = 0) {
  auto m = re.find(subject);
  return m ? "<" + std::string(m->group(group)) + ">" : "none";
}

TEST(Regex, UnicodeClassesAndCaseFolding) {
  const Regex space("a\\sb");
  EXPECT_EQ(first(space, "a\xC2\xA0" "b"), "<a\xC2\xA0" "b>");        // no-break space
  EXPECT_EQ(first(space, "a\xE3\x80\x80" "b"), "<a\xE3\x80\x80" "b>");  // ideographic space
  EXPECT_EQ(first(space, "a\xE2\x80\x8B" "b"), "none");                 // zero width: not space
  const Regex word("\\bcaf\\b");
  EXPECT_EQ(first(word, "caf\xC3\xA9"), "none");  // é is a word character
  EXPECT_EQ(first(word, "caf-x"), "<caf>");
  const Regex caseless("(?i)stra\\x{DF}e");
  EXPECT_EQ(first(caseless, "STRA\xE1\xBA\x9E" "E"), "<STRA\xE1\xBA\x9E" "E>");  // ẞ folds to ß
}

// Bytes that are not UTF-8 match nothing, not even a dot, so no match runs
// across them; matching resumes after them.
TEST(Regex, IllFormedBytesAreABarrier) {
  EXPECT_EQ(first(Regex("a.c"), "a\xFF" "c"), "none");
  EXPECT_EQ(first(Regex("(?s)x.*y"), "x1\xC3(y x2y"), "<x2y>");
  EXPECT_EQ(first(Regex(".+"), "ab\xE2\x82" "cd"), "<ab>");
  EXPECT_EQ(first(Regex("[^\"]+"), "\xFF\xFE" "ok"), "<ok>");
}

TEST(Regex, GroupsAndStartOffset) {
  const Regex re("(a)|(b)");
  auto m = re.find(std::string_view("xb"));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->begin(), 1u);
  EXPECT_EQ(m->end(), 2u);
  EXPECT_EQ(m->group(1), "");
  EXPECT_EQ(m->group(2), "b");
  EXPECT_EQ(m->group(9), "");
  // The text before the start offset still counts for \b.
  EXPECT_FALSE(Regex("\\bb").find(std::string_view("ab"), 1));
  EXPECT_FALSE(re.find(std::string_view("ab"), 3));
}

TEST(Regex, PatternsThatDoNotCompileNeverMatch) {
  EXPECT_FALSE(Regex("(").ok());
  EXPECT_FALSE(Regex("(").find(std::string_view("(")));
  EXPECT_FALSE(Regex("(a)(b)(c)(d)(e)").ok());  // more groups than a match holds
  EXPECT_TRUE(Regex("(a)(b)(c)(d)").ok());
}

// A runaway match stops at the limit and counts as no match.
TEST(Regex, MatchLimitCountsAsNoMatch) {
  const Regex runaway("^(a|aa)*c");
  const auto before = regex_match_limit_hits();
  EXPECT_FALSE(runaway.find(std::string(60, 'a') + "bc"));
  EXPECT_EQ(regex_match_limit_hits(), before + 1);
  EXPECT_TRUE(runaway.find(std::string(60, 'a') + "c"));
}

// One compiled pattern serves several threads at once.
TEST(Regex, SharedAcrossThreads) {
  static const Regex re("(\\d+)-(\\d+)");
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 2000; ++i) {
        const std::string subject = "x" + std::to_string(t) + "-" + std::to_string(i) + "y";
        auto m = re.find(subject);
        if (!m || m->group(1) != std::to_string(t) || m->group(2) != std::to_string(i)) ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(failures[t], 0) << t;
}

}  // namespace
