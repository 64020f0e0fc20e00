// The pauses of an IDLE watcher and which connection failures count as a
// refused login.
#include <gtest/gtest.h>

#include <vector>

#include "mail/idle_watch.hpp"

namespace vantaro::mail {
namespace {

const Error kRefused = Err(ErrorKind::refused, "IMAP login failed: NO [AUTHENTICATIONFAILED] Authentication failed.",
                           "AUTHENTICATIONFAILED");
const Error kUnreachable = Err(ErrorKind::connection, "IMAP connect failed: Connection refused (127.0.0.1:1)");

// Each call advances the state of `b`, so a second call on the same object goes on where the first
// stopped; the pauses come back in seconds, in call order.
std::vector<long> pauses(IdleBackoff& b, int n, const Error& failure = kUnreachable) {
  std::vector<long> out;
  for (int i = 0; i < n; ++i) out.push_back(static_cast<long>(b.after_connect_failure(failure).count()));
  return out;
}

TEST(IdleBackoff, DoublesFromTwoUpToThirty) {
  IdleBackoff b;
  // Doubling 16 would give 32, so the fifth pause is held at 30 and stays there.
  EXPECT_EQ(pauses(b, 7), (std::vector<long>{2, 4, 8, 16, 30, 30, 30}));
  // A session that came about resets the sequence, so the next failure pauses 2 again, not 30.
  b.after_session();
  EXPECT_EQ(pauses(b, 2), (std::vector<long>{2, 4}));
}

TEST(IdleBackoff, SelectFailurePausesTwoThenFour) {
  IdleBackoff b;
  (void)pauses(b, 5);
  // The five failures before had reached 30; a failed select drops the pause to 2 and leaves 4 as
  // the next connect pause.
  EXPECT_EQ(b.after_select_failure().count(), 2);
  EXPECT_EQ(pauses(b, 3), (std::vector<long>{4, 8, 16}));
  EXPECT_EQ(b.after_select_failure().count(), 2);
  b.after_session();
  // Without the reset this would be 4, the step that follows a select failure.
  EXPECT_EQ(pauses(b, 1), (std::vector<long>{2}));
}

TEST(IdleBackoff, RefusedLoginWaitsFiveMinutesAndKeepsTheSequence) {
  IdleBackoff b;
  // Both refusals return 300 yet use up the steps 2 and 4, which is why the unreachable server
  // below starts at 8.
  EXPECT_EQ(pauses(b, 2, kRefused), (std::vector<long>{300, 300}));
  // The back-off itself went on doubling underneath.
  EXPECT_EQ(pauses(b, 2), (std::vector<long>{8, 16}));
}

// Decided on the kind and the response code, whatever the text says.
TEST(IdleBackoff, WhatCountsAsARefusedLogin) {
  struct Case {
    Error failure;
    bool refused;
  };
  // Only the refused kind counts, and of its codes UNAVAILABLE is the exception, matched whole:
  // UNAVAILABLEX still counts as refused.
  const Case cases[] = {
      {kRefused, true},
      {Err(ErrorKind::refused, "IMAP login failed: NO Login refused"), true},
      {Err(ErrorKind::refused, "IMAP login failed: BAD [CLIENTBUG] Invalid arguments", "CLIENTBUG"), true},
      {Err(ErrorKind::refused, "IMAP login failed: NO [UNAVAILABLE] Temporary authentication failure", "UNAVAILABLE"),
       false},
      {Err(ErrorKind::refused, "IMAP login failed: NO [UNAVAILABLEX] odd code", "UNAVAILABLEX"), true},
      {Err(ErrorKind::connection, "IMAP login failed: connection closed by the server"), false},
      {Err(ErrorKind::bound, "IMAP login failed: timed out after 60 s waiting for the server"), false},
      {Err(ErrorKind::connection, "IMAP connect failed: NO such host"), false},
      {Err("IMAP login failed: NO text alone"), false},
      {Err(ErrorKind::store, "Account not found: Query returned no rows"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(login_refused(c.failure), c.refused) << c.failure.message;
}

}  // namespace
}  // namespace vantaro::mail
