"""An SMTP server that accepts the connection but never greets: the test
ends with a bounded error. Slow: waits for the SMTP reply time-out."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import fakes  # noqa: E402
from mailtest import against_hanging_server, smtp_args  # noqa: E402


class SmtpReplyTimeout(unittest.TestCase):
    def test_silent_server_fails_within_the_reply_bound(self):
        result = against_hanging_server(fakes.SmtpSilent(), "smtpTestConnectDirect",
                                        lambda s: smtp_args(smtpHost=s.host, smtpPort=s.port))
        self.assertFalse(result["ok"])
        # The reply wait and the stall guard both stand at 60 s; either may
        # end the wait, in the client's own words.
        self.assertRegex(result["message"], r"^❌ SMTP error: (server response timeout|"
                                            r"Operation timed out|Operation too slow)")


if __name__ == "__main__":
    unittest.main()
