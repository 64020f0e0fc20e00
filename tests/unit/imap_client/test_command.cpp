/*
 * Checks how a command's arguments become bytes for the wire, with no session or transport. Most
 * cases build a Command by chained calls, ask valid(), then compare its segments or the single
 * string wire() joins them into. The last test stands apart and covers the order of mailbox names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imap_client/command.hpp"
#include "imap_client/connect.hpp"

namespace vantaro::imap {
namespace {

// The command as it would go out, with each literal shown after its {n}.
std::string wire(const Command& c) {
  std::string out;
  for (const auto& seg : c.segments()) {
    out += seg.text;
    // The {n} already ends the segment's text, so only the line break and the content are added.
    if (seg.has_literal) out += "\r\n" + seg.literal;
  }
  return out;
}

TEST(ImapCommand, StringsAreQuotedOrSentAsLiterals) {
  struct Case {
    std::string in;
    std::string expected;
  };
  // Quotes and backslashes are escaped, while 8-bit bytes, CR and LF force a literal. The count is
  // in bytes: the eight letters of the sixth case make {9}.
  const std::vector<Case> cases = {
      {"INBOX", "SELECT \"INBOX\""},
      {"", "SELECT \"\""},
      {"Sent Items", "SELECT \"Sent Items\""},
      {"a\"b\\c", "SELECT \"a\\\"b\\\\c\""},
      {"[Gmail]/Sent Mail", "SELECT \"[Gmail]/Sent Mail\""},
      {"Entw\xC3\xBCrfe", "SELECT {9}\r\nEntw\xC3\xBCrfe"},
      {"line\r\nbreak", "SELECT {11}\r\nline\r\nbreak"},
      {"bare\nLF", "SELECT {7}\r\nbare\nLF"},
  };
  for (const auto& c : cases) {
    Command cmd("SELECT");
    cmd.string(c.in);
    ASSERT_TRUE(cmd.valid()) << c.in;
    EXPECT_EQ(wire(cmd), c.expected) << c.in;
  }
}

TEST(ImapCommand, LineBreaksAndNulNeverReachTheCommandLine) {
  Command nul("LOGIN");
  // The explicit length keeps the NUL and what follows; from the bare pointer the string would be
  // just "pa".
  nul.string("user").string(std::string("pa\0ss", 5));
  EXPECT_FALSE(nul.valid());

  Command injected("UID FETCH");
  injected.atom("1:*").atom("(FLAGS)\r\nV9 DELETE INBOX");
  EXPECT_FALSE(injected.valid());

  Command literal_nul("APPEND");
  literal_nul.string("INBOX").literal(std::string("a\0b", 3));
  EXPECT_FALSE(literal_nul.valid());
}

TEST(ImapCommand, LiteralsSplitTheLineIntoSegments) {
  Command cmd("LOGIN");
  cmd.string("olga").string("q\"uo\\te \xC3\xBC");
  ASSERT_TRUE(cmd.valid());
  ASSERT_EQ(cmd.segments().size(), 2u);
  EXPECT_EQ(cmd.segments()[0].text, "LOGIN \"olga\" {10}");
  EXPECT_EQ(cmd.segments()[0].literal, "q\"uo\\te \xC3\xBC");
  // A literal at the end still leaves an empty segment behind it.
  EXPECT_EQ(cmd.segments()[1].text, "");

  Command append("APPEND");
  append.string("Sent").literal("x").atom("tail");
  EXPECT_EQ(wire(append), "APPEND \"Sent\" {1}\r\nx tail");
}

TEST(MailboxNames, SortedByBytesWithExactDuplicatesDropped) {
  // Byte order: I (0x49) comes before [ (0x5B), and that before d (0x64).
  EXPECT_EQ(sorted_unique_names({"INBOX", "drafts", "Archive", "[Work]/Reports", "INBOX"}),
            (std::vector<std::string>{"Archive", "INBOX", "[Work]/Reports", "drafts"}));
  EXPECT_EQ(sorted_unique_names({"INBOX", "Inbox"}), (std::vector<std::string>{"INBOX", "Inbox"}));
  EXPECT_EQ(sorted_unique_names({"Sent Items", "Sent", "\xC3\x84rger", "Z"}),
            (std::vector<std::string>{"Sent", "Sent Items", "Z", "\xC3\x84rger"}));
  EXPECT_TRUE(sorted_unique_names({}).empty());
}

}  // namespace
}  // namespace vantaro::imap
