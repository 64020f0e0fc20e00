// The sender block rule on a real store: the rule it writes, its texts, the
// already-blocked check, and how the classification engine applies it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/database.hpp"
#include "db/store_fixture.hpp"
#include "sorting/block_sender.hpp"
#include "sorting/classification.hpp"

namespace vantaro::sorting {
namespace {

using db::testing::StoreTest;

// Blocks senders on a real store and checks the outcome twice: in the rule rows and in what the
// classification engine makes of them. A block takes the lower-cased domain from a From value,
// looks for a live, enabled rule for it and, finding none, inserts one with the keywords "@domain"
// and ".domain". One connection serves the blocks, the SQL edits and the classification, so later
// steps of a test see the earlier ones. The block helper puts success and failure into one string
// with a prefix, so neither text can pass for the other.
class BlockSender : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    db_ = open();
  }

  std::string block(const std::string& from) {
    auto done = auto_block_sender(db_, from);
    return done ? "ok: " + *done : "error: " + done.error();
  }

  // Counts by name alone, disabled and deleted rules included, so rules left over from earlier
  // blocks are seen too.
  std::string rules_named(const std::string& name) {
    auto st = db_.prepare("SELECT COUNT(*) FROM sorting_rules WHERE name = ?1");
    st->bind_all(name);
    (void)st->step();
    return st->text_or_empty(0);
  }

  db::Database db_;
};

TEST_F(BlockSender, WritesTheBlockRuleStampedAsALocalEdit) {
  EXPECT_EQ(block("Spam Team <Offers@News.Shop.Example>"), "ok: Blocked domain: news.shop.example");
  // Equalities and null checks are evaluated in SQL and come back as 1, so the test need not know
  // the times or the device id.
  auto st = db_.prepare(
      "SELECT id, description, folder, keywords, match_from, match_subject, match_body, "
      "require_trusted_vendor, ai_enabled, ai_prompt, priority, enabled, stop_on_match, is_system, "
      "auto_delete_days, created_at = updated_at, deleted_at IS NULL, sync_status, "
      "last_synced_at IS NULL, last_modified_device_id = (SELECT device_id FROM app_sync_state) "
      "FROM sorting_rules WHERE name = 'Block: news.shop.example'");
  ASSERT_TRUE(st);
  ASSERT_TRUE(*st->step());
  EXPECT_EQ(st->text_or_empty(0).size(), 36u);
  std::string row;
  // Joins columns 1 to 19; the id in column 0 is checked by its length only. The empty ai_prompt
  // shows as the two bars before 999.
  for (int i = 1; i < 20; ++i) row += st->text_or_empty(i) + "|";
  EXPECT_EQ(row,
            "Auto-blocked spam sender|Blocked|[\"@news.shop.example\",\".news.shop.example\"]|"
            "1|0|0|0|0||999|1|1|0|10|1|1|pending|1|1|");
  EXPECT_FALSE(*st->step());
}

TEST_F(BlockSender, RefusesSendersWithoutADomain) {
  // The last two have an at sign, but nothing or just a blank where the domain should be.
  for (const char* from : {"", "Just a name", "user@", "Name <user@ >"}) {
    EXPECT_EQ(block(from), "error: Could not extract domain from sender") << from;
  }
  // The store starts with three built-in rules, so this count shows that no refusal left a row
  // behind.
  EXPECT_EQ(StoreTest::one(db_, "SELECT COUNT(*) FROM sorting_rules"), "3");
}

TEST_F(BlockSender, BlocksADomainOnceWhileItsRuleIsLiveAndEnabled) {
  EXPECT_EQ(block("a@shop.example"), "ok: Blocked domain: shop.example");
  // A repeated block counts as success, and the domain is compared in lower case.
  EXPECT_EQ(block("b@SHOP.example"), "ok: Domain 'shop.example' is already blocked");
  EXPECT_EQ(rules_named("Block: shop.example"), "1");

  // A disabled or deleted block rule does not count: a second one is added.
  ASSERT_TRUE(db_.run("UPDATE sorting_rules SET enabled = 0 WHERE name = 'Block: shop.example'"));
  EXPECT_EQ(block("a@shop.example"), "ok: Blocked domain: shop.example");
  EXPECT_EQ(rules_named("Block: shop.example"), "2");
  ASSERT_TRUE(
      db_.run("UPDATE sorting_rules SET deleted_at = 'x' WHERE name = 'Block: shop.example' AND "
              "enabled = 1"));
  EXPECT_EQ(block("a@shop.example"), "ok: Blocked domain: shop.example");
  // One disabled, one deleted and one live rule now share the name.
  EXPECT_EQ(rules_named("Block: shop.example"), "3");
}

TEST_F(BlockSender, ReportsARefusedInsertAndMarksNothing) {
  ASSERT_TRUE(
      db_.run("INSERT INTO mail_messages (account_id, mailbox, uid) VALUES ('a', 'INBOX', 1)"));
  // The trigger makes SQLite abort the insert with a known message, which must reach the caller's
  // error text.
  ASSERT_TRUE(
      db_.run("CREATE TRIGGER refuse BEFORE INSERT ON sorting_rules "
              "BEGIN SELECT RAISE(ABORT, 'refused by test'); END"));
  EXPECT_EQ(block("a@shop.example"), "error: Failed to create block rule: refused by test");
  ASSERT_TRUE(db_.run("DROP TRIGGER refuse"));
  EXPECT_EQ(block("a@shop.example"), "ok: Blocked domain: shop.example");
  // Neither the refused block nor the successful one may mark the message stored above for
  // reclassification.
  EXPECT_EQ(StoreTest::one(db_, "SELECT needs_reclassify FROM mail_messages"), "0");
}

TEST_F(BlockSender, TheEngineFilesTheDomainAndItsSubdomainsOnly) {
  ASSERT_EQ(block("promo@shop.example"), "ok: Blocked domain: shop.example");
  struct Case {
    const char* from;
    const char* folder;
  };
  for (const Case& c :
       {Case{"x@shop.example", "Blocked"}, Case{"Shop <X@EU.Shop.Example>", "Blocked"},
        Case{"x@myshop.example", "INBOX"}, Case{"shop.example <x@other.test>", "INBOX"},
        // A keyword cannot anchor the end of the domain.
        Case{"x@shop.example.net", "Blocked"}}) {
    const ClassificationResult r = classify_message(db_, c.from, "Hello", "");
    EXPECT_EQ(r.folder, c.folder) << c.from;
    EXPECT_EQ(r.auto_delete_days, std::string(c.folder) == "Blocked" ? 10 : 0) << c.from;
    EXPECT_EQ(r.matched_rule_id.has_value(), std::string(c.folder) == "Blocked") << c.from;
  }

  // The block rule wins over a contact's folder for that sender.
  ASSERT_TRUE(
      db_.run("INSERT INTO contacts (id, email, folder, created_at, updated_at) "
              "VALUES ('c1', 'friend@shop.example', 'Friends', '', '')"));
  // A contact folder normally decides before the rules do, so Friends here would mean the block
  // had no effect on a known sender.
  EXPECT_EQ(classify_message(db_, "friend@shop.example", "", "").folder, "Blocked");
}

TEST_F(BlockSender, KeywordsStayOneJsonStringEachWhateverTheDomainHolds) {
  // Domain literals are where an address can carry these characters.
  for (const std::string domain : {"[odd\"quote]", "[back\\slash]"}) {
    auto done = auto_block_sender(db_, "<x@" + domain + ">");
    ASSERT_TRUE(done) << domain;
    ASSERT_EQ(*done, "Blocked domain: " + domain);
    // The highest rowid belongs to the rule just inserted.
    const std::string keywords =
        StoreTest::one(db_, "SELECT keywords FROM sorting_rules ORDER BY rowid DESC LIMIT 1");
    EXPECT_EQ(parse_rule_keywords(keywords), (std::vector<std::string>{"@" + domain, "." + domain}))
        << keywords;
    EXPECT_EQ(classify_message(db_, "<y@" + domain + ">", "", "").folder, "Blocked");
  }
}

}  // namespace
}  // namespace vantaro::sorting
