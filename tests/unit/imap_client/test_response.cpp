#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imap_client/response.hpp"
#include "response_cases.hpp"

namespace vantaro::imap {
namespace {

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

  p = parse_response("* LIST (\\HasChildren) \"/\" {5}\r\nA\r\nB\"\r\n");
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_TRUE(p.response.values.at(2).is_string());
  EXPECT_EQ(p.response.values.at(2).str(), "A\r\nB\"");
}

}  // namespace
}  // namespace vantaro::imap
