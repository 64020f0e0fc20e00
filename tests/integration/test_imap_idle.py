"""imapIdleStart and imapIdleStop through vantaro-driver against the test
Dovecot: a tick after new mail, with the time from the save to the event
measured (the goal is 0.7 s; the median of 10 is printed, not asserted),
the payload and its key order, and stop for an account without a watcher."""

import os
import statistics
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import mailtest  # noqa: E402
from idle_support import IdleTestCase  # noqa: E402


class IdleTicks(IdleTestCase):
    user = "watch-tick"

    def test_stop_without_a_watcher_answers_null(self):
        self.stop("no-watcher-here")
        self.assertEqual(self.events(0.5), [])

    def test_a_tick_after_each_new_message(self):
        account = self.account_for()
        self.start(account)
        self.wait_idling(1)
        latencies = []
        for i in range(10):
            mailtest.save(self.user, "INBOX", f"tick {i}")
            saved = time.monotonic()
            at, payload = self.next_payload(10)
            latencies.append(at - saved)
            self.assertEqual(payload, {"accountId": account, "mailbox": "INBOX", "type": "tick"})
            self.assertEqual(list(payload), ["accountId", "mailbox", "type"])
            # The watcher idles again before the next message comes.
            self.wait_idling(i + 2)
        self.stop(account)
        print(f"\nsave-to-tick over 10 saves: median {statistics.median(latencies):.3f} s, "
              f"min {min(latencies):.3f} s, max {max(latencies):.3f} s", file=sys.stderr)

    def test_a_change_elsewhere_ticks_and_the_fetch_on_it_shows_it(self):
        # Another client marks a message read, then removes another: each
        # reaches the page as a tick, and the fetch the page makes on it
        # lists the change.
        mailtest.doveadm("expunge", "-u", self.user, "mailbox", "INBOX", "all")
        for subject in ("one", "two"):
            mailtest.save(self.user, "INBOX", subject)
        account = self.account_for()
        args = {"accountId": account, "mailbox": "INBOX", "limit": 0}

        def listed():
            return {h["subject"]: h["seen"] for h in self.d.value("imapFetchHeaders", args)["headers"]}

        self.assertEqual(listed(), {"one": False, "two": False})
        self.start(account)
        self.wait_idling(1)
        uids = sorted(mailtest.server_flags(self.user, "INBOX"))
        # (doveadm's command words, its words after the user, the list after)
        for command, flags, want in [(("flags", "add"), ("\\Seen",), {"one": True, "two": False}),
                                     (("expunge",), (), {"two": False})]:
            with self.subTest(command=command):
                mailtest.doveadm(*command, "-u", self.user, *flags, "mailbox", "INBOX", "uid", str(uids[0]))
                self.assertEqual(self.next_payload(10)[1]["type"], "tick")
                self.assertEqual(listed(), want)
        self.stop(account)


if __name__ == "__main__":
    unittest.main()
