#include <gtest/gtest.h>

#include "mail/missing_mailbox.hpp"

namespace vantaro::mail {
namespace {

TEST(MissingMailbox, TryCreateIsReadFromTheResponseCodeOnly) {
  struct Case {
    Error error;
    bool asks;
  };
  const Case cases[] = {
      {Err(ErrorKind::refused, "NO [TRYCREATE] Mailbox doesn't exist: Trash", "TRYCREATE"), true},
      {Err(ErrorKind::refused, "anything", "trycreate"), true},
      {Err(ErrorKind::refused, "NO [TRYCREATE] x", "ALREADYEXISTS"), false},
      // A refusal whose code is not carried yet: read where the client writes it.
      {Err("NO [TRYCREATE] Mailbox doesn't exist: Trash (0.001 + 0.000 secs)."), true},
      {Err("NO [TRYCREATE]"), true},
      {Err("NO [TRYCREATEX] no"), false},
      {Err("NO Mailbox doesn't exist [TRYCREATE]"), false},
      {Err("uid_copy failed: NO [TRYCREATE] x"), false},
      {Err("connection is closed"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(asks_to_create(c.error), c.asks) << c.error.message;
}

TEST(MissingMailbox, OnlyThePageTargetsAreCreated) {
  EXPECT_EQ(move_target_use("Trash"), "\\Trash");
  EXPECT_EQ(move_target_use("Spam"), "\\Junk");
  EXPECT_EQ(move_target_use("Archive"), "\\Archive");
  EXPECT_EQ(move_target_use("trash"), std::nullopt);
  EXPECT_EQ(move_target_use("Projects"), std::nullopt);
}

}  // namespace
}  // namespace vantaro::mail
