"""What a hostile IMAP server can make the client hold, against a scripted
server on loopback (Dovecot never sends such answers): a literal announced
beyond the limit, a line beyond the limit, an answer trickled one byte a
second, and a large literal within the limit. Each command ends with its
own text and the driver stays free: a later command answers. Then what
such a server does to the kept sessions: what it sends to a pooled session
(a BYE without closing, an unreadable line), a server allowing one
connection and a failed allocation while a literal is read (a server
silent after LOGOUT: test_imap_slow_logout)."""

import contextlib
import os
import resource
import sys
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import fakes  # noqa: E402
import mailtest  # noqa: E402
from reading_support import ReadingTestCase, seeded  # noqa: E402
from store_seed import seed_rows  # noqa: E402
from support import Driver, wait_until  # noqa: E402

MIB = 1024 * 1024


def status_bytes(pid, field):
    """A size the process's /proc status gives in kB (VmHWM: its peak
    resident size, VmSize: its current virtual size), in bytes."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    raise AssertionError(f"no {field} in /proc status")


def peak_bytes(pid):
    return status_bytes(pid, "VmHWM")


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


HUGE_LITERAL = 255 * MIB


def send_huge_literal(conn):
    """Sends a FETCH answer's literal of HUGE_LITERAL bytes: True when all
    went out, False when the client closed the connection under it."""
    if not send_quietly(conn, b"* 1 FETCH (UID 1 BODY[] {%d}\r\n" % HUGE_LITERAL):
        return False
    chunk = b"x" * MIB
    return all(send_quietly(conn, chunk) for _ in range(HUGE_LITERAL // MIB))


@contextlib.contextmanager
def no_room_for_the_literal(pid, room=200 * MIB):
    """Limits the process's address space to what it uses now and `room`
    (200 MiB: room for the threads a command starts, none for a
    HUGE_LITERAL)."""
    soft, hard = resource.prlimit(pid, resource.RLIMIT_AS)
    resource.prlimit(pid, resource.RLIMIT_AS, (status_bytes(pid, "VmSize") + room, hard))
    try:
        yield
    finally:
        resource.prlimit(pid, resource.RLIMIT_AS, (soft, hard))


class KeptSessions(ReadingTestCase):
    @classmethod
    def setUpClass(cls):
        mailtest.require_servers()
        super().setUpClass()

    def serve(self, **kw):
        server = fakes.ScriptedImap(**kw)
        self.addCleanup(server.close)
        return server, self.add_account(host=server.host, port=server.port)

    def flag(self, account, uid=1, driver=None):
        return (driver or self.d).value("imapSetFlags", {"accountId": account, "mailbox": "INBOX",
                                                         "action": "flag", "uids": [uid]})

    def test_what_a_pooled_session_received_is_read_before_it_is_reused(self):
        # (what the server sends after the LIST's completion, whether the
        #  next command needs a fresh session)
        cases = [
            ("a BYE without closing", b"* BYE Shutting down\r\n", True),
            ("an unreadable line", b"* 1 FETCH (UID 1 BODY[] {12x}\r\n", True),
            ("unasked EXISTS and EXPUNGE", b"* 4 EXISTS\r\n* 2 EXPUNGE\r\n", False),
        ]
        for what, unasked, fresh in cases:
            with self.subTest(what):
                after = []  # commands the server got on that connection afterwards

                def write(server, conn, tag, unasked=unasked, fresh=fresh, after=after):
                    conn.sendall(b'* LIST () "/" INBOX\r\n' + f"{tag} OK List completed\r\n".encode() + unasked)
                    if not fresh:
                        return
                    # For the server the session is over: a command still sent
                    # on it is noted and the connection closed.
                    try:
                        for line in server.lines(conn):
                            after.append(line)
                            break
                    except OSError:
                        pass
                    conn.close()

                server, account = self.serve(answers={"LIST": fakes.Stream(write)})
                self.assertTrue(self.d.value("imapListMailboxes", {"accountId": account})["ok"])
                self.assertEqual(self.flag(account)["message"], "Flags updated")
                self.assertEqual(after, [])
                self.assertEqual(server.logins, 2 if fresh else 1)

    def test_ten_header_fetches_share_the_one_connection_a_server_allows(self):
        for refused_at in ("greeting", "login"):
            with self.subTest(refused_at):
                server, account = self.serve(max_connections=1, refuse_extra=refused_at,
                                             answers={"FETCH": (fakes.numbered_uids(1, 2, 3), "OK done"),
                                                      "UID FETCH": (b"", "OK done")})
                args = {"accountId": account, "mailbox": "INBOX", "limit": 0}
                ids = [self.d.submit("imapFetchHeaders", args) for _ in range(10)]
                answers = [self.d.wait_for(request_id) for request_id in ids]
                self.assertEqual([value["message"] for _, value in answers], ["Loaded 0 headers"] * 10)
                self.assertGreater(server.extra_refused, 0)  # the limit was met

    def test_a_failed_allocation_while_a_literal_is_read_retires_the_session(self):
        # (command, its arguments, its answer): the exception leaves the
        # message fetch; the prefetch's fetching thread catches it.
        cases = [("imapFetchMessage", {"uid": 1}, "Internal error in imapFetchMessage: std::bad_alloc"),
                 ("imapPrefetchRawSources", {"uids": [1]}, "UID FETCH raw_source failed: std::bad_alloc")]
        for cmd, args, failure in cases:
            with self.subTest(cmd):
                gone = threading.Event()  # the client closed the connection under the literal

                def write(server, conn, tag, gone=gone):
                    if send_huge_literal(conn):
                        send_quietly(conn, b")\r\n" + f"{tag} OK done\r\n".encode())
                    else:
                        gone.set()

                server, account = self.serve(answers={"UID FETCH": fakes.Stream(write)})
                seed_rows(self.d.db_path, seeded([1]), account)
                with no_room_for_the_literal(self.d.proc.pid):
                    result = self.d.value(cmd, {"accountId": account, "mailbox": "INBOX", **args})
                self.assertFalse(result["ok"], result)
                self.assertEqual(result["message"], failure)
                wait_until(gone.is_set, 10, "the session under the literal closed")
                self.assertEqual(self.flag(account)["message"], "Flags updated")
                self.assertEqual(server.logins, 2)

    def test_a_failed_allocation_while_a_prefetched_message_is_prepared_fails_the_run(self):
        # One malloc arena for all threads, so the room left is predictable.
        # A 150 MiB plain-text body in 600 MiB of room: the parser's copies
        # of it fit (they are freed when the message is decoded), the
        # sorting's and the scorer's copies of its text beside the kept
        # source do not. (The parser's own allocations end the process when
        # they fail, so the room must leave them enough.)
        self.d.__exit__(None, None, None)
        self.d = Driver(env=dict(self.keyring.env(), MALLOC_ARENA_MAX="1"))
        self.addCleanup(self.d.__exit__, None, None, None)
        line = b"w " * 39 + b"w\r\n"
        message = b"Subject: s\r\nFrom: <big@example.test>\r\n\r\n" + line * (150 * MIB // len(line))

        def write(server, conn, tag):
            fakes.send_whole_message(conn, tag, message)

        server, account = self.serve(answers={"UID FETCH": fakes.Stream(write)})
        seed_rows(self.d.db_path, seeded([1]), account)
        with no_room_for_the_literal(self.d.proc.pid, 600 * MIB):
            result = self.d.value("imapPrefetchRawSources", {"accountId": account, "mailbox": "INBOX", "uids": [1]})
        self.assertEqual((result["ok"], result["message"]),
                         (False, "Preparing the prefetched messages failed: std::bad_alloc"))
        self.assertEqual(self.flag(account)["message"], "Flags updated")

    def test_a_failed_allocation_in_the_idle_watcher_is_reported_and_the_watch_goes_on(self):
        idles = []

        def idle(server, conn, tag):
            idles.append(tag)
            conn.sendall(b"+ idling\r\n")
            if len(idles) == 1:
                send_huge_literal(conn)
                return
            for line in server.lines(conn):
                if line.upper() == "DONE":
                    conn.sendall(f"{tag} OK Idle completed\r\n".encode())
                    return

        server, account = self.serve(answers={"IDLE": fakes.Stream(idle)})
        with no_room_for_the_literal(self.d.proc.pid):
            self.assertIsNone(self.d.value("imapIdleStart", {"accountId": account, "mailbox": "INBOX"}))
            got = self.d.next_event(15)
        self.assertIsNotNone(got, "no event from the watcher")
        self.assertEqual(got[1], {"event": "imap_idle", "payload": {
            "accountId": account, "mailbox": "INBOX", "message": "IDLE failed: std::bad_alloc", "type": "error"}})
        wait_until(lambda: len(idles) >= 2, 15, "the watcher idling again")
        self.assertIsNone(self.d.value("imapIdleStop", {"accountId": account}))

if __name__ == "__main__":
    unittest.main()
