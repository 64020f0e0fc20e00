// The IMAP session against the test Dovecot that scripts/test-servers.sh
// started (addresses from the environment it exported). Each test works in
// mailboxes of its own, made and removed with doveadm, so tests can run in
// parallel. Without the servers the tests are skipped, except under CI
// where they fail.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "imap_client/connect.hpp"

namespace vantaro::imap {
namespace {

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

#define REQUIRE_MAIL_SERVERS()                                                         \
  do {                                                                                 \
    if (env_or_empty("VANTARO_MAIL_SERVERS") != "1") {                                 \
      if (!env_or_empty("CI").empty()) FAIL() << "mail test servers are not running"; \
      GTEST_SKIP() << "mail test servers are not running: run scripts/test-servers.sh " \
                      "start DIR and source DIR/env.sh";                              \
    }                                                                                  \
  } while (0)

// Runs `doveadm <command> -u <user> <rest>` against the test Dovecot, with
// `input` on its standard input. Gives its exit status.
int doveadm(const std::string& command, const std::string& rest, const std::string& input = "") {
  std::string cmd = "doveadm -c '" + env_or_empty("VANTARO_DOVECOT_CONF") + "' " + command +
                    " -u '" + env_or_empty("VANTARO_IMAP_USER") + "' " + rest;
  std::string path;
  if (!input.empty()) {
    char tmpl[] = "/tmp/vantaro-doveadm.XXXXXX";
    int fd = ::mkstemp(tmpl);
    if (fd < 0) return -1;
    ::close(fd);
    path = tmpl;
    std::ofstream(path, std::ios::binary) << input;
    cmd += " < '" + path + "'";
  }
  int rc = std::system((cmd + " >/dev/null 2>&1").c_str());
  if (!path.empty()) ::unlink(path.c_str());
  return rc;
}

std::string message(const std::string& subject, const std::string& body) {
  return "From: Tester <tester@example.test>\r\nTo: alice@example.test\r\nSubject: " + subject +
         "\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\nMessage-ID: <" + subject +
         "@example.test>\r\n\r\n" + body + "\r\n";
}

Session login() {
  auto s = imap_connect_tls(env_or_empty("VANTARO_IMAP_HOST"),
                            static_cast<std::uint16_t>(std::stoi(env_or_empty("VANTARO_IMAP_PORT"))),
                            env_or_empty("VANTARO_IMAP_USER"), env_or_empty("VANTARO_IMAP_PASSWORD"),
                            true);
  if (!s) throw std::runtime_error(s.error());
  return std::move(*s);
}

// A mailbox of this test alone, removed again at the end.
class ScratchMailbox {
 public:
  explicit ScratchMailbox(const std::string& base)
      : name_(base + "-" + std::to_string(::getpid())) {
    doveadm("mailbox create", "'" + name_ + "'");
  }
  ~ScratchMailbox() { doveadm("mailbox delete", "-s '" + name_ + "'"); }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

bool has_flag(const FetchItem& item, const std::string& flag) {
  return item.flags && std::find(item.flags->begin(), item.flags->end(), flag) != item.flags->end();
}

TEST(ImapSessionDovecot, MailboxCommandsRoundTrip) {
  REQUIRE_MAIL_SERVERS();
  ScratchMailbox src("session-src");
  ScratchMailbox dst("session dst \"q\"");  // needs quoting on every use
  ASSERT_EQ(doveadm("save", "-m '" + src.name() + "'", message("first", "one")), 0);
  ASSERT_EQ(doveadm("save", "-m '" + src.name() + "'", message("second", "two")), 0);

  Session s = login();
  EXPECT_TRUE(s.has_capability("IMAP4rev1"));
  EXPECT_TRUE(s.has_capability("UIDPLUS"));
  EXPECT_TRUE(s.has_capability("MOVE"));

  // APPEND of an 8-bit message through a synchronising literal.
  const std::string eight_bit = message("gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln\r\n.\r\n..dots");
  auto appended = s.append(src.name(), "", eight_bit);
  ASSERT_TRUE(appended) << appended.error();
  EXPECT_EQ(appended->code.rfind("APPENDUID ", 0), 0u) << appended->code;

  // A refused APPEND (the server may refuse before or after the literal)
  // leaves the session in step.
  auto refused = s.append("no-such-mailbox-here", "", message("refused", "x"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().rfind("NO ", 0), 0u) << refused.error();
  ASSERT_TRUE(s.noop());

  auto info = s.select(src.name());
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->exists, 3u);
  ASSERT_TRUE(info->uid_next.has_value());

  auto uids = s.uid_search("ALL");
  ASSERT_TRUE(uids) << uids.error();
  ASSERT_EQ(uids->size(), 3u);
  const std::uint32_t first = (*uids)[0], second = (*uids)[1], third = (*uids)[2];

  // The whole message comes back as a literal, byte for byte.
  auto fetched = s.uid_fetch(std::to_string(third), "(UID FLAGS BODY.PEEK[])");
  ASSERT_TRUE(fetched) << fetched.error();
  ASSERT_EQ(fetched->size(), 1u);
  EXPECT_EQ((*fetched)[0].uid, third);
  ASSERT_NE((*fetched)[0].section("BODY[]"), nullptr);
  EXPECT_EQ(*(*fetched)[0].section("BODY[]"), eight_bit);
  EXPECT_FALSE(has_flag((*fetched)[0], "\\Seen"));

  auto headers = s.uid_fetch("1:*", "(UID FLAGS BODY.PEEK[HEADER.FIELDS (SUBJECT FROM DATE)])");
  ASSERT_TRUE(headers) << headers.error();
  ASSERT_EQ(headers->size(), 3u);
  const std::string* h = (*headers)[0].section_starting("BODY[HEADER.FIELDS");
  ASSERT_NE(h, nullptr);
  EXPECT_NE(h->find("Subject: first"), std::string::npos);

  // UID STORE, and the flags read back.
  auto stored = s.uid_store(std::to_string(first), "+FLAGS (\\Flagged \\Seen)");
  ASSERT_TRUE(stored) << stored.error();
  auto flags = s.uid_fetch(std::to_string(first), "(UID FLAGS)");
  ASSERT_TRUE(flags && flags->size() == 1);
  EXPECT_TRUE(has_flag((*flags)[0], "\\Flagged"));
  EXPECT_TRUE(has_flag((*flags)[0], "\\Seen"));

  auto copied = s.uid_copy(std::to_string(first), dst.name());
  ASSERT_TRUE(copied) << copied.error();
  auto moved = s.uid_move(std::to_string(second), dst.name());
  ASSERT_TRUE(moved) << moved.error();

  ASSERT_TRUE(s.uid_store(std::to_string(third), "+FLAGS (\\Deleted)"));
  auto expunged = s.uid_expunge(std::to_string(third));
  ASSERT_TRUE(expunged) << expunged.error();
  auto left = s.uid_search("ALL");
  ASSERT_TRUE(left);
  EXPECT_EQ(*left, std::vector<std::uint32_t>{first});
  EXPECT_TRUE(s.expunge());

  // A second session sees the target mailbox, and reads its own capabilities.
  Session other = login();
  EXPECT_TRUE(other.has_capability("IDLE"));
  auto dst_info = other.select(dst.name());
  ASSERT_TRUE(dst_info) << dst_info.error();
  EXPECT_EQ(dst_info->exists, 2u);
  auto copy_flags = other.uid_fetch("1:*", "(UID FLAGS)");
  ASSERT_TRUE(copy_flags && copy_flags->size() == 2);
  EXPECT_TRUE(has_flag((*copy_flags)[0], "\\Flagged"));

  auto missing = other.select("no-such-mailbox-here");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().rfind("NO ", 0), 0u) << missing.error();
  EXPECT_TRUE(other.noop());  // a refused command leaves the session usable
  end_session(std::move(other));
  end_session(std::move(s));
}

TEST(ImapSessionDovecot, IdleSeesANewMessageThenDone) {
  REQUIRE_MAIL_SERVERS();
  ScratchMailbox box("session-idle");
  Session s = login();
  ASSERT_TRUE(s.select(box.name()));

  // Nothing happens: the wait ends by its own time.
  ASSERT_TRUE(s.idle_start());
  auto quiet = s.idle_wait(std::chrono::milliseconds(1500));
  ASSERT_TRUE(quiet) << quiet.error();
  EXPECT_EQ(*quiet, IdleEvent::Timeout);
  ASSERT_TRUE(s.idle_done());

  // A message saved while IDLE runs ends the wait.
  ASSERT_TRUE(s.idle_start());
  std::thread saver([&] { doveadm("save", "-m '" + box.name() + "'", message("idle", "new")); });
  auto event = s.idle_wait(std::chrono::seconds(29));
  saver.join();
  ASSERT_TRUE(event) << event.error();
  EXPECT_EQ(*event, IdleEvent::Activity);
  auto done = s.idle_done();
  ASSERT_TRUE(done) << done.error();
  auto uids = s.uid_search("ALL");
  ASSERT_TRUE(uids) << uids.error();
  EXPECT_EQ(uids->size(), 1u);
  end_session(std::move(s));
}

TEST(ImapSessionDovecot, ListShowsEveryNameAsSent) {
  REQUIRE_MAIL_SERVERS();
  // "[Work]" exists only as the parent of "[Work]/Reports-<pid>": Dovecot
  // lists it \Noselect.
  ScratchMailbox child("[Work]/Reports");
  Session s = login();
  auto entries = s.list("", "*");
  ASSERT_TRUE(entries) << entries.error();
  bool saw_child = false, saw_parent = false;
  for (const ListEntry& e : *entries) {
    if (e.name == child.name()) saw_child = true;
    if (e.name == "[Work]") {
      saw_parent = true;
      EXPECT_NE(std::find(e.attributes.begin(), e.attributes.end(), "\\Noselect"),
                e.attributes.end());
    }
    EXPECT_EQ(e.delimiter, "/");
  }
  EXPECT_TRUE(saw_child);
  EXPECT_TRUE(saw_parent);
  end_session(std::move(s));
}

}  // namespace
}  // namespace vantaro::imap
