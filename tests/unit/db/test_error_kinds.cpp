// The store's failures carry their kind through every layer's words:
// the store's own faults, and settings that are missing or wrong.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "db/account_settings.hpp"
#include "db/contacts.hpp"
#include "store_fixture.hpp"

namespace vantaro::db {
namespace {

using testing::StoreTest;

TEST_F(StoreTest, FailuresOfTheStoreAndOfItsSettingsHaveTheirKinds) {
  {
    Database db = open();
    ASSERT_TRUE(db.run("INSERT INTO accounts (id, label, host, port, username, enc_password, use_tls, "
                       "created_at) VALUES ('a', 'Work', 'imap.test', 'x', 'u', 'p', 1, 'now')")
                    .ok());
  }
  // A row whose setting has the wrong type, and no row at all.
  auto mistyped = read_send_settings("a");
  ASSERT_FALSE(mistyped);
  EXPECT_EQ(mistyped.error_kind(), ErrorKind::configuration) << mistyped.error();
  auto missing = read_send_settings("none");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Account not found: Query returned no rows");
  EXPECT_EQ(missing.error_kind(), ErrorKind::configuration);

  // The engine's refusal, under the words of the layer that asked.
  Database db = open();
  ASSERT_TRUE(db.exec("CREATE TRIGGER refuse BEFORE INSERT ON contacts BEGIN "
                      "SELECT RAISE(ABORT, 'refused by the store'); END")
                  .ok());
  auto refused = save_contact(db, Contact{.id = "c1", .email = "a@example.test"}, false, EditStamp{"now", "dev"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Contact save failed: refused by the store");
  EXPECT_EQ(refused.error_kind(), ErrorKind::store);
}

TEST_F(StoreTest, OpeningFailuresHaveTheirKinds) {
  // A file where the data directory belongs.
  std::ofstream(dir()) << "not a directory";
  auto blocked = open_database();
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "Could not create app data dir: Not a directory");
  EXPECT_EQ(blocked.error_kind(), ErrorKind::store);

  // Neither variable names a place for the data directory.
  const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  auto nowhere = open_database();
  if (!home.empty()) ::setenv("HOME", home.c_str(), 1);
  ASSERT_FALSE(nowhere);
  EXPECT_EQ(nowhere.error(), "Could not find data directory");
  EXPECT_EQ(nowhere.error_kind(), ErrorKind::configuration);
}

}  // namespace
}  // namespace vantaro::db
