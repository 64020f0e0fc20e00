// The SMTP transport's send against the aiosmtpd listeners that
// scripts/test-servers.sh started: what arrives is exactly the bytes given
// (the transport's dot-stuffing undone by the server), to every envelope
// recipient. Skipped without the servers, except under CI.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/json.hpp"
#include "platform/smtp.hpp"
#include "security/base64.hpp"

namespace vantaro::platform {
namespace {

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

// The spool record whose message holds `marker`.
Json find_record(const std::string& marker) {
  for (const auto& entry : std::filesystem::directory_iterator(env_or_empty("VANTARO_SMTP_SPOOL"))) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    Json record = Json::parse(text.str());
    auto data = security::base64_decode_strict(record["data_b64"].get<std::string>());
    if (data && data->find(marker) != std::string::npos) {
      record["data"] = *data;
      return record;
    }
  }
  return nullptr;
}

TEST(SmtpTransportServer, SendsTheExactBytesToEveryRecipient) {
  if (env_or_empty("VANTARO_MAIL_SERVERS") != "1") {
    if (!env_or_empty("CI").empty()) FAIL() << "mail test servers are not running";
    GTEST_SKIP() << "mail test servers are not running: run scripts/test-servers.sh start DIR "
                    "and source DIR/env.sh";
  }
  struct Case {
    const char* listener;
    std::uint16_t port;
  };
  const Case cases[] = {
      {"implicit", 465},
      {"starttls", static_cast<std::uint16_t>(std::stoi(env_or_empty("VANTARO_SMTP_STARTTLS_PORT")))},
  };
  for (const Case& c : cases) {
    std::string marker = std::string(c.listener) + "-" + std::to_string(::getpid());
    // A line that is a lone dot and one that starts with a dot: both must
    // arrive as written.
    std::string message = "From: sam@example.test\r\nTo: to@example.test\r\nSubject: " + marker +
                          "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
                          "Content-Transfer-Encoding: 8bit\r\n\r\nGr\xC3\xBC\xC3\x9F" "e\r\n.\r\n"
                          "..two dots\r\nend\r\n";
    auto t = build_smtp_transport(env_or_empty("VANTARO_SMTP_HOST"), c.port,
                                  env_or_empty("VANTARO_SMTP_USER"),
                                  env_or_empty("VANTARO_SMTP_PASSWORD"));
    ASSERT_TRUE(t) << t.error();
    auto sent = t->send({"sam@example.test", {"to@example.test", "hidden@example.test"}}, message);
    ASSERT_TRUE(sent) << c.listener << ": " << sent.error();

    Json record = find_record(marker);
    ASSERT_FALSE(record.is_null()) << c.listener;
    EXPECT_EQ(record["listener"], c.listener);
    EXPECT_EQ(record["mail_from"], "sam@example.test");
    EXPECT_EQ(record["rcpt_tos"], Json::array({"to@example.test", "hidden@example.test"}));
    EXPECT_EQ(record["login"], env_or_empty("VANTARO_SMTP_USER"));
    EXPECT_EQ(record["data"].get<std::string>(), message);
  }

  auto wrong = build_smtp_transport(env_or_empty("VANTARO_SMTP_HOST"), 465,
                                    env_or_empty("VANTARO_SMTP_USER"), "wrong");
  ASSERT_TRUE(wrong);
  auto refused = wrong->send({"sam@example.test", {"to@example.test"}}, "Subject: x\r\n\r\nx\r\n");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Login denied: 535 5.7.8 Authentication credentials invalid");
}

}  // namespace
}  // namespace vantaro::platform
