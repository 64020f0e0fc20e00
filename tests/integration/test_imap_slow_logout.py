"""A server that never answers LOGOUT, against a scripted server on
loopback: the unanswered LOGOUT delays no other account's logout at its idle
limit, and is given up within its own bound (waited out here)."""

import os
import sys
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import fakes  # noqa: E402
import mailtest  # noqa: E402
from reading_support import ReadingTestCase  # noqa: E402
from support import Driver, wait_until  # noqa: E402


def got_logout(server):
    return any(line.endswith("LOGOUT") for line in server.commands)


class SilentLogout(ReadingTestCase):
    @classmethod
    def setUpClass(cls):
        mailtest.require_servers()
        super().setUpClass()

    def test_a_server_silent_after_logout_delays_no_other_logout(self):
        self.d.__exit__(None, None, None)
        self.d = d = Driver(env={**self.keyring.env(), "VANTARO_DRIVER_SESSION_IDLE_SECONDS": "2"})
        self.addCleanup(d.__exit__, None, None, None)
        closed = threading.Event()

        def silent(server, conn, tag):
            fakes.read_until_closed(server, conn)
            closed.set()

        silent_server = fakes.ScriptedImap(answers={"LOGOUT": fakes.Stream(silent)})
        self.addCleanup(silent_server.close)
        other = fakes.ScriptedImap()
        self.addCleanup(other.close)
        first = self.add_account(host=silent_server.host, port=silent_server.port)
        second = self.add_account(host=other.host, port=other.port)
        self.assertTrue(d.value("imapListMailboxes", {"accountId": first})["ok"])
        wait_until(lambda: got_logout(silent_server), 15, "the first session's LOGOUT")
        self.assertTrue(d.value("imapListMailboxes", {"accountId": second})["ok"])
        # The other account's idle session is logged out at its own limit,
        # while the first LOGOUT is still unanswered.
        wait_until(lambda: got_logout(other), 8, "the other account's LOGOUT")
        self.assertFalse(closed.is_set())
        # The unanswered LOGOUT is given up within its own bound.
        wait_until(closed.is_set, 20, "the silent server's connection closed by the client")


if __name__ == "__main__":
    unittest.main()
