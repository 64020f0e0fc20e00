"""A server that accepts TCP but never answers the TLS handshake ends in a
bounded failure. Slow: waits for the handshake time-out."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import fakes  # noqa: E402
from mailtest import against_hanging_server, imap_args  # noqa: E402


class HandshakeTimeout(unittest.TestCase):
    def test_handshake_is_bounded(self):
        result = against_hanging_server(fakes.HandshakeHang(), "imapTestConnectDirect",
                                        lambda s: imap_args(host=s.host, port=s.port))
        self.assertEqual(result, {
            "ok": False, "message": "❌ IMAP connect failed: TLS handshake timed out after 60 s"})


if __name__ == "__main__":
    unittest.main()
