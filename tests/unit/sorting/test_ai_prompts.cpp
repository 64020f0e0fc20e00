// The prompts put to the model and the reading of its answers.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sorting/ai_prompts.hpp"

namespace vantaro::sorting {
namespace {

// Pins the wording of the prompts sent to the model and the rules by which its free-form answers
// become a yes or no, or a list of item numbers. Expected prompts are whole literals or rows
// picked by index, so one changed blank or line break there fails a test. This helper supplies the
// rows: it splits at '\n' and keeps empty pieces, so "a\n" gives "a" and "", and empty text gives
// one empty line. The row indexes of the search test depend on that.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

TEST(RuleCheckPrompt, FillsTheFiveFieldsUnchanged) {
  // The braces would be placeholders to a formatting call. They have to come out as typed, as do
  // the newline in the instructions and the outer blanks of the subject.
  EXPECT_EQ(rule_check_prompt("Receipts {}", "Orders\nand bills", "Shop <a@shop.example>",
                              " Your order ", "Thanks {} for"),
            "You are an email classification assistant. Your job is to determine if an email "
            "matches a specific rule.\n\nRULE: Receipts {}\nCUSTOM INSTRUCTIONS: Orders\nand bills"
            "\n\nEMAIL TO EVALUATE:\nFrom: Shop <a@shop.example>\nSubject:  Your order \n"
            "Body Preview: Thanks {} for\n\nINSTRUCTIONS:\n- Read the rule and custom instructions "
            "carefully\n- Analyze the email content\n- Determine if this email matches the rule "
            "based on semantic meaning, not just keywords\n- Respond with ONLY the word YES or NO "
            "(nothing else)\n\nDoes this email match the rule?");
}

TEST(RuleCheckAnswer, YesAnywhereInTheTrimmedUpperCasedAnswer) {
  // The test is a substring search, so EYES and YESTERDAY pass, while "Y E S" never has the three
  // letters side by side. The long s is two bytes in UTF-8 and becomes S only under Unicode
  // upper-casing.
  const std::pair<const char*, bool> cases[] = {
      {"YES", true},          {" yes \n", true},  {"Yes.", true},  {"Yes, it matches", true},
      {"YESTERDAY", true},    {"eyes", true},     {"ye\u017f", true},  // long s upper-cases to S
      {"NO", false},          {"No", false},      {"Maybe", false}, {"", false},
      {" \n\t", false},       {"Y E S", false},
  };
  for (const auto& [answer, yes] : cases) EXPECT_EQ(is_yes_answer(answer), yes) << "[" << answer << "]";
}

TEST(ImproveTextPrompt, InstructionThenText) {
  // The text's own final newline is kept and two more follow it, which makes the two empty lines
  // before the closing line.
  EXPECT_EQ(improve_text_prompt("Make it formal", "hi there\n"),
            "Task: Make it formal\n\nOriginal text:\nhi there\n\n\nImproved text (output ONLY the "
            "improved text, no explanations):");
}

// The whole text is compared through the driver; here, where the query and
// the item lines stand among the 38 rows.
TEST(SearchPrompt, QueryAndItemLinesInTheirRows) {
  std::string items = search_email_line(1, "INBOX", "Shop <s@shop.example>", "50% off", "Deal") +
                      search_email_line(2, "Archive", "", "", "");
  EXPECT_EQ(items,
            "1. Mailbox: INBOX | From: Shop <s@shop.example> | Subject: 50% off | Preview: Deal\n"
            "2. Mailbox: Archive | From:  | Subject:  | Preview: \n");
  const std::vector<std::string> with_items = lines_of(search_prompt("coupons from {} shops", items));
  ASSERT_EQ(with_items.size(), 38u + 1u);  // row 31 holds two lines
  EXPECT_EQ(with_items[2], "USER QUERY: \"coupons from {} shops\"");
  EXPECT_EQ(with_items[29], "EMAILS TO SEARCH:");
  EXPECT_EQ(with_items[30], "1. Mailbox: INBOX | From: Shop <s@shop.example> | Subject: 50% off | Preview: Deal");
  EXPECT_EQ(with_items[31], "2. Mailbox: Archive | From:  | Subject:  | Preview: ");
  EXPECT_EQ(with_items[32], "");
  EXPECT_EQ(with_items[33], "");
  EXPECT_EQ(with_items[34], "INSTRUCTIONS:");
  EXPECT_EQ(with_items.back(), "- Do not include explanations, reasoning, or any other text");

  // Without items row 31 has no line; the two empty rows remain.
  std::vector<std::string> without = lines_of(search_prompt("", ""));
  std::vector<std::string> expected = with_items;
  // The end iterator is exclusive, so this removes indexes 30 and 31, the two item lines, and 39
  // lines become 37.
  expected.erase(expected.begin() + 30, expected.begin() + 32);
  expected[2] = "USER QUERY: \"\"";
  EXPECT_EQ(without, expected);
}

TEST(SearchAnswer, NumberedLinesInRange) {
  using V = std::vector<std::size_t>;
  struct Case {
    const char* answer;
    std::size_t items;
    V numbers;
  };
  // A line counts when, once trimmed, it is a whole number from 1 to the item count; order and
  // repeats are kept. With three items "2\n2\n7\nabc\n0" gives 2 and 2. One plus sign is accepted,
  // two are not. 18446744073709551615 is the largest 64-bit unsigned value and the next line does
  // not fit at all; both are left out, while 03 reads as 3.
  const Case cases[] = {
      {"2\n2\n7\nabc\n0", 3, {2, 2}},
      {" none ", 3, {}},
      {"\nNone\n", 3, {}},
      {"NONE\n1", 3, {1}},  // not exactly NONE: the lines count
      {"+3", 3, {3}},
      {"1, 3", 3, {}},
      {"1.\n2", 3, {2}},
      {"-1\n+\n++1\n 3 \r\n\r\n1\r\n", 3, {3, 1}},
      {"03\n18446744073709551615\n18446744073709551616", 3, {3}},
      {"1", 0, {}},
      {"", 3, {}},
      {"\u00a02\u3000", 3, {2}},
      {"\uff11", 3, {}},  // a full-width digit is no digit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(search_answer_numbers(c.answer, c.items), c.numbers) << "[" << c.answer << "]";
  }
}

}  // namespace
}  // namespace vantaro::sorting
