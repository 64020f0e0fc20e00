"""An IDLE watcher whose password the server refuses reports the refusal
once and does not log in again for minutes (Dovecot's log shows one failed
login in more than 60 s). Slow: watches for 62 s."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import mailtest  # noqa: E402
from idle_support import IdleTestCase  # noqa: E402


def failed_logins(log, user):
    return sum(1 for line in log.splitlines()
               if "auth failed" in line and f"user=<{user}>" in line)


class RefusedLogin(IdleTestCase):
    user = "watch-lockout"

    def test_wrong_password_is_reported_once_and_not_retried(self):
        before = failed_logins(mailtest.dovecot_log(), self.user)
        account = self.account_for(password="not-the-password")
        self.start(account)
        events = self.events(62)
        self.assertEqual([payload for _, payload in events], [self.error(
            account, "IMAP login failed: NO [AUTHENTICATIONFAILED] Authentication failed.")])
        time.sleep(0.5)  # the log line of the one attempt is surely written by now
        self.assertEqual(failed_logins(mailtest.dovecot_log(), self.user) - before, 1)
        self.stop(account)


if __name__ == "__main__":
    unittest.main()
