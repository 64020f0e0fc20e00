"""How an IDLE watcher retries: a mailbox that cannot be selected is tried
again after 2 s, and a failed connection after that pauses 4 s; a login
refused with [UNAVAILABLE] (a temporary fault, from a fake) keeps the
growing back-off, which is 2 s again after a session whose SELECT worked.
Slow: waits out the pauses (about 40 s)."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import fakes  # noqa: E402
import mailtest  # noqa: E402
from idle_support import IdleTestCase  # noqa: E402


class Retry(IdleTestCase):
    user = "watch-retry"

    def test_unselectable_mailbox_is_tried_every_two_seconds(self):
        account = self.account_for()
        self.start(account, "Nope")
        stamps = []
        for _ in range(3):
            at, payload = self.next_payload(10)
            payload["message"] = mailtest.without_timing(payload["message"])
            self.assertEqual(payload, self.error(
                account, "SELECT 'Nope' failed: NO Mailbox doesn't exist: Nope", mailbox="Nope"))
            stamps.append(at)
        self.stop(account)
        self.assertGaps(stamps, [2, 2])

    def test_failed_connection_after_a_failed_select_pauses_four_seconds(self):
        with fakes.ScriptedImap(refuse=["SELECT"]) as fake:
            account = self.account_for(user="u", password="p", host=fake.host, port=fake.port)
            self.start(account)
            first_at, payload = self.next_payload(10)
            self.assertEqual(payload["message"],
                             "SELECT 'INBOX' failed: NO [SERVERBUG] Refused: SELECT \"INBOX\"")
            fake.stop_listening()
            stamps = [first_at]
            for _ in range(3):
                at, payload = self.next_payload(15)
                self.assertTrue(payload["message"].startswith("IMAP connect failed: "), payload)
                stamps.append(at)
            self.stop(account)
        self.assertGaps(stamps, [2, 4, 8])

    def test_unavailable_login_keeps_the_backoff_which_a_session_resets(self):
        unavailable = [f"NO [UNAVAILABLE] busy {i}" for i in range(3)]
        later = [f"NO [UNAVAILABLE] busy again {i}" for i in range(3)]
        # Three refusals, one session (IDLE dropped by the server), refusals.
        # The session after the refusals ticks once (what changed meanwhile
        # went unreported); the pauses are those between the errors.
        with fakes.ScriptedImap(login_replies=unavailable + [None] + later,
                                drop_on_idle=True) as fake:
            account = self.account_for(user="u", password="p", host=fake.host, port=fake.port)
            self.start(account)
            got = [self.next_payload(20) for _ in range(8)]
            self.stop(account)
        self.assertEqual([payload["type"] for _, payload in got], ["error"] * 3 + ["tick"] + ["error"] * 4)
        got = [event for event in got if event[1]["type"] == "error"]
        messages = [payload["message"] for _, payload in got]
        self.assertEqual(messages[:3], [f"IMAP login failed: {r}" for r in unavailable])
        self.assertTrue(messages[3].startswith("IDLE wait failed: "), messages[3])
        self.assertEqual(messages[4:], [f"IMAP login failed: {r}" for r in later])
        self.assertGaps([at for at, _ in got], [2, 4, 8, 0, 2, 4])


if __name__ == "__main__":
    unittest.main()
