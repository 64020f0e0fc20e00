"""Actions on many messages and the Sent copy as a user far from the server
meets them: through the delaying relay (tests/servers/delay_relay.py) in
front of the test Dovecot (users `bulk`, `bulk-nomove`, which announces
neither MOVE nor UIDPLUS, and `sent-pool@example.test`), counting round
trips and connections; a scripted fake for a copy refused for one message
alone; and GNU Mailutils imap4d, which shows a session's flag changes to
other clients only once that session closes its mailbox."""

import imaplib
import os
import ssl
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import fakes  # noqa: E402
import mailtest  # noqa: E402
from delay_relay import DelayRelay  # noqa: E402
from mail_accounts import MailUserTestCase, add_account, cached  # noqa: E402
from send_support import SendTestCase  # noqa: E402
from support import wait_until  # noqa: E402

DELAY = 0.03  # seconds each way: enough to keep answers and the next command apart
MISSING = 4000000  # a UID no test message has


def row(uid, action, detail):
    return {"uid": uid, "action": action, "detail": detail}


def uid_set(uids):
    """The UIDs as the client writes a set: ascending, runs as ranges."""
    parts, uids = [], sorted(set(uids))
    start = prev = uids[0]
    for uid in uids[1:] + [None]:
        if uid == prev + 1 if uid is not None else False:
            prev = uid
            continue
        parts.append(str(start) if start == prev else f"{start}:{prev}")
        if uid is not None:
            start = prev = uid
    return ",".join(parts)


class RelayCase(MailUserTestCase):
    def setUp(self):
        super().setUp()
        self.relay = DelayRelay(mailtest.env("VANTARO_IMAP_HOST"), int(mailtest.env("VANTARO_IMAP_PORT")), DELAY)
        self.addCleanup(self.relay.close)
        self.account = add_account(self.d, self.user, self.password, host=self.relay.host, port=self.relay.port)

    def seed(self, count, mailbox="INBOX"):
        before = set(mailtest.server_flags(self.user, mailbox))
        mailtest.multiappend(self.user, self.password, mailbox, [
            (f"From: Sender <sender@example.org>\r\nTo: {self.user}@example.test\r\nSubject: Bulk {i}\r\n"
             f"Date: Mon, 1 Jan 2024 10:00:00 +0000\r\n\r\nBody {i}\r\n").encode() for i in range(count)])
        return sorted(set(mailtest.server_flags(self.user, mailbox)) - before)

    def measured(self, cmd, **args):
        """Runs one command once the relay is quiet: its answer, and the
        connections opened and round trips done before the answer came."""
        self.relay.wait_quiet()
        start = time.monotonic()
        value = self.d.value(cmd, {"accountId": self.account, **args})
        end = self.d.last_arrival  # the UNSELECT that may follow does not count
        return value, self.relay.connections(start, end), self.relay.round_trips(start, end)

    def warm_up(self):
        self.assertTrue(self.d.value("imapFetchHeaders", {"accountId": self.account, "mailbox": "INBOX",
                                                          "limit": 0})["ok"])


class TenMessages(RelayCase):
    """Ten UIDs, one of which names no message: every per-UID command goes in
    one flight, so an action costs its SELECT and one or two flights."""

    def run_actions(self, moved_commands):
        uids = self.seed(9) + [MISSING]
        mailtest.doveadm("mailbox", "create", "-u", self.user, "Archive")
        self.warm_up()  # which caches the nine messages
        box = {"mailbox": "INBOX", "uids": uids}
        for action, row_action, change in [("flag", "flagged", "+FLAGS (\\Flagged)"),
                                           ("mark_read", "seen", "+FLAGS (\\Seen)")]:
            with self.subTest(action):
                value, connections, trips = self.measured("imapSetFlags", **box, action=action)
                self.assertEqual(value, {"ok": True, "message": "Flags updated", "mailbox": "INBOX",
                                         "rows": [row(u, row_action, change) for u in uids]})
                self.assertEqual(connections, 0)
                self.assertLessEqual(trips, 3)
        flags = mailtest.server_flags(self.user, "INBOX")
        self.assertTrue(all(flags[u] == {"\\Flagged", "\\Seen"} for u in uids[:9]), flags)
        self.assertEqual(cached(self.d, self.account, "INBOX"), {u: (1, 1) for u in uids[:9]})

        before = len(mailtest.sent_commands(self.user))
        value, connections, trips = self.measured("imapMoveMessages", **box, targetMailbox="Archive")
        self.assertEqual(value, {"ok": True, "message": "Move completed", "mailbox": "INBOX",
                                 "rows": [row(u, "move", "copied to Archive") for u in uids]})
        self.assertEqual(connections, 0)
        self.assertLessEqual(trips, 3)
        self.assertEqual(mailtest.server_flags(self.user, "INBOX"), {})
        self.assertEqual(sorted(mailtest.server_subjects(self.user, "Archive").values()),
                         [f"Bulk {i}" for i in range(9)])
        self.assertEqual(len(cached(self.d, self.account, "Archive")), 9)  # the cached rows followed
        self.assertEqual(cached(self.d, self.account, "INBOX"), {})
        sent = [c for c in mailtest.sent_commands(self.user)[before:] if c.split(" ")[0] in ("UID", "EXPUNGE")]
        self.assertEqual(sent, moved_commands(uids))


class WithMove(TenMessages):
    user = "bulk"

    def test_ten_uids_flagged_read_and_moved(self):
        # One MOVE for the whole set.
        self.run_actions(lambda uids: [f'UID MOVE {uid_set(uids)} "Archive"'])


    def test_a_long_selection_goes_in_flights_of_a_hundred(self):
        uids = self.seed(3) + list(range(MISSING, MISSING + 247))
        self.warm_up()
        value, connections, trips = self.measured("imapSetFlags", mailbox="INBOX", uids=uids, action="flag")
        self.assertEqual(value["rows"], [row(u, "flagged", "+FLAGS (\\Flagged)") for u in uids])
        self.assertEqual(connections, 0)
        self.assertLessEqual(trips, 4)  # the SELECT and three flights
        self.assertEqual(mailtest.server_flags(self.user, "INBOX"), {u: {"\\Flagged"} for u in uids[:3]})


class WithoutMove(TenMessages):
    user = "bulk-nomove"

    def test_ten_uids_flagged_read_and_moved(self):
        # One COPY of the set, then one STORE of the copied messages with
        # the EXPUNGE behind it (no UIDPLUS: a plain EXPUNGE).
        self.run_actions(lambda uids: [f'UID COPY {uid_set(uids)} "Archive"',
                                       f"UID STORE {uid_set(uids)} +FLAGS.SILENT (\\Deleted)", "EXPUNGE"])

    def test_a_failed_copy_marks_nothing_deleted(self):
        uids = self.seed(3)
        self.warm_up()
        value, connections, trips = self.measured("imapMoveMessages", mailbox="INBOX", uids=uids,
                                                  targetMailbox="Nowhere")
        self.assertEqual((value["ok"], value["message"]), (False, "Move completed with errors"))
        self.assertEqual([r["action"] for r in value["rows"]], ["error"] * 3)
        self.assertTrue(all(r["detail"].startswith("uid_copy failed: NO [TRYCREATE]") for r in value["rows"]),
                        value)
        # The SELECT and the set's COPY; at most once more for the COPYs per
        # UID where the refusal's code is not read as TRYCREATE.
        self.assertLessEqual(trips, 3)
        self.assertEqual(mailtest.server_flags(self.user, "INBOX"), {u: set() for u in uids})
        self.assertFalse([c for c in mailtest.sent_commands(self.user) if "STORE" in c or "EXPUNGE" in c])


class OneCopyRefused(MailUserTestCase):
    def test_only_the_copied_messages_are_marked_deleted(self):
        # The set's COPY is refused, then the one of 12 alone: the others
        # are copied per UID.
        with fakes.ScriptedImap(capabilities="IMAP4rev1 UIDPLUS", refuse=("UID COPY 11:13 ", "UID COPY 12 ")) as fake:
            account = add_account(self.d, "ana", "pw", host=fake.host, port=fake.port)
            value = self.d.value("imapMoveMessages", {"accountId": account, "mailbox": "INBOX",
                                                      "uids": [11, 12, 13, 11], "targetMailbox": "Archive"})
            refused = row(12, "error", 'uid_copy failed: NO [SERVERBUG] Refused: UID COPY 12 "Archive"')
            moved = [row(11, "move", "copied to Archive"), refused, row(13, "move", "copied to Archive")]
            self.assertEqual(value, {"ok": False, "message": "Move completed with errors", "mailbox": "INBOX",
                                     "rows": moved + moved[:1]})
            sent = [line.split(" ", 1)[1] for line in fake.commands if " UID " in line]
        self.assertEqual(sent, ['UID COPY 11:13 "Archive"', 'UID COPY 11 "Archive"', 'UID COPY 12 "Archive"',
                                'UID COPY 13 "Archive"', "UID STORE 11,13 +FLAGS.SILENT (\\Deleted)",
                                "UID EXPUNGE 11,13"])


class ConnectionLostInAFlight(MailUserTestCase):
    def test_every_unanswered_command_fails_with_the_connection(self):
        with fakes.ScriptedImap(answers={"UID STORE": fakes.DROP}) as fake:
            account = add_account(self.d, "ana", "pw", host=fake.host, port=fake.port)
            value = self.d.value("imapSetFlags", {"accountId": account, "mailbox": "INBOX",
                                                  "uids": [5, 6, 7], "action": "flag"})
        self.assertEqual((value["ok"], value["message"]), (False, "Flags update completed with errors"))
        self.assertEqual([r["uid"] for r in value["rows"]], [5, 6, 7])
        self.assertEqual({r["detail"] for r in value["rows"]},
                         {"uid_store failed: connection closed by the server"})


class UnselectAfterWrites(RelayCase):
    user = "bulk"

    def test_a_session_that_wrote_closes_its_mailbox_before_it_is_pooled(self):
        [uid] = self.seed(1)
        self.warm_up()
        self.assertNotIn("UNSELECT", mailtest.sent_commands(self.user))
        value, _, trips = self.measured("imapSetFlags", mailbox="INBOX", uids=[uid], action="flag")
        self.assertTrue(value["ok"], value)
        self.assertLessEqual(trips, 2)  # the UNSELECT is not waited for
        wait_until(lambda: mailtest.sent_commands(self.user)[-1] == "UNSELECT", 5, "the UNSELECT")
        # The pooled session serves the next command.
        value, connections, _ = self.measured("imapSetFlags", mailbox="INBOX", uids=[uid], action="unflag")
        self.assertEqual((value["ok"], connections), (True, 0))
        self.assertEqual(mailtest.server_flags(self.user, "INBOX"), {uid: set()})


class SentCopyOnPooledSession(SendTestCase):
    def test_a_warm_send_stores_its_copy_on_the_pooled_session(self):
        user, password = mailtest.extra_user("sent-pool@example.test")
        mailtest.reset_mail(user)
        mailtest.doveadm("mailbox", "create", "-u", user, "Sent")
        relay = DelayRelay(mailtest.env("VANTARO_IMAP_HOST"), int(mailtest.env("VANTARO_IMAP_PORT")), DELAY)
        self.addCleanup(relay.close)
        account = self.add(host=relay.host, port=relay.port, username=user, password=password)
        self.assertTrue(self.d.value("imapListMailboxes", {"accountId": account})["ok"])
        relay.wait_quiet()
        start = time.monotonic()
        result, token = self.send(account, subject="Pooled copy")
        end = self.d.last_arrival
        self.assertEqual(result["message"], "Email sent successfully and saved to Sent (SMTP "
                         f"{self.smtp_host}:465, IMAP folder Sent)")
        self.assertEqual(relay.connections(start, end), 0)
        self.assertLessEqual(relay.round_trips(start, end), 2)
        [(_, raw)] = self.spooled(token)
        m = mailtest.imap_login(user, password)
        try:
            m.select("Sent", readonly=True)
            _, data = m.uid("FETCH", "1:*", "(FLAGS BODY.PEEK[])")
        finally:
            m.logout()
        self.assertEqual(data[0][1], raw)
        self.assertNotIn(b"\\Seen", data[0][0])
        # The session goes on serving the account.
        value = self.d.value("imapFetchHeaders", {"accountId": account, "mailbox": "Sent", "limit": 0})
        self.assertEqual([h["subject"] for h in value["headers"]], ["Pooled copy"])
        self.assertEqual(relay.connections(start), 0)


class Imap4d(MailUserTestCase):
    """GNU Mailutils imap4d (scripts/test-servers.sh starts it beside Dovecot)."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if os.environ.get("VANTARO_IMAP4D_MISSING"):
            raise unittest.SkipTest(os.environ["VANTARO_IMAP4D_MISSING"])

    def client(self):
        ctx = ssl.create_default_context(cafile=os.environ["SSL_CERT_FILE"])
        m = imaplib.IMAP4_SSL(mailtest.env("VANTARO_IMAP4D_HOST"), int(mailtest.env("VANTARO_IMAP4D_PORT")),
                              ssl_context=ctx, timeout=30)
        m.login(mailtest.env("VANTARO_IMAP4D_USER"), mailtest.env("VANTARO_IMAP4D_PASSWORD"))
        return m

    def flags_seen_by_another_client(self, mailbox):
        m = self.client()
        try:
            typ, _ = m.select(mailbox, readonly=True)
            self.assertEqual(typ, "OK")
            _, data = m.uid("FETCH", "1:*", "(FLAGS)")
        finally:
            m.logout()
        out = {}
        for line in data:
            if line:
                words = line.decode().replace("(", " ").replace(")", " ").split()
                uid = int(words[words.index("UID") + 1])
                out[uid] = {w for w in words[words.index("FLAGS") + 1:] if w.startswith("\\")} - {"\\Recent"}
        return out

    def test_flags_and_moves_other_clients_see_at_once(self):
        m = self.client()
        try:
            m.delete("Archive")
            _, data = m.select("INBOX")
            if int(data[0]):
                m.uid("STORE", "1:*", "+FLAGS", "(\\Deleted)")
                m.expunge()
            m.close()
            m.create("Archive")
            for i in range(3):
                m.append("INBOX", None, None, f"Subject: imap4d {i}\r\n\r\nBody {i}\r\n".encode())
            m.select("INBOX")  # read-write, so the UIDs given stay the messages' UIDs
            _, data = m.uid("SEARCH", "ALL")
            uids = [int(u) for u in data[0].split()]
        finally:
            m.logout()
        account = add_account(self.d, mailtest.env("VANTARO_IMAP4D_USER"), mailtest.env("VANTARO_IMAP4D_PASSWORD"),
                              host=mailtest.env("VANTARO_IMAP4D_HOST"), port=int(mailtest.env("VANTARO_IMAP4D_PORT")))
        box = {"accountId": account, "mailbox": "INBOX"}
        value = self.d.value("imapSetFlags", {**box, "uids": uids[:1], "action": "flag"})
        self.assertTrue(value["ok"], value)
        wait_until(lambda: "\\Flagged" in self.flags_seen_by_another_client("INBOX").get(uids[0], set()), 1,
                   "the flag seen by another client")
        value = self.d.value("imapMoveMessages", {**box, "uids": uids[1:], "targetMailbox": "Archive"})
        self.assertEqual(value["rows"], [row(u, "move", "copied to Archive") for u in uids[1:]])
        wait_until(lambda: list(self.flags_seen_by_another_client("INBOX")) == uids[:1], 1,
                   "the moved messages gone for another client")
        self.assertEqual(len(self.flags_seen_by_another_client("Archive")), 2)


if __name__ == "__main__":
    unittest.main()
