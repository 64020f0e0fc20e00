// Reading the model's unsubscribe answer: fences removed, then strictly
// four string members, each once; and the body cuts of the prompt.
#include <gtest/gtest.h>

#include <string>

#include "sorting/ai_unsubscribe.hpp"

namespace vantaro::sorting {
namespace {

// Covers both ends of the unsubscribe question: how the prompt is built from sender and bodies,
// and how the reply is read. Cleaning strips white space and code fences from both ends,
// repeatedly if need be: two opening fences and six closing backticks around {} still leave {}.
// Parsing then yields either four strings or an error text. The prompt tests look for fragments
// around the bodies, so those labels and blank lines are pinned, and the rest of the wording is
// not.
TEST(UnsubscribeAnswer, FencesAndBlanksRemoved) {
  const std::pair<const char*, const char*> cases[] = {
      {"  ```json\n{\"a\":1}\n```  ", "{\"a\":1}"},
      {"```{\"a\":1}```", "{\"a\":1}"},
      {"```json```json {} ``````", "{}"},
      {"\u00a0{}\u2003", "{}"},  // Unicode white space is trimmed too
      {"plain", "plain"},
  };
  for (const auto& [answer, cleaned] : cases) EXPECT_EQ(clean_model_answer(answer), cleaned) << answer;
}

TEST(UnsubscribeAnswer, FourStringMembersEachOnce) {
  // Members come in any order, and unknown ones are ignored whatever their type, here a null and
  // an array.
  const auto ok = parse_unsubscribe_info(
      R"({"extra":null,"instructions":"i","email":"e","url":"u","method":"link","x":[1]})");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->method, "link");
  EXPECT_EQ(ok->url, "u");
  EXPECT_EQ(ok->email, "e");
  EXPECT_EQ(ok->instructions, "i");

  // Each answer breaks one rule, and the error is compared whole. The second member named method
  // is refused although both values are strings.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"method":"link","url":null,"email":"","instructions":""})",
       "invalid type: null, expected a string for `url`"},
      {R"({"method":"link","url":"a","email":"","instructions":"","method":"email"})",
       "duplicate field `method`"},
      {R"({"method":"link","url":"a","email":""})", "missing field `instructions`"},
      {R"({"method":1,"url":"a","email":"","instructions":""})",
       "invalid type: integer, expected a string for `method`"},
      {R"(["link"])", "invalid type: sequence, expected an object with method, url, email and instructions"},
  };
  for (const auto& [answer, error] : refused) {
    const auto got = parse_unsubscribe_info(answer);
    ASSERT_FALSE(got) << answer;
    EXPECT_EQ(got.error(), error) << answer;
  }
  // Text that is not JSON fails with the reader's own words, which name
  // where the fault is.
  const auto bad = parse_unsubscribe_info("Sorry, no.");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "expected value at line 1 column 1");
}

TEST(UnsubscribePrompt, BodiesCutAt1000BytesOnACharacterBoundary) {
  // The euro sign takes three bytes from 998 on, so a cut at 1000 would split it and 998 letters
  // remain. The other body is 1001 one-byte characters and loses just its last.
  const std::string cut_in_char = std::string(998, 'a') + "\u20ac" + "tail";  // bytes 998..1000
  const std::string exact = std::string(1000, 'b');
  const std::string prompt = unsubscribe_prompt("x@y", cut_in_char, exact + "c");
  EXPECT_NE(prompt.find("TEXT BODY:\n" + std::string(998, 'a') + "\n\nHTML BODY"), std::string::npos);
  EXPECT_NE(prompt.find("(may contain links):\n" + exact + "\n\nTASK:"), std::string::npos);
  EXPECT_NE(prompt.find("\n\nFROM: x@y\n\nTEXT BODY:\n"), std::string::npos);
  EXPECT_EQ(prompt.back(), '}');
}

TEST(UnsubscribePrompt, TheTextBodyIsReadNormalised) {
  // The "&amp;" inside the link is decoded too, so the model reads the address with a bare "&",
  // and the angle brackets around it are kept.
  const std::string prompt = unsubscribe_prompt("x@y", "  Stop:&nbsp;&nbsp;<https://x.test/u?a=1&amp;b=2>  ", "h");
  EXPECT_NE(prompt.find("TEXT BODY:\nStop: <https://x.test/u?a=1&b=2>\n\nHTML BODY"), std::string::npos) << prompt;
}

}  // namespace
}  // namespace vantaro::sorting
