// The classification engine on a real store. Every case is run through all
// four entry points (classify_message and classify_folder per call, and both
// on a TransactionClassifier inside BEGIN IMMEDIATE), which must agree.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "db/store_fixture.hpp"
#include "sorting/classification.hpp"

namespace vantaro::sorting {
namespace {

using db::Database;

// Fills a store with rules, contacts and vendors and asks the engine where a message goes. For a
// sender with a contact folder, a matching block rule comes first, then that folder. Otherwise the
// enabled rules are tried by falling priority, each with its vendor gate and keywords, and INBOX
// is the answer when none matches. This struct describes one rule row; its defaults are broad, so
// a test names just the fields it is about. The last tests call the helpers for keyword lists,
// sender domains and vendor folders directly.
struct Rule {
  std::string id;
  std::string name;  // the id when empty
  std::string folder;
  // An empty list matches any message that reaches the rule, so a rule added without keywords is a
  // catch-all.
  std::string keywords = "[]";
  int priority = 100;
  int match_from = 1;
  int match_subject = 1;
  int match_body = 1;
  int require_trusted_vendor = 0;
  int enabled = 1;
  int stop_on_match = 0;
  std::int64_t auto_delete_days = 0;
};

struct Expected {
  std::string folder;
  // No value when no rule decided, which is so for the inbox and for a contact's folder alike.
  std::optional<std::string> rule;
  std::int64_t days = 0;
};

class ClassificationTest : public db::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    db_ = open();
  }

  void add_rule(const Rule& r) {
    // The name stands second in the column list but is bound last, as ?12. Keep that in mind when
    // adding a column.
    ASSERT_TRUE(db_.run("INSERT INTO sorting_rules (id, name, folder, keywords, priority, match_from, "
                        "match_subject, match_body, require_trusted_vendor, enabled, stop_on_match, "
                        "auto_delete_days, created_at, updated_at) "
                        "VALUES (?1, ?12, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, '', '')",
                        r.id, r.folder, r.keywords, r.priority, r.match_from, r.match_subject, r.match_body,
                        r.require_trusted_vendor, r.enabled, r.stop_on_match, r.auto_delete_days,
                        r.name.empty() ? r.id : r.name)
                    .ok());
  }
  // The id is 16 random hex digits and not derived from the address, so one address can be stored
  // twice, as the test with twin contacts does.
  void add_contact(const std::string& email, const std::string& folder) {
    ASSERT_TRUE(db_.run("INSERT INTO contacts (id, email, folder, created_at, updated_at) "
                        "VALUES (lower(hex(randomblob(8))), ?1, ?2, '', '')",
                        email, folder)
                    .ok());
  }
  void add_vendor(const std::string& url, const std::string& folder) {
    ASSERT_TRUE(db_.run("INSERT INTO vendors (id, vendor_url, folder, created_at, updated_at) "
                        "VALUES (lower(hex(randomblob(8))), ?1, ?2, '', '')",
                        url, folder)
                    .ok());
  }
  void sql(const std::string& text) { ASSERT_TRUE(db_.exec(text).ok()) << text; }

  // Checks every entry point against the expected result.
  void expect(const std::string& from, const std::string& subject, const std::string& body,
              const Expected& want, const std::string& note = "") {
    // All comparisons fail at the same few lines below, so the trace is what tells which case went
    // wrong.
    SCOPED_TRACE(note.empty() ? from + " | " + subject : note);
    auto check = [&](const ClassificationResult& got, const char* path) {
      EXPECT_EQ(got.folder, want.folder) << path;
      EXPECT_EQ(got.matched_rule_id, want.rule) << path;
      EXPECT_EQ(got.auto_delete_days, want.days) << path;
    };
    check(classify_message(db_, from, subject, body), "classify_message");
    EXPECT_EQ(classify_folder(db_, from, subject, body), want.folder) << "classify_folder";
    // The classifier is declared after the transaction and so destroyed before it. The transaction
    // ends with this function, which lets a test call expect again and edit the store in between.
    auto tx = db::Transaction::begin(db_, true);
    ASSERT_TRUE(tx.ok());
    const TransactionClassifier classifier(db_);
    check(classifier.classify_message(from, subject, body), "TransactionClassifier::classify_message");
    EXPECT_EQ(classifier.classify_folder(from, subject, body), want.folder) << "TransactionClassifier::classify_folder";
  }

  Database db_;
};

const Expected kInbox{"INBOX", std::nullopt, 0};

TEST_F(ClassificationTest, NothingMatchingStaysInTheInbox) {
  add_rule({.id = "r", .folder = "Bills", .keywords = "[\"invoice\"]"});
  expect("Ann <ann@example.org>", "hello", "no keywords here", kInbox);
  expect("", "", "", kInbox, "all texts empty");
}

TEST_F(ClassificationTest, ContactWithAFolderComesFirst) {
  // With no keywords this rule catches whatever the contacts leave over, so a missed contact shows
  // as Blocked rather than INBOX. Its plain name "block" does not make it a sender block rule: the
  // contact cases below still win against it.
  add_rule({.id = "block", .folder = "Blocked", .keywords = "[]", .priority = 999});
  add_contact("Friend@Example.ORG", "Friends");
  add_contact("padded@example.org ", "Never");
  add_contact("blank@example.org", "   ");
  add_contact("spaced@example.org", "  Spaced  ");
  add_contact("\xC3\x84nne@example.org", "Umlaut");  // "Änne"
  add_contact("gone@example.org", "Gone");
  sql("UPDATE contacts SET deleted_at = 'x' WHERE email = 'gone@example.org'");

  expect("\"F\" <friend@EXAMPLE.org>", "s", "b", {"Friends"}, "ASCII case ignored");
  expect(" friend@example.org ", "s", "b", {"Friends"}, "the sender address is trimmed");
  expect("padded@example.org", "s", "b", {"Blocked", "block"}, "a stored e-mail with spaces is not found");
  expect("blank@example.org", "s", "b", {"Blocked", "block"}, "a blank folder is ignored");
  expect("spaced@example.org", "s", "b", {"  Spaced  "}, "the folder as stored");
  expect("\xC3\xA4nne@example.org", "s", "b", {"Blocked", "block"}, "only ASCII letters are folded");
  expect("\xC3\x84nne@example.org", "s", "b", {"Umlaut"});
  expect("gone@example.org", "s", "b", {"Blocked", "block"}, "a soft-deleted contact takes no part");
}

TEST_F(ClassificationTest, ASenderBlockRuleOutranksTheContactFolderOfThatSender) {
  const std::string keywords = "[\"@spam.example\", \".spam.example\"]";
  add_rule({.id = "block", .name = "Block: spam.example", .folder = "Blocked", .keywords = keywords,
            .priority = 999, .match_subject = 0, .match_body = 0, .auto_delete_days = 10});
  add_rule({.id = "off", .name = "Block: off.example", .folder = "Blocked",
            .keywords = "[\"@off.example\"]", .priority = 999, .enabled = 0});
  // Outranks every rule by priority but is no block rule: the contact wins.
  add_rule({.id = "top", .folder = "Top", .keywords = "[\"@\"]", .priority = 2000});
  add_contact("ann@spam.example", "Friends");
  add_contact("bob@fine.example", "Friends");
  add_contact("carl@off.example", "Friends");

  expect("Ann <ann@spam.example>", "s", "b", {"Blocked", "block", 10}, "blocked contact");
  expect("bob@fine.example", "s", "b", {"Friends"}, "no block rule for this sender");
  expect("carl@off.example", "s", "b", {"Friends"}, "a disabled block rule takes no part");
  // This sender matches the block rule at 999 and the rule at 2000. There is no contact folder for
  // the block to outrank, so the higher number wins.
  expect("dora@spam.example", "s", "b", {"Top", "top"}, "without a contact the priorities decide");
  // The answer is the rule's name, not its id. There is no value when the sender has no contact
  // folder, as with dora, or when no block rule matches, as with bob.
  EXPECT_EQ(block_rule_before_contact(db_, "Ann <ann@spam.example>", "s", "b"),
            std::optional<std::string>("Block: spam.example"));
  EXPECT_EQ(block_rule_before_contact(db_, "bob@fine.example", "s", "b"), std::nullopt);
  EXPECT_EQ(block_rule_before_contact(db_, "dora@spam.example", "s", "b"), std::nullopt);
}

TEST_F(ClassificationTest, TheFirstOfSeveralContactsWithOneAddressDecides) {
  // The two addresses differ only in ASCII case, so both fit the sender, and the one inserted
  // first has to win.
  add_contact("twin@example.org", "First");
  add_contact("TWIN@example.org", "Second");
  expect("twin@example.org", "", "", {"First"});
}

TEST_F(ClassificationTest, KeywordsAreSearchedOnlyInTheFlaggedTexts) {
  // Each of the first three rules searches one text and has its own folder, so a keyword looked up
  // in the wrong text shows as a wrong folder.
  add_rule({.id = "from", .folder = "F", .keywords = "[\"acme\"]", .priority = 30, .match_subject = 0,
            .match_body = 0});
  add_rule({.id = "subject", .folder = "S", .keywords = "[\"Quarterly Report\"]", .priority = 20,
            .match_from = 0, .match_body = 0});
  add_rule({.id = "body", .folder = "B", .keywords = "[\"unsubscribe\"]", .priority = 10, .match_from = 0,
            .match_subject = 0});
  add_rule({.id = "none", .folder = "N", .keywords = "[\"anything\"]", .priority = 5, .match_from = 0,
            .match_subject = 0, .match_body = 0});

  expect("ACME Sales <sales@shop.test>", "x", "y", {"F", "from"}, "display name searched");
  expect("a@b.test", "acme news", "acme", kInbox, "acme only outside the From value");
  expect("a@b.test", "QUARTERLY REPORT for you", "", {"S", "subject"}, "keyword in mixed case");
  expect("quarterly report <a@b.test>", "x", "quarterly report", kInbox);
  expect("a@b.test", "x", "To UNSUBSCRIBE click", {"B", "body"});
  expect("anything <a@b.test>", "anything", "anything", kInbox, "no field searched never matches");
}

// The body comes as the message shows it; the keyword test reads it with
// its entities decoded and its blanks collapsed.
TEST_F(ClassificationTest, TheBodyIsReadNormalised) {
  // The keywords hold plain single blanks. "fish &amp;  chips" has to be decoded and then
  // collapsed to "fish & chips" before the search, and two "&nbsp;" between a and b must become
  // one ordinary blank.
  add_rule({.id = "food", .folder = "Food", .keywords = "[\"fish & chips\", \"a b\"]", .match_from = 0,
            .match_subject = 0});
  expect("a@b.test", "x", "Order:\n    fish &amp;  chips\n", {"Food", "food"});
  expect("a@b.test", "x", "a&nbsp;&nbsp;b", {"Food", "food"});
  expect("a@b.test", "fish &amp; chips", "", kInbox, "the subject is read as it is");
}

TEST_F(ClassificationTest, KeywordTestUsesUnicodeLowerCasing) {
  add_rule({.id = "r", .folder = "Summer", .keywords = "[\"\xC3\x89T\xC3\x89\"]"});  // "ÉTÉ"
  add_rule({.id = "i", .folder = "Dotted", .keywords = "[\"\xC4\xB0stanbul\"]", .priority = 50});  // "İstanbul"
  expect("a@b.test", "Bon \xC3\xA9t\xC3\xA9", "", {"Summer", "r"});
  expect("a@b.test", "I\xCC\x87STANBUL", "", {"Dotted", "i"}, "U+0130 lowers to i and U+0307");
  expect("a@b.test", "istanbul", "", kInbox);
}

TEST_F(ClassificationTest, EveryKeywordOfTheListIsTried) {
  // This is no JSON, so it is split at the commas into "bill" and "invoice due", with the blank
  // pieces dropped. A kept empty piece would be found in any text, and the second case would no
  // longer stay in the inbox.
  add_rule({.id = "r", .folder = "Bills", .keywords = " bill ,  , invoice due,"});
  expect("a@b.test", "Your invoice due today", "", {"Bills", "r"}, "second entry of a comma list");
  expect("a@b.test", "invoice", "", kInbox);
}

TEST_F(ClassificationTest, HigherPriorityDecidesWhateverStopOnMatchSays) {
  add_rule({.id = "low", .folder = "Low", .keywords = "[\"sale\"]", .priority = 10, .stop_on_match = 1,
            .auto_delete_days = 3});
  add_rule({.id = "high", .folder = "High", .keywords = "[\"sale\"]", .priority = 20, .stop_on_match = 0,
            .auto_delete_days = 7});
  expect("a@b.test", "big sale", "", {"High", "high", 7});
  // Turns 0 into 1 and 1 into 0 on all rules. If the flag had a say in the choice, the result
  // would now differ from the one above.
  sql("UPDATE sorting_rules SET stop_on_match = 1 - stop_on_match, ai_enabled = 1");
  expect("a@b.test", "big sale", "", {"High", "high", 7}, "stop_on_match swapped, AI check on");
  sql("UPDATE sorting_rules SET enabled = 0 WHERE id = 'high'");
  expect("a@b.test", "big sale", "", {"Low", "low", 3}, "a disabled rule takes no part");
  sql("UPDATE sorting_rules SET deleted_at = 'x' WHERE id = 'low'");
  expect("a@b.test", "big sale", "", kInbox, "a soft-deleted rule takes no part");
}

TEST_F(ClassificationTest, RulesOfEqualPriorityComeInTheStoresOrder) {
  // Inserted so that neither id nor name order matches the insertion order.
  add_rule({.id = "m-second", .folder = "M", .keywords = "[\"tie\"]", .priority = 60});
  add_rule({.id = "a-first", .folder = "A", .keywords = "[\"tie\"]", .priority = 60});
  add_rule({.id = "z-third", .folder = "Z", .keywords = "[\"tie\"]", .priority = 60});
  // SQL promises no order among equal priorities. The test therefore asks the store itself first
  // and requires insertion order there, before it holds the classifier to the same order.
  const std::string store_first =
      db::testing::StoreTest::one(db_, "SELECT id FROM sorting_rules WHERE deleted_at IS NULL AND enabled = 1 "
                                       "ORDER BY priority DESC");
  ASSERT_EQ(store_first, "m-second");
  expect("a@b.test", "tie", "", {"M", "m-second"});
}

TEST_F(ClassificationTest, EmptyKeywordListMatchesEveryMessageThatReachesIt) {
  // The built-in rules need a trusted vendor. With no vendors stored they let the message pass,
  // and it gets down to this rule at priority 1.
  add_rule({.id = "all", .folder = "", .keywords = "", .priority = 1, .auto_delete_days = 2});
  expect("a@b.test", "", "", {"", "all", 2}, "a blank rule folder is used as it is");
  // Both entries are empty once trimmed and are dropped, which leaves the rule a catch-all as
  // before.
  sql("UPDATE sorting_rules SET keywords = '[\"  \", \"\"]'");
  expect("a@b.test", "", "", {"", "all", 2}, "a list of blanks is empty");
}

TEST_F(ClassificationTest, TrustedVendorGate) {
  // The built-in rules would catch a trusted sender themselves, so the last cases could not end in
  // INBOX with them on.
  sql("UPDATE sorting_rules SET enabled = 0 WHERE is_system = 1");
  add_rule({.id = "vip", .folder = "Shops", .keywords = "[\"order\"]", .require_trusted_vendor = 1});
  expect("shop@acme.com", "your order", "", kInbox, "no vendors at all");
  // Blanks and a bare scheme leave no domain. Such a vendor must trust nobody, not everybody.
  add_vendor("   ", "Never");
  add_vendor("https://", "Never");
  expect("shop@acme.com", "your order", "", kInbox, "vendor URLs that normalise to nothing");
  add_vendor("  HTTPS://WWW.Acme.COM/shop?x=1#top ", "Acme");
  expect("Shop <shop@acme.com>", "your order", "", {"Shops", "vip"});
  expect("shop@mail.ACME.com", "your order", "", {"Shops", "vip"}, "a subdomain, ASCII-lowered");
  expect("shop@notacme.com", "your order", "", kInbox, "a longer domain that ends with the same letters");
  expect("shop.acme.com", "your order", "", kInbox, "no at sign, no domain");
  expect("", "your order", "", kInbox, "no From value");
  expect("shop@acme.com", "no keyword", "", kInbox, "the keywords still have to match");
  sql("UPDATE vendors SET deleted_at = 'x' WHERE folder = 'Acme'");
  expect("shop@acme.com", "your order", "", kInbox, "a soft-deleted vendor trusts no one");
}

TEST_F(ClassificationTest, TheVendorsRuleTakesTheFirstTrustedVendorsFolder) {
  // The built-in rules need a trusted vendor; only "Vendors" has no keywords.
  add_vendor("acme.com", "Acme Mail");
  // This entry fits the sender more closely, but "acme.com" was stored first and passes too. Order
  // decides, not the length of the match.
  add_vendor("mail.acme.com", "Never Consulted");
  // The first vendor for the domain decides even with a blank folder. The rule then falls back to
  // its own folder, Vendors, and does not look on to the second entry.
  add_vendor("blank.test", "  ");
  add_vendor("blank.test", "Later Vendor");
  expect("news@mail.acme.com", "hello", "", {"Acme Mail", "system-rule-vendors"});
  expect("news@blank.test", "hello", "", {"Vendors", "system-rule-vendors"}, "first vendor's folder blank");
  expect("news@blank.test", "your invoice", "", {"Vendor Due & Pay", "system-rule-vendor-due-pay"},
         "a built-in rule with keywords keeps its own folder");
  expect("news@unknown.test", "hello", "", kInbox);
}

TEST_F(ClassificationTest, OnlyTheExactVendorsRuleWithoutKeywordsTakesTheVendorFolder) {
  sql("UPDATE sorting_rules SET enabled = 0 WHERE is_system = 1");
  add_vendor("acme.com", "Acme Mail");
  // Three near misses of the special rule: another letter case, a keyword, a trailing blank. None
  // may take the vendor's folder Acme Mail. Their priorities 30, 20 and 10 let the cases reach
  // them one after another.
  add_rule({.id = "lower", .folder = "vendors", .priority = 30, .require_trusted_vendor = 1});
  add_rule({.id = "kw", .folder = "Vendors", .keywords = "[\"hello\"]", .priority = 20,
            .require_trusted_vendor = 1});
  add_rule({.id = "padded", .folder = "Vendors ", .priority = 10, .require_trusted_vendor = 1});
  expect("a@acme.com", "hello", "", {"vendors", "lower"});
  sql("UPDATE sorting_rules SET enabled = 0 WHERE id = 'lower'");
  expect("a@acme.com", "hello", "", {"Vendors", "kw"});
  // "other" does not contain "hello", so the rule with the keyword lets the message through to the
  // padded one.
  expect("a@acme.com", "other", "", {"Vendors ", "padded"});
}

TEST_F(ClassificationTest, UnreadableRuleRowsAreSkipped) {
  add_rule({.id = "good", .folder = "Good", .priority = 1});
  add_rule({.id = "bad-flag", .folder = "Bad", .priority = 30});
  // SQLite keeps a text that cannot be turned into a number as it is, so a row like this can
  // exist. It is skipped although its priority of 30 puts it first.
  sql("UPDATE sorting_rules SET match_from = 'yes' WHERE id = 'bad-flag'");
  expect("a@b.test", "", "", {"Good", "good"});

  // Retention days that are no integer: only the full result needs them.
  add_rule({.id = "bad-days", .folder = "Days", .priority = 20});
  sql("UPDATE sorting_rules SET auto_delete_days = 'seven' WHERE id = 'bad-days'");
  // The entry points differ here, so expect cannot be used. The full result must carry the days,
  // cannot read "seven" and skips the row. The folder lookup does not need them and takes the same
  // row.
  EXPECT_EQ(classify_message(db_, "a@b.test", "", "").matched_rule_id, "good");
  EXPECT_EQ(classify_folder(db_, "a@b.test", "", ""), "Days");
  auto tx = db::Transaction::begin(db_, true);
  ASSERT_TRUE(tx.ok());
  const TransactionClassifier classifier(db_);
  EXPECT_EQ(classifier.classify_message("a@b.test", "", "").matched_rule_id, "good");
  EXPECT_EQ(classifier.classify_folder("a@b.test", "", ""), "Days");
}

TEST_F(ClassificationTest, HeaderClassifierPassesAnEmptyBody) {
  // At the default priority of 100 this rule is tried first. It searches the body alone and fails
  // on the empty one, so the subject rule decides.
  add_rule({.id = "body", .folder = "B", .keywords = "[\"x\"]", .match_from = 0, .match_subject = 0});
  add_rule({.id = "subj", .folder = "S", .keywords = "[\"offer\"]", .priority = 1, .auto_delete_days = 4});
  const db::HeaderClassification got = header_classifier(db_)("a@b.test", "an offer");
  EXPECT_EQ(got.folder, "S");
  EXPECT_EQ(got.matched_rule_id, "subj");
  EXPECT_EQ(got.auto_delete_days, 4);
  auto tx = db::Transaction::begin(db_, true);
  ASSERT_TRUE(tx.ok());
  const TransactionClassifier classifier(db_);
  // The same helper accepts a classifier in place of a connection, and the answer has to be the
  // same.
  EXPECT_EQ(header_classifier(classifier)("a@b.test", "an offer").matched_rule_id, "subj");
}

// Built outside a transaction (a run of per-row commits), the classifier
// answers with the tables as they stood when it was made, whatever is
// committed afterwards, and leaves no transaction open.
TEST_F(ClassificationTest, AClassifierOfARunKeepsTheTablesAsTheyStoodWhenItWasMade) {
  add_rule({.id = "bills", .folder = "Bills", .keywords = "[\"invoice\"]"});
  add_contact("ann@example.org", "Friends");
  const TransactionClassifier classifier(db_);
  EXPECT_FALSE(db_.in_transaction());

  // The edits are made and committed on a second connection, apart from the one the classifier was
  // made with.
  auto other = db::open_database();
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(other->run("UPDATE sorting_rules SET folder = 'Paid' WHERE id = 'bills'").ok());
  ASSERT_TRUE(other->run("UPDATE contacts SET folder = 'Family'").ok());
  // Priority 999 and an empty list would put this rule ahead of everything for the message below.
  // The classifier must answer Bills, neither All nor the renamed Paid, while a new read finds
  // All.
  ASSERT_TRUE(other->run("INSERT INTO sorting_rules (id, name, folder, keywords, priority, created_at, updated_at) "
                         "VALUES ('all', 'all', 'All', '[]', 999, '', '')")
                  .ok());

  EXPECT_EQ(classifier.classify_message("b@x.test", "your invoice", "").folder, "Bills");
  EXPECT_EQ(classifier.classify_folder("Ann <ann@example.org>", "", ""), "Friends");
  EXPECT_EQ(classify_folder(db_, "b@x.test", "your invoice", ""), "All") << "a new read sees the edits";
}

// Random rules with overlapping keywords, ties, flags and vendor gates, and
// random messages: the transaction's classifier answers as the per-call one.
TEST_F(ClassificationTest, BothEntryPointsAgreeOnRandomStores) {
  // The seed is fixed so that a failure comes back when the same build is run again.
  std::mt19937 rng(2024);
  auto word = [&](std::size_t max_len) {
    std::string w(1 + rng() % max_len, 'a');
    // Picks one of six characters, the last being the byte C3. That byte opens a two-byte UTF-8
    // character, and here what follows never completes one, so malformed text is covered as well.
    // The small alphabet makes keyword hits frequent.
    for (char& c : w) c = "abcAB\xC3"[rng() % 6];
    return w;
  };
  // Groups the inserts into one commit. It has to be closed before the transaction below begins,
  // since SQLite does not nest them.
  sql("BEGIN");
  for (int i = 0; i < 60; ++i) {
    std::string keywords = "[";
    const int count = static_cast<int>(rng() % 4);
    for (int k = 0; k < count; ++k) keywords += (k ? ",\"" : "\"") + word(4) + "\"";
    keywords += "]";
    // Sixty rules share 15 priorities, so ties are certain. About one rule in five goes to Vendors
    // and one in seven has an empty keyword text, which brings up the rule that takes a vendor's
    // folder.
    add_rule({.id = "r" + std::to_string(i), .folder = rng() % 5 ? "F" + std::to_string(i) : "Vendors",
              .keywords = rng() % 7 ? keywords : "", .priority = static_cast<int>(rng() % 15),
              .match_from = static_cast<int>(rng() % 2), .match_subject = static_cast<int>(rng() % 2),
              .match_body = static_cast<int>(rng() % 2), .require_trusted_vendor = rng() % 4 == 0,
              .auto_delete_days = static_cast<int>(rng() % 3)});
  }
  for (int i = 0; i < 10; ++i) add_vendor("v" + std::to_string(i) + ".test", rng() % 2 ? "V" + std::to_string(i) : "");
  for (int i = 0; i < 10; ++i) add_contact("c" + std::to_string(i) + "@x.test", rng() % 2 ? "C" : " ");
  sql("COMMIT");

  auto tx = db::Transaction::begin(db_, true);
  ASSERT_TRUE(tx.ok());
  const TransactionClassifier classifier(db_);
  for (int m = 0; m < 300; ++m) {
    // Numbers run from 0 to 11, but vendors and contacts are stored for 0 to 9, so some senders
    // are near misses. Contact addresses are written with a capital X against the stored small
    // one, and vendor senders use a subdomain.
    const std::string sender = rng() % 3 == 0   ? "c" + std::to_string(rng() % 12) + "@X.test"
                               : rng() % 2 == 0 ? "n@sub.v" + std::to_string(rng() % 12) + ".test"
                                                : "n@" + word(3) + ".test";
    const std::string from = word(5) + " <" + sender + ">";
    const std::string subject = word(8) + " " + word(8);
    // Every second message has an empty body, as a message known by its headers alone would.
    const std::string body = m % 2 ? word(30) : "";
    SCOPED_TRACE(from + " | " + subject + " | " + body);
    const ClassificationResult per_call = classify_message(db_, from, subject, body);
    const ClassificationResult once = classifier.classify_message(from, subject, body);
    EXPECT_EQ(once.folder, per_call.folder);
    EXPECT_EQ(once.matched_rule_id, per_call.matched_rule_id);
    EXPECT_EQ(once.auto_delete_days, per_call.auto_delete_days);
    EXPECT_EQ(classifier.classify_folder(from, subject, body), classify_folder(db_, from, subject, body));
  }
}

TEST(RuleKeywords, JsonArrayOrCommaList) {
  // A text is read as JSON only if all of it is an array of strings. Otherwise all of it is split
  // at the commas, with brackets and quotes left in: "[1,2]" gives "[1" and "2]", and one null or
  // some text after the closing bracket has the same effect. In both readings pieces are trimmed
  // and empty ones dropped. A comma inside a quoted keyword survives in the JSON reading alone.
  const struct {
    const char* text;
    std::vector<std::string> want;
  } cases[] = {
      {"", {}},
      {"[]", {}},
      {" \n[ \"  padded  \", \"\" ]\t", {"padded"}},
      {"[\"a\",\"b, c\"]", {"a", "b, c"}},
      {"[\"caf\\u00e9\"]", {"caf\xC3\xA9"}},
      {"[\"\xE3\x80\x80x\xC2\xA0\"]", {"x"}},                // Unicode white space trimmed
      {"bill, payment due ,, ,invoice", {"bill", "payment due", "invoice"}},
      {"[1,2]", {"[1", "2]"}},                                // not strings: split at the comma
      {"[\"a\"] trailing", {"[\"a\"] trailing"}},
      {"[\"a\",\"b\"]x", {"[\"a\"", "\"b\"]x"}},
      {"\"just a string\"", {"\"just a string\""}},
      {"{\"a\":\"b\"}", {"{\"a\":\"b\"}"}},
      {"[[\"nested\"]]", {"[[\"nested\"]]"}},
      {"[\"a\", null]", {"[\"a\"", "null]"}},
      {"[\"bad \xFF utf-8\"]", {"[\"bad \xFF utf-8\"]"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_rule_keywords(c.text), c.want) << c.text;
}

TEST(SenderDomainForRules, TakesThePieceAfterTheFirstAtSign) {
  // The piece ends at the next at sign, so "a@b@c" gives "b". White space is trimmed first, then
  // brackets and quotes are stripped. In " example.org )" the last blank is shielded by the
  // bracket while trimming, and it stays once the bracket is gone.
  const struct {
    const char* email;
    const char* want;
  } cases[] = {
      {"", ""},
      {"no-at-sign", ""},
      {"a@Example.COM", "example.com"},
      {"a@b@c", "b"},
      {"a@ (\"'example.org'\")> ", "example.org"},
      {"a@ example.org )", "example.org "},  // trimmed before the stripping, not after
      {"a@\xC3\x84XAMPLE.org", "\xC3\x84xample.org"},  // ASCII letters only
      {"a@\xE3\x80\x80x.org\xC2\xA0", "x.org"},
      {"a@", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sender_domain_for_rules(c.email), c.want) << c.email;
}

TEST(VendorFolderForDomain, FirstPassingVendor) {
  const std::vector<VendorEntry> vendors = {
      {"www.shop.test", ""}, {"shop.test", "Second"}, {"other.test", "Other"}};
  EXPECT_EQ(vendor_folder_for_domain("shop.test", vendors), "") << "the first one passes, blank folder";
  EXPECT_EQ(vendor_folder_for_domain("a.other.test", vendors), "Other");
  // No vendor passes here and the result is empty, the same as for a vendor with a blank folder.
  // The return value does not tell the two apart.
  EXPECT_EQ(vendor_folder_for_domain("xother.test", vendors), "");
  // An empty domain and an empty vendor are equal as strings, yet this must not count as a match.
  EXPECT_EQ(vendor_folder_for_domain("", {{"", "Empty"}}), "");
}

}  // namespace
}  // namespace vantaro::sorting
