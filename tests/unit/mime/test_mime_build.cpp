// The outgoing message builder: the text it makes is read back with
// GMime's parser, and its raw form is checked where the wire cares (line
// ends, NUL, injected headers).
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mime/mime.hpp"
#include "mime/mail_text.hpp"
#include "helpers/text.hpp"

namespace {

using namespace vantaro::helpers;

// Hands the owned reference back to GObject, so a parsed message is released at the end of its
// scope, also when a failed ASSERT returns early.
struct Unref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};

// The message parsed back by GMime.
std::unique_ptr<GMimeMessage, Unref> parse(const std::string& raw) {
  GMimeStream* stream = g_mime_stream_mem_new_with_buffer(raw.data(), raw.size());
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
  // The references dropped are those made here; GObjects still in use hold their own. The
  // message's reference passes to the returned pointer, which is null when GMime could not parse
  // the text.
  g_object_unref(parser);
  g_object_unref(stream);
  return std::unique_ptr<GMimeMessage, Unref>(message);
}

// Writing the wrapper to a stream undoes the transfer encoding, so the result is the content as a
// receiver gets it. The object must be a leaf part, since a multipart is not a GMimePart and the
// cast would not hold.
std::string content_of(GMimeObject* object) {
  GMimeDataWrapper* wrapper = g_mime_part_get_content(GMIME_PART(object));
  GMimeStream* out = g_mime_stream_mem_new();
  g_mime_data_wrapper_write_to_stream(wrapper, out);
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
  // The array belongs to the stream, so its bytes are copied before the stream is released. The
  // length is given because the content may hold NUL.
  std::string s(reinterpret_cast<char*>(bytes->data), bytes->len);
  g_object_unref(out);
  return s;
}

// Gives type and subtype without the parameters. GMime returns a newly allocated string here,
// which must be released with g_free once it is copied.
std::string type_of(GMimeObject* object) {
  char* text = g_mime_content_type_get_mime_type(g_mime_object_get_content_type(object));
  std::string s(text);
  g_free(text);
  return s;
}

std::string header(GMimeMessage* m, const char* name) {
  const char* v = g_mime_object_get_header(GMIME_OBJECT(m), name);
  return v ? v : "<none>";
}

// The header lines of the raw text (continuations joined), names only.
std::vector<std::string> header_names(const std::string& raw) {
  std::vector<std::string> names;
  std::size_t pos = 0;
  while (pos < raw.size()) {
    std::size_t end = raw.find("\r\n", pos);
    std::string line = raw.substr(pos, end - pos);
    pos = end + 2;
    // The empty line ends the message's own header block; without this stop, part headers and body
    // lines would be taken for names.
    if (line.empty()) break;
    if (line[0] == ' ' || line[0] == '\t') continue;
    names.push_back(line.substr(0, line.find(':')));
  }
  return names;
}

// The base that the build tests start from, changing the fields they are about. The recipient has
// no display name, the body uses plain LF, and the optional headers, the HTML body and the
// attachments stay unset.
OutgoingMessage basic() {
  OutgoingMessage m;
  m.from = {"Carol", "carol@example.test"};
  m.to = {{"", "bob@example.test"}};
  m.subject = "Hello";
  m.body_text = "Line one\nLine two\n";
  return m;
}

// Looks from both sides, because either half of a pair can be missing: a CR needs an LF right
// after it, and an LF needs a CR right before it. "a\r\n" passes, "a\n" fails at index 1, and a CR
// as the last character fails too.
bool crlf_only(const std::string& raw) {
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && (i + 1 == raw.size() || raw[i + 1] != '\n')) return false;
    if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r')) return false;
  }
  return true;
}

TEST(MimeBuild, PlainMessageIsAlternativeWithOneUtf8TextPart) {
  auto raw = build_message(basic());
  ASSERT_TRUE(raw) << raw.error();
  EXPECT_TRUE(crlf_only(*raw));
  EXPECT_EQ(raw->find('\0'), std::string::npos);
  // Comparing the whole list checks the order and also that nothing else is there: no Reply-To,
  // Cc, In-Reply-To or References is written when unset.
  EXPECT_EQ(header_names(*raw),
            (std::vector<std::string>{"Date", "From", "Subject", "To", "Message-Id",
                                      "MIME-Version", "Content-Type"}));
  auto m = parse(*raw);
  ASSERT_TRUE(m);
  GMimeObject* body = g_mime_message_get_mime_part(m.get());
  ASSERT_EQ(type_of(body), "multipart/alternative");
  ASSERT_EQ(g_mime_multipart_get_count(GMIME_MULTIPART(body)), 1);
  GMimeObject* text = g_mime_multipart_get_part(GMIME_MULTIPART(body), 0);
  EXPECT_EQ(type_of(text), "text/plain");
  EXPECT_STREQ(g_mime_object_get_content_type_parameter(text, "charset"), "utf-8");
  EXPECT_EQ(content_of(text), "Line one\r\nLine two\r\n");
}

TEST(MimeBuild, FullMessageKeepsEveryFieldAndAttachmentByte) {
  OutgoingMessage in = basic();
  in.from = {"Jörg Müller", "joerg@example.test"};
  in.to = {{"Zoë", "zoe@example.test"}};
  in.reply_to = Mailbox{"Replies", "replies@example.test"};
  in.cc = {{"", "c1@example.test"}, {"Ruiz, Ana", "ana@example.test"}};
  in.subject = "Grüße";  // fits ISO-8859-1, must still be sent as UTF-8
  in.in_reply_to = "<parent@example.test>";
  in.references = "<root@example.test> <parent@example.test>";
  in.body_text = "Hallo äöü";
  in.body_html = "<p>Hallo äöü</p>";
  std::string all_bytes;
  for (int i = 0; i < 256; ++i) all_bytes += static_cast<char>(i);
  in.attachments = {{"bytes.bin", "application/octet-stream", all_bytes},
                    {"Übersicht.pdf", "application/pdf", "%PDF-1.4"},
                    {"notes.txt", "not a type", "plain notes"}};
  auto raw = build_message(in);
  ASSERT_TRUE(raw) << raw.error();
  EXPECT_TRUE(crlf_only(*raw));
  EXPECT_EQ(raw->find("iso-8859-1"), std::string::npos);
  EXPECT_EQ(raw->find("ISO-8859-1"), std::string::npos);
  // The loop variable is unsigned because a plain char may be signed, and then a byte such as C3
  // would be negative and pass the comparison.
  for (unsigned char c : *raw) ASSERT_LT(c, 0x80) << "8-bit byte in the raw text";

  auto m = parse(*raw);
  ASSERT_TRUE(m);
  EXPECT_EQ(std::string(g_mime_message_get_subject(m.get())), "Grüße");
  // Reads the display name of the first address in a list. GMime gives null for an address without
  // a name, and a std::string cannot be built from that.
  auto first = [&](GMimeAddressType type) {
    InternetAddressList* list = g_mime_message_get_addresses(m.get(), type);
    const char* name = internet_address_get_name(internet_address_list_get_address(list, 0));
    return std::string(name ? name : "");
  };
  EXPECT_EQ(first(GMIME_ADDRESS_TYPE_FROM), "Jörg Müller");
  EXPECT_EQ(first(GMIME_ADDRESS_TYPE_TO), "Zoë");
  EXPECT_EQ(internet_address_list_length(g_mime_message_get_cc(m.get())), 2);
  EXPECT_EQ(internet_address_get_name(
                internet_address_list_get_address(g_mime_message_get_cc(m.get()), 1)),
            std::string("Ruiz, Ana"));
  EXPECT_EQ(header(m.get(), "Reply-To"), "Replies <replies@example.test>");
  EXPECT_EQ(header(m.get(), "In-Reply-To"), "<parent@example.test>");
  EXPECT_EQ(header(m.get(), "References"), "<root@example.test> <parent@example.test>");
  EXPECT_EQ(header(m.get(), "Bcc"), "<none>");

  GMimeObject* mixed = g_mime_message_get_mime_part(m.get());
  ASSERT_EQ(type_of(mixed), "multipart/mixed");
  // The alternative with the two bodies comes first, then the three attachments in the order
  // given, so attachment i is child i + 1 in the loop below.
  ASSERT_EQ(g_mime_multipart_get_count(GMIME_MULTIPART(mixed)), 4);
  GMimeObject* alt = g_mime_multipart_get_part(GMIME_MULTIPART(mixed), 0);
  ASSERT_EQ(type_of(alt), "multipart/alternative");
  ASSERT_EQ(g_mime_multipart_get_count(GMIME_MULTIPART(alt)), 2);
  // The HTML stands last because mail readers prefer the last alternative they can show.
  EXPECT_EQ(type_of(g_mime_multipart_get_part(GMIME_MULTIPART(alt), 1)), "text/html");
  EXPECT_EQ(content_of(g_mime_multipart_get_part(GMIME_MULTIPART(alt), 1)), "<p>Hallo äöü</p>");

  struct Expected {
    const char* type;
    const char* filename;
    std::string content;
  };
  const Expected expected[] = {{"application/octet-stream", "bytes.bin", all_bytes},
                               {"application/pdf", "Übersicht.pdf", "%PDF-1.4"},
                               {"text/plain", "notes.txt", "plain notes"}};
  for (int i = 0; i < 3; ++i) {
    GMimeObject* part = g_mime_multipart_get_part(GMIME_MULTIPART(mixed), i + 1);
    EXPECT_EQ(type_of(part), expected[i].type);
    EXPECT_STREQ(g_mime_object_get_disposition(part), "attachment");
    EXPECT_STREQ(g_mime_part_get_filename(GMIME_PART(part)), expected[i].filename);
    EXPECT_EQ(content_of(part), expected[i].content);
  }
  // The media type that does not parse becomes text/plain in UTF-8.
  EXPECT_STREQ(g_mime_object_get_content_type_parameter(
                   g_mime_multipart_get_part(GMIME_MULTIPART(mixed), 3), "charset"),
               "utf-8");
}

TEST(MimeBuild, LineBreaksInHeaderTextsNeverStartAHeader) {
  OutgoingMessage in = basic();
  in.from = {"Carol\r\nBcc: evil@example.test", "carol@example.test"};
  in.subject = "Hi\r\n\r\nX-Injected: 1\n";
  in.in_reply_to = "<a@example.test>\r\nX-Injected: 2";
  // The length is passed so that NUL enters the value: 16 characters for the identifier, 1 for the
  // break, 13 for the text, and then two NULs, the one written and the literal's own terminator.
  in.references = std::string("<b@example.test>\nX-Injected: 3\0", 32);
  in.attachments = {{"a\r\nX-Injected: 4.txt", "text/plain", "x"}};
  auto raw = build_message(in);
  ASSERT_TRUE(raw) << raw.error();
  // The words may stay in the message as text; they must not stand at the start of a line, where
  // they would be read as a header of their own.
  EXPECT_EQ(raw->find("\r\nX-Injected"), std::string::npos) << *raw;
  EXPECT_EQ(raw->find("\r\nBcc"), std::string::npos) << *raw;
  EXPECT_EQ(raw->find('\0'), std::string::npos);
  auto m = parse(*raw);
  // The run of breaks after Hi becomes a single blank, and the break at the end leaves nothing in
  // the subject read back.
  EXPECT_EQ(std::string(g_mime_message_get_subject(m.get())), "Hi X-Injected: 1");
  EXPECT_EQ(header(m.get(), "In-Reply-To"), "<a@example.test> X-Injected: 2");
  EXPECT_EQ(header(m.get(), "References"), "<b@example.test> X-Injected: 3");
  GMimeObject* part =
      g_mime_multipart_get_part(GMIME_MULTIPART(g_mime_message_get_mime_part(m.get())), 1);
  // A line break in a file name is shown, never dropped to join its words.
  EXPECT_STREQ(g_mime_part_get_filename(GMIME_PART(part)), "a\xEF\xBF\xBD\xEF\xBF\xBDX-Injected: 4.txt");
}

// A file name holding "=?" is written per RFC 2231, so readers take it as
// written, continued within the line limit when long.
TEST(MimeBuild, NamesHoldingEncodedWordsAreWrittenPerRfc2231) {
  // The first name looks like an encoded word with an ending, which a reader might decode if it
  // were sent in plain quotes. The second adds a non-ASCII letter and is too long for one line, so
  // it has to be split into continued pieces.
  const std::string names[] = {"=?utf-8?q?other?=.txt",
                               "=?utf-8?b?eA==?= " + std::string(30, 'x') + " \xC3\xBC" + std::string(40, 'y') + ".pdf"};
  for (const std::string& name : names) {
    OutgoingMessage in = basic();
    // The media type brings a quoted parameter of its own, which must survive beside the name that
    // the builder adds to the same header.
    in.attachments = {{name, "application/pdf; x-mode=\"a b\"", "%PDF"}};
    auto raw = build_message(in);
    ASSERT_TRUE(raw) << raw.error();
    EXPECT_EQ(raw->find("filename=\"=?"), std::string::npos) << *raw;
    for (std::size_t at = 0, end; (end = raw->find("\r\n", at)) != std::string::npos; at = end + 2) {
      EXPECT_LE(end - at, 78u) << raw->substr(at, end - at);
    }
    auto m = parse(*raw);
    GMimeObject* part = g_mime_multipart_get_part(GMIME_MULTIPART(g_mime_message_get_mime_part(m.get())), 1);
    EXPECT_EQ(std::string(g_mime_part_get_filename(GMIME_PART(part))), name);
    EXPECT_STREQ(g_mime_object_get_content_type_parameter(part, "name"), name.c_str());
    EXPECT_STREQ(g_mime_object_get_content_type_parameter(part, "x-mode"), "a b");
  }
}

// An attached message goes 7bit or 8bit as it is; one that only a binary
// transfer could carry is refused with the reason, and nothing is built.
TEST(MimeBuild, AttachedMessagesTravelAsTheyAre) {
  struct Case {
    const char* name;
    std::string content;
    const char* encoding;  // nullptr: refused
  };
  // The limit is 998 characters without the line end, and the rows with 998 and 999 x stand on
  // either side of it. The latin1 row has short lines and proper line ends but is refused too: its
  // F6 followed by d is not valid UTF-8.
  const Case cases[] = {
      {"ascii", "Subject: inner\r\n\r\nbody\r\n", "7bit"},
      {"utf8", "Subject: inner\r\n\r\nb\xC3\xB6" "dy\r\n", "8bit"},
      {"latin1", "Subject: inner\r\n\r\nb\xF6" "dy\r\n", nullptr},
      {"bare_cr", "Subject: inner\r\n\r\nbo\rdy\r\n", nullptr},
      {"nul", std::string("Subject: inner\r\n\r\nbo\0dy\r\n", 27), nullptr},
      {"long_line", "Subject: inner\r\n\r\n" + std::string(999, 'x') + "\r\n", nullptr},
      {"longest_line", "Subject: inner\r\n\r\n" + std::string(998, 'x') + "\r\n", "7bit"},
  };
  for (const Case& c : cases) {
    OutgoingMessage in = basic();
    in.attachments = {{"fwd.eml", "message/rfc822", c.content}};
    auto raw = build_message(in);
    // A refused message has no value to read, so the row ends once the error is seen to name the
    // attachment.
    if (c.encoding == nullptr) {
      ASSERT_FALSE(raw) << c.name;
      EXPECT_NE(raw.error().find("the attached message 'fwd.eml' holds"), std::string::npos) << raw.error();
      continue;
    }
    ASSERT_TRUE(raw) << c.name << ": " << raw.error();
    EXPECT_NE(raw->find(std::string("Content-Transfer-Encoding: ") + c.encoding), std::string::npos) << c.name;
    // The content must appear byte for byte in the raw text, so neither a transfer encoding nor a
    // change of line ends has touched it.
    EXPECT_NE(raw->find(c.content), std::string::npos) << c.name;
  }
}

TEST(MimeBuild, ControlCharactersInFileNamesAreShown) {
  EXPECT_EQ(attachment_file_name(std::string("a.txt\0.exe", 10)), "a.txt\xEF\xBF\xBD.exe");
  // Replacement goes by character, not by byte: C2 85 is the single control character U+0085 and
  // gives one mark, while C2 A0, the no-break space, is no control character and stays.
  EXPECT_EQ(attachment_file_name("a\tb\x7F\xC2\x85" "c\xC2\xA0" "d"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD" "c\xC2\xA0" "d");
  EXPECT_EQ(attachment_file_name("R\xC3\xA9sum\xC3\xA9.pdf"), "R\xC3\xA9sum\xC3\xA9.pdf");
}

TEST(MimeBuild, HeaderLineTextJoinsBreaksAndDropsNul) {
  EXPECT_EQ(header_line_text("a\r\nb"), "a b");
  EXPECT_EQ(header_line_text("a\r\n\r\n\nb\rc"), "a b c");
  // NUL vanishes without leaving a blank, so a and b join, while the CR at the end still turns
  // into one.
  EXPECT_EQ(header_line_text(std::string("a\0b\r", 4)), "ab ");
  EXPECT_EQ(header_line_text("plain"), "plain");
}

TEST(MimeBuild, ReplyHeadersAreWrittenAsGivenAndFoldedBetweenWords) {
  OutgoingMessage in = basic();
  in.in_reply_to = "not an id";  // GMime's own writer would drop it
  std::string refs;
  // The first identifier has 52 characters and with "References: " before it fills 64; a second
  // one would take the line to 117. The fold must therefore come right before message-1, which the
  // last check looks for.
  for (int i = 0; i < 20; ++i) {
    if (i) refs += ' ';
    refs += "<message-" + std::to_string(i) + "-with-a-long-identifier@mail.example.test>";
  }
  // At 135 characters this identifier is longer than a folded line should be, but it holds no
  // blank to fold at and must stay whole.
  refs += " <" + std::string(120, 'x') + "@example.test>";
  in.references = refs;
  auto raw = build_message(in);
  ASSERT_TRUE(raw) << raw.error();
  auto m = parse(*raw);
  EXPECT_EQ(header(m.get(), "In-Reply-To"), "not an id");
  EXPECT_EQ(header(m.get(), "References"), refs);
  // Folded into short lines, no identifier broken or encoded.
  std::size_t start = raw->find("References: ");
  // Message-Id is the header that follows References in the built text, so its line start marks
  // the end of the folded block.
  std::size_t end = raw->find("\r\nMessage-Id");
  std::string block = raw->substr(start, end - start);
  EXPECT_EQ(block.find("=?"), std::string::npos);
  EXPECT_NE(block.find("\r\n <message-1-"), std::string::npos) << block;
}

// The header lines of every header block of the raw text that break a
// limit: 998 octets for any line, 76 for one holding an encoded word, 78
// for one that could have been folded (a blank stands after its first
// word).
std::vector<std::string> lines_over_their_limits(const std::string& raw) {
  std::vector<std::string> over;
  // An empty line ends a header block and a line starting with two dashes opens the next, so the
  // walk switches between the strict limits for headers and the bare 998 for body lines.
  bool in_header = true;
  std::size_t pos = 0;
  while (pos < raw.size()) {
    // When no CR LF is left, find gives npos; taking the text's size instead keeps the last line
    // and lets the loop end after it.
    const std::size_t end = std::min(raw.find("\r\n", pos), raw.size());
    const std::string line = raw.substr(pos, end - pos);
    pos = end + 2;
    if (line.empty()) {
      in_header = false;
      continue;
    }
    if (line.starts_with("--")) in_header = true;  // a boundary: part headers follow
    if (!in_header && line.size() <= 998) continue;
    const bool word = line.find("=?") != std::string::npos;
    const std::string_view rest = std::string_view(line).substr(line.find_first_not_of(" \t"));
    // Blanks that open a continuation line do not count, as nothing stands before them. "Subject:
    // " with 300 x on the same line could be folded and is reported; the same 300 x on a line of
    // their own, after one blank, are allowed.
    const bool foldable = rest.find_first_of(" \t") != std::string_view::npos;
    if (line.size() > 998 || (word && line.size() > 76) || (foldable && line.size() > 78)) over.push_back(line);
  }
  return over;
}

// Every run of blanks and tabs as one blank.
std::string squeezed(std::string_view text) {
  // "a \t b" becomes "a b", because a blank is added only when the last character written is not
  // one already. A run at the start also stays as one blank, so a caller that wants none there
  // must trim first.
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\t';
    if (!blank) out.push_back(c);
    else if (out.empty() || out.back() != ' ') out.push_back(' ');
  }
  return out;
}

TEST(MimeBuild, HeaderLinesStayWithinTheirLimitsAndReadBackAsGiven) {
  struct Case {
    std::string subject;
    std::string name;
    std::string filename;
  };
  // The fixed rows press on the limits: 1000 blanks in a row exceed a line by themselves, 890
  // backslashes double to 1780 when quoted, and words of 300 and 2000 characters offer no blank to
  // fold at.
  std::vector<Case> cases = {
      {"a" + std::string(1000, ' ') + "b", std::string(890, '\\'), "f" + std::string(1000, ' ') + ".txt"},
      {std::string(300, 'x') + " " + std::string(70, 'y'), std::string(200, 'n'), std::string(2000, 'g') + ".pdf"},
      {"\xCE\x95\xCE\xBD\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCF\x89\xCF\x83\xCE\xB7 " + std::string(40, 'z') +
           " \xF0\x9F\x8E\x89 end",
       "M\xC3\xBCller, Jos\xC3\xA9 (Accounting Department of the Example Company) \"quoted\"",
       "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 " + std::string(150, 'r') + ".pdf"},
  };
  // Subjects and names of random pieces: words, blanks, specials, non-ASCII.
  const std::vector<std::string> pieces = {"a", "word", " ", "  ", "\t", "\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC",
                                           "\xF0\x9F\x8E\x89", ",", "\"", "\\", "(", "=?", "_", "<", "@", "."};
  // The fixed seed makes a failing subject or name come up again on the next run with the same
  // standard library.
  std::mt19937 rng(51);
  for (int i = 0; i < 300; ++i) {
    std::string subject, name;
    for (int n = std::uniform_int_distribution<int>(1, 120)(rng); n > 0; --n) subject += pieces[rng() % pieces.size()];
    for (int n = std::uniform_int_distribution<int>(1, 60)(rng); n > 0; --n) name += pieces[rng() % pieces.size()];
    // The empty file name means that the random rows are sent without an attachment.
    cases.push_back({subject, name, ""});
  }
  for (const Case& c : cases) {
    OutgoingMessage in = basic();
    in.subject = c.subject;
    in.from = {c.name, "carol@example.test"};
    in.reply_to = Mailbox{c.name, "reply@example.test"};
    // This is a single word of 95 characters: over 78, but with no blank inside it may keep a line
    // that long.
    in.in_reply_to = "<" + std::string(80, 'i') + "@example.test>";
    if (!c.filename.empty()) in.attachments = {{c.filename, "application/pdf", "x"}};
    auto raw = build_message(in);
    ASSERT_TRUE(raw) << raw.error();
    // Comparing with an empty list, rather than checking a count, prints the lines that are too
    // long when this fails.
    EXPECT_EQ(lines_over_their_limits(*raw), std::vector<std::string>()) << c.subject;
    // Read back word by word (GMime's own reader joins the Base64 of
    // neighbouring words); blanks around the whole subject are not kept,
    // and this reader joins folded lines with one blank.
    const std::string head = raw->substr(0, raw->find("\r\n\r\n"));
    EXPECT_EQ(squeezed(header_value(head, "Subject")), squeezed(trim_view(c.subject)));
    EXPECT_EQ(header_value(head, "In-Reply-To"), *in.in_reply_to);
    auto m = parse(*raw);
    ASSERT_TRUE(m);
    if (!c.filename.empty()) {
      GMimeObject* part = g_mime_multipart_get_part(GMIME_MULTIPART(g_mime_message_get_mime_part(m.get())), 1);
      EXPECT_EQ(std::string(g_mime_part_get_filename(GMIME_PART(part))), c.filename);
    }
  }
}

TEST(MimeBuild, BodiesThatWouldBreakTheWireAreEncoded) {
  OutgoingMessage in = basic();
  in.body_text = std::string("nul\0byte", 8);
  // A CR without LF cannot stand in the raw text, so quoted-printable has to carry it. The line
  // holding a lone dot is what ends a message in SMTP, and it must come back as content.
  in.body_html = "bare\rCR and a line\n.\nwith a dot";
  auto raw = build_message(in);
  ASSERT_TRUE(raw) << raw.error();
  EXPECT_EQ(raw->find('\0'), std::string::npos);
  EXPECT_TRUE(crlf_only(*raw));
  auto m = parse(*raw);
  GMimeMultipart* alt = GMIME_MULTIPART(g_mime_message_get_mime_part(m.get()));
  GMimeObject* text = g_mime_multipart_get_part(alt, 0);
  EXPECT_EQ(g_mime_part_get_content_encoding(GMIME_PART(text)), GMIME_CONTENT_ENCODING_BASE64);
  EXPECT_EQ(content_of(text), std::string("nul\0byte", 8));
  GMimeObject* html = g_mime_multipart_get_part(alt, 1);
  EXPECT_EQ(g_mime_part_get_content_encoding(GMIME_PART(html)),
            GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
  // The LFs became CR LF, but the bare CR is content: it is kept and not taken for a line end.
  EXPECT_EQ(content_of(html), "bare\rCR and a line\r\n.\r\nwith a dot");
}

TEST(MimeBuild, EachMessageGetsItsOwnMessageIdAndADate) {
  OutgoingMessage in = basic();
  in.subject = "";
  auto a = build_message(in);
  auto b = build_message(in);
  ASSERT_TRUE(a && b);
  auto ma = parse(*a);
  auto mb = parse(*b);
  std::string id_a = g_mime_message_get_message_id(ma.get());
  std::string id_b = g_mime_message_get_message_id(mb.get());
  EXPECT_NE(id_a, id_b);
  // The part after the @ is the domain of the sender's address.
  EXPECT_EQ(id_a.substr(id_a.find('@')), "@example.test");
  EXPECT_NE(g_mime_message_get_date(ma.get()), nullptr);
  // An empty subject is still written.
  EXPECT_NE(a->find("\r\nSubject: \r\n"), std::string::npos);

  // A bracketed address literal is not taken over as the identifier's domain; localhost is used
  // instead.
  in.from.address = "carol@[192.0.2.1]";
  auto literal = build_message(in);
  ASSERT_TRUE(literal);
  // The parsed message is a temporary that lives until the end of this statement, long enough for
  // the identifier to be copied into the string.
  std::string id = g_mime_message_get_message_id(parse(*literal).get());
  EXPECT_EQ(id.substr(id.find('@')), "@localhost");
}

TEST(MimeBuild, MediaTypes) {
  // Blanks around the type are accepted, as are upper case letters and parameters with or without
  // a blank before them, quoted or not.
  const char* good[] = {"text/plain", "application/pdf", " image/png ", "text/plain; charset=utf-8",
                        "text/plain;charset=\"utf-8\"; format=flowed", "application/vnd.ms-excel",
                        "Text/HTML"};
  // After a semicolon a complete name=value must follow, so "text/plain;" and "text/plain; x="
  // fail. Line breaks are refused even inside quotes, since the text after them would begin a new
  // line in the header.
  const char* bad[] = {"", "not a type", "text", "text/", "/plain", "text/plain;", "text/plain; x",
                       "text/plain; x=", "text/pl ain", "text/plain; x=\"a\r\nb\"",
                       "text/plain\r\nX-Evil: 1", "tëxt/plain"};
  for (const char* t : good) EXPECT_TRUE(is_media_type(t)) << t;
  for (const char* t : bad) EXPECT_FALSE(is_media_type(t)) << t;
}

// Attachments go out Base64-encoded whatever they hold, so LF line ends,
// long lines and trailing blanks arrive unchanged; the text bodies keep
// GMime's choice (short ASCII lines as they are, in CR LF lines).
TEST(MimeBuild, AttachmentsAreBase64SoTheirBytesStay) {
  OutgoingMessage in = basic();
  // A PDF is sensitive to such changes: its xref entries are byte offsets and these entry lines
  // end in a blank, so added CRs or trimmed blanks would damage it.
  const std::string pdf =
      "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\nxref\n0 2\n"
      "0000000000 65535 f \n0000000009 00000 n \ntrailer\n<< /Root 1 0 R >>\nstartxref\n9\n%%EOF\n";
  // Mixes CR LF and LF line ends, a trailing blank and a line of 200 characters, so a conversion
  // of line ends, a trim or a rewrap would each show.
  const std::string mixed_ends = "a\r\nb\nc \n" + std::string(200, 'x') + "\n";
  in.attachments = {{"lf.pdf", "application/pdf", pdf},
                    {"notes.txt", "text/plain; charset=utf-8", mixed_ends},
                    {"empty.txt", "text/plain", ""}};
  auto raw = build_message(in);
  ASSERT_TRUE(raw) << raw.error();
  auto m = parse(*raw);
  ASSERT_TRUE(m);
  GMimeMultipart* mixed = GMIME_MULTIPART(g_mime_message_get_mime_part(m.get()));
  ASSERT_EQ(g_mime_multipart_get_count(mixed), 4);
  GMimeObject* text = g_mime_multipart_get_part(GMIME_MULTIPART(g_mime_multipart_get_part(mixed, 0)), 0);
  // DEFAULT means that the part names no transfer encoding: its short ASCII lines went out as they
  // are, unlike the attachments below.
  EXPECT_EQ(g_mime_part_get_content_encoding(GMIME_PART(text)), GMIME_CONTENT_ENCODING_DEFAULT);
  EXPECT_EQ(content_of(text), "Line one\r\nLine two\r\n");
  const std::string expected[] = {pdf, mixed_ends, ""};
  for (int i = 0; i < 3; ++i) {
    GMimeObject* part = g_mime_multipart_get_part(mixed, i + 1);
    EXPECT_EQ(g_mime_part_get_content_encoding(GMIME_PART(part)), GMIME_CONTENT_ENCODING_BASE64) << i;
    // The third attachment is empty; it is still a Base64 part of its own and reads back as an
    // empty string.
    EXPECT_EQ(content_of(part), expected[i]) << i;
  }
}

}  // namespace
