// The pauses of an IDLE watcher and which connection failures count as a
// refused login.
#include <gtest/gtest.h>

#include <vector>

#include "mail/idle_watch.hpp"

namespace vantaro::mail {
namespace {

constexpr const char* kRefused = "IMAP login failed: NO [AUTHENTICATIONFAILED] Authentication failed.";
constexpr const char* kUnreachable = "IMAP connect failed: Connection refused (127.0.0.1:1)";

std::vector<long> pauses(IdleBackoff& b, int n, const char* failure = kUnreachable) {
  std::vector<long> out;
  for (int i = 0; i < n; ++i) out.push_back(static_cast<long>(b.after_connect_failure(failure).count()));
  return out;
}

TEST(IdleBackoff, DoublesFromTwoUpToThirty) {
  IdleBackoff b;
  EXPECT_EQ(pauses(b, 7), (std::vector<long>{2, 4, 8, 16, 30, 30, 30}));
  b.after_session();
  EXPECT_EQ(pauses(b, 2), (std::vector<long>{2, 4}));
}

TEST(IdleBackoff, SelectFailurePausesTwoThenFour) {
  IdleBackoff b;
  (void)pauses(b, 5);
  EXPECT_EQ(b.after_select_failure().count(), 2);
  EXPECT_EQ(pauses(b, 3), (std::vector<long>{4, 8, 16}));
  EXPECT_EQ(b.after_select_failure().count(), 2);
  b.after_session();
  EXPECT_EQ(pauses(b, 1), (std::vector<long>{2}));
}

TEST(IdleBackoff, RefusedLoginWaitsFiveMinutesAndKeepsTheSequence) {
  IdleBackoff b;
  EXPECT_EQ(pauses(b, 2, kRefused), (std::vector<long>{300, 300}));
  // The back-off itself went on doubling underneath.
  EXPECT_EQ(pauses(b, 2), (std::vector<long>{8, 16}));
}

TEST(IdleBackoff, WhatCountsAsARefusedLogin) {
  struct Case {
    const char* failure;
    bool refused;
  };
  const Case cases[] = {
      {kRefused, true},
      {"IMAP login failed: NO Login refused", true},
      {"IMAP login failed: NO", true},
      {"IMAP login failed: BAD [CLIENTBUG] Invalid arguments", true},
      {"IMAP login failed: NO [UNAVAILABLE] Temporary authentication failure", false},
      {"IMAP login failed: NO [unavailable] try later", false},
      {"IMAP login failed: NO [UNAVAILABLEX] odd code", true},
      {"IMAP login failed: connection closed by the server", false},
      {"IMAP login failed: NOTHING", false},
      {"IMAP login failed: timed out after 60 s waiting for the server", false},
      {"IMAP connect failed: NO such host", false},
      {"Account not found: Query returned no rows", false},
      {"password b64 decode failed: bad", false},
  };
  for (const Case& c : cases) EXPECT_EQ(login_refused(c.failure), c.refused) << c.failure;
}

}  // namespace
}  // namespace vantaro::mail
