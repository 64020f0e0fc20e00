"""A server that greets and then never answers: the wait for the LOGIN
answer is bounded. Slow: waits for the read time-out."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import fakes  # noqa: E402
from mailtest import against_hanging_server, imap_args  # noqa: E402


class ReadTimeout(unittest.TestCase):
    def test_hanging_server_fails_within_the_read_bound(self):
        fake = fakes.GreetThenHang()
        result = against_hanging_server(fake, "imapTestConnectDirect",
                                        lambda s: imap_args(host=s.host, port=s.port))
        self.assertEqual(result, {
            "ok": False,
            "message": "❌ IMAP login failed: timed out after 60 s waiting for the server"})
        self.assertEqual([c.split(" ")[1] for c in fake.commands], ["LOGIN"])


if __name__ == "__main__":
    unittest.main()
