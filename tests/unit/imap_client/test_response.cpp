/*
 * Checks that ResponseReader turns a server's byte stream into the same responses however the
 * reads are cut, and that its size bounds hold. The table tests run each case's input through
 * read_all, which feeds a fresh reader piece by piece, drains it after each piece and renders
 * every outcome as one line of text to compare with the expected lines. The remaining tests drive
 * a reader or parse_response directly, to look at fields the rendering flattens and at what next
 * gives while a response is still incomplete or after a fault.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imap_client/response.hpp"
#include "response_cases.hpp"

namespace vantaro::imap {
namespace {

// Keeps quoted strings and literals apart in the text: abc gives "abc" when quoted and {3}abc as a
// literal, so taking one for the other fails the comparison. Lists recurse with one blank between
// items, and an empty list gives ().
std::string render(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Atom:
      return v.text;
    case Value::Kind::Quoted:
      return "\"" + v.text + "\"";
    case Value::Kind::Literal:
      return "{" + std::to_string(v.text.size()) + "}" + v.text;
    case Value::Kind::Nil:
      return "NIL";
    case Value::Kind::List: {
      std::string out = "(";
      for (std::size_t i = 0; i < v.items.size(); ++i) {
        if (i > 0) out += " ";
        out += render(v.items[i]);
      }
      return out + ")";
    }
  }
  return "?";
}

// Each failed outcome becomes the same ERR, so a table comparison shows that parsing failed but
// not why. Continuations return early, before the tag, number and name are looked at.
std::string render(const ParseOutcome& p) {
  if (!p.ok) return "ERR";
  const Response& r = p.response;
  if (r.kind == Response::Kind::Continuation) return r.text.empty() ? "+" : "+ " + r.text;
  std::string out = r.kind == Response::Kind::Tagged ? r.tag : "*";
  if (r.number) out += " " + std::to_string(*r.number);
  if (r.is_status()) {
    out += " " + r.status;
    if (!r.code.empty()) out += " [" + r.code + "]";
    if (!r.text.empty()) out += " " + r.text;
    return out;
  }
  out += " " + r.name;
  for (const Value& v : r.values) out += " " + render(v);
  return out;
}

// Feeds the pieces in order and drains the reader after each one.
std::vector<std::string> read_all(const std::vector<std::string>& pieces) {
  ResponseReader reader;
  std::vector<std::string> out;
  for (const std::string& piece : pieces) {
    reader.feed(piece);
    while (auto p = reader.next()) out.push_back(render(*p));
  }
  // Bytes left over count as a failure, so each table input must end exactly where its last
  // response ends.
  EXPECT_EQ(reader.buffered(), 0u);
  return out;
}

TEST(ImapResponseReader, TableFedWhole) {
  for (const auto& c : test::response_cases()) {
    EXPECT_EQ(read_all({c.input}), c.expected) << c.name;
  }
}

// However the stream is cut into reads (inside literals, inside their
// length, between CR and LF), the same responses come out.
TEST(ImapResponseReader, TableSplitAtEveryPosition) {
  for (const auto& c : test::response_cases()) {
    const std::string& in = c.input;
    std::vector<std::string> bytes;
    for (char ch : in) bytes.emplace_back(1, ch);
    EXPECT_EQ(read_all(bytes), c.expected) << c.name << " byte by byte";
    // The cut runs from 1 to size - 1, so both halves hold at least one byte; an input of n bytes
    // gives n - 1 splits.
    for (std::size_t cut = 1; cut < in.size(); ++cut) {
      EXPECT_EQ(read_all({in.substr(0, cut), in.substr(cut)}), c.expected)
          << c.name << " cut at " << cut;
    }
  }
}

TEST(ImapResponseReader, IncompleteInputWaitsForMore) {
  ResponseReader reader;
  reader.feed("* 1 FETCH (BODY[] {10}\r\n01234");
  EXPECT_FALSE(reader.next().has_value());
  // Five bytes came before and five come now, which completes the {10} literal; the closing
  // bracket follows, but without CR LF the response is still not handed out.
  reader.feed("56789)");
  EXPECT_FALSE(reader.next().has_value());
  reader.feed("\r\n");
  auto p = reader.next();
  ASSERT_TRUE(p.has_value());
  ASSERT_TRUE(p->ok) << p->error;
  EXPECT_EQ(p->response.values[0].items[1].text, "0123456789");
}

TEST(ImapResponseReader, ValuesAndCodes) {
  auto p = parse_response("* OK [UIDNEXT 42] Predicted next UID\r\n");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.response.code_name(), "UIDNEXT");
  EXPECT_EQ(p.response.code_args(), "42");

  p = parse_response("* 2 fetch (uid 9 flags (\\Seen))\r\n");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.response.name, "FETCH");
  const Value& list = p.response.values.at(0);
  EXPECT_TRUE(list.items.at(0).is_atom("UID"));
  EXPECT_EQ(list.items.at(1).str(), "9");
  EXPECT_TRUE(list.items.at(3).is_list());
  EXPECT_EQ(list.items.at(3).str(), "");

  // The five literal bytes are A, CR, LF, B and a quote. Neither the line end nor the quote inside
  // them may end the response or open a string.
  p = parse_response("* LIST (\\HasChildren) \"/\" {5}\r\nA\r\nB\"\r\n");
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_TRUE(p.response.values.at(2).is_string());
  EXPECT_EQ(p.response.values.at(2).str(), "A\r\nB\"");
}

// A server may not make the reader hold more than the bounds: an announced
// literal beyond kMaxLiteral is refused before any of its bytes arrives, a
// line beyond kMaxLine as soon as that many bytes have come without its end,
// and nothing is handed out after either (the stream is out of step).
TEST(ImapResponseReader, BoundsEndTheStream) {
  const std::string too_long_literal = "literal too large: 268435457 bytes (limit 268435456)";
  const std::string too_long_line = "response line too long (limit 1048576 bytes)";
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string error;  // empty: no fault expected
  };
  // "* OK " is 5 bytes and CR LF 2, so kMaxLine - 7 filler bytes make a line of exactly kMaxLine,
  // its line end included.
  const std::string line_at_limit = "* OK " + std::string(kMaxLine - 7, 'x') + "\r\n";
  const std::vector<Case> cases = {
      {"literal one past the limit", {"* 1 FETCH (BODY[] {268435457}\r\n", "more bytes"}, too_long_literal},
      {"literal of 3 GiB", {"* 1 FETCH (BODY[] {3221225472}\r\n"},
       "literal too large: 3221225472 bytes (limit 268435456)"},
      {"line without an end", {std::string(kMaxLine, 'a'), "b"}, too_long_line},
      {"line over the limit in one piece", {"* OK " + std::string(2 * kMaxLine, 'x') + "\r\n"}, too_long_line},
      {"line parts around a literal together over the limit",
       {"* 1 FETCH (X {1}\r\nz Y \"" + std::string(kMaxLine, 'y') + "\")\r\n"}, too_long_line},
      {"line exactly at the limit", {line_at_limit}, ""},
  };
  for (const Case& c : cases) {
    ResponseReader reader;
    std::vector<ParseOutcome> out;
    for (const std::string& piece : c.pieces) {
      reader.feed(piece);
      while (auto p = reader.next()) out.push_back(std::move(*p));
    }
    // One outcome for all pieces together: pieces fed after the fault must not add a second.
    ASSERT_EQ(out.size(), 1u) << c.name;
    if (c.error.empty()) {
      EXPECT_TRUE(out[0].ok) << c.name << ": " << out[0].error;
      continue;
    }
    EXPECT_FALSE(out[0].ok) << c.name;
    EXPECT_TRUE(out[0].fatal) << c.name;
    EXPECT_EQ(out[0].error, c.error) << c.name;
    EXPECT_EQ(reader.buffered(), 0u) << c.name;
    reader.feed("* OK later\r\n");
    EXPECT_FALSE(reader.next().has_value()) << c.name << ": a response after the fault";
  }
}

// A literal of the largest size allowed is taken whole, with the bytes of
// the next response behind it in the same read.
TEST(ImapResponseReader, LiteralAtTheLimitIsRead) {
  ResponseReader reader;
  reader.feed("* 1 FETCH (UID 5 BODY[] {" + std::to_string(kMaxLiteral) + "}\r\n");
  std::string chunk(1 << 20, 'm');
  // left is unsigned, so kMaxLiteral must stay a multiple of the chunk size or the subtraction
  // wraps past zero and the loop runs on. Here 268435456 / 1048576 gives 256 rounds.
  for (std::uint64_t left = kMaxLiteral; left > 0; left -= chunk.size()) {
    EXPECT_FALSE(reader.next().has_value());
    reader.feed(chunk);
  }
  reader.feed(")\r\nV1 OK done\r\n");
  auto p = reader.next();
  ASSERT_TRUE(p.has_value());
  ASSERT_TRUE(p->ok) << p->error;
  const Value& body = p->response.values.at(0).items.at(3);
  EXPECT_EQ(body.text.size(), kMaxLiteral);
  EXPECT_EQ(body.text.find_first_not_of('m'), std::string::npos);
  auto done = reader.next();
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(done->response.tag, "V1");
}

}  // namespace
}  // namespace vantaro::imap
