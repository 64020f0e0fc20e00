/*
 * Checks when a failed command asks for its target mailbox to be created, and which move targets
 * have a special use to create them with.
 */
#include <gtest/gtest.h>

#include "mail/missing_mailbox.hpp"

namespace vantaro::mail {
namespace {

TEST(MissingMailbox, TryCreateIsReadFromTheResponseCodeOnly) {
  struct Case {
    Error error;
    bool asks;
  };
  // The code matches whole and in any case: "trycreate" counts, "TRYCREATEX" does not, and another
  // code outweighs a [TRYCREATE] in the text.
  const Case cases[] = {
      {Err(ErrorKind::refused, "NO [TRYCREATE] Mailbox doesn't exist: Trash", "TRYCREATE"), true},
      {Err(ErrorKind::refused, "anything", "trycreate"), true},
      {Err(ErrorKind::refused, "NO [TRYCREATE] x", "ALREADYEXISTS"), false},
      {Err(ErrorKind::refused, "NO [TRYCREATEX] no", "TRYCREATEX"), false},
      // A text alone never says so: only the code the client read does.
      {Err("NO [TRYCREATE] Mailbox doesn't exist: Trash (0.001 + 0.000 secs)."), false},
      {Err(ErrorKind::connection, "connection is closed"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(asks_to_create(c.error), c.asks) << c.error.message;
}

TEST(MissingMailbox, OnlyThePageTargetsAreCreated) {
  EXPECT_EQ(move_target_use("Trash"), "\\Trash");
  EXPECT_EQ(move_target_use("Spam"), "\\Junk");
  EXPECT_EQ(move_target_use("Archive"), "\\Archive");
  // Names are matched by exact case, so "trash" gets no use.
  EXPECT_EQ(move_target_use("trash"), std::nullopt);
  EXPECT_EQ(move_target_use("Projects"), std::nullopt);
}

}  // namespace
}  // namespace vantaro::mail
