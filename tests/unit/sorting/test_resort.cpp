// The vendor re-sort against another connection that writes at the same
// time: the re-sort's transaction takes the write lock when it begins, so it
// waits out the other writer instead of failing its updates.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "db/database.hpp"
#include "db/store_fixture.hpp"
#include "sorting/resort.hpp"

namespace vantaro::sorting {
namespace {

class Resort : public db::testing::StoreTest {};

TEST_F(Resort, AVendorResortWaitsOutAnotherWriterAndStillMovesItsMessages) {
  db::Database conn = open();
  ASSERT_TRUE(
      conn.run("INSERT INTO vendors (id, vendor_name, vendor_url, folder, created_at, updated_at) "
               "VALUES ('v1', 'Shop', 'shop.example', 'Shopping', '', '')"));
  for (const char* account : {"acc1", "acc2"}) {
    ASSERT_TRUE(conn.run(
        "INSERT INTO mail_messages (account_id, mailbox, uid, from_addr) VALUES (?1, 'INBOX', 1, "
        "'orders@shop.example'), (?1, 'INBOX', 2, 'someone@else.test')",
        account));
  }

  // Another connection holds the write lock for a moment and writes.
  auto other = db::Database::open_file(db_file());
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->exec("BEGIN IMMEDIATE"));
  std::thread holder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    (void)other->exec("UPDATE mail_messages SET subject = 'seen elsewhere' WHERE uid = 2");
    (void)other->exec("COMMIT");
  });
  resort_vendor_messages(conn, "shop.example");
  holder.join();

  EXPECT_EQ(one(conn, "SELECT group_concat(folder, ',') FROM mail_messages WHERE uid = 1"),
            "Shopping,Shopping");
  EXPECT_EQ(one(conn, "SELECT group_concat(subject, ',') FROM mail_messages WHERE uid = 2"),
            "seen elsewhere,seen elsewhere");
}

}  // namespace
}  // namespace vantaro::sorting
