/*
 * Checks the two mailbox parsers through tables and single calls. One parser takes a single
 * mailbox and yields a display name and a bare address, the other cuts a comma-separated list into
 * such mailboxes. Both return a value or an error text, and their second argument is the field
 * word that the error text repeats. A result is tested for success before it is dereferenced,
 * since a failed one holds only the error.
 */
#include <gtest/gtest.h>

#include <string>

#include "helpers/mailbox.hpp"

namespace {

using vantaro::helpers::parse_mailbox;
using vantaro::helpers::parse_mailbox_list;

TEST(Mailbox, AcceptsTheFormsOfOneMailbox) {
  struct Case {
    const char* text;
    const char* name;
    const char* address;
  };
  // Quotes are treated differently on the two sides: a quoted display name loses its quotes and
  // backslashes, while a quoted local part such as "john doe" keeps its quotes in the address.
  // Unquoted name words are joined by one space, and blanks around the @ inside angle brackets are
  // dropped.
  const Case cases[] = {
      {"ana@example.test", "", "ana@example.test"},
      {"  ana@example.test\t", "", "ana@example.test"},
      {"<ana@example.test>", "", "ana@example.test"},
      {"Ana Ruiz <ana@example.test>", "Ana Ruiz", "ana@example.test"},
      {"Ana   Ruiz<ana@example.test>", "Ana Ruiz", "ana@example.test"},
      {"\"Ruiz, Ana\" <ana@example.test>", "Ruiz, Ana", "ana@example.test"},
      {"\"Ana \\\"the\\\" Ruiz\" <ana@example.test>", "Ana \"the\" Ruiz", "ana@example.test"},
      {"\"\" <ana@example.test>", "", "ana@example.test"},
      {"Dr. Ana Q. Ruiz <ana@example.test>", "Dr. Ana Q. Ruiz", "ana@example.test"},
      {"Jörg Müller <jörg@bücher.example>", "Jörg Müller", "jörg@bücher.example"},
      {"\"Zoë 🙂\" <zoe@example.test>", "Zoë 🙂", "zoe@example.test"},
      {"first.last+tag@sub.example.test", "", "first.last+tag@sub.example.test"},
      {"\"john doe\"@example.test", "", "\"john doe\"@example.test"},
      {"ana@localhost", "", "ana@localhost"},
      {"ana@[192.0.2.1]", "", "ana@[192.0.2.1]"},
      {"Ana < ana @ example.test >", "Ana", "ana@example.test"},
  };
  for (const Case& c : cases) {
    auto m = parse_mailbox(c.text, "recipient");
    ASSERT_TRUE(m) << c.text << ": " << m.error();
    EXPECT_EQ(m->display_name, c.name) << c.text;
    EXPECT_EQ(m->address, c.address) << c.text;
  }
}

TEST(Mailbox, RefusesEverythingElseWithTheKindAndTheText) {
  const char* cases[] = {
      "", "   ", "bad@@", "bad@@example.test", "ana", "ana@", "@example.test", "ana@example.",
      "ana..b@example.test", ".ana@example.test", "ana@example..test",
      "a@example.test, b@example.test",          // two addresses
      "a@example.test b@example.test",
      "Ana <a@example.test> <b@example.test>",
      "Ana (work) <ana@example.test>",           // comment
      "ana@example.test (work)",
      "Team: ana@example.test;",                 // group
      "Ana \"Q\" Ruiz <ana@example.test>",       // quoted and unquoted words mixed
      "\"Ana \"Q\" Ruiz\" <ana@example.test>",   // the From text of a name holding quotes
      "\"Ana <ana@example.test>",                // unterminated quote
      "Ana <ana@example.test",                   // unterminated angle
      "Ana ana@example.test>",
      ". Ana <ana@example.test>",
      "ana@exa mple.test",
      "ana@[192.0.2.1",
      "ana@example.test\r\nBcc: x@example.test", // line break
      "ana\x01@example.test",
      "\xff\xfe@example.test",                   // not UTF-8
      "ana@example.test\x7f",
  };
  for (const char* text : cases) {
    auto m = parse_mailbox(text, "recipient");
    ASSERT_FALSE(m) << text;
    // The text is echoed whole and untrimmed, so three blanks come back as three blanks after the
    // colon.
    EXPECT_EQ(m.error(), std::string("Invalid recipient address: ") + text);
  }
  // The explicit length 18 counts 16 address bytes, the NUL and the x. Without it the string would
  // end at the NUL and leave a valid address.
  auto nul = parse_mailbox(std::string("ana@example.test\0x", 18), "cc");
  EXPECT_FALSE(nul);
}

TEST(Mailbox, ListSplitsAtCommasBetweenAddressesAndSkipsEmptyPieces) {
  // Blank pieces alone make an empty list and no error, although parse_mailbox refuses blank text.
  auto none = parse_mailbox_list(" , ,\t,, ", "cc");
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->empty());

  auto two = parse_mailbox_list(" Ana <a@example.test> ,, b@example.test ,", "cc");
  ASSERT_TRUE(two) << two.error();
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ((*two)[0].display_name, "Ana");
  EXPECT_EQ((*two)[0].address, "a@example.test");
  EXPECT_EQ((*two)[1].address, "b@example.test");

  // The first bad piece is named, trimmed; later pieces are not looked at.
  auto bad = parse_mailbox_list("a@example.test,  not an address , also@@bad", "bcc");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "Invalid bcc address: not an address");

  // Only commas outside quoted strings, comments and angle brackets split.
  auto quoted = parse_mailbox_list(
      "\"Ruiz, Ana\" <ana@example.test>, \"Doe \\\", J\" <j@example.test>", "cc");
  ASSERT_TRUE(quoted) << quoted.error();
  // The escaped quote in the second name does not close the string, so the comma after it does not
  // split.
  ASSERT_EQ(quoted->size(), 2u);
  EXPECT_EQ((*quoted)[0].display_name, "Ruiz, Ana");
  EXPECT_EQ((*quoted)[1].display_name, "Doe \", J");
  auto angle = parse_mailbox_list("a@example.test, <odd,x@example.test>", "cc");
  ASSERT_FALSE(angle);
  // A split at the inner comma would have named only "<odd" here.
  EXPECT_EQ(angle.error(), "Invalid cc address: <odd,x@example.test>");
  auto comment = parse_mailbox_list("a@example.test (Ops, EU), b@example.test", "cc");
  ASSERT_FALSE(comment);
  // The splitter steps over the comment, then the mailbox parser refuses the whole piece because
  // of it.
  EXPECT_EQ(comment.error(), "Invalid cc address: a@example.test (Ops, EU)");
}

}  // namespace
