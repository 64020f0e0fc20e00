"""A TCP connect that never completes ends with a bounded failure. The hang
is made on loopback: a listener with backlog 0 whose queue already holds
one unaccepted connection. Slow: waits for the connect time-out."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import fakes  # noqa: E402
from mailtest import against_hanging_server, env, imap_args  # noqa: E402


class ConnectTimeout(unittest.TestCase):
    def test_connect_attempt_is_bounded(self):
        listener = fakes.FullBacklog()
        self.assertTrue(listener.connect_hangs())
        result = against_hanging_server(listener, "imapTestConnectDirect",
                                        lambda s: imap_args(port=s.port))
        self.assertEqual(result, {
            "ok": False,
            "message": "❌ IMAP connect failed: connect timed out after 15 s "
                       f"({env('VANTARO_TEST_HOST')}:{listener.port})"})


if __name__ == "__main__":
    unittest.main()
