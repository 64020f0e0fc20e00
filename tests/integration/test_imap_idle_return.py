"""The IDLE watcher coming back: after its connection is cut (doveadm kick,
as a server restart does) its next session gives one tick, with no new
mail, so the page reloads the list it shows; and an account update that
corrects the password ends the pause after the refused login at once
(instead of five minutes)."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import mailtest  # noqa: E402
from idle_support import IdleTestCase  # noqa: E402
from keyring_session import account_args  # noqa: E402


class WatcherComesBack(IdleTestCase):
    user = "watch-return"

    def ticks_and_errors(self, events):
        return [payload["type"] for _, payload in events]

    def test_a_cut_connection_gives_one_tick_once_the_session_is_back(self):
        account = self.account_for()
        self.start(account)
        self.wait_idling(1)
        self.assertEqual(self.events(0.5), [])
        mailtest.doveadm("kick", self.user)
        # The cut is an error (the server's BYE may come first, as a tick);
        # once the next session idles, one tick follows the error.
        self.wait_idling(2)
        seen = self.events(1.5)
        types = self.ticks_and_errors(seen)
        self.assertIn("error", types, seen)
        after = types[len(types) - types[::-1].index("error"):]
        self.assertEqual(after, ["tick"], seen)
        self.assertEqual(seen[-1][1], {"accountId": account, "mailbox": "INBOX", "type": "tick"})
        # Idling again, quiet: nothing more without new mail.
        self.assertEqual(self.events(1.5), [])
        self.stop(account)

    def test_a_corrected_password_ends_the_pause_at_once(self):
        account = self.account_for(password="not-the-password")
        self.start(account)
        _, refused = self.next_payload(15)
        self.assertEqual(refused, self.error(account, "IMAP login failed: NO [AUTHENTICATIONFAILED] "
                                                      "Authentication failed."))
        update = account_args(id=account, host=mailtest.env("VANTARO_IMAP_HOST"),
                              port=int(mailtest.env("VANTARO_IMAP_PORT")), username=self.user,
                              password=self.password)
        self.assertEqual(self.d.value("accountUpdate", update), {"ok": True, "message": "Account updated"})
        # Within seconds, not the five minutes after a refused login.
        self.wait_idling(1, timeout=20)
        _, back = self.next_payload(10)
        self.assertEqual(back["type"], "tick")
        self.stop(account)


if __name__ == "__main__":
    unittest.main()
