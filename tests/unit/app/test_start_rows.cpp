// The page's start rows read from a real store file: the accounts in their
// stored order with the first one's cached INBOX rows, nothing without an
// account, and a missing store left missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>

#include "app/start_rows.hpp"
#include "base/json.hpp"
#include "db/accounts.hpp"
#include "db/store_fixture.hpp"

namespace vantaro {
namespace {

class StartRowsTest : public db::testing::StoreTest {};

TEST_F(StartRowsTest, NothingWithoutAStoreOrAnAccountAndAMissingStoreStaysMissing) {
  EXPECT_EQ(start_rows_text(db_file()), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(db_file()));
  { auto db = open(); }
  EXPECT_EQ(start_rows_text(db_file()), std::nullopt);
}

TEST_F(StartRowsTest, TheFirstListedAccountWithItsCachedInboxNewestFirst) {
  auto db = open();
  const db::EditStamp stamp{"2024-01-01T00:00:00Z", "dev"};
  db::AccountFields home;
  home.label = "Home";
  db::AccountFields work;
  work.label = "Work";
  auto home_id = db::insert_account(db, home, "", "", stamp);
  auto work_id = db::insert_account(db, work, "", "", stamp);
  ASSERT_TRUE(home_id && work_id);
  // Work is listed first, so it is the account the page makes active.
  ASSERT_TRUE(db::reorder_accounts(db, {*work_id, *home_id}, stamp));
  for (const auto& [account, mailbox, uid, subject] :
       {std::tuple{*work_id, "INBOX", 3u, "older"}, {*work_id, "INBOX", 9u, "newer \xE2\x80\xA8 \"quoted\""},
        {*work_id, "Archive", 4u, "archived"}, {*home_id, "INBOX", 5u, "home's"}}) {
    ASSERT_TRUE(db.run("INSERT INTO mail_messages (account_id, mailbox, uid, subject, seen) VALUES (?1, ?2, ?3, ?4, 1)",
                       account, std::string(mailbox), uid, std::string(subject)));
  }
  auto text = start_rows_text(db_file());
  ASSERT_TRUE(text);
  const Json rows = Json::parse(*text);
  EXPECT_EQ(rows["accountId"], *work_id);
  EXPECT_EQ(rows["mailbox"], "INBOX");
  ASSERT_EQ(rows["accounts"].size(), 2u);
  EXPECT_EQ(rows["accounts"][0]["label"], "Work");
  EXPECT_FALSE(rows["accounts"][0].contains("password"));
  ASSERT_EQ(rows["headers"].size(), 2u);
  EXPECT_EQ(rows["headers"][0]["uid"], 9);
  EXPECT_EQ(rows["headers"][0]["subject"], "newer \xE2\x80\xA8 \"quoted\"");
  EXPECT_EQ(rows["headers"][0]["seen"], true);
  EXPECT_EQ(rows["headers"][1]["uid"], 3);
}

}  // namespace
}  // namespace vantaro
