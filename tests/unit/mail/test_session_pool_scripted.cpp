// The session pool over scripted servers: what a command holds and what
// goes back, with no network.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "app/command_table.hpp"
#include "app/dispatcher.hpp"
#include "db/store_fixture.hpp"
#include "imap_client/scripted_transport.hpp"
#include "mail/header_fetch.hpp"
#include "mail/message_actions.hpp"
#include "mail/prefetch.hpp"
#include "mail/session_pool.hpp"

namespace vantaro::mail {
namespace {

using imap::testing::C;
using imap::testing::S;
using imap::testing::Step;

class ScriptedPoolTest : public db::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    db::Database store = open();
    auto added = store.run("INSERT INTO accounts (id, label, host, port, username, enc_password, use_tls, "
                           "created_at) VALUES ('one', 'One', 'imap.test', 993, 'u', 'p', 1, 'x')");
    ASSERT_TRUE(added.ok()) << added.error();
    // A command that waits for a session gives up after this, not after minutes.
    imap::set_total_bounds_for_tests(std::chrono::milliseconds(3000));
  }
  void TearDown() override {
    retire_account_sessions("one");
    set_session_opener_for_tests(nullptr);
    imap::set_total_bounds_for_tests(std::chrono::milliseconds(0));
    StoreTest::TearDown();
  }
};

// A server that allows one connection: the first opening gets the script,
// every later one is refused.
// `seen`, when given, is set to the script's transport.
SessionOpener one_connection(std::vector<Step> script, std::atomic<int>& openings,
                             imap::testing::ScriptedTransport** seen = nullptr) {
  return [script, &openings, seen](const db::ImapAccountSettings&) -> Result<imap::Session> {
    if (openings++ > 0) return Err(ErrorKind::connection, "IMAP connect failed: too many connections");
    imap::testing::ScriptedTransport* transport = nullptr;
    auto session = imap::testing::scripted_session(script, 0, transport);
    if (seen != nullptr) *seen = transport;
    if (!session) return Err("no session");
    if (auto login = session->login("u", "p"); !login) return std::move(login).take_error();
    return std::move(*session);
  };
}

// A command that wrote on a session and then asks for another session of
// the account (the prefetch's deletion pass after its fetch) gets the one
// it holds, at once, instead of waiting for it until its bound runs out.
TEST_F(ScriptedPoolTest, ACommandThatHoldsAWrittenSessionIsServedItAgain) {
  std::atomic<int> openings{0};
  set_session_opener_for_tests(one_connection(
      imap::testing::login_steps("UNSELECT") +
          std::vector<Step>{C("V0002 SELECT \"INBOX\"\r\n"), S("* 2 EXISTS\r\nV0002 OK\r\n"),
                            C("V0003 UID STORE 5 +FLAGS (\\Seen)\r\n"), S("V0003 OK\r\n"),
                            C("V0004 SELECT \"INBOX\"\r\n"), S("V0004 OK\r\n"),
                            C("V0005 UID STORE 6 +FLAGS (\\Deleted)\r\n"), S("V0005 OK\r\n"), C("V0006 UNSELECT\r\n"),
                            S("V0006 OK\r\n")},
      openings));
  SessionHandBack command;
  {
    auto first = take_session("one");
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE((*first)->select("INBOX"));
    ASSERT_TRUE((*first)->uid_store("5", "+FLAGS (\\Seen)"));
  }
  auto second = take_session("one");
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(openings.load(), 1);
  ASSERT_TRUE((*second)->select("INBOX"));
  ASSERT_TRUE((*second)->uid_store("6", "+FLAGS (\\Deleted)"));
  second->give_back();
  // The answer given: the session goes to the pool after its UNSELECT,
  // whose answer is read before it serves the next command.
  command.hand_back();
  auto third = take_session("one");
  ASSERT_TRUE(third) << third.error();
  EXPECT_TRUE(third->reused());
  EXPECT_FALSE((*third)->wrote_in_selected());
  EXPECT_EQ(openings.load(), 1);
}

// The prefetch of one source, then its deletion pass over two due
// messages in two mailboxes, on a server that allows one connection: the
// pass's second mailbox is served by the session its first one wrote on.
TEST_F(ScriptedPoolTest, ThePrefetchAndItsDeletionPassRunOnOneConnection) {
  {
    db::Database store = open();
    for (const char* row :
         {"('one', 'INBOX', 5, 'pending', '')", "('one', 'INBOX', 8, 'pending', '2020-01-01T00:00:00Z')",
          "('one', 'Archive', 7, 'pending', '2020-01-02T00:00:00Z')"}) {
      auto added = store.run(std::string("INSERT INTO mail_messages (account_id, mailbox, uid, delete_status, "
                                         "delete_after_at) VALUES ") + row);
      ASSERT_TRUE(added.ok()) << added.error();
    }
  }
  const std::string source = "From: a@example.test\r\nSubject: Hello\r\n\r\nHi there\r\n";
  std::atomic<int> openings{0};
  set_session_opener_for_tests(one_connection(
      imap::testing::login_steps("UIDPLUS UNSELECT") +
          std::vector<Step>{C("V0002 SELECT \"INBOX\"\r\n"), S("* 3 EXISTS\r\nV0002 OK\r\n"),
                            C("V0003 UID FETCH 5 BODY.PEEK[]\r\n"),
                            S("* 1 FETCH (UID 5 BODY[] {" + std::to_string(source.size()) + "}\r\n" + source +
                              ")\r\nV0003 OK\r\n"),
                            C("V0004 SELECT \"INBOX\"\r\n"), S("V0004 OK\r\n"),
                            C("V0005 UID STORE 8 +FLAGS (\\Deleted)\r\n"), S("V0005 OK\r\n"),
                            C("V0006 UID EXPUNGE 8\r\n"), S("V0006 OK\r\n"),
                            C("V0007 SELECT \"Archive\"\r\n"), S("V0007 OK\r\n"),
                            C("V0008 UID STORE 7 +FLAGS (\\Deleted)\r\n"), S("V0008 OK\r\n"),
                            C("V0009 UID EXPUNGE 7\r\n"), S("V0009 OK\r\n"), C("V0010 UNSELECT\r\n"),
                            S("V0010 OK\r\n")},
      openings));
  {
    SessionHandBack command;
    const PrefetchOutcome outcome = prefetch_raw_sources("one", "INBOX", {5}, PrefetchHooks{});
    EXPECT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(outcome.stored, 1u);
  }
  EXPECT_EQ(openings.load(), 1);
  db::Database store = open();
  EXPECT_EQ(one(store, "SELECT group_concat(mailbox || ' ' || uid) FROM mail_messages"), "INBOX 5");
  EXPECT_NE(one(store, "SELECT raw_source FROM mail_messages WHERE uid = 5"), "");
}

// The header fetch of an empty cache on a server without mod-sequences:
// the newest messages by number, then the new headers.
TEST_F(ScriptedPoolTest, TheHeaderFetchOverAScriptedServer) {
  const std::string fields = "Subject: Hi\r\nFrom: a@example.test\r\nDate: Thu, 17 Dec 2026 10:00:00 +0000\r\n\r\n";
  std::atomic<int> openings{0};
  set_session_opener_for_tests(one_connection(
      imap::testing::login_steps("") +
          std::vector<Step>{C("V0002 SELECT \"INBOX\"\r\n"), S("* 1 EXISTS\r\n* OK [UIDVALIDITY 7] ok\r\nV0002 OK\r\n"),
                            C("V0003 FETCH 1:1 (UID FLAGS)\r\n"), S("* 1 FETCH (UID 4 FLAGS (\\Seen))\r\nV0003 OK\r\n"),
                            C("V0004 UID FETCH 4 (UID FLAGS BODYSTRUCTURE BODY.PEEK[HEADER.FIELDS (SUBJECT FROM DATE)])\r\n"),
                            S("* 1 FETCH (UID 4 FLAGS (\\Seen) BODY[HEADER.FIELDS (SUBJECT FROM DATE)] {" +
                              std::to_string(fields.size()) + "}\r\n" + fields + ")\r\nV0004 OK\r\n")},
      openings));
  db::Database store = open();
  const HeaderFetch fetched = fetch_new_headers(store, "one", "INBOX", 0);
  EXPECT_EQ(fetched.error, "");
  EXPECT_EQ(fetched.outcome, HeaderFetch::Outcome::Loaded);
  ASSERT_EQ(fetched.headers.size(), 1u);
  EXPECT_EQ(one(store, "SELECT subject FROM mail_messages WHERE uid = 4"), "Hi");
}

// A move where the server offers MOVE: the cached row follows the message
// under the UID its COPYUID names.
TEST_F(ScriptedPoolTest, AMoveOverAScriptedServer) {
  {
    db::Database store = open();
    ASSERT_TRUE(store.run("INSERT INTO mail_messages (account_id, mailbox, uid) VALUES ('one', 'INBOX', 5)").ok());
  }
  std::atomic<int> openings{0};
  set_session_opener_for_tests(one_connection(
      imap::testing::login_steps("MOVE UIDPLUS") +
          std::vector<Step>{C("V0002 SELECT \"INBOX\"\r\n"), S("* 1 EXISTS\r\nV0002 OK\r\n"),
                            C("V0003 UID MOVE 5 \"Archive\"\r\n"),
                            S("* OK [COPYUID 9 5 50] moved\r\n* 1 EXPUNGE\r\nV0003 OK done\r\n")},
      openings));
  auto moved = move_messages("one", "INBOX", "Archive", {5});
  ASSERT_TRUE(moved) << moved.error();
  ASSERT_EQ(moved->rows.size(), 1u);
  EXPECT_EQ(moved->rows[0].error, std::nullopt);
  db::Database store = open();
  EXPECT_EQ(one(store, "SELECT mailbox || ' ' || uid FROM mail_messages"), "Archive 50");
}

class NoApp : public AppHandle {
 public:
  bool emit(const std::string&, const Json&) override { return false; }
  Result<void> open_url(const std::string&) override { return Ok(); }
};

CommandOutput write_once(const CommandArgs&, AppHandle&) {
  auto lease = take_session("one");
  if (!lease || !(*lease)->select("INBOX") || !(*lease)->uid_store("5", "+FLAGS (\\Seen)")) {
    return CommandOutput::fail("no write");
  }
  return CommandOutput::of(nullptr);
}

// The command layer hands a written session to the pool once the answer
// is given, not before: the UNSELECT goes out after the answer.
TEST_F(ScriptedPoolTest, TheCommandLayerHandsTheWrittenSessionBackAfterTheAnswer) {
  std::atomic<int> openings{0};
  imap::testing::ScriptedTransport* transport = nullptr;
  set_session_opener_for_tests(one_connection(
      imap::testing::login_steps("UNSELECT") +
          std::vector<Step>{C("V0002 SELECT \"INBOX\"\r\n"), S("V0002 OK\r\n"),
                            C("V0003 UID STORE 5 +FLAGS (\\Seen)\r\n"), S("V0003 OK\r\n"),
                            C("V0004 UNSELECT\r\n"), S("V0004 OK\r\n")},
      openings, &transport));
  const CommandSpec spec{"writeOnce", Mode::Sync, Convention::ValueOrReject, {}, write_once};
  NoApp app;
  std::string at_answer;
  bool resolved = false;
  run_command(spec, RequestArgs{*parse_arg_value("{}"), false}, app, Responder([&](bool ok, const std::string&) {
                resolved = ok;
                at_answer = transport != nullptr ? transport->expected() : "no session";
              }));
  EXPECT_TRUE(resolved);
  EXPECT_EQ(at_answer, "V0004 UNSELECT\r\n");
  ASSERT_NE(transport, nullptr);
  EXPECT_EQ(transport->expected(), "nothing more");
}

}  // namespace
}  // namespace vantaro::mail
