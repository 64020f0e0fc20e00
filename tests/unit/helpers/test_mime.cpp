/*
 * Checks the MIME reader from Base64 bodies up to whole messages. Each message test builds its
 * source as a string, parses it, takes the root part and asks that part or its subparts for type,
 * parameters, headers, disposition and body. Bodies are read in two ways: as bytes with the
 * transfer encoding undone, and as text that is then also converted from the part's charset to
 * UTF-8. Lookups that can come up empty return optionals.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "helpers/mime.hpp"

namespace {

using namespace vantaro::helpers;

// Both functions run on the same rows, so the length check and the decoder must accept and refuse
// the same input and agree on the size. Four groups with one pad, as in the line break row, give 3
// + 3 + 3 + 2 = 11 bytes.
TEST(MimeBase64, CheckedAndDecoded) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    std::string decoded;
  };
  const Case table[] = {
      {"empty", "", true, ""},
      {"line_breaks_skipped", "SGVs\r\nbG8g\nV29y\rbGQ=\r\n", true, "Hello World"},
      {"two_pads", "QQ==", true, "A"},
      {"one_pad", "QUI=", true, "AB"},
      {"unpadded_full_group", "QUJD", true, "ABC"},
      {"bad_byte", "SGVs!bG8=", false, ""},
      {"blank_is_not_a_line_break", "SGVs bG8=", false, ""},
      {"tab", "SGVs\tbG8=", false, ""},
      {"unclosed_padding", "QQ=", false, ""},
      {"missing_padding", "QQ", false, ""},
      {"lone_character", "QUJDR", false, ""},
      {"data_after_padding", "QQ==QQ==", false, ""},
      {"too_much_padding", "Q===", false, ""},
      {"padding_alone", "====", false, ""},
      {"high_byte", "QU\xC3\xA9=", false, ""},
  };
  for (const auto& c : table) {
    auto length = checked_base64_length(c.text);
    auto decoded = decode_mail_base64(c.text);
    EXPECT_EQ(static_cast<bool>(length), c.ok) << c.name;
    EXPECT_EQ(static_cast<bool>(decoded), c.ok) << c.name;
    // The checks above do not stop the test, so both results are tested again before they are
    // dereferenced.
    if (c.ok && length && decoded) {
      EXPECT_EQ(*decoded, c.decoded) << c.name;
      EXPECT_EQ(*length, c.decoded.size()) << c.name;
    }
  }
  // The offset counts from zero: S, G, V and s take 0 to 3, and the exclamation mark sits at 4.
  EXPECT_EQ(decode_mail_base64("SGVs!bG8=").error(), "Invalid Base64: byte 0x21 at offset 4");
}

TEST(MimeMessage, ParseFailures) {
  EXPECT_FALSE(MimeMessage::parse(""));
  EXPECT_FALSE(MimeMessage::parse("no colon anywhere\r\n\r\nbody"));
  EXPECT_TRUE(MimeMessage::parse("Subject: x\r\n\r\nbody"));
}

TEST(MimeMessage, PartsOfATree) {
  const std::string source =
      "Subject: t\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\npreamble\r\n"
      "--B\r\nContent-Type: text/plain; charset=windows-1252\r\nContent-Transfer-Encoding: quoted-printable\r\n"
      "\r\n=80 5=\r\n\r\n"
      "--B\r\nContent-Type: message/rfc822\r\nContent-Disposition: attachment; filename*=UTF-8''r%C3%A9sum%C3%A9.eml\r\n"
      "\r\nSubject: inner\r\nContent-Type: multipart/alternative; boundary=C\r\n\r\n--C\r\n\r\ni\r\n--C--\r\n"
      "--B\r\nContent-Type: text/plain; charset=x-no-such-charset\r\n\r\nok \xC3\xA9 \xFF\r\n"
      "--B\r\n\r\nno headers\r\n"
      "--B--\r\n";
  auto parsed = MimeMessage::parse(source);
  ASSERT_TRUE(parsed);
  const MimePart root = parsed->root();
  EXPECT_EQ(root.mime_type(), "multipart/mixed");
  EXPECT_EQ(root.content_type_parameter("boundary"), "B");
  // The preamble before the first boundary is not counted as a part.
  ASSERT_EQ(root.subpart_count(), 4u);
  // A container's body is its content, boundaries included.
  auto container = root.decoded_bytes();
  ASSERT_TRUE(container);
  EXPECT_NE(container->find("--B\r\n"), std::string::npos);

  const MimePart cp1252 = root.subpart(0);
  // The quoted-printable =80 becomes one byte, the = at the line end is a soft break and vanishes,
  // and the last line break belongs to the boundary. That leaves 0x80, a blank and 5.
  EXPECT_EQ(cp1252.decoded_bytes().value_or(""), "\x80 5");
  EXPECT_EQ(cp1252.decoded_text().value_or(""), "\xE2\x82\xAC 5");
  // The size is that of the decoded bytes, 3, not of the UTF-8 text, where the euro sign alone
  // takes three bytes. The fallback 99 keeps a failed call from passing.
  EXPECT_EQ(cp1252.decoded_size().value_or(99), 3u);
  // A part with no Content-Disposition header counts as inline.
  EXPECT_EQ(cp1252.disposition().kind, DispositionKind::Inline);
  EXPECT_FALSE(cp1252.disposition_parameter("filename").has_value());

  // An attached message is a leaf; its body is the message.
  const MimePart attached = root.subpart(1);
  // The attached message holds a multipart of its own, yet its parts are not reachable from here.
  EXPECT_EQ(attached.subpart_count(), 0u);
  EXPECT_EQ(attached.disposition().kind, DispositionKind::Attachment);
  // The percent escapes of the extended filename* form are decoded, and the parameter is asked for
  // without the star.
  EXPECT_EQ(attached.disposition_parameter("filename"), "r\xC3\xA9sum\xC3\xA9.eml");
  auto inner = attached.decoded_bytes();
  ASSERT_TRUE(inner);
  EXPECT_NE(inner->find("Subject: inner"), std::string::npos);
  EXPECT_EQ(attached.decoded_size().value_or(0), inner->size());

  // An unknown charset reads as UTF-8, invalid bytes replaced.
  EXPECT_EQ(root.subpart(2).decoded_text().value_or(""), "ok \xC3\xA9 \xEF\xBF\xBD");
  // No Content-Type: text/plain.
  EXPECT_EQ(root.subpart(3).mime_type(), "text/plain");
  EXPECT_FALSE(root.subpart(3).header("Content-ID").has_value());
}

TEST(MimeMessage, FirstHeaderDecoded) {
  auto parsed = MimeMessage::parse(
      "Subject: x\r\nContent-ID: =?UTF-8?B?PGE+?=\r\nContent-id: <second>\r\nContent-Type: image/png\r\n\r\n");
  ASSERT_TRUE(parsed);
  // Header names match in any case, so both lines qualify and the first one wins. Its encoded word
  // holds the Base64 text PGE+, which decodes to <a>.
  EXPECT_EQ(parsed->root().header("content-id"), "<a>");
}

TEST(MimeMessage, DispositionKinds) {
  struct Case {
    const char* header;
    DispositionKind kind;
    const char* extension;
  };
  // Kinds are matched without regard to case. Only an unknown kind fills the extension, in lower
  // case. A header that is present but empty is an extension with no text, unlike a missing
  // header, which reads as inline.
  const Case table[] = {
      {"inline", DispositionKind::Inline, ""},
      {"ATTACHMENT; filename=a", DispositionKind::Attachment, ""},
      {"Form-Data; name=f", DispositionKind::FormData, ""},
      {"X-Odd", DispositionKind::Extension, "x-odd"},
      {"", DispositionKind::Extension, ""},
  };
  for (const auto& c : table) {
    auto parsed = MimeMessage::parse(std::string("Subject: x\r\nContent-Disposition: ") + c.header + "\r\n\r\nb");
    ASSERT_TRUE(parsed) << c.header;
    const Disposition d = parsed->root().disposition();
    EXPECT_EQ(d.kind, c.kind) << c.header;
    EXPECT_EQ(d.extension, c.extension) << c.header;
  }
}

TEST(MimeMessage, BinaryBodiesComeOutIntact) {
  std::string bytes;
  // The bytes run upward from NUL, so the body holds a lone LF and a lone CR, and any line-ending
  // conversion or stop at NUL would show in the comparison.
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  std::string source = "Subject: b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n\r\n";
  source += bytes;
  auto parsed = MimeMessage::parse(source);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->root().decoded_bytes().value_or(""), bytes);
}

// Labels that mean windows-1252 are read so in bodies, in encoded words of
// headers and in parameter values (RFC 2047 and RFC 2231 alike); other
// charsets still go through the system's converter.
TEST(MimeMessage, Windows1252Labels) {
  const std::string quotes = "\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D";  // ’“”
  const std::string source =
      "Subject: t\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\n"
      "--B\r\nContent-Type: text/plain; charset=\"ISO-8859-1\"\r\nContent-Transfer-Encoding: quoted-printable\r\n"
      "Content-ID: =?iso-8859-1?q?=92id?=\r\n\r\n=92=93=94\r\n"
      "--B\r\nContent-Type: text/html; charset=us-ascii\r\nContent-Transfer-Encoding: 8bit\r\n\r\n\x92\x93\x94\x81\r\n"
      "--B\r\nContent-Type: text/plain; charset=iso-8859-2\r\nContent-Transfer-Encoding: 8bit\r\n\r\n\xB1\r\n"
      "--B\r\nContent-Type: application/pdf; name=\"=?latin1?Q?=93a=94.pdf?=\"\r\n"
      "Content-Disposition: attachment;\r\n filename*0*=iso-8859-1'en'%93b; filename*1*=%94.pdf\r\n\r\nx\r\n"
      "--B\r\nContent-Type: text/plain; name*=us-ascii''%92c.txt\r\n"
      "Content-Disposition: attachment; filename*=utf-8''%E2%80%99d.txt\r\n\r\nx\r\n"
      "--B--\r\n";
  auto parsed = MimeMessage::parse(source);
  ASSERT_TRUE(parsed);
  const MimePart root = parsed->root();
  ASSERT_EQ(root.subpart_count(), 5u);
  EXPECT_EQ(root.subpart(0).decoded_text().value_or(""), quotes);
  EXPECT_EQ(root.subpart(0).header("Content-ID"), "\xE2\x80\x99id");
  // Byte 0x81 has no character in windows-1252 and comes out as U+0081.
  EXPECT_EQ(root.subpart(1).decoded_text().value_or(""), quotes + "\xC2\x81");
  // Byte 0xB1 is ą in iso-8859-2 but ± in windows-1252, so this part shows that the label is not
  // swept up with the others.
  EXPECT_EQ(root.subpart(2).decoded_text().value_or(""), "\xC4\x85");
  EXPECT_EQ(root.subpart(3).content_type_parameter("name"), "\xE2\x80\x9C" "a\xE2\x80\x9D.pdf");
  // Only the first filename segment names a charset, and it also governs the %94 in the second.
  EXPECT_EQ(root.subpart(3).disposition_parameter("filename"), "\xE2\x80\x9C" "b\xE2\x80\x9D.pdf");
  EXPECT_EQ(root.subpart(3).content_type_parameter("charset"), std::nullopt);
  EXPECT_EQ(root.subpart(4).content_type_parameter("name"), "\xE2\x80\x99" "c.txt");
  // These escapes are already UTF-8 and pass through unchanged, whereas the name above needed its
  // single byte 0x92 converted.
  EXPECT_EQ(root.subpart(4).disposition_parameter("filename"), "\xE2\x80\x99" "d.txt");
  EXPECT_EQ(root.subpart(4).disposition().kind, DispositionKind::Attachment);
}

}  // namespace
