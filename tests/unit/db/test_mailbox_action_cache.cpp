// The cache side of the mailbox actions on a real store: a move carries the
// row read before it to the UID the server reported (or writes nothing
// there), never over another cached row, removes the source row and
// schedules the retention of the target's virtual folder, all in one
// transaction; mark-all-read touches one mailbox; the intent journal; the
// retention lookup takes live folders of any scope by their exact name.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "db/virtual_folders.hpp"
#include "db/message_cache.hpp"
#include "store_fixture.hpp"

namespace vantaro::db::testing {
namespace {

// 23:30 at -0500 is already 04:30 UTC on 2 March, so a schedule worked out in UTC would not match
// the expected text, which keeps the local time and its offset.
constexpr const char* kDate = "Fri, 01 Mar 2024 23:30:00 -0500";

class MailboxActionCacheTest : public CacheTest {
 protected:
  // A source message with every header column set.
  void seed_source(std::uint32_t uid, const std::string& date = kDate) {
    seed(uid,
         "subject = 'Hello', from_addr = 'a@example.org', to_addr = 'b@example.org', "
         "cc_addr = 'c@example.org', date = '" + date + "', seen = 1, flagged = 1, "
         "body_text = 'body', raw_source = 'raw', folder = 'Work', security_level = 'danger', "
         "updated_at = 'old'");
  }

  std::string row(const std::string& mailbox, std::uint32_t uid, const std::string& expression) {
    return one(db_, "SELECT " + expression + " FROM mail_messages WHERE account_id = 'acc' AND mailbox = '" +
                        mailbox + "' AND uid = " + std::to_string(uid));
  }

  static constexpr const char* kCopied =
      "subject || '|' || from_addr || '|' || to_addr || '|' || cc_addr || '|' || date || '|' || seen || "
      "'|' || flagged";
  // seed_source fills these four with 'body', 'raw', 'Work' and 'danger', none of them a default,
  // so a value wrongly carried along by a move would show up.
  static constexpr const char* kRest =
      "body_text || '|' || raw_source || '|' || folder || '|' || security_level";
  static constexpr const char* kSchedule = "auto_delete_days || '|' || delete_after_at || '|' || delete_status";

  // Reads the source rows, then records the move of each (source UID,
  // target UID) pair.
  Result<void> move(std::vector<MovedMessage> moved, std::int64_t days = 0) {
    std::vector<std::uint32_t> uids;
    for (const MovedMessage& m : moved) uids.push_back(m.source_uid);
    // The rows must be read before record_move runs, because that call removes them from the
    // source mailbox. A failed read is reported here, and the move then goes on with no rows.
    auto before = rows_to_move(db_, "acc", "INBOX", uids);
    EXPECT_TRUE(before.ok());
    return record_move(db_, "acc", "INBOX", "Archive", before.value_or({}), moved, days, std::nullopt);
  }

  void add_folder(const std::string& id, const std::string& name, const std::string& scope,
                  const std::string& account, int days, bool deleted = false) {
    // An empty optional binds as NULL in ?6, which is what makes the folder a live one.
    ASSERT_TRUE(db_.run("INSERT INTO virtual_folders (id, name, scope, account_id, auto_delete_days, "
                        "created_at, updated_at, deleted_at) VALUES (?1, ?2, ?3, ?4, ?5, '', '', ?6)",
                        id, name, scope, account, days,
                        deleted ? std::optional<std::string>("2024-01-01T00:00:00+00:00") : std::nullopt)
                    .ok());
  }

};

TEST_F(MailboxActionCacheTest, MoveCopiesTheEightColumnsToTheReportedUid) {
  seed_source(5);
  ASSERT_TRUE(move({{5, 41}}).ok());
  EXPECT_EQ(row("INBOX", 5, "uid"), "<none>");
  EXPECT_EQ(row("Archive", 5, "uid"), "<none>");
  EXPECT_EQ(row("Archive", 41, kCopied),
            std::string("Hello|a@example.org|b@example.org|c@example.org|") + kDate + "|1|1");
  // Everything else is a new row's default; updated_at is now.
  EXPECT_EQ(row("Archive", 41, kRest), "||INBOX|safe");
  EXPECT_EQ(row("Archive", 41, kSchedule), "0||none");
  EXPECT_NE(row("Archive", 41, "updated_at"), "old");
  EXPECT_NE(row("Archive", 41, "updated_at"), "");
}

TEST_F(MailboxActionCacheTest, TheTargetRowComesFromTheRowReadBeforeTheMove) {
  // A second instance's fetch removes the source row while the move is on
  // the server: the target row is written all the same.
  seed_source(5);
  auto before = rows_to_move(db_, "acc", "INBOX", {5, 6});
  ASSERT_TRUE(before.ok());
  ASSERT_EQ(before->size(), 1u);  // 6 has no row
  // With the whole table emptied between the read and the record, the subject "Hello" can come
  // from nowhere but `before`. UID 6 had no row to read, so its reported UID 42 must stay without
  // one too.
  ASSERT_TRUE(db_.run("DELETE FROM mail_messages").ok());
  ASSERT_TRUE(record_move(db_, "acc", "INBOX", "Archive", *before, {{5, 41}, {6, 42}}, 0, std::nullopt).ok());
  EXPECT_EQ(row("Archive", 41, "subject"), "Hello");
  EXPECT_EQ(row("Archive", 42, "uid"), "<none>");
}

TEST_F(MailboxActionCacheTest, AMoveNeverOverwritesACachedTargetRow) {
  seed_source(5);
  // Each value here differs from what the move would write: the source is seen, and seven days of
  // retention would replace the 3 and the date in 2030. Either kind of overwriting would therefore
  // change one of the strings compared below.
  seed(41, "subject = 'another message', body_text = 'kept body', folder = 'Receipts', auto_delete_days = 3, "
           "delete_after_at = '2030-01-01T00:00:00+00:00', delete_status = 'pending', seen = 0",
       "Archive");
  ASSERT_TRUE(move({{5, 41}}, 7).ok());
  EXPECT_EQ(row("Archive", 41, "subject || '|' || seen || '|' || body_text || '|' || folder"),
            "another message|0|kept body|Receipts");
  EXPECT_EQ(row("Archive", 41, kSchedule), "3|2030-01-01T00:00:00+00:00|pending");
  EXPECT_EQ(row("INBOX", 5, "uid"), "<none>");
}

TEST_F(MailboxActionCacheTest, MoveWithoutAReportedUidWritesNoTargetRow) {
  seed_source(5);
  // This row has the same number as the source but is another message, as UIDs count per mailbox.
  // If the source UID stood in for the missing target UID, its delete_status would turn from none
  // to pending under the seven days passed below.
  seed(5, "subject = 'another message under the same UID'", "Archive");
  ASSERT_TRUE(move({{5, std::nullopt}}, 7).ok());
  EXPECT_EQ(row("INBOX", 5, "uid"), "<none>");
  EXPECT_EQ(row("Archive", 5, "subject || '|' || delete_status"), "another message under the same UID|none");
  EXPECT_EQ(one(db_, "SELECT COUNT(*) FROM mail_messages"), "1");
}

TEST_F(MailboxActionCacheTest, AFailedMoveWriteChangesNothingAndSaysWhy) {
  seed_source(5);
  seed_source(6);
  // RAISE(ABORT) undoes just the statement that hit it and leaves the transaction open. Whatever
  // was already written for UID 5 disappears only if record_move rolls back the whole transaction,
  // which the final list of two untouched INBOX rows confirms.
  ASSERT_TRUE(db_.exec("CREATE TRIGGER t BEFORE DELETE ON mail_messages WHEN old.uid = 6 "
                       "BEGIN SELECT RAISE(ABORT, 'store full'); END")
                  .ok());
  auto written = move({{5, 41}, {6, 42}});
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "store full");
  EXPECT_EQ(one(db_, "SELECT group_concat(mailbox || '/' || uid, ' ') FROM mail_messages"), "INBOX/5 INBOX/6");
}

TEST_F(MailboxActionCacheTest, RetentionIsScheduledFromTheDate) {
  struct Case {
    const char* date;
    std::int64_t days;
    const char* schedule;
  };
  // The days are added to the message's own date: 1 March plus 7 gives 8 March at the same local
  // time and offset. A date that cannot be parsed still gives a pending row with its days but an
  // empty delete_after_at, and zero or negative days schedule nothing.
  const Case cases[] = {
      {kDate, 7, "7|2024-03-08T23:30:00-05:00|pending"},
      {"Mon, 1 Jan 2024 10:00:00 +0000 (UTC)", 1, "1|2024-01-02T10:00:00+00:00|pending"},
      {"not a date", 7, "7||pending"},
      {kDate, 0, "0||none"},
      {kDate, -3, "0||none"},
  };
  std::uint32_t uid = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date + std::string(" / ") + std::to_string(c.days));
    seed_source(uid, c.date);
    // Adding 100 gives each case its own target row (1 to 101, 2 to 102), since a move leaves an
    // existing target row as it is and the second case would otherwise see the first one's
    // schedule.
    ASSERT_TRUE(move({{uid, 100 + uid}}, c.days).ok());
    EXPECT_EQ(row("Archive", 100 + uid, kSchedule), c.schedule);
    ++uid;
  }
}

TEST_F(MailboxActionCacheTest, FlagsOfManyRowsSetOnlyTheColumnsGiven) {
  seed(1, "seen = 0, flagged = 1");
  seed(2, "seen = 0, flagged = 0");
  seed(3, "seen = 0, flagged = 0");
  // UID 9 has no row, which is neither an error nor a reason to insert one. Row 1 gains seen and
  // keeps its flagged, row 2 gets seen here and flagged from the next call, and row 3 is named in
  // neither call.
  ASSERT_TRUE(set_cached_flags(db_, "acc", "INBOX", {1, 2, 9}, true, std::nullopt).ok());
  ASSERT_TRUE(set_cached_flags(db_, "acc", "INBOX", {2}, std::nullopt, true).ok());
  EXPECT_EQ(one(db_, "SELECT group_concat(uid || '=' || seen || flagged, ' ') FROM "
                     "(SELECT * FROM mail_messages ORDER BY uid)"),
            "1=11 2=11 3=00");
}

TEST_F(MailboxActionCacheTest, TheIntentJournal) {
  auto move_intent = begin_intent(db_, "acc", "INBOX", 7, IntentKind::Move, "Archive", "5:7");
  auto delete_intent = begin_intent(db_, "acc", "Archive", 0, IntentKind::Delete, "", "9");
  auto other = begin_intent(db_, "other", "INBOX", 7, IntentKind::Delete, "", "1");
  ASSERT_TRUE(move_intent.ok() && delete_intent.ok() && other.ok());
  // Noting the copy does two things at once: it sets the copied mark and replaces the UID set
  // "5:7" by "5,7", the form that pending_intents returns below.
  ASSERT_TRUE(note_intent_copied(db_, *move_intent, "5,7").ok());

  auto inbox = pending_intents(db_, "acc", "INBOX");
  ASSERT_TRUE(inbox.ok());
  ASSERT_EQ(inbox->size(), 1u);
  const Intent& moving = inbox->front();
  EXPECT_EQ((std::tuple{moving.id, moving.uid_validity, moving.kind, moving.target_mailbox, moving.uids,
                        moving.copied}),
            (std::tuple{*move_intent, 7u, IntentKind::Move, std::string("Archive"), std::string("5,7"), true}));
  EXPECT_EQ(pending_intents(db_)->size(), 3u);

  // The delete's cache write takes its intent along, in one transaction.
  seed(9, "", "Archive");
  // Passing the intent's id clears it along with the row. Of the three intents, this call takes
  // the delete and clear_intent the one of the other account, so the move alone is left.
  ASSERT_TRUE(remove_cached_messages(db_, "acc", "Archive", {9}, *delete_intent).ok());
  EXPECT_EQ(row("Archive", 9, "uid"), "<none>");
  ASSERT_TRUE(clear_intent(db_, *other).ok());
  auto left = pending_intents(db_);
  ASSERT_EQ(left->size(), 1u);
  EXPECT_EQ(left->front().id, *move_intent);
}

TEST_F(MailboxActionCacheTest, MarkMailboxReadTouchesOneMailboxOfOneAccount) {
  seed(1);
  seed(2, "seen = 1, updated_at = 'old'");
  seed(1, "", "Archive");
  ASSERT_TRUE(db_.run("INSERT INTO mail_messages (account_id, mailbox, uid) VALUES ('other', 'INBOX', 1)").ok());
  ASSERT_TRUE(mark_mailbox_read(db_, "acc", "INBOX").ok());
  // The inner SELECT sorts the rows so that group_concat joins them in a fixed order.
  EXPECT_EQ(one(db_, "SELECT group_concat(account_id || '/' || mailbox || '/' || uid || '=' || seen, ' ') FROM "
                     "(SELECT * FROM mail_messages ORDER BY account_id, mailbox, uid)"),
            "acc/Archive/1=0 acc/INBOX/1=1 acc/INBOX/2=1 other/INBOX/1=0");
  // Row 2 was seen already, yet its updated_at changes: the statement writes read rows as well as
  // unread ones.
  EXPECT_NE(row("INBOX", 2, "updated_at"), "old");
}

TEST_F(MailboxActionCacheTest, RetentionOfTheLiveFolderOfThatExactName) {
  add_folder("f1", "Receipts", "account", "someone-else", 7);
  add_folder("f2", "Old", "system", "", 9, /*deleted=*/true);
  // The deleted folder has 9 days and the live one of the same name 0, so an answer of 9 would
  // mean that deleted_at was ignored.
  add_folder("f3", "Old", "account", "acc", 0);
  EXPECT_EQ(folder_retention_days(db_, "Receipts"), 7);  // any account, any scope
  EXPECT_EQ(folder_retention_days(db_, "receipts"), 0);  // exact name
  EXPECT_EQ(folder_retention_days(db_, "Old"), 0);       // the deleted one does not count
  EXPECT_EQ(folder_retention_days(db_, "Nothing"), 0);
  ASSERT_TRUE(db_.exec("UPDATE virtual_folders SET auto_delete_days = 'x' WHERE id = 'f1'").ok());
  EXPECT_EQ(folder_retention_days(db_, "Receipts"), 0);  // not an integer
}


}  // namespace
}  // namespace vantaro::db::testing
