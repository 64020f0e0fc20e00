// The session pool over scripted servers: what a command holds and what
// goes back, with no network.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "db/store_fixture.hpp"
#include "imap_client/scripted_transport.hpp"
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
SessionOpener one_connection(std::vector<Step> script, std::atomic<int>& openings) {
  return [script, &openings](const db::ImapAccountSettings&) -> Result<imap::Session> {
    if (openings++ > 0) return Err(ErrorKind::connection, "IMAP connect failed: too many connections");
    imap::testing::ScriptedTransport* transport = nullptr;
    auto session = imap::testing::scripted_session(script, 0, transport);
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
  const auto asked = std::chrono::steady_clock::now();
  auto second = take_session("one");
  const auto waited = std::chrono::steady_clock::now() - asked;
  ASSERT_TRUE(second) << second.error();
  EXPECT_LT(waited, std::chrono::seconds(1));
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

}  // namespace
}  // namespace vantaro::mail
