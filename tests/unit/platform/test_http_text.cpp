// Reply bodies read as text: a byte-order mark wins over the charset the
// Content-Type names; the labels that mean windows-1252 read as such;
// unknown charsets read as UTF-8; undecodable bytes become U+FFFD.
#include <gtest/gtest.h>

#include "platform/http_text.hpp"

namespace vantaro::platform {
namespace {

TEST(BodyText, CharsetsAndMarks) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct C {
    std::string body;
    std::string content_type;
    std::string text;
  };
  const std::vector<C> cases = {
      {"plain", "", "plain"},
      {"caf\xc3\xa9 \xff", "text/plain", "caf\xc3\xa9 " + fffd},
      {"caf\xe9", "text/plain; charset=ISO-8859-1", "caf\xc3\xa9"},
      {"\x80", "text/plain; Charset=\"windows-1252\"", "\xe2\x82\xac"},
      // Every label that means windows-1252, its undefined bytes as C1 characters.
      {"\x81\x92", "text/plain; charset=us-ascii", "\xc2\x81\xe2\x80\x99"},
      {"\x93\x9d", "text/html; charset=x-cp1252", "\xe2\x80\x9c\xc2\x9d"},
      {"\x94", "text/html; charset=ISO_8859-1:1987", "\xe2\x80\x9d"},
      {"caf\xe9", "text/plain; charset=no-such-charset", "caf" + fffd},
      {"\xEF\xBB\xBF" "caf\xc3\xa9", "text/plain; charset=iso-8859-1", "caf\xc3\xa9"},
      {std::string("\xFF\xFE" "a\0\xe9\0", 6), "text/plain; charset=utf-8", "a\xc3\xa9"},
      {std::string("\xFE\xFF\0a\xd8", 5), "", "a" + fffd},
      {"\x82\xa0", "text/html; charset=shift_jis", "\xe3\x81\x82"},
      {"a\x81\x20", "text/html; charset=shift_jis", "a" + fffd + " "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_body_text(c.body, c.content_type), c.text) << c.content_type;
  }
}

}  // namespace
}  // namespace vantaro::platform
