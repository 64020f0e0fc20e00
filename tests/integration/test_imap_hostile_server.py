"""What a hostile IMAP server can make the client hold, against a scripted
server on loopback (Dovecot never sends such answers): a literal announced
beyond the limit, a line beyond the limit, an answer trickled one byte a
second, and a large literal within the limit. Each command ends with its
own text and the driver stays free: a later command answers."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import fakes  # noqa: E402
import mailtest  # noqa: E402
from reading_support import ReadingTestCase  # noqa: E402
from support import Driver  # noqa: E402

MIB = 1024 * 1024


def peak_bytes(pid):
    """The process's peak resident size (VmHWM)."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    raise AssertionError("no VmHWM in /proc status")


def send_quietly(conn, data):
    """Sends, ignoring a client that has gone: True when all was sent."""
    try:
        conn.sendall(data)
        return True
    except OSError:
        return False


class HostileServer(ReadingTestCase):
    @classmethod
    def setUpClass(cls):
        mailtest.require_servers()
        super().setUpClass()

    def serve_fetch(self, write):
        server = fakes.ScriptedImap(answers={"UID FETCH": fakes.Stream(write)})
        self.addCleanup(server.close)
        return server, self.add_account(host=server.host, port=server.port)

    def assert_still_answering(self):
        self.assertEqual(self.d.value("languageGet"), "en")

    def test_literal_announced_beyond_the_limit_is_refused_before_its_bytes(self):
        announced = 300 * MIB

        def write(server, conn, tag):
            send_quietly(conn, b"* 1 FETCH (UID 1 FLAGS () BODY[] {%d}\r\n" % announced)
            # The bytes follow as fast as the client takes them, until it
            # has gone or all were sent.
            chunk = b"x" * MIB
            total = 0
            while total < announced and send_quietly(conn, chunk):
                total += len(chunk)

        _, account = self.serve_fetch(write)
        result = self.fetch_message(account, "INBOX", 1)
        self.assertEqual((result["ok"], result["message"]),
                         (False, "UID FETCH failed: literal too large: 314572800 bytes (limit 268435456)"))
        self.assertLess(peak_bytes(self.d.proc.pid), 150 * MIB)
        self.assert_still_answering()

    def test_line_beyond_the_limit_is_refused(self):
        def write(server, conn, tag):
            send_quietly(conn, b'* 1 FETCH (UID 1 BODY[] "' + b"y" * (2 * MIB))
            server.hold()  # no end of the line ever comes

        _, account = self.serve_fetch(write)
        result = self.fetch_message(account, "INBOX", 1)
        self.assertEqual((result["ok"], result["message"]),
                         (False, "UID FETCH failed: response line too long (limit 1048576 bytes)"))
        self.assert_still_answering()

    def test_trickling_server_is_ended_by_the_total_bound(self):
        # The driver's test setting shortens the total bound to 2 s; the
        # idle time-out (60 s) is never reached, a byte comes every second.
        self.d.__exit__(None, None, None)
        self.d = Driver(env=dict(self.keyring.env(), VANTARO_DRIVER_IMAP_TOTAL_SECONDS="2"))
        self.addCleanup(self.d.__exit__, None, None, None)

        def write(server, conn, tag):
            send_quietly(conn, b"* 1 FETCH (UID 1 BODY[] {1000}\r\n")
            for _ in range(1000):
                if server.stopped.wait(1.0) or not send_quietly(conn, b"z"):
                    return

        _, account = self.serve_fetch(write)
        result = self.fetch_message(account, "INBOX", 1)
        self.assertEqual((result["ok"], result["message"]),
                         (False, "UID FETCH failed: timed out after 2 s in total waiting for the server"))
        self.assert_still_answering()

    def test_large_literal_within_the_limit_is_fetched_within_the_memory_bound(self):
        message = fakes.large_message(200 * MIB)

        def write(server, conn, tag):
            fakes.send_whole_message(conn, tag, message)

        _, account = self.serve_fetch(write)
        result = self.d.value("imapFetchMessage", {"accountId": account, "mailbox": "INBOX", "uid": 1},
                              timeout=300)
        peak = peak_bytes(self.d.proc.pid)
        self.assertEqual((result["ok"], result["message"], result["subject"]),
                         (True, "Loaded message", "Very large"))
        self.assertEqual(len(result["raw_source"]), len(message))
        self.assertEqual([a["filename"] for a in result["attachments"]], ["big.bin"])
        del result
        self.assertLessEqual(peak, 600 * 1000 * 1000, f"peak resident size {peak / MIB:.0f} MiB")
        self.assert_still_answering()


if __name__ == "__main__":
    unittest.main()
