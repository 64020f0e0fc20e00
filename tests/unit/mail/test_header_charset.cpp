#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "imap_client/response.hpp"
#include "imap_client/session.hpp"
#include "mail/header_charset.hpp"

namespace {

using namespace vantaro;

// The charset a header list reads raw header bytes in, from the body
// structure of one FETCH answer: the first text leaf's, as the opened
// message takes it from its parsed parts.
TEST(ListedHeaderCharset, FirstTextLeafOfTheBodyStructure) {
  struct Case {
    const char* name;
    const char* structure;
    const char* charset;
  };
  const Case cases[] = {
      {"single_part", R"(("TEXT" "PLAIN" ("CHARSET" "euc-kr") NIL NIL "8BIT" 10 1))", "euc-kr"},
      {"nested_alternative",
       R"(((("TEXT" "PLAIN" ("charset" "iso-8859-2") NIL NIL "7BIT" 1 1)("TEXT" "HTML" ("CHARSET" "utf-8") NIL NIL "7BIT" 1 1) "ALTERNATIVE")("TEXT" "PLAIN" ("CHARSET" "koi8-r") NIL NIL "7BIT" 1 1) "MIXED"))",
       "iso-8859-2"},
      // The first text leaf decides even without a charset of its own.
      {"first_leaf_without_charset",
       R"((("TEXT" "PLAIN" NIL NIL NIL "7BIT" 1 1)("TEXT" "PLAIN" ("CHARSET" "euc-kr") NIL NIL "7BIT" 1 1) "MIXED"))", ""},
      // An attached message is a leaf: its own text parts do not count.
      {"attached_message_not_walked",
       R"((("MESSAGE" "RFC822" NIL NIL NIL "7BIT" 100 ("date" "s" NIL NIL NIL NIL NIL NIL NIL "<x>") ("TEXT" "PLAIN" ("CHARSET" "euc-kr") NIL NIL "7BIT" 1 1) 5)("TEXT" "PLAIN" ("CHARSET" "big5") NIL NIL "7BIT" 1 1) "MIXED"))",
       "big5"},
      {"no_text_leaf", R"(("IMAGE" "PNG" NIL NIL NIL "BASE64" 8))", ""},
  };
  for (const Case& c : cases) {
    const std::string line = std::string("* 1 FETCH (UID 7 BODYSTRUCTURE ") + c.structure + ")\r\n";
    imap::ParseOutcome parsed = imap::parse_response(line);
    ASSERT_TRUE(parsed.ok) << c.name << ": " << parsed.error;
    std::vector<imap::Response> responses;
    responses.push_back(std::move(parsed.response));
    const std::vector<imap::FetchItem> items = imap::fetch_items(std::move(responses));
    ASSERT_EQ(items.size(), 1u) << c.name;
    EXPECT_EQ(mail::listed_header_charset(items[0]), c.charset) << c.name;
  }
  EXPECT_EQ(mail::listed_header_charset(imap::FetchItem{}), "");
}

}  // namespace
