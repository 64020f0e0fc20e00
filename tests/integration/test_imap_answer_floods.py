"""Floods of answer lines from a scripted TLS server on loopback
(Dovecot never sends them): a million lines in the listing of the newest
messages, in the header FETCH and in the message FETCH, and answers that
together pass the bytes a command may keep. Answers a command does not use
are dropped as they come; one that keeps too many or too much fails with
its own text and closes the session. Either way the driver's peak memory
(VmHWM) stays low and nothing half-fetched reaches the store.

Run as a script with --measure, it prints each case's peak memory and
answer without checking them (bench/answer_floods.py uses it to set two
builds side by side)."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import fakes  # noqa: E402
import mailtest  # noqa: E402
from reading_support import ReadingTestCase  # noqa: E402
from support import query  # noqa: E402
from test_imap_hostile_server import peak_bytes, send_quietly  # noqa: E402

MIB = 1024 * 1024
LINES = 1000000
TOO_MANY = "too many answers from the server (more than 100000)"


def header_answer(number, uid, subject):
    header = (f"Subject: {subject}\r\nFrom: Ann <ann@example.org>\r\n"
              "Date: Fri, 01 Mar 2024 10:00:00 +0000\r\n\r\n").encode()
    return (b"* %d FETCH (UID %d FLAGS () BODY[HEADER.FIELDS (SUBJECT FROM DATE)] {%d}\r\n"
            % (number, uid, len(header)) + header + b")\r\n")


HEADERS = b"".join(header_answer(n, n, f"Message {n}") for n in (1, 2, 3))
MESSAGE = fakes.large_message(64 * 1024)
# An answer for an asked UID just under the line bound: 80 of them pass the
# 64 MiB a command may keep.
LARGE_HEADER = b'* 1 FETCH (UID 2 BODY[HEADER.FIELDS (SUBJECT FROM DATE)] "' + b"h" * 900000 + b'")\r\n'


def flood_then(line, after=None):
    """A Stream answer: `line` LINES times, then `after(conn, tag)` (or the
    tagged OK alone), as fast as the client reads."""
    flood = line * LINES

    def write(server, conn, tag):
        if not send_quietly(conn, flood):
            return
        if after:
            after(conn, tag)
        else:
            send_quietly(conn, f"{tag} OK done\r\n".encode())
    return fakes.Stream(write)


def listing():
    return (fakes.numbered_uids(1, 2, 3), "OK done")


# (name, the scripted server's answers, the command, what its answer holds,
#  the cached UIDs afterwards)
CASES = [
    ("listing_flood_of_one_message_number",
     {"FETCH": flood_then(b"* 1 FETCH (UID 2 FLAGS ())\r\n")},
     "imapFetchHeaders",
     {"ok": True, "message": "UID SEARCH failed, showing 0 cached headers. Error: " + TOO_MANY},
     []),
    ("header_fetch_flood_for_an_asked_uid",
     {"FETCH": listing(), "UID FETCH": flood_then(b"* 1 FETCH (UID 2 FLAGS ())\r\n")},
     "imapFetchHeaders",
     {"ok": True, "message": "FETCH failed, showing 0 cached headers. Error: " + TOO_MANY},
     []),
    ("header_fetch_flood_for_other_uids_is_dropped",
     {"FETCH": listing(),
      "UID FETCH": flood_then(b"* 9 FETCH (UID 99 FLAGS ())\r\n",
                              lambda conn, tag: send_quietly(conn, HEADERS + f"{tag} OK done\r\n".encode()))},
     "imapFetchHeaders",
     {"ok": True, "message": "Loaded 3 headers"},
     [1, 2, 3]),
    ("header_fetch_answers_past_the_byte_bound",
     {"FETCH": listing(),
      "UID FETCH": fakes.Stream(lambda server, conn, tag: send_quietly(
          conn, LARGE_HEADER * 80 + f"{tag} OK done\r\n".encode()))},
     "imapFetchHeaders",
     {"ok": True, "message": "FETCH failed, showing 0 cached headers. "
                             "Error: answers from the server too large (more than 67108864 bytes)"},
     []),
    ("message_fetch_flood_of_status_lines_is_dropped",
     {"UID FETCH": flood_then(b"* OK still working\r\n",
                              lambda conn, tag: fakes.send_whole_message(conn, tag, MESSAGE))},
     "imapFetchMessage",
     {"ok": True, "message": "Loaded message"},
     None),
    ("message_fetch_flood_for_the_asked_uid",
     {"UID FETCH": flood_then(b"* 1 FETCH (UID 1 FLAGS ())\r\n")},
     "imapFetchMessage",
     {"ok": False, "message": "UID FETCH failed: " + TOO_MANY},
     None),
]


def run_case(test, answers, command):
    """Runs one command against a scripted server with `answers` in the
    test's driver: (its answer, the driver's peak resident bytes)."""
    server = fakes.ScriptedImap(answers=answers)
    test.addCleanup(server.close)
    account = test.add_account(host=server.host, port=server.port)
    args = {"accountId": account, "mailbox": "INBOX"}
    args.update({"limit": 0} if command == "imapFetchHeaders" else {"uid": 1})
    answer = test.d.value(command, args, timeout=300)
    return answer, peak_bytes(test.d.proc.pid)


class AnswerFloods(ReadingTestCase):
    @classmethod
    def setUpClass(cls):
        mailtest.require_servers()
        super().setUpClass()

    def test_a_million_short_lines_in_any_stage(self):
        for name, answers, command, expected, cached in CASES:
            with self.subTest(name):
                answer, peak = run_case(self, answers, command)
                self.assertEqual({key: answer[key] for key in expected}, expected)
                self.assertLess(peak, 150 * MIB, f"peak resident size {peak / MIB:.0f} MiB")
                if cached is not None:
                    self.assertEqual(self.cached_uids("INBOX"), cached)
                # A fresh driver for the next case: VmHWM is the process's
                # peak over its whole life.
                self.d.__exit__(None, None, None)
                self.d = self.keyring.driver()
                self.addCleanup(self.d.__exit__, None, None, None)


def measure():
    """Each case's figures, unchecked."""

    class Measure(AnswerFloods):
        def runTest(self):
            for name, answers, command, _, _ in CASES:
                answer, peak = run_case(self, answers, command)
                print(f"{name:48s} peak {peak / MIB:7.1f} MiB   {answer['message'][:90]}", flush=True)
                self.d.__exit__(None, None, None)
                self.d = self.keyring.driver()
                self.addCleanup(self.d.__exit__, None, None, None)

    result = unittest.TextTestRunner(verbosity=0).run(unittest.TestSuite([Measure()]))
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    if "--measure" in sys.argv:
        sys.exit(measure())
    unittest.main()
