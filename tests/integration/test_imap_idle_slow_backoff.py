"""An IDLE watcher whose server cannot be reached: one error event per
connection attempt, the pauses between them 2, 4, 8, 16, 30 and 30 s.
Slow: waits out the whole sequence (about 90 s)."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import mailtest  # noqa: E402
from idle_support import IdleTestCase  # noqa: E402


class Backoff(IdleTestCase):
    def test_closed_port_backs_off_up_to_thirty_seconds(self):
        with mailtest.CountingListener() as listener:
            host, port = listener.sock.getsockname()
        account = self.account_for(user="nobody-listens", password="pw", host=host, port=port)
        self.start(account)
        stamps = []
        text = f"IMAP connect failed: Connection refused ({host}:{port})"
        for _ in range(7):
            at, payload = self.next_payload(35)
            self.assertEqual(payload, self.error(account, text))
            stamps.append(at)
        self.stop(account)
        self.assertGaps(stamps, [2, 4, 8, 16, 30, 30])


if __name__ == "__main__":
    unittest.main()
