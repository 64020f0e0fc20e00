// The message-cache statements of the mail jobs on a real store: the
// prefetch's two look-ups (which sources count as missing, the cached
// flags, no statement left holding the store), and the failed-deletion
// bookkeeping with its five-attempt limit, and the stale re-classification
// read going through the index of marked rows, also on an older store.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "db/message_cache.hpp"
#include "store_fixture.hpp"

namespace vantaro::db::testing {
namespace {

class MailJobsCacheTest : public CacheTest {};

TEST_F(MailJobsCacheTest, PrefetchLookupsTellMissingSourcesAndReadTheCachedFlags) {
  seed(1, "raw_source = ''");
  seed(2, "raw_source = x''");
  seed(3, "raw_source = x'00ff', seen = 1");
  seed(4, "raw_source = 'text source', flagged = 9");
  seed(5, "raw_source = '', seen = 'yes'");
  auto lookups = PrefetchLookups::prepare(db_);
  ASSERT_TRUE(lookups.ok()) << lookups.error();
  std::vector<bool> lacking;
  for (std::uint32_t uid = 1; uid <= 6; ++uid) lacking.push_back(lookups->lacks_source("acc", "INBOX", uid));
  EXPECT_EQ(lacking, (std::vector<bool>{true, true, false, false, true, false}));
  EXPECT_FALSE(lookups->lacks_source("other", "INBOX", 1));

  auto flags = [&](std::uint32_t uid) {
    auto f = lookups->cached_flags("acc", "INBOX", uid);
    return std::to_string(f.seen) + std::to_string(f.flagged);
  };
  EXPECT_EQ(flags(3), "10");
  EXPECT_EQ(flags(4), "01");
  EXPECT_EQ(flags(5), "00") << "a value that is not an integer reads as false";
  EXPECT_EQ(flags(6), "00") << "no row";

  // Between look-ups no statement holds the store: another connection writes
  // at once, without waiting on the busy timeout.
  auto other = Database::open_file(db_file());
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(other->exec("PRAGMA busy_timeout = 0").ok());
  EXPECT_TRUE(other->run("UPDATE mail_messages SET subject = 'written' WHERE uid = 1").ok());
}

TEST_F(MailJobsCacheTest, FailedDeletionsCountUpAndStopBeingDueAtFive) {
  seed(1, "delete_status = 'pending', delete_after_at = '2020-01-01T00:00:00+00:00', delete_attempts = 3");
  seed(2, "delete_status = 'pending', delete_after_at = '2020-01-02T00:00:00+00:00'");
  const DueDeletion first{"acc", "INBOX", 1};
  record_delete_failure(db_, first, "IMAP connect failed: refused");
  EXPECT_EQ(one(db_, "SELECT delete_attempts || '|' || last_delete_error || '|' || delete_status FROM "
                     "mail_messages WHERE uid = 1"),
            "4|IMAP connect failed: refused|pending");
  ASSERT_EQ(list_due_deletions(db_).size(), 2u);
  record_delete_failure(db_, first, "again");
  const auto due = list_due_deletions(db_);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].uid, 2u);
}

// The statements a connection prepares and runs, as SQLite traces them.
int keep_statement(unsigned, void* context, void* statement, void*) {
  static_cast<std::vector<std::string>*>(context)->push_back(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
  return 0;
}

TEST_F(MailJobsCacheTest, StaleReadUsesTheIndexOfMarkedRowsAlsoOnAStoreMadeWithoutIt) {
  // A store from before the index: the next open adds it.
  ASSERT_TRUE(db_.exec("DROP INDEX idx_mail_messages_reclassify").ok());
  db_ = Database();
  db_ = open();
  EXPECT_EQ(one(db_, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_mail_messages_reclassify'"), "1");

  for (std::uint32_t uid = 1; uid <= 6; ++uid) seed(uid, uid % 2 ? "needs_reclassify = 1" : "date = 'd'");
  ASSERT_TRUE(db_.run("INSERT INTO mail_messages (account_id, mailbox, uid, needs_reclassify) "
                      "VALUES ('acc', 'Archive', 9, 1), ('other', 'INBOX', 8, 1)")
                  .ok());

  std::vector<std::string> statements;
  sqlite3_trace_v2(db_.handle(), SQLITE_TRACE_STMT, keep_statement, &statements);
  auto rows = read_reclassify_rows(db_, ReclassifyScope::Stale, "acc", "INBOX");
  sqlite3_trace_v2(db_.handle(), 0, nullptr, nullptr);
  ASSERT_TRUE(rows.ok()) << rows.error();
  std::vector<std::uint32_t> uids;
  for (const ReclassifyRow& row : *rows) uids.push_back(row.uid);
  EXPECT_EQ(uids, (std::vector<std::uint32_t>{5, 3, 1}));

  // Without the index the read walks the mailbox's UID index past every
  // row already done, which grows with the cache at every call.
  ASSERT_EQ(statements.size(), 1u);
  auto plan = db_.prepare("EXPLAIN QUERY PLAN " + statements[0]);
  ASSERT_TRUE(plan.ok()) << plan.error();
  plan->bind_all("acc", "INBOX");
  std::string details;
  while (*plan->step()) details += plan->text_or_empty(3) + "\n";
  EXPECT_NE(details.find("USING INDEX idx_mail_messages_reclassify (account_id=? AND mailbox=?)"),
            std::string::npos)
      << details;
  EXPECT_EQ(details.find("TEMP B-TREE"), std::string::npos) << details;
}

}  // namespace
}  // namespace vantaro::db::testing
