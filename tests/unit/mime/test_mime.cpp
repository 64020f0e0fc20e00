/*
 * Checks the reading of mail in two layers. The first tests feed text straight to the Base64 and
 * encoded-word decoders; the later ones write a whole message as a string, parse it and ask the
 * part tree for types, parameters, headers and bodies. The part count is asserted before parts are
 * fetched by index, so a wrong tree stops the test early. Decoded texts are expected in UTF-8,
 * whatever charset the source names.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "mime/mime.hpp"

namespace {

using namespace vantaro::helpers;

// The length function and the decoder get the same text and must agree. The length is the number
// of bytes that really come out, not an estimate from the text's size: "QQ=" and "QQ==" both give
// 1, and "====" gives 0.
TEST(MimeBase64, ReadAsMailCarriesIt) {
  struct Case {
    const char* name;
    std::string text;
    std::string decoded;
  };
  // Four characters carry three bytes. In "QUJDR" the group QUJD gives ABC, and the R left over
  // holds six bits, too few for a byte, so it is dropped. In "QQ==QUI=" the padding ends the first
  // group as A and the next starts afresh as AB, together AAB.
  const Case table[] = {
      {"empty", "", ""},
      {"line_breaks_skipped", "SGVs\r\nbG8g\nV29y\rbGQ=\r\n", "Hello World"},
      {"two_pads", "QQ==", "A"},
      {"one_pad", "QUI=", "AB"},
      {"unpadded_full_group", "QUJD", "ABC"},
      // Bytes outside the alphabet are ignored.
      {"blank_before_line_end", "SGVs \r\nbG8g\t\r\nV29y bGQ= \r\n", "Hello World"},
      {"bad_byte", "SGVs!bG8=", "Hello"},
      {"high_byte", "QU\xC3\xA9=", "A"},
      // A missing final padding is taken as written.
      {"missing_padding", "QQ", "A"},
      {"unclosed_padding", "QUI", "AB"},
      {"one_of_two_pads", "QQ=", "A"},
      {"lone_character_dropped", "QUJDR", "ABC"},
      {"padding_closes_a_group", "QQ==QUI=", "AAB"},
      {"too_much_padding", "Q===", ""},
      {"padding_alone", "====", ""},
      // After padding, only Base64 lines are read on: a second padded run
      // is, a text footer is not.
      {"concatenated_runs", "SGk=\r\nVGhl\r\ncmU=\r\n", "HiThere"},
      {"footer_after_padding", "SGk=\r\n\r\n-- \r\nTo leave the list, write to list@example.test\r\n", "Hi"},
      {"footer_on_the_padding_line", "SGk= and more words\r\nQQ==\r\n", "Hi"},
      {"footer_after_a_second_run", "SGk=\r\nQQ== \r\n_______\r\nQUI=\r\n", "HiA"},
  };
  for (const auto& c : table) {
    auto length = decoded_base64_length(c.text);
    auto decoded = decode_mail_base64(c.text);
    ASSERT_TRUE(length && decoded) << c.name;
    EXPECT_EQ(*decoded, c.decoded) << c.name;
    EXPECT_EQ(*length, c.decoded.size()) << c.name;
  }
}

TEST(EncodedWords, Decoded) {
  struct Case {
    const char* name;
    std::string text;
    HeaderSyntax syntax;
    std::string decoded;
  };
  constexpr HeaderSyntax kText = HeaderSyntax::Unstructured;
  // Decoded names must still parse as an address list. Doe=2C_J decodes to Doe, J and comes back
  // in quotes, as a bare comma would split it into two mailboxes. Quotes inside a name get a
  // backslash, and so do parentheses inside a comment.
  constexpr HeaderSyntax kAddresses = HeaderSyntax::AddressList;
  // Neighbouring words of one charset have their bytes joined before conversion: 8J+Y gives F0 9F
  // 98, gA== gives 80, and together they are one character, though neither half is valid UTF-8
  // alone.
  const Case table[] = {
      // Padding inside a run of words of one charset cuts nothing off.
      {"padded_b_words", "=?UTF-8?B?zpXOu86tzr3OtyDOoM6xz4DOsc60zr/PgM6/z40=?= =?UTF-8?B?zrvOv8+F?=", kText,
       "\u0395\u03bb\u03ad\u03bd\u03b7 \u03a0\u03b1\u03c0\u03b1\u03b4\u03bf\u03c0\u03bf\u03cd\u03bb\u03bf\u03c5"},
      {"padded_word_then_text", "=?utf-8?b?YQ==?= =?utf-8?b?Yg==?= tail", kText, "ab tail"},
      // The bytes of one character split between two words.
      {"split_character", "=?UTF-8?B?8J+Y?= =?UTF-8?B?gA==?=", kText, "\xF0\x9F\x98\x80"},
      {"split_character_q_and_b", "=?utf-8?q?=F0=9F?= =?UTF-8?b?mIA=?=", kText, "\xF0\x9F\x98\x80"},
      {"q_and_b_mixed", "=?utf-8?q?caf?= =?utf-8?b?w6k=?= au lait", kText, "caf\xC3\xA9 au lait"},
      // Blanks and line breaks between words are dropped, beside text kept.
      {"blanks_between_words", "=?utf-8?q?a?=\t \r\n =?utf-8?q?b?=", kText, "ab"},
      {"blanks_beside_text", "x  =?utf-8?q?a?=  y", kText, "x  a  y"},
      {"q_underscore_and_lone_equals", "=?utf-8?q?a_b=3Dc=?=", kText, "a b=c="},
      {"missing_b_padding", "=?utf-8?b?w6k?=", kText, "\xC3\xA9"},
      {"empty_word", "a =?utf-8?q?" "?= b", kText, "a  b"},
      {"charset_language", "=?UTF-8*en?Q?a?=", kText, "a"},
      {"charsets_side_by_side", "=?iso-8859-2?q?=B1?= =?utf-8?q?=C3=A9?=", kText, "\xC4\x85\xC3\xA9"},
      {"iso_2022_jp", "=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=", kText, "\u30c6\u30b9\u30c8"},
      {"koi8_r", "=?koi8-r?b?8NLJ18XU?=", kText, "\u041f\u0440\u0438\u0432\u0435\u0442"},
      {"gbk", "=?GBK?B?1tDOxA==?=", kText, "\u4e2d\u6587"},
      {"windows_1252_label", "=?iso-8859-1?q?We=92ve?=", kText, "We\u2019ve"},
      {"unknown_charset_read_as_utf8", "=?x-unknown?q?abc?=", kText, "abc"},
      // Malformed words stay as written.
      {"unknown_encoding", "=?utf-8?x?abc?=", kText, "=?utf-8?x?abc?="},
      {"b_outside_alphabet", "=?utf-8?b?ab!c?=", kText, "=?utf-8?b?ab!c?="},
      {"no_charset", "=??q?a?=", kText, "=??q?a?="},
      {"unclosed", "=?utf-8?q?abc", kText, "=?utf-8?q?abc"},
      {"blank_inside", "=?utf-8?q?a b?=", kText, "=?utf-8?q?a b?="},
      {"malformed_beside_good", "=?utf-8?x?a?= =?utf-8?q?b?=", kText, "=?utf-8?x?a?= b"},
      // Display names with specials come back quoted.
      {"name_with_comma", "=?UTF-8?B?TcO8bGxlciwgSm9zw6k=?= <jose@example.org>", kAddresses,
       "\"M\xC3\xBCller, Jos\xC3\xA9\" <jose@example.org>"},
      {"name_without_specials", "=?utf-8?q?Jos=C3=A9?= <j@x.test>", kAddresses, "Jos\xC3\xA9 <j@x.test>"},
      {"name_with_quote", "=?utf-8?q?A_=22B=22?= <a@x.test>", kAddresses, "\"A \\\"B\\\"\" <a@x.test>"},
      {"name_words_and_quoted", "\"Doe,\" =?utf-8?q?J=C3=B6rg?= <j@x.test>", kAddresses,
       "\"Doe, J\xC3\xB6rg\" <j@x.test>"},
      {"two_mailboxes", "=?utf-8?q?Doe=2C_J?= <j@x.test>, \"Roe, R\" <r@x.test>", kAddresses,
       "\"Doe, J\" <j@x.test>, \"Roe, R\" <r@x.test>"},
      {"word_inside_quotes", "\"=?utf-8?q?Doe=2C_=22J=22?=\" <j@x.test>", kAddresses,
       "\"Doe, \\\"J\\\"\" <j@x.test>"},
      {"word_in_comment", "j@x.test (=?utf-8?q?J=C3=B6rg_=28x=29?=)", kAddresses, "j@x.test (J\xC3\xB6rg \\(x\\))"},
      {"group", "=?utf-8?q?Team=3A_A?=: a@x.test;", kAddresses, "\"Team: A\": a@x.test;"},
      {"q_word_holding_a_comma", "=?utf-8?q?Doe,_J?= <j@x.test>", kAddresses, "\"Doe, J\" <j@x.test>"},
      {"address_left_alone", "<=?utf-8?q?a?=@x.test>", kAddresses, "<=?utf-8?q?a?=@x.test>"},
      // An encoded word as the local part of an address without brackets
      // is part of the address; its comment is still decoded.
      {"encoded_local_part", "=?iso-2022-jp?B?MTIx?=@FreeBSD.ORG", kAddresses, "=?iso-2022-jp?B?MTIx?=@FreeBSD.ORG"},
      {"encoded_local_part_in_a_list", "a@x.test, =?utf-8?q?b?=@y.test (=?utf-8?q?B=C3=B6?=)", kAddresses,
       "a@x.test, =?utf-8?q?b?=@y.test (B\xC3\xB6)"},
  };
  for (const auto& c : table) EXPECT_EQ(decode_encoded_words(c.text, c.syntax), c.decoded) << c.name;
}

// Neither an empty text nor one whose first line has no colon gives a message, while a single
// header line is enough, with no Content-Type needed.
TEST(MimeMessage, ParseFailures) {
  EXPECT_FALSE(MimeMessage::parse(""));
  EXPECT_FALSE(MimeMessage::parse("no colon anywhere\r\n\r\nbody"));
  EXPECT_TRUE(MimeMessage::parse("Subject: x\r\n\r\nbody"));
}

TEST(MimeMessage, PartsOfATree) {
  // The four parts of boundary B are a quoted-printable text in windows-1252, an attached message
  // with a multipart of its own under boundary C, a text in an unknown charset and a part without
  // headers. The part under C must not be counted at the top.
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
  ASSERT_EQ(root.subpart_count(), 4u);
  // A container's body is its content, boundaries included.
  auto container = root.decoded_bytes();
  ASSERT_TRUE(container);
  EXPECT_NE(container->find("--B\r\n"), std::string::npos);

  const MimePart cp1252 = root.subpart(0);
  // The bytes have the transfer encoding undone but the charset untouched; the text is converted
  // as well. =80 becomes byte 80, the euro sign in windows-1252, which is E2 82 AC in UTF-8. The =
  // at the line's end is a soft break and adds nothing.
  EXPECT_EQ(cp1252.decoded_bytes().value_or(""), "\x80 5");
  EXPECT_EQ(cp1252.decoded_text().value_or(""), "\xE2\x82\xAC 5");
  // The size counts bytes before charset conversion: 80, the blank and the 5 make 3, where the
  // UTF-8 text has 5. The fallback of 99 makes a missing size fail.
  EXPECT_EQ(cp1252.decoded_size().value_or(99), 3u);
  EXPECT_EQ(cp1252.disposition().kind, DispositionKind::Inline);
  EXPECT_FALSE(cp1252.disposition_parameter("filename").has_value());

  // An attached message is a leaf; its body is the message.
  const MimePart attached = root.subpart(1);
  EXPECT_EQ(attached.subpart_count(), 0u);
  EXPECT_EQ(attached.disposition().kind, DispositionKind::Attachment);
  // The header writes the parameter as filename*, yet it is asked for by its plain name and comes
  // back with the percent escapes decoded.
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

// The lookup ignores case and takes the first match, so the second Content-id is passed over. PGE+
// decodes to <a>, which shows that encoded words are resolved in this header too.
TEST(MimeMessage, FirstHeaderDecoded) {
  auto parsed = MimeMessage::parse(
      "Subject: x\r\nContent-ID: =?UTF-8?B?PGE+?=\r\nContent-id: <second>\r\nContent-Type: image/png\r\n\r\n");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->root().header("content-id"), "<a>");
}

TEST(MimeMessage, DispositionKinds) {
  struct Case {
    const char* header;
    DispositionKind kind;
    const char* extension;
  };
  // Case is ignored when the kind is chosen, and an unknown token is kept in lower case as the
  // extension. An empty header value is an Extension with an empty name, unlike a missing header,
  // which reads as Inline.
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
  // The values run in order, so LF (10) and CR (13) stand apart and a change of line ends would
  // show, as would a cut at the NUL in front. The counter is an int because an 8-bit one could not
  // reach 256.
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
  // The bytes 92, 93 and 94 are these three quotes in windows-1252 but control characters in
  // strict ISO-8859-1, so they show which table was used.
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
  // Byte 81 has no character in windows-1252; it comes out as U+0081, in UTF-8 C2 81, and is
  // neither dropped nor replaced.
  EXPECT_EQ(root.subpart(1).decoded_text().value_or(""), quotes + "\xC2\x81");
  // B1 is U+0105 in iso-8859-2 but the plus-minus sign in windows-1252, so this fails if the
  // windows-1252 reading is applied to too many labels.
  EXPECT_EQ(root.subpart(2).decoded_text().value_or(""), "\xC4\x85");
  EXPECT_EQ(root.subpart(3).content_type_parameter("name"), "\xE2\x80\x9C" "a\xE2\x80\x9D.pdf");
  // The name comes in two pieces and the charset stands on the first alone, so %94 in the second
  // must be read with the charset given by filename*0*.
  EXPECT_EQ(root.subpart(3).disposition_parameter("filename"), "\xE2\x80\x9C" "b\xE2\x80\x9D.pdf");
  EXPECT_EQ(root.subpart(3).content_type_parameter("charset"), std::nullopt);
  EXPECT_EQ(root.subpart(4).content_type_parameter("name"), "\xE2\x80\x99" "c.txt");
  EXPECT_EQ(root.subpart(4).disposition_parameter("filename"), "\xE2\x80\x99" "d.txt");
  EXPECT_EQ(root.subpart(4).disposition().kind, DispositionKind::Attachment);
}

}  // namespace
