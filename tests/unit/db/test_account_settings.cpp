/*
 * Checks read_send_settings against account rows written straight into the test's own SQLite
 * store. One test stores a full row with odd but readable values and compares the result field by
 * field; the other spoils one column at a time and expects an error. Both close their Database
 * before the read, because read_send_settings takes just the account id and has to open the store
 * itself.
 */
#include <gtest/gtest.h>

#include "db/account_settings.hpp"
#include "store_fixture.hpp"

namespace vantaro::db {
namespace {

using testing::StoreTest;

TEST_F(StoreTest, SendSettingsReadAllElevenColumnsOfAnyAccountRow) {
  {
    Database db = open();
    // The ports show the narrowing to 16 bits: 65536 + 993 = 66529 must read as 993, and 65536 * 3
    // + 465 as 465. A smtp_use_tls of -1 counts as true, and a filled deleted_at does not hide the
    // row.
    ASSERT_TRUE(db.run("INSERT INTO accounts (id, label, host, port, username, enc_password, use_tls, "
                       "smtp_host, smtp_port, smtp_username, enc_smtp_password, smtp_use_tls, "
                       "display_name, created_at, deleted_at) VALUES ('a', 'Work', 'imap.test', "
                       "65536 + 993, ' carol@example.test ', 'enc-i', 0, 'smtp.test', 65536 * 3 + 465, "
                       "'sam', 'enc-s', -1, ' Carol ', 'x', 'gone')")
                    .ok());
  }
  auto s = read_send_settings("a");
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->imap.host, "imap.test");
  EXPECT_EQ(s->imap.port, 993);
  EXPECT_EQ(s->imap.username, " carol@example.test ");  // as stored
  EXPECT_EQ(s->imap.enc_password, "enc-i");
  EXPECT_FALSE(s->imap.use_tls);
  EXPECT_EQ(s->smtp.smtp_host, "smtp.test");
  EXPECT_EQ(s->smtp.smtp_port, 465);
  EXPECT_EQ(s->smtp.smtp_username, "sam");
  EXPECT_EQ(s->smtp.enc_smtp_password, "enc-s");
  EXPECT_TRUE(s->smtp.smtp_use_tls);
  EXPECT_EQ(s->display_name, " Carol ");

  EXPECT_EQ(read_send_settings("none").error(), "Account not found: Query returned no rows");
}

TEST_F(StoreTest, SendSettingsWithAMistypedColumnReadAsNotFound) {
  const char* edits[] = {"port = 'x'", "smtp_use_tls = 'yes'", "display_name = x'41'",
                         "enc_smtp_password = x'00'"};
  for (const char* edit : edits) {
    {
      Database db = open();
      ASSERT_TRUE(db.run("DELETE FROM accounts").ok());
      ASSERT_TRUE(db.run("INSERT INTO accounts (id, label, host, port, username, enc_password, "
                         "created_at) VALUES ('a', 'l', 'h', 993, 'u', 'p', 'x')")
                      .ok());
      ASSERT_TRUE(db.run(std::string("UPDATE accounts SET ") + edit).ok());
    }
    auto s = read_send_settings("a");
    ASSERT_FALSE(s) << edit;
    EXPECT_EQ(s.error().rfind("Account not found: ", 0), 0u) << s.error();
    // Ruling out the no-rows text proves that the row was found and that its column caused the
    // error.
    EXPECT_NE(s.error(), "Account not found: Query returned no rows") << edit;
  }
}

}  // namespace
}  // namespace vantaro::db
