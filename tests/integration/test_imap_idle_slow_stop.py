"""Stopping and restarting an IDLE watcher: after imapIdleStop the watcher
ends its session once its current wait is over (doveadm who shows it
gone) and sends no further event; a second imapIdleStart leaves one
session within about 30 s, and new mail then gives one tick. Slow: waits
for the running IDLE waits to end (up to 29 s each)."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import mailtest  # noqa: E402
from idle_support import IdleTestCase  # noqa: E402
from support import wait_until  # noqa: E402


class StopAndRestart(IdleTestCase):
    user = "watch-stop"

    def test_stop_ends_the_session_after_the_current_wait(self):
        account = self.account_for()
        self.start(account)
        self.wait_idling(1)
        wait_until(lambda: mailtest.sessions_of(self.user) == 1, 10, "the watcher's session")
        stopped = time.monotonic()
        self.stop(account)
        wait_until(lambda: mailtest.sessions_of(self.user) == 0, 35, "the session to end",
                   interval=0.25)
        self.assertLess(time.monotonic() - stopped, 31)
        self.assertEqual(mailtest.sent_commands(self.user)[-2:], ["DONE", "LOGOUT"])
        mailtest.save(self.user, "INBOX", "after the stop")
        self.assertEqual(self.events(3), [])

    def test_second_start_leaves_one_session(self):
        user, _ = mailtest.extra_user("watch-restart")
        mailtest.reset_mail(user)
        mailtest.clear_rawlog(user)
        account = self.account_for(user=user)
        self.start(account)
        wait_until(lambda: mailtest.sessions_of(user) == 1, 10, "the first session")
        self.start(account)
        # The first watcher may end its session within seconds (its wait
        # ends at the server's next keep-alive), so the second session is
        # seen in the log of sessions rather than among the open ones.
        wait_until(lambda: mailtest.logged_sessions(user) == 2, 20, "the second session")
        wait_until(lambda: mailtest.sessions_of(user) == 1, 35, "the first session to end",
                   interval=0.25)
        mailtest.save(user, "INBOX", "for the one watcher left")
        ticks = [p for _, p in self.events(5) if p["type"] == "tick"]
        self.assertEqual(ticks, [{"accountId": account, "mailbox": "INBOX", "type": "tick"}])
        self.assertEqual(mailtest.sessions_of(user), 1)
        self.stop(account)


if __name__ == "__main__":
    unittest.main()
