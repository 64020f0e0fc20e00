// The AI rule check on a real store against the AI endpoint stand-in,
// started on the AI lane as the prefetch starts it. The built-in rule
// "Vendor Promotions" is an AI rule too (priority 49): the stand-in answers
// NO to every question it is not told otherwise about.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "ai_stand_in.hpp"
#include "app/background.hpp"
#include "db/store_fixture.hpp"

namespace vantaro::sorting {
namespace {

using testing::AiStandIn;

// Drives the rule check from its start to the message row it may rewrite, with a scripted endpoint
// in place of a model. SetUp makes NO the default answer, points the settings at the endpoint and
// stores message 7 with updated_at 'before', so a test can tell a write from none. A test then
// adds rules and answers, runs the check, and reads back the row and the prompts received. Answers
// must be set before check is called, since it returns only when the run has ended. The constant's
// newline makes it match the whole rule line, not a longer name.
constexpr const char* kPromotions = "RULE: Vendor Promotions\n";

class AiRuleCheckTest : public db::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ai.set_default({{"response", "NO"}});
    db = open();
    // The slash at the end of the stored URL is deliberate: the first test still expects the
    // request path /api/generate, without a doubled slash.
    settings("ollama", 1, ai.url() + "/");
    ASSERT_TRUE(db.run("INSERT INTO mail_messages (account_id, mailbox, uid, subject, from_addr, "
                       "body_text, folder, updated_at) VALUES ('acc', 'INBOX', 7, 'Trip', "
                       "'Ann <ann@example.org>', 'See you', 'INBOX', 'before')"));
  }

  void settings(const std::string& provider, int enabled, const std::string& url) {
    ASSERT_TRUE(db.run("UPDATE ai_settings SET provider = ?1, enabled = ?2, ollama_url = ?3, "
                       "ollama_model = 'tiny' WHERE id = 1",
                       provider, enabled, url));
  }

  // An AI rule whose keywords match nothing, so only the model decides.
  void rule(const std::string& name, const std::string& folder, int priority,
            const std::string& prompt = "Mail about travel", int enabled = 1,
            const char* deleted_at = nullptr, int ai_enabled = 1) {
    // The name is bound as the id too, so a test can address a rule with WHERE id = 'Travel'. A
    // null deleted_at makes the rule live.
    ASSERT_TRUE(db.run(
        "INSERT INTO sorting_rules (id, name, folder, keywords, ai_enabled, ai_prompt, priority, "
        "enabled, deleted_at, created_at, updated_at) VALUES (?1, ?1, ?2, '[\"zz-no-such-word\"]', "
        "?3, ?4, ?5, ?6, ?7, 'now', 'now')",
        name, folder, ai_enabled, prompt, priority, enabled,
        deleted_at ? std::optional<std::string>(deleted_at) : std::nullopt));
  }

  // The stored folder is what the check is told about the row, and tests set it apart from what
  // the row really holds. The last three values are the account, mailbox and uid of the row
  // inserted in SetUp.
  AiCheckInput input(const std::string& stored = "INBOX", const std::string& body = "See you") {
    return {"Ann <ann@example.org>", "Trip", body, stored, "acc", "INBOX", 7};
  }

  // Starts the check on the AI lane and waits for its end.
  void check(AiCheckInput in) {
    std::promise<void> done;
    // The callback refers to a local promise. That holds because this function does not return
    // before the promise is set.
    start_ai_rule_check(std::move(in), [&done] { done.set_value(); });
    done.get_future().wait();
  }

  std::string folder() { return one(db, "SELECT folder FROM mail_messages WHERE uid = 7"); }
  std::string updated() { return one(db, "SELECT updated_at FROM mail_messages WHERE uid = 7"); }

  std::vector<std::string> asked_rules() {
    std::vector<std::string> names;
    for (const Json& r : ai.requests()) {
      std::string prompt = r["prompt"].get<std::string>();
      auto at = prompt.find("RULE: ");
      // Six is the length of "RULE: ". For "RULE: Travel\n" the newline stands 12 characters after
      // the find, so 12 - 6 = 6 characters are taken, "Travel".
      names.push_back(prompt.substr(at + 6, prompt.find('\n', at) - at - 6));
    }
    return names;
  }

  AiStandIn ai;
  db::Database db;
};

TEST_F(AiRuleCheckTest, TheFirstRuleAnsweredYesGivesTheFolder) {
  rule("Receipts", "Receipts", 10);
  rule("Travel", " Travel ", 5);
  rule("Later", "Later", 1);
  ai.on("RULE: Receipts\n", {{"response", "No"}});
  ai.on("RULE: Travel\n", {{"response", "Yes."}});
  check(input());
  EXPECT_EQ(folder(), " Travel ");  // the rule's folder as stored
  EXPECT_NE(updated(), "before");
  // The built-in rule has priority 49, the others 10, 5 and 1. Asking stops at the first yes, so
  // Later does not appear.
  EXPECT_EQ(asked_rules(), (std::vector<std::string>{"Vendor Promotions", "Receipts", "Travel"}));

  const Json requests = ai.requests();
  const std::string expected_prompt =
      "You are an email classification assistant. Your job is to determine if an email matches a "
      "specific rule.\n\nRULE: Travel\nCUSTOM INSTRUCTIONS: Mail about travel\n\nEMAIL TO "
      "EVALUATE:\nFrom: Ann <ann@example.org>\nSubject: Trip\nBody Preview: See you\n\n"
      "INSTRUCTIONS:\n- Read the rule and custom instructions carefully\n- Analyze the email "
      "content\n- Determine if this email matches the rule based on semantic meaning, not just "
      "keywords\n- Respond with ONLY the word YES or NO (nothing else)\n\nDoes this email match "
      "the rule?";
  // Index 2 is the third question, the one about Travel.
  EXPECT_EQ(requests[2]["path"], "/api/generate");
  EXPECT_EQ(requests[2]["body"], dump_json(Json{{"model", "tiny"},
                                                {"prompt", expected_prompt},
                                                {"stream", false},
                                                {"options", {{"temperature", 0.1}}}}));
  // The temperature has to be written as 0.1, not as a longer decimal expansion of a binary
  // fraction.
  EXPECT_NE(requests[2]["body"].get<std::string>().find(R"("options":{"temperature":0.1})"),
            std::string::npos);
}

TEST_F(AiRuleCheckTest, YesAnywhereInTheAnswerAndEverythingElseIsNo) {
  rule("Travel", "Travel", 5);
  struct Case {
    Json answer;
    bool yes;
  };
  // Everything short of a readable text answer with YES in it counts as no: a boolean instead of a
  // string, an error status or a redirect even when YES comes with it, and a body that is not
  // JSON.
  const Case cases[] = {
      {{{"response", "NO"}}, false},
      {{{"response", "Maybe"}}, false},
      {{{"response", ""}}, false},
      {{{"response", "Y-E-S"}}, false},
      {{{"json", {{"response", true}}}}, false},
      {{{"status", 500}, {"response", "YES"}}, false},
      {{{"status", 302}, {"headers", {{"Location", "/"}}}, {"response", "YES"}}, false},
      {{{"body", "YES"}}, false},  // not JSON
      {{{"response", " yes \n"}}, true},
      {{{"response", "Yes, it matches"}}, true},
      {{{"response", "YESTERDAY"}}, true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(db.run("UPDATE mail_messages SET folder = 'INBOX', updated_at = 'before'"));
    // Drops the requests of the previous case, so the list of asked rules below covers this round
    // alone.
    ai.clear();
    ai.script(Json::array({{{"response", "NO"}}, c.answer}));  // Vendor Promotions, then Travel
    check(input());
    EXPECT_EQ(asked_rules(), (std::vector<std::string>{"Vendor Promotions", "Travel"}))
        << c.answer.dump();
    EXPECT_EQ(folder(), c.yes ? "Travel" : "INBOX") << c.answer.dump();
    // updated_at serves as the trace of a write: it moves exactly when the answer was yes.
    EXPECT_EQ(updated() == "before", !c.yes) << c.answer.dump();
  }
}

TEST_F(AiRuleCheckTest, OnlyLiveEnabledRulesWithAPromptAreAsked) {
  // Each of the first four rules fails one condition: no prompt, not enabled, a deletion time, no
  // AI flag. All four outrank Live, so any of them that slipped through would show up before it.
  rule("Empty prompt", "A", 9, "");
  rule("Disabled", "B", 8, "p", 0);
  rule("Deleted", "C", 7, "p", 1, "2024-01-01T00:00:00+00:00");
  rule("Not AI", "D", 6, "p", 1, nullptr, 0);
  rule("Live", "E", 5);
  check(input());
  EXPECT_EQ(asked_rules(), (std::vector<std::string>{"Vendor Promotions", "Live"}));
  EXPECT_EQ(folder(), "INBOX");
}

TEST_F(AiRuleCheckTest, AFolderFromTheEngineIsWrittenWithoutAsking) {
  rule("Travel", "Travel", 5);
  // The keyword "trip" is found in the subject "Trip" without regard to case. Its priority of 3 is
  // below Travel's 5, yet the AI rule is not asked: a keyword result of the engine comes before
  // any question to the model.
  ASSERT_TRUE(db.run("INSERT INTO sorting_rules (id, name, folder, keywords, priority, created_at, "
                     "updated_at) VALUES ('kw', 'Trips', 'Trips', '[\"trip\"]', 3, 'now', 'now')"));
  check(input("INBOX"));
  EXPECT_EQ(folder(), "Trips");
  EXPECT_TRUE(ai.requests().empty());
  // The engine's folder is the stored one: nothing is asked or written.
  ASSERT_TRUE(db.run("UPDATE mail_messages SET updated_at = 'before'"));
  check(input("Trips"));
  EXPECT_EQ(updated(), "before");
  EXPECT_TRUE(ai.requests().empty());
}

TEST_F(AiRuleCheckTest, TheRowIsRewrittenOnlyWhenTheFolderDiffers) {
  rule("Travel", "Travel", 5);
  ai.on("RULE: Travel\n", {{"response", "YES"}});
  // The row gets values in the columns the check must leave alone, so that a write touching them
  // would be seen below.
  ASSERT_TRUE(db.run("UPDATE mail_messages SET folder = 'Travel', matched_rule_id = 'r', "
                     "auto_delete_days = 3, needs_reclassify = 1"));
  // The model answers yes with Travel, but the check was told the message is already there, so
  // nothing is written.
  check(input("Travel"));
  EXPECT_EQ(updated(), "before");
  // Stored as INBOX: only folder and updated_at change.
  check(input("INBOX"));
  EXPECT_EQ(one(db, "SELECT folder || '|' || matched_rule_id || '|' || auto_delete_days || '|' || "
                    "needs_reclassify FROM mail_messages"),
            "Travel|r|3|1");
  // The row held Travel all along, yet updated_at moved. The comparison is with the stored folder
  // passed in, not with a fresh read of the row.
  EXPECT_NE(updated(), "before");
}

TEST_F(AiRuleCheckTest, NoRequestUnlessOnWithTheProviderOllama) {
  rule("Travel", "Travel", 5);
  // With YES as the default, any request that did go out would move the message and show in the
  // folder.
  ai.set_default({{"response", "YES"}});
  // The provider name is compared exactly, so "Ollama" with a capital letter is treated like any
  // other provider.
  for (auto [provider, enabled] : {std::pair{"ollama", 0}, std::pair{"none", 1},
                                   std::pair{"openai", 1}, std::pair{"Ollama", 1}}) {
    settings(provider, enabled, ai.url());
    check(input());
    EXPECT_EQ(folder(), "INBOX") << provider;
  }
  // Settings that cannot be read count as off.
  settings("ollama", 1, ai.url());
  // A blob in a text column stands for settings that fail to read.
  ASSERT_TRUE(db.run("UPDATE ai_settings SET ollama_url = X'00'"));
  check(input());
  // Requests are not cleared in between, so this covers the four rounds of the loop and the
  // unreadable settings together.
  EXPECT_TRUE(ai.requests().empty());
  EXPECT_EQ(updated(), "before");
  // Any non-zero value is on.
  settings("ollama", 2, ai.url());
  check(input());
  EXPECT_EQ(folder(), "Vendor Promos");  // the built-in AI rule comes first
}

TEST_F(AiRuleCheckTest, AnUnreachableEndpointIsNoForEveryRule) {
  rule("Travel", "Travel", 5);
  // The port is closed before the check starts, so no question can connect. The check must still
  // call back at its end, or check would wait for ever.
  ai.close_port();
  check(input());
  EXPECT_EQ(folder(), "INBOX");
  EXPECT_EQ(updated(), "before");
}

TEST_F(AiRuleCheckTest, ThePreviewIsAtMost500BytesOnACharacterBoundary) {
  rule("Travel", "Travel", 5);
  struct Case {
    std::string body;
    std::string preview;
  };
  // The limit counts bytes, but a character is kept whole or dropped whole. The euro sign is three
  // bytes: after 497 letters it fills bytes 497 to 499 and just fits into 500, so it stays and
  // "tail" goes.
  const Case cases[] = {
      {std::string(600, 'a'), std::string(500, 'a')},
      {std::string(500, 'b'), std::string(500, 'b')},
      // "é" is two bytes: at 499 and 500 it would be cut, so it goes.
      {std::string(499, 'c') + "\xc3\xa9" + "tail", std::string(499, 'c')},
      {std::string(497, 'd') + "\xe2\x82\xac" + "tail", std::string(497, 'd') + "\xe2\x82\xac"},
  };
  for (const Case& c : cases) {
    ai.clear();
    check(input("INBOX", c.body));
    // Request 0 asks about Vendor Promotions, request 1 about Travel.
    const std::string prompt = ai.requests()[1]["prompt"].get<std::string>();
    EXPECT_NE(prompt.find("Body Preview: " + c.preview + "\n\nINSTRUCTIONS:"), std::string::npos)
        << c.body.size();
  }
}

// The preview is cut from the text normalised, as every verdict reads it.
TEST_F(AiRuleCheckTest, ThePreviewIsTheNormalisedText) {
  rule("Travel", "Travel", 5);
  // The body ends in 200 "&lt;" entities, 800 bytes as written and 200 once decoded. All 200 '<'
  // are expected in the preview, so decoding has to come before the 500-byte cut. The 302 blanks
  // after "tour" shrink to one, while the newline and tab before it stay.
  check(input("INBOX", "  Tom &amp; Jerry&nbsp;&nbsp;on\n\ttour  " + std::string(300, ' ') +
                           [] {
                             std::string s;
                             for (int i = 0; i < 200; ++i) s += "&lt;";
                             return s;
                           }()));
  const std::string prompt = ai.requests()[1]["prompt"].get<std::string>();
  EXPECT_NE(prompt.find("Body Preview: Tom & Jerry on\n\ttour " + std::string(200, '<') + "\n\nINSTRUCTIONS:"),
            std::string::npos)
      << prompt;
}

TEST_F(AiRuleCheckTest, NothingOfTheStoreIsHeldWhileTheModelIsAsked) {
  rule("Travel", "Travel", 5);
  // The endpoint keeps the first question open until release is called, which stops the check
  // midway at a known point.
  ai.on(kPromotions, {{"hold", "held"}, {"response", "NO"}});
  std::promise<void> done;
  start_ai_rule_check(input(), [&done] { done.set_value(); });
  ASSERT_TRUE(ai.wait_held(1));
  // A writer that does not wait at all gets through while the check waits.
  auto other = db::Database::open_file(db_file());
  ASSERT_TRUE(other.ok());
  // With a busy timeout of 0 SQLite reports a lock at once instead of waiting, so the update below
  // fails if the check holds a write lock during the question.
  ASSERT_TRUE(other->exec("PRAGMA busy_timeout = 0"));
  EXPECT_TRUE(other->run("UPDATE sorting_rules SET priority = 6 WHERE id = 'Travel'"));
  // Has to come before the wait, which would otherwise block on the held question.
  ai.release();
  done.get_future().wait();
}

// Slow: waits out the 10-second bound of one question.
TEST_F(AiRuleCheckTest, Slow_ATimeOutOnTheFirstRuleStillAsksTheSecond) {
  rule("Receipts", "Receipts", 10);
  rule("Travel", "Travel", 5);
  // The endpoint takes this question and never answers, so the check must give up by its own time
  // limit, count that as a no and go on to the next rule.
  ai.on("RULE: Receipts\n", {{"never", true}});
  ai.on("RULE: Travel\n", {{"response", "YES"}});
  check(input());
  EXPECT_EQ(asked_rules(), (std::vector<std::string>{"Vendor Promotions", "Receipts", "Travel"}));
  EXPECT_EQ(folder(), "Travel");
}

}  // namespace
}  // namespace vantaro::sorting
