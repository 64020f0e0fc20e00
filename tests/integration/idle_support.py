"""What the IDLE watcher tests share: a driver with a stored account whose
watcher they start and stop, events with their arrival times, and waits on
what the server saw (raw log, doveadm who)."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import mailtest  # noqa: E402
from mail_accounts import MailUserTestCase, add_account  # noqa: E402
from support import wait_until  # noqa: E402


class IdleTestCase(MailUserTestCase):
    """Starts and stops the watcher of an account and reads its events."""

    def account_for(self, user=None, password=None, host=None, port=None):
        """An account for the test's user, or for the given user, password
        and server."""
        return add_account(self.d, user or self.user, password or self.password, host, port)

    def start(self, account, mailbox="INBOX"):
        self.assertIsNone(self.d.value("imapIdleStart", {"accountId": account, "mailbox": mailbox}))

    def stop(self, account):
        self.assertIsNone(self.d.value("imapIdleStop", {"accountId": account}))

    def idles_sent(self):
        return mailtest.sent_commands(self.user).count("IDLE")

    def wait_idling(self, count=1, timeout=15):
        """Waits until the server has seen `count` IDLE commands in all."""
        wait_until(lambda: self.idles_sent() >= count, timeout, f"IDLE number {count}")

    def events(self, seconds):
        """(arrival, payload) of every event within `seconds` from now."""
        return [(at, line["payload"]) for at, line in self.d.events_for(seconds)
                if line["event"] == "imap_idle"]

    def next_payload(self, timeout):
        got = self.d.next_event(timeout)
        if got is None:
            raise AssertionError(f"no event within {timeout} s")
        self.assertEqual(got[1]["event"], "imap_idle")
        return got[0], got[1]["payload"]

    def error(self, account, message, mailbox="INBOX"):
        return {"accountId": account, "mailbox": mailbox, "message": message, "type": "error"}

    def assertGaps(self, stamps, expected, early=1.0, late=1.6):
        """The time between successive arrivals is each expected value
        (seconds). An arrival is its attempt plus the time the event took to
        reach the test, which a loaded machine stretches now and then: a
        late arrival lengthens its gap and shortens the next by as much. So
        a gap may be up to `early` short (its first event came late) or up
        to `late` long (its pause overran and its second event came late);
        a pause of the wrong step (2 s off or more) is still caught."""
        gaps = [round(b - a, 2) for a, b in zip(stamps, stamps[1:])]
        self.assertEqual(len(gaps), len(expected), gaps)
        for gap, want in zip(gaps, expected):
            self.assertTrue(want - early < gap < want + late, f"gaps {gaps}, expected {expected}")
