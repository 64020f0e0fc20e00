"""Each account's IMAP sessions stay open between commands: measured through
a relay that delays every chunk and counts connections and round trips
(tests/servers/delay_relay.py), in front of the test Dovecot, for the test
user `pool`."""

import os
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import mailtest  # noqa: E402
from delay_relay import DelayRelay  # noqa: E402
from mail_accounts import MailUserTestCase, add_account  # noqa: E402
from support import Driver, wait_until  # noqa: E402

DELAY = 0.03  # seconds each way: enough to keep answers and the next command apart


def message(subject):
    return (f"From: Sender <sender@example.org>\r\nTo: pool@example.test\r\nSubject: {subject}\r\n"
            f"Date: Mon, 1 Jan 2024 10:00:00 +0000\r\nMessage-ID: <{subject.replace(' ', '.')}@example.org>\r\n"
            f"\r\nBody of {subject}\r\n").encode()


class PoolCase(MailUserTestCase):
    user = "pool"

    def setUp(self):
        super().setUp()
        self.relay = DelayRelay(mailtest.env("VANTARO_IMAP_HOST"), int(mailtest.env("VANTARO_IMAP_PORT")), DELAY)
        self.addCleanup(self.relay.close)

    def account_on(self, driver):
        return add_account(driver, self.user, self.password, host=self.relay.host, port=self.relay.port)

    def seed(self, mailbox, *subjects):
        """Appends the messages; gives their UIDs."""
        before = set(mailtest.server_flags(self.user, mailbox))
        mailtest.multiappend(self.user, self.password, mailbox, [message(s) for s in subjects])
        return sorted(set(mailtest.server_flags(self.user, mailbox)) - before)

    def measured(self, driver, cmd, args):
        """Runs one command once the relay is quiet; gives its answer and the
        connections opened and round trips done before the answer came."""
        self.relay.wait_quiet()
        start = time.monotonic()
        value = driver.value(cmd, args)
        # Up to the answer's arrival: a session that wrote sends UNSELECT
        # as it goes back, and its round trip must not count.
        end = driver.last_arrival
        return value, self.relay.connections(start, end), self.relay.round_trips(start, end)


class WarmCommands(PoolCase):

    def test_commands_after_the_first_reuse_the_session(self):
        u = self.seed("INBOX", *(f"Message {i}" for i in range(1, 6)))
        mailtest.doveadm("mailbox", "create", "-u", self.user, "Archive")
        account = self.account_on(self.d)
        box = {"accountId": account, "mailbox": "INBOX"}
        first, connections, _ = self.measured(self.d, "imapFetchHeaders", {**box, "limit": 0})
        self.assertTrue(first["ok"], first)
        self.assertEqual(connections, 1)

        def ten_new_messages():
            self.seed("INBOX", *(f"New {i}" for i in range(1, 11)))

        # (what, command, arguments, check of the answer, the most round trips)
        cases = [
            ("flag", "imapSetFlags", {**box, "action": "flag", "uids": [u[0]]},
             lambda v: v["ok"] and v["rows"][0]["action"] == "flagged", 2),
            ("move", "imapMoveMessages", {**box, "targetMailbox": "Archive", "uids": [u[1]]},
             lambda v: v["ok"] and v["rows"][0]["action"] == "move", 2),
            ("mark all read", "imapMarkAllRead", box, lambda v: v["ok"], 2),
            ("open a message not cached", "imapFetchMessage", {**box, "uid": u[3]},
             lambda v: v["subject"] == "Message 4", 2),
            ("header fetch with 10 new messages", "imapFetchHeaders", {**box, "limit": 0},
             lambda v: v["ok"] and "New 10" in [h["subject"] for h in v["headers"]], 3),
        ]
        for what, cmd, args, check, most in cases:
            with self.subTest(what):
                if cmd == "imapFetchHeaders":
                    ten_new_messages()
                value, connections, trips = self.measured(self.d, cmd, args)
                self.assertTrue(check(value), value)
                self.assertEqual(connections, 0)
                self.assertLessEqual(trips, most)
        flags = mailtest.server_flags(self.user, "INBOX")
        self.assertIn("\\Flagged", flags[u[0]])
        self.assertNotIn(u[1], flags)

        # The deletion's UID STORE and its UID EXPUNGE go one after the
        # other: three round trips with the SELECT, never two.
        value, connections, trips = self.measured(self.d, "imapDeleteMessage", {**box, "uid": u[4]})
        self.assertEqual(value, {"ok": True, "message": "Message deleted successfully"})
        self.assertEqual((connections, trips), (0, 3))
        self.assertNotIn(u[4], mailtest.server_flags(self.user, "INBOX"))

        # The connection tests never take a pooled session.
        value, connections, _ = self.measured(self.d, "imapTestConnect", {"accountId": account})
        self.assertEqual(value, {"ok": True, "message": "✅ IMAP login successful"})
        self.assertEqual(connections, 1)

    def test_mail_from_another_client_is_listed_by_a_warm_fetch(self):
        self.seed("INBOX", "Before")
        account = self.account_on(self.d)
        args = {"accountId": account, "mailbox": "INBOX", "limit": 0}
        self.assertEqual([h["subject"] for h in self.d.value("imapFetchHeaders", args)["headers"]], ["Before"])
        self.seed("INBOX", "After")
        value, connections, _ = self.measured(self.d, "imapFetchHeaders", args)
        self.assertEqual([h["subject"] for h in value["headers"]], ["After", "Before"])
        self.assertEqual(connections, 0)

    def test_mailbox_replaced_between_warm_commands(self):
        mailtest.doveadm("mailbox", "create", "-u", self.user, "Box")
        self.seed("Box", "Old 1", "Old 2")
        account = self.account_on(self.d)
        box = {"accountId": account, "mailbox": "Box"}
        self.assertTrue(self.d.value("imapFetchHeaders", {**box, "limit": 0})["ok"])
        mailtest.doveadm("mailbox", "delete", "-u", self.user, "Box")
        mailtest.doveadm("mailbox", "create", "-u", self.user, "Box")
        self.seed("Box", "New 1", "New 2")
        value, connections, _ = self.measured(self.d, "imapSetFlags", {**box, "action": "flag", "uids": [1]})
        self.assertEqual(connections, 0)
        self.assertEqual(value["ok"], False)
        self.assertIn("was replaced on the server (new UIDVALIDITY)", value["message"])
        self.assertEqual(mailtest.server_flags(self.user, "Box"), {1: set(), 2: set()})


class DeadSessions(PoolCase):

    def test_a_pooled_session_closed_under_it_is_replaced(self):
        def kicked():
            mailtest.doveadm("kick", self.user)

        account = self.account_on(self.d)
        box = {"accountId": account, "mailbox": "INBOX"}
        for what, end_it in [("kicked by the server", kicked), ("dropped by the relay", self.relay.drop_all)]:
            with self.subTest(what):
                self.seed("INBOX", what)
                self.assertTrue(self.d.value("imapFetchHeaders", {**box, "limit": 0})["ok"])
                self.relay.wait_quiet()
                self.assertEqual(self.relay.open_connections(), 1)
                end_it()
                wait_until(lambda: self.relay.open_connections() == 0, 10, "the session ended")
                uid = max(mailtest.server_flags(self.user, "INBOX"))
                value, connections, _ = self.measured(self.d, "imapSetFlags",
                                                      {**box, "action": "flag", "uids": [uid]})
                self.assertEqual(value["message"], "Flags updated")
                self.assertEqual(connections, 1)
                self.assertIn("\\Flagged", mailtest.server_flags(self.user, "INBOX")[uid])


class RefusedCommands(PoolCase):

    def test_a_session_that_had_a_command_refused_is_not_reused(self):
        account = self.account_on(self.d)
        refused = self.d.value("imapFetchMessage", {"accountId": account, "mailbox": "Nope", "uid": 1})
        self.assertTrue(refused["message"].startswith("SELECT 'Nope' failed: NO "), refused)
        value, connections, _ = self.measured(self.d, "imapListMailboxes", {"accountId": account})
        self.assertTrue(value["ok"], value)
        self.assertEqual(connections, 1)
        self.assertIn("LOGOUT", mailtest.sent_commands(self.user))


class AccountChanges(PoolCase):

    def test_a_wrong_password_saved_is_never_outlived_by_the_old_session(self):
        [uid] = self.seed("INBOX", "One")
        account = self.account_on(self.d)
        box = {"accountId": account, "mailbox": "INBOX"}
        self.assertTrue(self.d.value("imapSetFlags", {**box, "action": "flag", "uids": [uid]})["ok"])
        update = {"id": account, "label": "Work", "host": self.relay.host, "port": self.relay.port,
                  "username": self.user, "password": "wrong", "useTls": True, "smtpHost": "smtp.example.test",
                  "smtpPort": 465, "smtpUsername": "ana", "smtpUseTls": True, "displayName": "Ana",
                  "signature": ""}
        self.assertTrue(self.d.value("accountUpdate", update)["ok"])
        value = self.d.value("imapSetFlags", {**box, "action": "unflag", "uids": [uid]})
        self.assertFalse(value["ok"])
        self.assertTrue(value["message"].startswith("IMAP login failed: "), value)
        self.assertIn("\\Flagged", mailtest.server_flags(self.user, "INBOX")[uid])

    def test_deleting_the_account_ends_its_sessions(self):
        account = self.account_on(self.d)
        self.assertTrue(self.d.value("imapListMailboxes", {"accountId": account})["ok"])
        self.relay.wait_quiet()
        self.assertEqual(self.relay.open_connections(), 1)
        self.assertTrue(self.d.value("accountDelete", {"id": account})["ok"])
        wait_until(lambda: self.relay.open_connections() == 0, 5, "the account's session ended")
        self.assertEqual(mailtest.sent_commands(self.user)[-1], "LOGOUT")


class Bounds(PoolCase):

    def test_twenty_asynchronous_commands_share_three_sessions(self):
        u = self.seed("INBOX", *(f"Message {i}" for i in range(1, 21)))
        account = self.account_on(self.d)
        box = {"accountId": account, "mailbox": "INBOX"}
        self.assertTrue(self.d.value("imapFetchHeaders", {**box, "limit": 0})["ok"])
        self.relay.wait_quiet()
        start = time.monotonic()
        ids = []
        for i, uid in enumerate(u):
            if i % 3 == 0:
                ids.append(self.d.submit("imapDeleteMessage", {**box, "uid": uid}))
            elif i % 3 == 1:
                ids.append(self.d.submit("imapPrefetchRawSources", {**box, "uids": [uid]}))
            else:
                ids.append(self.d.submit("imapFetchHeaders", {**box, "limit": 0}))
        for request_id in ids:
            status, value = self.d.wait_for(request_id)
            self.assertEqual(status, "resolved", value)
            self.assertTrue(value["ok"], value)
        self.assertLessEqual(self.relay.connections(start), 2)  # besides the one already open
        self.assertLessEqual(self.relay.open_connections(), 3)
        self.assertEqual(sorted(mailtest.server_flags(self.user, "INBOX")),
                         [uid for i, uid in enumerate(u) if i % 3 != 0])

    def test_an_idle_session_is_logged_out_after_the_idle_limit(self):
        d = Driver(env={**self.keyring.env(), "VANTARO_DRIVER_SESSION_IDLE_SECONDS": "3"})
        self.addCleanup(d.__exit__, None, None, None)
        account = self.account_on(d)
        self.assertTrue(d.value("imapListMailboxes", {"accountId": account})["ok"])
        done = time.monotonic()
        self.assertEqual(self.relay.open_connections(), 1)
        wait_until(lambda: self.relay.open_connections() == 0, 15, "the idle session ended")
        self.assertGreaterEqual(time.monotonic() - done, 2.5)
        self.assertEqual(mailtest.sent_commands(self.user)[-1], "LOGOUT")


if __name__ == "__main__":
    unittest.main()
