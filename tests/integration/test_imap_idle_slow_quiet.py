"""An IDLE watcher on a mailbox without activity: no event at all, while
the server's keep-alive (* OK Still here, every 5 s in the test Dovecot)
arrives, and the raw log shows IDLE and DONE about every 29 s. Slow:
watches for about 65 s."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import glob  # noqa: E402

import mailtest  # noqa: E402
from idle_support import IdleTestCase  # noqa: E402


class QuietMailbox(IdleTestCase):
    user = "watch-quiet"

    def test_keep_alives_never_tick_and_idle_is_renewed_every_29_seconds(self):
        account = self.account_for()
        self.start(account)
        self.wait_idling(1)
        self.assertEqual(self.events(62), [])
        self.stop(account)
        lines = mailtest.rawlog_lines(self.user)
        idles = [at for at, text in lines if text.endswith(" IDLE")]
        dones = [at for at, text in lines if text == "DONE"]
        self.assertGreaterEqual(len(idles), 3)
        self.assertGreaterEqual(len(dones), 2)
        # Each DONE ends an IDLE about 29 s after it began, and the next
        # IDLE follows at once.
        for idle, done in zip(idles, dones):
            self.assertAlmostEqual(done - idle, 29, delta=0.7)
        for done, next_idle in zip(dones, idles[1:]):
            self.assertLess(next_idle - done, 0.5)
        keep_alives = 0
        for path in glob.glob(os.path.join(mailtest.env("VANTARO_IMAP_RAWLOG_DIR"), self.user,
                                           "*.out")):
            with open(path, errors="replace") as f:
                keep_alives += f.read().count("* OK Still here")
        self.assertGreaterEqual(keep_alives, 10)


if __name__ == "__main__":
    unittest.main()
