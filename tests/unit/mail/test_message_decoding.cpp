/*
 * Checks how a raw mail source becomes header values, text and HTML bodies, attachments and
 * embedded images. Some tests pass the whole source to decode_message, while others parse it first
 * and hand the root part to a single step such as pick_body_parts. Part paths link the attachment
 * tests: collect_attachments writes them and find_part_by_index must accept them again, with both
 * starting from an empty prefix. Larger inputs come from the shared case tables, and the ones
 * written out here spell their line ends exactly, because several results depend on CR and LF.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail/attachments.hpp"
#include "mail/message_decoding.hpp"
#include "mime/mime.hpp"
#include "message_cases.hpp"

namespace {

using namespace vantaro;
using namespace vantaro::mail;
namespace cases = vantaro::mail::test;

// The fields are joined in the order that the expected strings of attachment_cases use, so adding
// or moving one here means changing those strings as well.
std::string describe(const mail::AttachmentInfo& a) {
  return a.part_index + "|" + a.filename + "|" + a.content_type + "|" + std::to_string(a.size_bytes) + "|" +
         a.content_id + "|" + a.disposition + "|" + (a.is_inline ? "true" : "false");
}

TEST(MessageDecoding, BodiesOfTheDecodingSteps) {
  for (const auto& c : cases::decode_cases()) {
    const mail::DecodedMessage m = mail::decode_message(c.source);
    EXPECT_EQ(m.text_body, c.text_body) << c.name;
    EXPECT_EQ(m.html_body, c.html_body) << c.name;
    EXPECT_EQ(m.has_html, c.has_html) << c.name;
  }
}

TEST(MessageDecoding, HeaderValuesComeFromTheHeaderBlock) {
  const mail::DecodedMessage m = mail::decode_message(
      "From: =?UTF-8?Q?Ren=C3=A9?= <r@x.test>\r\nTo: a@x.test,\r\n b@x.test\r\nCC: c@x.test\r\n"
      "Subject: one\r\nDate:  Tue, 2 Jan 2024 08:00:00 +0100 \r\nSubject: two\r\n\r\nSubject: body\r\n");
  // The encoded word becomes UTF-8 while the address after it stays as written. The folded To line
  // is joined with one space, and the spaces around the date are dropped. Of two Subject fields
  // the last one wins, and the Subject after the blank line is body text.
  EXPECT_EQ(m.headers.from, "Ren\xC3\xA9 <r@x.test>");
  EXPECT_EQ(m.headers.to, "a@x.test, b@x.test");
  EXPECT_EQ(m.headers.cc, "c@x.test");
  EXPECT_EQ(m.headers.subject, "two");
  EXPECT_EQ(m.headers.date, "Tue, 2 Jan 2024 08:00:00 +0100");

  // Repeated address fields add their addresses in order; a repeated From
  // keeps the last.
  const mail::DecodedMessage repeated = mail::decode_message(
      "From: a@x.test\r\nCc: c1@x.test,\r\n c2@x.test\r\nTo: t@x.test\r\nCc:\r\nFrom: b@x.test\r\n"
      "Cc: =?utf-8?q?Z=C3=B6e?= <c3@x.test>\r\n\r\nbody\r\n");
  // The empty Cc in the middle adds nothing, not even a separator, so three addresses come out
  // with two commas. The literal is split after \xB6 because a hex escape takes in every hex digit
  // that follows, and the "e" is one.
  EXPECT_EQ(repeated.headers.cc, "c1@x.test, c2@x.test, Z\xC3\xB6" "e <c3@x.test>");
  EXPECT_EQ(repeated.headers.to, "t@x.test");
  EXPECT_EQ(repeated.headers.from, "b@x.test");

  // Bare line feeds: the header block ends at the first empty line too, so
  // header-like lines of the body are never taken for the sender.
  const mail::DecodedMessage bare = mail::decode_message(
      "From: x@evil.test\nSubject: hi\n\nFrom: ceo@company.test\nSubject: Urgent wire\n");
  EXPECT_EQ(bare.headers.from, "x@evil.test");
  EXPECT_EQ(bare.headers.subject, "hi");
  EXPECT_EQ(bare.text_body, "From: ceo@company.test\nSubject: Urgent wire");
}

TEST(MessageDecoding, RawEightBitHeadersReadInTheCharsetOfTheFirstTextPart) {
  // 0xB1 is "a" with ogonek in ISO-8859-2, the plus-minus sign in windows-1252.
  const std::string head = "From: J\xB1 <j@x.test>\r\nSubject: \xB1 \xC3\xA9\r\nMIME-Version: 1.0\r\n";
  struct Case {
    const char* name;
    std::string body_headers;
    std::string subject;
  };
  // The lone 0xB1 makes the whole subject invalid as UTF-8, so even the valid pair C3 A9 is read
  // as two single bytes. In ISO-8859-2 these give C4 82 and C5 A0; in the other four cases
  // windows-1252 is used, which gives C3 83 and C2 A9. Naming utf-8 does not help, since the bytes
  // do not fit it.
  const Case cases_[] = {
      {"named_charset", "Content-Type: text/plain; charset=iso-8859-2\r\n", "\xC4\x85 \xC4\x82\xC5\xA0"},
      {"no_charset", "Content-Type: text/plain\r\n", "\xC2\xB1 \xC3\x83\xC2\xA9"},
      {"utf8_named", "Content-Type: text/plain; charset=utf-8\r\n", "\xC2\xB1 \xC3\x83\xC2\xA9"},
      {"unknown_charset", "Content-Type: text/plain; charset=x-nothing\r\n", "\xC2\xB1 \xC3\x83\xC2\xA9"},
      {"not_ascii_compatible", "Content-Type: text/plain; charset=utf-16\r\n", "\xC2\xB1 \xC3\x83\xC2\xA9"},
  };
  for (const Case& c : cases_) {
    const mail::DecodedMessage m = mail::decode_message(head + c.body_headers + "\r\nbody\r\n");
    EXPECT_EQ(m.headers.subject, c.subject) << c.name;
  }
  // The first text leaf decides, nested or not; valid UTF-8 stays UTF-8.
  const mail::DecodedMessage nested = mail::decode_message(
      "Subject: \xB1\r\nTo: \xC3\xA9\r\n" +
      cases::multipart("mixed", {cases::multipart("alternative",
                                                  {"Content-Type: text/plain; charset=ISO-8859-2\r\n\r\nx\r\n"}, "b2"),
                                 cases::text_part("text/plain", "y")}));
  // Each header value is judged by itself: the Subject byte is not UTF-8 and takes the charset of
  // the nested part, while To holds valid UTF-8 in the same message and is kept.
  EXPECT_EQ(nested.headers.subject, "\xC4\x85");
  EXPECT_EQ(nested.headers.to, "\xC3\xA9");
}

TEST(MessageDecoding, UnparsableSourceHasNoAttachmentsOrHtml) {
  // The first line has no colon, so it is no header field. The text after the blank line is still
  // returned, as plain text with its tags left in.
  const mail::DecodedMessage m = mail::decode_message("no header here\r\n\r\n<b>x</b>");
  EXPECT_TRUE(m.attachments.empty());
  EXPECT_FALSE(m.has_html);
  EXPECT_EQ(m.text_body, "<b>x</b>");
}

TEST(MessageDecoding, BlankPartsAreSkipped) {
  auto parsed = helpers::MimeMessage::parse(
      cases::kHeaders + cases::multipart("alternative", {cases::text_part("text/plain", " "),
                                                         cases::text_part("text/html", ""),
                                                         cases::text_part("text/plain", "later")}));
  // A failed parse has no root to pass on, so the test must stop here and not merely record the
  // failure.
  ASSERT_TRUE(parsed);
  const mail::BodyParts parts = mail::pick_body_parts(parsed->root());
  // The single space counts as blank, so the search goes on to the third part. The empty HTML part
  // leaves html without a value, which differs from holding an empty string.
  EXPECT_EQ(parts.text, "later");
  EXPECT_FALSE(parts.html.has_value());
}

TEST(MessageDecoding, InlinePartsIncludeEveryImageWithAnId) {
  auto parsed = helpers::MimeMessage::parse(
      cases::kHeaders +
      cases::multipart("related", {cases::text_part("text/html", "x"), cases::png_part(" <<one>> "),
                                   cases::png_part("<two>", "IMAGE/GIF"), cases::png_part("<three>", "text/plain"),
                                   cases::png_part("   ")}));
  ASSERT_TRUE(parsed);
  const auto parts = mail::collect_inline_parts(parsed->root());
  // Two of the four images' worth of parts remain: the outer spaces and both pairs of brackets are
  // stripped from the first id, and IMAGE/GIF matches in capitals. The third has an id but is
  // typed text/plain, and the last has an id of spaces only.
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].content_id, "one");
  EXPECT_EQ(parts[0].bytes, std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(parts[1].content_id, "two");
}

TEST(MessageDecoding, EmbeddingStopsAtItsAllowanceAndTheCachedPathKeepsWhatWasStored) {
  const std::string html = "<img src=cid:i><img src=cid:i><img src=cid:i>";
  const std::string source = cases::kHeaders + cases::multipart("related", {cases::text_part("text/html", html),
                                                                            cases::png_part("<i>")});
  auto parsed = helpers::MimeMessage::parse(source);
  ASSERT_TRUE(parsed);
  // Room for two data URLs in place of their references, not three.
  const std::size_t grows_by = cases::kPngDataUrl.size() - std::string("cid:i").size();
  const std::string two = "<img src=" + cases::kPngDataUrl + "><img src=" + cases::kPngDataUrl + "><img src=cid:i>";
  // The allowance counts growth, not total length: a data URL of 105 characters replacing the 5 of
  // "cid:i" would grow the HTML by 100. An allowance of 201 then takes two and leaves 1, too
  // little for the third, and 99 takes none. A reference that does not fit stays whole.
  EXPECT_EQ(mail::rewrite_cid_references(html, parsed->root(), 2 * grows_by + 1), two);
  EXPECT_EQ(mail::rewrite_cid_references(html, parsed->root(), grows_by - 1), html);
  // A stored HTML that has grown by what the fetch embedded gets nothing
  // more on the cached path; the source's own HTML gets what the fetch gave.
  const std::string all = mail::rewrite_cid_references(html, parsed->root());
  EXPECT_EQ(mail::parts_from_cached_source(source, all).html, all);
  EXPECT_EQ(mail::parts_from_cached_source(source, html).html, all);
}

TEST(MessageDecoding, ListedHeaderFields) {
  for (const auto& c : cases::listed_field_cases()) {
    const mail::ListedFields f = mail::extract_listed_fields(c.header_text);
    EXPECT_EQ(f.subject, c.subject) << c.name;
    EXPECT_EQ(f.from, c.from) << c.name;
    EXPECT_EQ(f.date, c.date) << c.name;
  }
}

TEST(MessageDecoding, SplitAtTheFirstBlankLine) {
  EXPECT_EQ(mail::split_source("A: 1\r\n\r\nbody\r\n\r\nmore").body_rest, "body\r\n\r\nmore");
  EXPECT_EQ(mail::split_source("A: 1\r\n\r\nbody").header_block, "A: 1");
  struct Case {
    const char* source;
    const char* header_block;
    const char* body_rest;
  };
  // A blank line may mix both kinds of line end. A source that starts with a line break has an
  // empty header block, even if header-like lines follow, and a source with no blank line is all
  // header block with an empty body.
  const Case split_cases[] = {
      {"A: 1\n\nbody\n\nmore", "A: 1", "body\n\nmore"},
      {"A: 1\nB: 2\n\r\nbody", "A: 1\nB: 2", "body"},
      {"A: 1\r\n\nbody", "A: 1", "body"},
      {"\r\nbody", "", "body"},
      {"\nA: 1\n\nbody", "", "A: 1\n\nbody"},
      {"A: 1\r\nB: 2", "A: 1\r\nB: 2", ""},
  };
  for (const Case& c : split_cases) {
    EXPECT_EQ(mail::split_source(c.source).header_block, c.header_block) << c.source;
    EXPECT_EQ(mail::split_source(c.source).body_rest, c.body_rest) << c.source;
  }
}

TEST(Attachments, Listing) {
  for (const auto& c : cases::attachment_cases()) {
    auto parsed = helpers::MimeMessage::parse(c.source);
    ASSERT_TRUE(parsed) << c.name;
    std::vector<mail::AttachmentInfo> list;
    mail::collect_attachments(parsed->root(), "", list);
    std::vector<std::string> got;
    for (const auto& a : list) got.push_back(describe(a));
    // The vectors are compared in order, so the sequence in which parts are listed is checked as
    // well as their content.
    EXPECT_EQ(got, c.expected) << c.name;
    // The same list comes with the decoded message.
    std::vector<std::string> decoded;
    for (const auto& a : mail::decode_message(c.source).attachments) decoded.push_back(describe(a));
    EXPECT_EQ(decoded, c.expected) << c.name;
  }
}

// Containers download as their bytes stand in the source: an attached
// message whose preamble ends in CR LF, one of bare line feeds, a nested
// multipart, the whole root; a part in a transfer encoding too.
TEST(Attachments, ContainersDownloadAsWritten) {
  // The insert applies to the multipart text before "Subject: inner" is put in front, so its
  // offset is counted from the Content-Type line. That offset is the length of the header exactly
  // as spelled here; if cases::multipart wrote it differently, the preamble would land in the
  // wrong place.
  const std::string inner = "Subject: inner\r\nMIME-Version: 1.0\r\n" +
                            cases::multipart("mixed", {cases::text_part("text/plain", "in")}, "i1")
                                .insert(std::string("Content-Type: multipart/mixed; boundary=\"i1\"\r\n\r\n").size(),
                                        "This is a multi-part message.\r\n\r\n");
  const std::string bare = "Subject: bare\n\nline one\nline two\n";
  const std::string nested = cases::multipart("alternative", {cases::text_part("text/plain", "a")}, "b2");
  const std::string body = cases::multipart(
      "mixed", {cases::text_part("text/plain", "Body"),
                "Content-Type: message/rfc822\r\nContent-Disposition: attachment\r\n\r\n" + inner,
                "Content-Type: message/rfc822\r\n\r\n" + bare, nested});
  const std::string source = cases::kHeaders + body;
  auto parsed = helpers::MimeMessage::parse(source);
  ASSERT_TRUE(parsed);
  struct Case {
    const char* path;
    std::string bytes;
  };
  // The line break before a boundary belongs to the boundary (RFC 2046).
  auto before_boundary = [](std::string text) {
    // LF has to go before CR: tested the other way round, a text ending in CR LF would keep its
    // CR. At most one line break is removed, and a bare LF is enough.
    if (text.ends_with("\n")) text.pop_back();
    if (text.ends_with("\r")) text.pop_back();
    return text;
  };
  const std::string root_body = body.substr(body.find("\r\n\r\n") + 4);
  // A multipart is expected without its own part headers, hence the cut after the first blank line
  // for "4" and the root. An attached message keeps the headers of the message inside it. The
  // empty path names the root, and children count from 1.
  const Case downloads[] = {{"2", before_boundary(inner)},
                            {"3", before_boundary(bare)},
                            {"4", before_boundary(nested.substr(nested.find("\r\n\r\n") + 4))},
                            {"", root_body},
                            {"1", "Body"}};
  for (const Case& c : downloads) {
    auto part = mail::find_part_by_index(parsed->root(), "", c.path);
    ASSERT_TRUE(part) << c.path;
    auto bytes = part->decoded_bytes();
    ASSERT_TRUE(bytes) << c.path;
    EXPECT_EQ(*bytes, c.bytes) << c.path;
  }
}

TEST(Attachments, LookupByExactPath) {
  auto parsed = helpers::MimeMessage::parse(cases::lookup_source());
  ASSERT_TRUE(parsed);
  for (const auto& c : cases::lookup_cases()) {
    auto part = mail::find_part_by_index(parsed->root(), "", c.wanted);
    // A path that matches nothing is compared as an empty type, so a lookup case expects a miss by
    // leaving found_type empty.
    EXPECT_EQ(part ? part->mime_type() : std::string(), c.found_type) << c.name;
  }
}

TEST(Attachments, EveryListedPathFindsItsPartAgain) {
  for (const auto& c : cases::attachment_cases()) {
    auto parsed = helpers::MimeMessage::parse(c.source);
    ASSERT_TRUE(parsed);
    std::vector<mail::AttachmentInfo> list;
    mail::collect_attachments(parsed->root(), "", list);
    for (const auto& a : list) {
      auto part = mail::find_part_by_index(parsed->root(), "", a.part_index);
      ASSERT_TRUE(part) << c.name << " " << a.part_index;
      auto bytes = part->decoded_bytes();
      // A part whose bytes cannot be decoded counts as size 0, and the listing has to report the
      // same.
      EXPECT_EQ(bytes ? static_cast<std::int64_t>(bytes->size()) : 0, a.size_bytes) << c.name;
    }
  }
}

}  // namespace
