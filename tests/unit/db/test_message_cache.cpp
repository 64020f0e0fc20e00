// The message-cache queries on a real store: listing limits and unreadable
// rows, whole-message upserts with the source as bytes, the three flag
// statements, the header store with its folder, verdict and schedule rules,
// and which deletions are due in which order; the reads of the header
// fetch, the message view and the download.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/message_cache.hpp"
#include "sorting/classification.hpp"
#include "store_fixture.hpp"

namespace vantaro::db::testing {
namespace {

class MessageCacheTest : public CacheTest {
 protected:
  void seed_many(std::uint32_t count, const std::string& mailbox = "INBOX") {
    // One transaction around the inserts spares a commit for each row, which matters with the 5100
    // rows of the listing test.
    ASSERT_TRUE(db_.exec("BEGIN").ok());
    for (std::uint32_t uid = 1; uid <= count; ++uid) seed(uid, "", mailbox);
    ASSERT_TRUE(db_.exec("COMMIT").ok());
  }

  // The mailbox is not part of the condition. When a UID is cached in two mailboxes a plain
  // expression gives the first row found, while an aggregate such as group_concat gathers both,
  // which the server-state test relies on. An operand that is NULL turns the whole || chain into
  // "<null>", hence the ifnull in choice().
  std::string column(std::uint32_t uid, const std::string& expression) {
    return one(db_, "SELECT " + expression + " FROM mail_messages WHERE account_id = 'acc' AND uid = " +
                        std::to_string(uid));
  }

  // folder|matched_rule_id|auto_delete_days|delete_status of a row.
  std::string choice(std::uint32_t uid) {
    return column(uid, "folder || '|' || ifnull(matched_rule_id, '-') || '|' || auto_delete_days || '|' || "
                       "delete_status");
  }

  // The keywords are a JSON array kept as text, and ?1 serves as both id and name. Rules are added
  // before the headers they should sort.
  void add_rule(const std::string& id, const std::string& folder, const std::string& keywords, int days) {
    ASSERT_TRUE(db_.run("INSERT INTO sorting_rules (id, name, folder, keywords, priority, auto_delete_days, "
                        "created_at, updated_at) VALUES (?1, ?1, ?2, ?3, 100, ?4, '', '')",
                        id, folder, keywords, days)
                    .ok());
  }

  void store_header(std::uint32_t uid, const std::string& from, const std::string& subject) {
    // Seen is true and flagged false for each header stored this way, which is the "10" at the end
    // of the expected column text.
    HeaderRow row{"acc", "INBOX", uid, subject, from, "to@example.org", "cc@example.org",
                  "Fri, 01 Mar 2024 23:30:00 -0500", true, false};
    upsert_header_row(db_, row, sorting::header_classifier(db_));
  }

  static std::vector<std::uint32_t> uids(const std::vector<CachedHeader>& headers) {
    std::vector<std::uint32_t> out;
    for (const auto& h : headers) out.push_back(h.uid);
    return out;
  }

};

TEST_F(MessageCacheTest, ListCachedHeadersAppliesTheLimits) {
  // 5100 rows are 100 more than the upper limit, so both limits can be seen: a request for 0 falls
  // back to 500 rows and one for 20000 is cut to 5000. The list runs from the highest UID down, so
  // a limit of 3 gives 5100, 5099 and 5098.
  seed_many(5100);
  seed(7, "", "Archive");
  EXPECT_EQ(list_cached_headers(db_, "acc", "INBOX", 0).size(), 500u);
  EXPECT_EQ(list_cached_headers(db_, "acc", "INBOX", 20000).size(), 5000u);
  EXPECT_EQ(uids(list_cached_headers(db_, "acc", "INBOX", 3)), (std::vector<std::uint32_t>{5100, 5099, 5098}));
  EXPECT_EQ(uids(list_cached_headers(db_, "acc", "Archive", 0)), (std::vector<std::uint32_t>{7}));
  EXPECT_TRUE(list_cached_headers(db_, "other", "INBOX", 0).empty());
}

TEST_F(MessageCacheTest, ListCachedHeadersReadsTheColumnsAndSkipsUnreadableRows) {
  seed(1, "subject = 'Hello', from_addr = 'A <a@x.org>', date = 'Mon', seen = 2, flagged = 0, folder = 'Vendors'");
  seed(2, "subject = X'00FF'");        // a blob is not text
  seed(3, "seen = 'yes'");             // not an integer
  // 4294967296 is 2 to the power of 32, one more than a 32-bit UID can hold; narrowed instead of
  // refused, it would appear in the list as UID 0.
  seed(4, "uid = 4294967296");         // beyond an IMAP UID
  seed(5, "flagged = 1");
  const auto headers = list_cached_headers(db_, "acc", "INBOX", 0);
  // Unreadable rows are left out one by one and the listing goes on, unlike list_due_deletions,
  // where one such row among the due ones empties the result.
  ASSERT_EQ(uids(headers), (std::vector<std::uint32_t>{5, 1}));
  const CachedHeader& h = headers[1];
  EXPECT_EQ(h.subject, "Hello");
  EXPECT_EQ(h.from, "A <a@x.org>");
  EXPECT_EQ(h.date, "Mon");
  EXPECT_TRUE(h.seen) << "any value other than 0 is true";
  EXPECT_FALSE(h.flagged);
  EXPECT_EQ(h.folder, "Vendors");
  EXPECT_TRUE(headers[0].flagged);
  EXPECT_EQ(headers[0].folder, "INBOX");
}

TEST_F(MessageCacheTest, UpsertMessageStoresEveryColumnAndTheSourceAsBytes) {
  // The source is built with an explicit length because it contains a zero byte, at which a plain
  // C string would end.
  CachedMessage m{{"acc", "INBOX", 9, "Subj", "From", "To", "Cc", "Date", true, false}, "text", "<p>html</p>", true,
                  std::string("Subject: x\r\n\r\n\x00\xFF\xFE body", 21), 21, "Vendors", std::string("rule-1"), 40,
                  "suspicious", "[\"r\"]", 7, "2025-01-01T00:00:00+00:00", "pending", 2, "err",
                  "2024-12-01T00:00:00+00:00", 1};
  upsert_message(db_, m);
  // The header line and the blank line take 10 + 4 = 14 bytes and substr counts from 1, so the
  // three bytes from position 15 are 00, FF and FE. For a blob, length() counts bytes; for text it
  // would stop at the zero byte.
  EXPECT_EQ(column(9, "typeof(raw_source) || ':' || length(raw_source) || ':' || hex(substr(raw_source, 15, 3))"),
            "blob:21:00FFFE");
  EXPECT_EQ(column(9, "subject || from_addr || to_addr || cc_addr || date || seen || flagged || body_text || "
                      "body_html || has_html || size_bytes || folder || matched_rule_id || security_score || "
                      "security_level || security_reasons || auto_delete_days || delete_after_at || "
                      "delete_status || delete_attempts || last_delete_error || last_classified_at || "
                      "needs_reclassify"),
            "SubjFromToCcDate10text<p>html</p>121Vendorsrule-140suspicious[\"r\"]72025-01-01T00:00:00+00:00"
            "pending2err2024-12-01T00:00:00+00:001");
  // In LIKE each underscore stands for one character and % for any run, so this accepts a UTC
  // timestamp with or without a fraction of a second. Both stamps must also be the same text.
  EXPECT_EQ(column(9, "fetched_at = updated_at AND fetched_at LIKE '____-__-__T__:__:__%+00:00'"), "1");

  // A second store replaces the row as a whole; an empty source is the text ''.
  ASSERT_TRUE(db_.run("UPDATE mail_messages SET fetched_at = 'old', updated_at = 'old'").ok());
  CachedMessage again;
  again.account_id = "acc";
  again.mailbox = "INBOX";
  again.uid = 9;
  again.folder = "INBOX";
  again.security_level = "safe";
  again.delete_status = "none";
  upsert_message(db_, again);
  EXPECT_EQ(column(9, "typeof(raw_source) || ':' || (raw_source = '')"), "text:1");
  // Read from the left, the expected "010none0" is an empty subject and HTML body, has_html 0, a
  // rule id that is NULL (1), score 0, status none and needs_reclassify 0. None of the first
  // message's values may survive the second store.
  EXPECT_EQ(column(9, "subject || body_html || has_html || (matched_rule_id IS NULL) || security_score || "
                      "delete_status || needs_reclassify"),
            "010none0");
  EXPECT_EQ(column(9, "fetched_at <> 'old' AND updated_at <> 'old'"), "1");
  EXPECT_EQ(one(db_, "SELECT count(*) FROM mail_messages"), "1");
}

TEST_F(MessageCacheTest, EmptyTextsAndBlobsBindAsEmptyNotNull) {
  auto st = db_.prepare("SELECT typeof(?1) || typeof(?2) || typeof(?3) || length(?3)");
  ASSERT_TRUE(st.ok());
  // A default string_view has a null data pointer, and SQLite binds a null pointer as NULL
  // whatever length comes with it. The wrapper has to prevent that, or empty texts would be
  // refused by NOT NULL columns. The third value checks that a zero byte inside a blob does not
  // shorten it.
  st->bind(1, std::string_view()).bind(2, Blob{}).bind(3, Blob{std::string_view("a\0b", 3)});
  ASSERT_TRUE(st->step().value_or(false));
  EXPECT_EQ(st->text_or_empty(0), "textblobblob3");
}

TEST_F(MessageCacheTest, UpdateMessageFlagsSetsOnlyWhatIsGiven) {
  seed(1, "seen = 1, flagged = 0, updated_at = 'old'");
  // With neither flag given the row must not be written at all, and so updated_at keeps its
  // marker.
  update_message_flags(db_, "acc", "INBOX", 1, std::nullopt, std::nullopt);
  EXPECT_EQ(column(1, "seen || flagged || updated_at"), "10old") << "nothing given: untouched";

  update_message_flags(db_, "acc", "INBOX", 1, std::nullopt, true);
  EXPECT_EQ(column(1, "seen || flagged || (updated_at <> 'old')"), "111");

  // Puts the marker back so that the next check can again tell a written row from an untouched
  // one.
  ASSERT_TRUE(db_.run("UPDATE mail_messages SET updated_at = 'old'").ok());
  update_message_flags(db_, "acc", "INBOX", 1, false, std::nullopt);
  EXPECT_EQ(column(1, "seen || flagged || (updated_at <> 'old')"), "011");

  update_message_flags(db_, "acc", "INBOX", 1, true, false);
  EXPECT_EQ(column(1, "seen || flagged"), "10");

  update_message_flags(db_, "acc", "INBOX", 2, true, true);  // no such row
  EXPECT_EQ(one(db_, "SELECT count(*) FROM mail_messages"), "1");
}

TEST_F(MessageCacheTest, HeaderOfANewMessageIsClassified) {
  add_rule("rule-7", "Receipts", "[\"receipt\"]", 7);
  // The keyword is in lower case and the subject in capitals, so the match has to ignore case.
  store_header(1, "Shop <shop@example.org>", "Your RECEIPT");
  EXPECT_EQ(column(1, "subject || '|' || from_addr || '|' || to_addr || '|' || cc_addr || '|' || date || '|' || "
                      "seen || flagged"),
            "Your RECEIPT|Shop <shop@example.org>|to@example.org|cc@example.org|"
            "Fri, 01 Mar 2024 23:30:00 -0500|10");
  EXPECT_EQ(choice(1), "Receipts|rule-7|7|pending");
  // The rule's 7 days make the row pending, but the header store leaves delete_after_at empty.
  // Such a row is not due yet: list_due_deletions skips a pending row without a date.
  EXPECT_EQ(column(1, "delete_after_at || '|' || security_score || security_level || '|' || security_reasons"),
            "|0safe|");
  EXPECT_EQ(column(1, "last_classified_at = updated_at AND last_classified_at <> ''"), "1");
  // Storing a header fills neither the bodies nor the source nor fetched_at; these are empty
  // texts, so just the two zeros of size_bytes and needs_reclassify remain.
  EXPECT_EQ(column(1, "body_text || raw_source || fetched_at || size_bytes || needs_reclassify"), "00");

  store_header(2, "someone@example.org", "hello");
  EXPECT_EQ(choice(2), "INBOX|-|0|none");
}

TEST_F(MessageCacheTest, HeaderStoredAgainKeepsASetFolderAndClassifiesAnInboxOrBlankOne) {
  add_rule("rule-7", "Receipts", "[\"receipt\"]", 7);
  // The row is pending but has no delete_after_at, so it does not count as scheduled. That is why
  // the old rule id and the 3 days are cleared, although the folder itself is kept.
  seed(1, "folder = 'Vendor Promos', matched_rule_id = 'old', auto_delete_days = 3, delete_status = 'pending', "
          "body_text = 'kept body', raw_source = 'kept source', size_bytes = 11, security_score = 80, "
          "security_level = 'danger', security_reasons = '[\"x\"]'");
  seed(2, "folder = 'INBOX'");
  seed(3, "folder = '  '");
  seed(4, "folder = 'inbox'");
  seed(5, "folder = ' INBOX '");
  for (std::uint32_t uid = 1; uid <= 5; ++uid) store_header(uid, "shop@example.org", "receipt");

  // Kept folder: no rule, no retention; the bodies, source and verdict stay.
  EXPECT_EQ(choice(1), "Vendor Promos|-|0|none");
  EXPECT_EQ(column(1, "body_text || '|' || raw_source || '|' || size_bytes || '|' || security_score || "
                      "security_level || security_reasons"),
            "kept body|kept source|11|80danger[\"x\"]");
  EXPECT_EQ(column(1, "subject"), "receipt");
  EXPECT_EQ(choice(2), "Receipts|rule-7|7|pending");
  EXPECT_EQ(choice(3), "Receipts|rule-7|7|pending") << "a blank folder is classified";
  EXPECT_EQ(choice(4), "inbox|-|0|none") << "only exactly INBOX counts as unset";
  EXPECT_EQ(choice(5), "Receipts|rule-7|7|pending") << "INBOX with spaces around it";
}

TEST_F(MessageCacheTest, HeaderStoredAgainKeepsTheVerdictAndAPendingSchedule) {
  add_rule("rule-30", "Receipts", "[\"receipt\"]", 30);
  // Here the pending row does have a date, and that protects the schedule as a whole: the old rule
  // id, the 7 days, the attempts and the last error all stay, even though the matching rule would
  // give 30 days.
  seed(1, "folder = 'INBOX', security_score = 95, security_level = 'danger', security_reasons = '[\"phish\"]', "
          "matched_rule_id = 'rule-old', auto_delete_days = 7, delete_after_at = '2024-03-08T23:30:00-05:00', "
          "delete_status = 'pending', delete_attempts = 2, last_delete_error = 'busy'");
  store_header(1, "shop@example.org", "receipt");
  EXPECT_EQ(column(1, "security_score || security_level || security_reasons"), "95danger[\"phish\"]");
  EXPECT_EQ(column(1, "matched_rule_id || '|' || auto_delete_days || '|' || delete_after_at || '|' || "
                      "delete_status || '|' || delete_attempts || '|' || last_delete_error"),
            "rule-old|7|2024-03-08T23:30:00-05:00|pending|2|busy");
  EXPECT_EQ(column(1, "folder"), "Receipts") << "the folder still follows the header store's rule";

  // Pending without a date is not scheduled yet: the classification replaces it.
  seed(2, "folder = 'INBOX', delete_status = 'pending', matched_rule_id = 'rule-old', auto_delete_days = 7, "
          "delete_attempts = 1");
  store_header(2, "a@example.org", "nothing");
  EXPECT_EQ(choice(2), "INBOX|-|0|none");
  EXPECT_EQ(column(2, "delete_attempts"), "0");

  // A kept folder clears a schedule that is not pending.
  seed(3, "folder = 'Work', delete_status = 'none', delete_after_at = '2024-03-08T23:30:00-05:00', "
          "auto_delete_days = 5");
  store_header(3, "a@example.org", "nothing");
  EXPECT_EQ(column(3, "folder || '|' || delete_after_at || '|' || auto_delete_days"), "Work||0");
}

TEST_F(MessageCacheTest, DeleteCachedMessageRemovesOneRow) {
  seed(1);
  seed(2);
  delete_cached_message(db_, "acc", "INBOX", 1);
  delete_cached_message(db_, "acc", "INBOX", 99);
  EXPECT_EQ(one(db_, "SELECT group_concat(uid) FROM mail_messages"), "2");
}

TEST_F(MessageCacheTest, DueDeletionsAreOrderedByInstantAcrossOffsets) {
  seed(1, "delete_status = 'pending', delete_after_at = '2025-03-08T10:00:00-05:00'");  // 15:00 UTC
  seed(2, "delete_status = 'pending', delete_after_at = '2025-03-08T16:00:00+02:00'");  // 14:00 UTC
  seed(3, "delete_status = 'pending', delete_after_at = '2025-03-08T10:00:00+02:00'");  // 08:00 UTC
  seed(4, "delete_status = 'pending', delete_after_at = '2025-03-08T14:30:00.5Z'");     // 14:30:00.5 UTC
  seed(5, "delete_status = 'pending', delete_after_at = '2999-01-01T00:00:00+00:00'");  // not yet
  // The rows from here on must not be listed. Several hold a time in 2020 that is long past and
  // would be due if a loose parser took it: a space in place of the T, no offset, a leading space,
  // or 30 February.
  seed(6, "delete_status = 'none', delete_after_at = '2020-01-01T00:00:00+00:00'");
  seed(7, "delete_status = 'pending', delete_after_at = ''");
  seed(8, "delete_status = 'pending', delete_after_at = 'now'");
  seed(9, "delete_status = 'pending', delete_after_at = '2020-01-01 00:00:00'");
  seed(10, "delete_status = 'pending', delete_after_at = '2020-01-01T00:00:00'");
  seed(11, "delete_status = 'pending', delete_after_at = ' 2020-01-01T00:00:00+00:00'");
  seed(12, "delete_status = 'pending', delete_after_at = '2020-02-30T00:00:00+00:00'");
  seed(13, "delete_status = 'pending', delete_after_at = 20200101");
  const auto due = list_due_deletions(db_);
  std::vector<std::uint32_t> order;
  for (const auto& d : due) {
    EXPECT_EQ(d.account_id, "acc");
    EXPECT_EQ(d.mailbox, "INBOX");
    order.push_back(d.uid);
  }
  // Sorting the stored text would give 3, 1, 4, 2. Comparing instants puts 16:00 at +02:00 (14:00
  // UTC) before 10:00 at -05:00 (15:00 UTC), with 14:30 UTC between them.
  EXPECT_EQ(order, (std::vector<std::uint32_t>{3, 2, 4, 1}));
}

TEST_F(MessageCacheTest, DueDeletionsTakeTheEarliestHundred) {
  ASSERT_TRUE(db_.exec("BEGIN").ok());
  for (std::uint32_t uid = 1; uid <= 150; ++uid) {
    // Later UIDs are due earlier: minutes count down from 150.
    char when[40];
    // UID 150 gets 00:00 and UID 1 gets 149 minutes, that is 02:29. The rows are inserted in the
    // reverse of their due order, so cutting to a hundred before sorting would return the wrong
    // ones.
    std::snprintf(when, sizeof when, "2024-01-01T%02u:%02u:00+00:00", (150 - uid) / 60, (150 - uid) % 60);
    seed(uid, std::string("delete_status = 'pending', delete_after_at = '") + when + "'");
  }
  ASSERT_TRUE(db_.exec("COMMIT").ok());
  const auto due = list_due_deletions(db_);
  ASSERT_EQ(due.size(), 100u);
  // The hundred earliest run from UID 150 at index 0 to UID 51 at index 99.
  for (std::size_t i = 0; i < due.size(); ++i) EXPECT_EQ(due[i].uid, 150 - i);
}

TEST_F(MessageCacheTest, AnUnreadableDueRowEmptiesTheList) {
  seed(1, "delete_status = 'pending', delete_after_at = '2020-01-01T00:00:00+00:00'");
  seed(2, "delete_status = 'pending', delete_after_at = '2999-01-01T00:00:00+00:00', mailbox = X'01'");
  EXPECT_EQ(list_due_deletions(db_).size(), 1u) << "a row that is not due is not read";
  // This row is due, so its blob mailbox has to be read. The failure discards the whole list,
  // including row 1, which was returned a moment ago.
  seed(3, "delete_status = 'pending', delete_after_at = '2020-01-01T00:00:00+00:00', mailbox = X'01'");
  EXPECT_TRUE(list_due_deletions(db_).empty());
}

// ---- Reading mail: header fetch, message view, attachments ----------------

// True when another connection can write at once: no read left running on
// our connection holds a lock on the file.
bool others_can_write(const std::string& file) {
  auto other = Database::open_file(file);
  if (!other) return false;
  // With no busy timeout a lock held elsewhere fails the write at once instead of delaying it.
  // BEGIN IMMEDIATE asks for the write lock up front, and the COMMIT belongs to the check because
  // in rollback-journal mode an open read blocks a writer only there. The UPDATE assigns a column
  // to itself, so the data stays as it was.
  sqlite3_busy_timeout(other->handle(), 0);
  return other->exec("BEGIN IMMEDIATE; UPDATE app_sync_state SET updated_at = updated_at; COMMIT").ok();
}

TEST_F(MessageCacheTest, OneWriterStoresManyHeadersLikeSeparateStores) {
  add_rule("rule-7", "Receipts", "[\"receipt\"]", 7);
  seed(2, "folder = 'Vendor Promos'");
  // A single writer handles all three headers, so each write has to leave its statements reset and
  // ready for new values. The headers differ in subject and flag, and row 2 has a folder already,
  // so something left over from the one before would show in the results.
  HeaderRowWriter writer(db_);
  const auto classify = sorting::header_classifier(db_);
  for (std::uint32_t uid = 1; uid <= 3; ++uid) {
    EXPECT_TRUE(writer.write(HeaderRow{"acc", "INBOX", uid, uid == 3 ? "hello" : "receipt", "shop@example.org", "",
                                       "", "d", false, uid == 1},
                             classify));
    EXPECT_TRUE(others_can_write(db_file())) << "a statement left running after header " << uid;
  }
  EXPECT_EQ(choice(1), "Receipts|rule-7|7|pending");
  EXPECT_EQ(choice(2), "Vendor Promos|-|0|none");
  EXPECT_EQ(choice(3), "INBOX|-|0|none");
  EXPECT_EQ(column(1, "flagged"), "1");
  EXPECT_EQ(column(3, "flagged"), "0") << "bindings of the header before are not carried over";
}

TEST_F(MessageCacheTest, MaxUidPerMailbox) {
  // An empty mailbox has no maximum, which must come back as no value and not as 0.
  EXPECT_FALSE(max_cached_uid(db_, "acc", "INBOX").has_value());
  seed(0);
  EXPECT_FALSE(max_cached_uid(db_, "acc", "INBOX").has_value()) << "0 is no maximum";
  seed(7);
  seed(42);
  seed(99, "", "Other");
  EXPECT_EQ(max_cached_uid(db_, "acc", "INBOX"), 42);
  EXPECT_EQ(max_cached_uid(db_, "acc", "Other"), 99);
  EXPECT_FALSE(max_cached_uid(db_, "other-account", "INBOX").has_value());
  EXPECT_TRUE(others_can_write(db_file()));
}

TEST_F(MessageCacheTest, ClearOneMailbox) {
  seed(1);
  seed(2, "folder = 'Vendors', delete_status = 'pending', delete_after_at = '2020-01-01T00:00:00+00:00'");
  seed(3, "", "Other");
  // The result is the number of rows removed. The fallback of -1 keeps a failed call from passing
  // for a mailbox that was already empty, as the second call finds it.
  EXPECT_EQ(clear_cached_mailbox(db_, "acc", "INBOX").value_or(-1), 2);
  EXPECT_EQ(clear_cached_mailbox(db_, "acc", "INBOX").value_or(-1), 0);
  EXPECT_EQ(one(db_, "SELECT COUNT(*) FROM mail_messages"), "1");
  ASSERT_TRUE(db_.exec("DROP TABLE mail_messages").ok());
  auto failed = clear_cached_mailbox(db_, "acc", "INBOX");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "no such table: mail_messages");
}

// The first value seen keeps the rows; the same value again keeps them; a
// new value drops that mailbox's rows (schedules included) and nothing
// else, and is the value compared from then on.
TEST_F(MessageCacheTest, UidValidityChangeDropsOnlyThatMailbox) {
  seed(1);
  seed(2, "delete_status = 'pending', delete_after_at = '2020-01-01T00:00:00+00:00'");
  seed(3, "", "Other");
  auto noted = [&](const char* mailbox, std::uint32_t value) {
    // A failure is reported here, and the Same returned after it serves just to let the test go
    // on.
    auto r = note_uid_validity(db_, "acc", mailbox, value);
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? *r : MailboxIdentity::Same;
  };
  EXPECT_EQ(noted("INBOX", 7), MailboxIdentity::First);
  EXPECT_EQ(noted("Other", 7), MailboxIdentity::First);
  EXPECT_EQ(noted("INBOX", 7), MailboxIdentity::Same);
  EXPECT_EQ(one(db_, "SELECT COUNT(*) FROM mail_messages"), "3");
  EXPECT_EQ(noted("INBOX", 8), MailboxIdentity::Changed);
  EXPECT_EQ(one(db_, "SELECT group_concat(mailbox || ':' || uid) FROM mail_messages"), "Other:3");
  EXPECT_TRUE(is_cached(db_, "acc", "Other", 3));
  EXPECT_FALSE(is_cached(db_, "acc", "INBOX", 1));
  EXPECT_EQ(noted("INBOX", 8), MailboxIdentity::Same);
  // The fallback is Same, so an error cannot be mistaken for the expected First. The value 8 is
  // known for "acc" already, which shows that it is kept per account.
  EXPECT_EQ(note_uid_validity(db_, "other-account", "INBOX", 8).value_or(MailboxIdentity::Same),
            MailboxIdentity::First);
  // A store that cannot record the value says so and drops nothing.
  ASSERT_TRUE(db_.exec("DROP TABLE mailbox_identity").ok());
  auto failed = note_uid_validity(db_, "acc", "Other", 9);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "no such table: mailbox_identity");
  EXPECT_TRUE(is_cached(db_, "acc", "Other", 3));
}

// What the header fetch found on the server: only rows whose flags differ
// are written (their updated_at with them), UID ranges gone are removed,
// and the mod-sequence is kept under its UIDVALIDITY until the rows are
// cleared or replaced.
TEST_F(MessageCacheTest, ServerStateCorrectsRowsAndKeepsTheModSequence) {
  // The 'then' marker tells later which rows were written: the last digit of each group is 1 where
  // updated_at still holds it.
  for (std::uint32_t uid : {1, 2, 3, 5, 8}) seed(uid, "updated_at = 'then'");
  seed(2, "seen = 1", "Other");
  EXPECT_FALSE(kept_mod_sequence(db_, "acc", "INBOX").has_value());
  ServerState state;
  // Row 1 becomes seen and row 3 flagged; row 2 already agrees with the server and is not written;
  // UID 99 has no row and gets none. The ranges include both ends, so {5, 5} removes UID 5 and {7,
  // 9} removes UID 8.
  state.flags = {{1, true, false}, {2, false, false}, {3, false, true}, {99, true, true}};
  state.gone = {{5, 5}, {7, 9}};
  // The value is far above what 32 bits can hold, so it has to pass through the store as a 64-bit
  // number.
  state.highest_modseq.emplace(7, 4000000000000LL);
  ASSERT_TRUE(apply_server_state(db_, "acc", "INBOX", state));
  EXPECT_EQ(one(db_, "SELECT group_concat(uid || ':' || seen || flagged || ':' || (updated_at = 'then'), ' ') "
                     "FROM (SELECT * FROM mail_messages WHERE mailbox = 'INBOX' ORDER BY uid)"),
            "1:10:0 2:00:1 3:01:0");
  // column() does not look at the mailbox, so this joins both rows with UID 2: the 0 from INBOX
  // and the 1 from Other.
  EXPECT_EQ(column(2, "group_concat(seen)"), "0,1") << "the other mailbox is untouched";
  auto kept = kept_mod_sequence(db_, "acc", "INBOX");
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->uid_validity, 7u);
  EXPECT_EQ(kept->highest_modseq, 4000000000000LL);
  // The bounds describe the rows still cached after the removal, 1 to 3, and not the UIDs the
  // server reported.
  EXPECT_EQ(kept->lowest_uid, 1u);
  EXPECT_EQ(kept->highest_uid, 3u);
  auto newest = cached_flags(db_, "acc", "INBOX", 2);
  ASSERT_EQ(newest.size(), 2u);
  EXPECT_EQ(newest[0].uid, 3u);
  EXPECT_TRUE(newest[0].flagged);
  // The fifth argument is an upper bound that is itself left out: below 3 come 2 and then 1, again
  // the newest first.
  auto older = cached_flags(db_, "acc", "INBOX", 10, 3u);
  ASSERT_EQ(older.size(), 2u);
  EXPECT_EQ(older[0].uid, 2u);
  EXPECT_EQ(cached_flags(db_, "acc", "INBOX", 10, std::nullopt, 2).size(), 2u);

  // A new UIDVALIDITY, or clearing the mailbox, forgets it with the rows.
  ASSERT_TRUE(note_uid_validity(db_, "acc", "INBOX", 7));
  ASSERT_TRUE(note_uid_validity(db_, "acc", "INBOX", 8));
  EXPECT_FALSE(kept_mod_sequence(db_, "acc", "INBOX").has_value());
  ASSERT_TRUE(apply_server_state(db_, "acc", "Other", state));
  EXPECT_EQ(clear_cached_mailbox(db_, "acc", "Other").value_or(-1), 1);
  EXPECT_FALSE(kept_mod_sequence(db_, "acc", "Other").has_value());
}

// The fetch's own state: a frontier kept under the same UIDVALIDITY only
// rises (two instances write in either order), another UIDVALIDITY starts
// it anew; the kept mod-sequence can be dropped alone; clearing a mailbox
// forgets it and the frontier, deleting the account all of it.
TEST_F(MessageCacheTest, SyncStateKeepsTheHighestFrontierAndGoesWithTheMailboxOrAccount) {
  for (std::uint32_t uid : {4, 9}) seed(uid, "updated_at = 'then'");
  // The two run values stay fixed at 55 and 66, so the checks below can recognise them. Each write
  // also records a mod-sequence under the same UIDVALIDITY, which gives the later steps something
  // to forget.
  auto write = [&](const char* mailbox, std::uint32_t validity, std::uint32_t frontier, std::uint32_t below) {
    ServerState state;
    state.sync = MailboxSyncRow{validity, frontier, 55, below, 66};
    state.highest_modseq.emplace(validity, 300);
    return apply_server_state(db_, "acc", mailbox, state).ok();
  };
  ASSERT_TRUE(write("INBOX", 7, 40, 9));
  // The second write has a lower frontier, 30 against 40, and loses, while its sweep_below of 0
  // replaces the 9. Just the frontier follows the rule of the highest value.
  ASSERT_TRUE(write("INBOX", 7, 30, 0));
  StoredSyncState stored = read_sync_state(db_, "acc", "INBOX");
  ASSERT_TRUE(stored.row && stored.kept);
  EXPECT_EQ(stored.row->frontier, 40u);
  EXPECT_EQ(stored.row->sweep_below, 0u);
  EXPECT_EQ(stored.row->sweep_run, 55);
  EXPECT_EQ(stored.row->changes_run, 66);
  EXPECT_EQ(stored.lowest_uid, 4u);
  EXPECT_EQ(stored.highest_uid, 9u);
  // UIDs under different UIDVALIDITY values cannot be compared, so here 12 replaces the higher 40.
  ASSERT_TRUE(write("INBOX", 8, 12, 0));
  EXPECT_EQ(read_sync_state(db_, "acc", "INBOX").row->frontier, 12u);
  // Both ends of a range count: UID 4 is the end of the first one and UID 9 lies inside the
  // second.
  EXPECT_EQ(count_cached_in(db_, "acc", "INBOX", {{1, 4}, {8, 20}}), 2u);

  ServerState drop;
  // No sync row is set in this state, and the stored one must survive: dropping the mod-sequence
  // does not touch the frontier.
  drop.forget_modseq = true;
  ASSERT_TRUE(apply_server_state(db_, "acc", "INBOX", drop));
  stored = read_sync_state(db_, "acc", "INBOX");
  EXPECT_FALSE(stored.kept);
  EXPECT_TRUE(stored.row);

  ASSERT_TRUE(write("Other", 7, 5, 0));
  ASSERT_TRUE(clear_cached_mailbox(db_, "acc", "Other"));
  stored = read_sync_state(db_, "acc", "Other");
  EXPECT_FALSE(stored.kept);
  ASSERT_TRUE(stored.row);
  // Clearing keeps the sync row but sets its frontier back to 0, because the rows it stood for are
  // gone. Forgetting the account, further down, removes the row itself.
  EXPECT_EQ(stored.row->frontier, 0u);
  EXPECT_EQ(stored.row->sweep_run, 55) << "the run that made the first fetch stays";
  ASSERT_TRUE(write("Other", 7, 5, 0));
  ASSERT_TRUE(forget_account_sync_state(db_, "acc"));
  EXPECT_FALSE(read_sync_state(db_, "acc", "INBOX").row);
  EXPECT_FALSE(read_sync_state(db_, "acc", "Other").kept);
}

TEST_F(MessageCacheTest, CachedRowWithItsTypes) {
  seed(5,
       "subject = 's', from_addr = 'f', to_addr = 't', cc_addr = 'c', date = 'd', body_text = 'b', "
       "body_html = 'h', has_html = 2, raw_source = CAST('raw' AS BLOB), security_score = 40, "
       "security_level = 'suspicious', security_reasons = '[\"x\"]'");
  auto row = read_cached_message(db_, "acc", "INBOX", 5);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->subject + row->from_addr + row->to_addr + row->cc_addr + row->date + row->body_text + row->body_html,
            "sftcdbh");
  // The stored integer comes back as 2 and is not reduced to a true or false value.
  EXPECT_EQ(row->has_html, 2);
  EXPECT_EQ(row->raw_source, "raw");
  EXPECT_EQ(row->security_score, 40);
  EXPECT_EQ(row->security_level, "suspicious");
  EXPECT_EQ(row->security_reasons, "[\"x\"]");
  EXPECT_TRUE(others_can_write(db_file()));

  EXPECT_FALSE(read_cached_message(db_, "acc", "INBOX", 6)) << "no row";
  // The schema's NOT NULL and column affinities leave BLOBs in text
  // columns and non-numeric or real values in integer ones.
  for (const char* broken : {"subject = x'73'", "body_html = x'00'", "has_html = 'yes'", "security_score = 1.5",
                             "security_reasons = x'5b5d'"}) {
    ASSERT_TRUE(db_.run(std::string("UPDATE mail_messages SET ") + broken).ok()) << broken;
    EXPECT_FALSE(read_cached_message(db_, "acc", "INBOX", 5)) << broken;
    // Restores the column for the next case.
    ASSERT_TRUE(db_.exec("UPDATE mail_messages SET subject = 's', body_html = 'h', has_html = 2, security_score = 40, "
                         "security_reasons = '[]', raw_source = 'raw'")
                    .ok());
  }
  EXPECT_TRUE(read_cached_message(db_, "acc", "INBOX", 5)) << "text source";
}

TEST_F(MessageCacheTest, RawSourceAsTextOrBlob) {
  // The six bytes include a zero byte and two that are not valid UTF-8 here, so a read that
  // treated the source as a C string or converted it would change them.
  const std::string bytes("caf\xE9\0\xFF", 6);
  seed(1);
  ASSERT_TRUE(db_.run("UPDATE mail_messages SET raw_source = ?1 WHERE uid = 1", Blob{bytes}).ok());
  EXPECT_EQ(read_raw_source(db_, "acc", "INBOX", 1).value_or(""), bytes);
  seed(2, "raw_source = 'plain text'");
  EXPECT_EQ(read_raw_source(db_, "acc", "INBOX", 2).value_or(""), "plain text");
  seed(3, "raw_source = x''");
  // An empty source is a valid result. The "?" would appear if the read had failed, as it does
  // below for a UID without a row.
  EXPECT_EQ(read_raw_source(db_, "acc", "INBOX", 3).value_or("?"), "");

  auto missing = read_raw_source(db_, "acc", "INBOX", 4);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Query returned no rows");
  EXPECT_TRUE(others_can_write(db_file()));
}

}  // namespace
}  // namespace vantaro::db::testing
