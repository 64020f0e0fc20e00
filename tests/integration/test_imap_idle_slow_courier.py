"""IDLE against a scripted server that behaves like Courier-IMAP in its
default setting (which cannot be installed beside the test Dovecot):
changes that happen while IDLE runs are reported only in the answer to
DONE, after the silent 29-second wait. Cyrus does the same for a change
that lands at the moment of DONE. An EXISTS, RECENT, EXPUNGE or FETCH
there gives one tick at once; a status line or nothing there gives none.
One watcher per case, all on one server at the same time. Slow: waits out
one IDLE wait (29 s)."""

import os
import sys
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import fakes  # noqa: E402
from idle_support import IdleTestCase  # noqa: E402
from support import wait_until  # noqa: E402

# Login name -> the untagged lines of the answer to DONE once a change has
# been made.
DONE_ANSWERS = {
    "exists": b"* 4 EXISTS\r\n",
    "recent": b"* 4 EXISTS\r\n* 1 RECENT\r\n",
    "expunge": b"* 2 EXPUNGE\r\n",
    "fetch": b"* 1 FETCH (UID 1 FLAGS (\\Seen))\r\n",
    "status": b"* OK [ALERT] Nothing has changed\r\n",
    "quiet": b"",
}
CHANGED = {"exists", "recent", "expunge", "fetch"}


class CourierLikeServer:
    """Holds the change made for a login name until that user's next DONE."""

    def __init__(self):
        self.lock = threading.Lock()
        self.pending = set()
        self.fake = fakes.ScriptedImap(on_done=self.done_answer)

    def change(self, user):
        with self.lock:
            self.pending.add(user)

    def done_answer(self, user):
        with self.lock:
            if user not in self.pending:
                return b""
            self.pending.discard(user)
        return DONE_ANSWERS[user]

    def idles(self, user):
        with self.fake._lock:
            return self.fake.idles.get(user, 0)


class ChangesReportedWithDone(IdleTestCase):

    def test_a_change_in_the_answer_to_done_ticks_at_once(self):
        server = CourierLikeServer()
        self.addCleanup(server.fake.close)
        accounts = {}
        for user in DONE_ANSWERS:
            accounts[user] = self.account_for(user=user, password="pw", host=server.fake.host,
                                              port=server.fake.port)
        for account in accounts.values():
            self.start(account)
        wait_until(lambda: all(server.idles(u) >= 1 for u in accounts), 15, "every watcher idling")
        for user in accounts:
            server.change(user)
        # Each watcher reads the answer to its first DONE about 29 s after
        # its IDLE and idles again; a tick comes before the new IDLE, and
        # the driver's answer to a later command after every such tick.
        wait_until(lambda: all(server.idles(u) >= 2 for u in accounts), 45, "the second IDLE of each")
        self.assertEqual(self.d.value("languageGet"), "en")
        events = [e["payload"] for e in self.d.events if e["event"] == "imap_idle"]
        for account in accounts.values():
            self.stop(account)

        by_account = {a: u for u, a in accounts.items()}
        self.assertEqual(sorted(by_account[p["accountId"]] for p in events), sorted(CHANGED))
        for payload in events:
            self.assertEqual(payload, {"accountId": payload["accountId"], "mailbox": "INBOX", "type": "tick"})

if __name__ == "__main__":
    unittest.main()
