"""A fresh account as many servers give one: no Sent, Trash or Junk until a
client creates them (Dovecot's special-use mailboxes are declared, never
auto-created). Moves to the page's Archive, Spam and Trash targets and the
Sent copy meet the server's TRYCREATE and create the mailbox, with its
special-use attribute where the server announces CREATE-SPECIAL-USE
(fresh-csu@) and plainly where it does not (fresh@); what the client sent
is read from Dovecot's raw log of the user's sessions."""

import json
import os
import sys
import unittest
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import mailtest  # noqa: E402
from keyring_session import account_args  # noqa: E402
from mail_accounts import MailUserTestCase, cache_row, cached  # noqa: E402
from support import execute, query  # noqa: E402

USERS = {"fresh@example.test": False, "fresh-csu@example.test": True}


class FreshAccount(MailUserTestCase):
    def start(self, user, password=None):
        """Starts over as `user` (empty INBOX, no other mailbox, empty raw
        log) with its account stored; SMTP reaches the aiosmtpd listener."""
        self.user, self.password = mailtest.extra_user(user)
        mailtest.reset_mail(self.user)
        mailtest.clear_rawlog(self.user)
        args = account_args(host=mailtest.env("VANTARO_IMAP_HOST"), port=int(mailtest.env("VANTARO_IMAP_PORT")),
                            username=self.user, password=password or self.password,
                            smtpHost=mailtest.env("VANTARO_SMTP_HOST"), smtpPort=465,
                            smtpUsername=mailtest.env("VANTARO_SMTP_USER"),
                            smtpPassword=mailtest.env("VANTARO_SMTP_PASSWORD"), displayName="")
        self.assertEqual(self.d.value("accountAdd", args), {"ok": True, "message": "Account saved"})
        self.account = query(self.d.db_path, "SELECT id FROM accounts ORDER BY rowid DESC LIMIT 1")[0][0]

    def creates(self):
        return [c for c in mailtest.sent_commands(self.user) if c.startswith("CREATE ")]

    def mailboxes(self):
        return sorted(n for n in mailtest.doveadm("mailbox", "list", "-u", self.user).split("\n") if n)

    def test_moves_to_the_page_targets_create_them(self):
        for user, special_use in USERS.items():
            with self.subTest(user=user):
                self.start(user)
                uids = [mailtest.save(self.user, "INBOX", f"m{i}") for i in range(4)]
                for uid in uids:
                    cache_row(self.d, self.account, "INBOX", uid, subject=f"row {uid}")
                for uid, (target, use) in zip(uids, [("Trash", "\\Trash"), ("Spam", "\\Junk"),
                                                     ("Archive", "\\Archive")]):
                    result = self.d.value("imapMoveMessages", {"accountId": self.account, "mailbox": "INBOX",
                                                               "uids": [uid], "targetMailbox": target})
                    self.assertEqual(result["ok"], True, result)
                    self.assertEqual(result["rows"], [{"uid": uid, "action": "move", "detail": f"copied to {target}"}])
                    self.assertEqual(list(mailtest.server_flags(self.user, target)), [1], target)
                    self.assertEqual(list(cached(self.d, self.account, target, "subject").values()),
                                     [(f"row {uid}",)])
                self.assertEqual(self.mailboxes(), ["Archive", "INBOX", "Spam", "Trash"])
                self.assertEqual(list(mailtest.server_flags(self.user, "INBOX")), [uids[3]])
                expected = ['"Trash"', '"Spam"', '"Archive"']
                if special_use:
                    expected = ['"Trash" (USE (\\Trash))', '"Spam" (USE (\\Junk))', '"Archive" (USE (\\Archive))']
                self.assertEqual(self.creates(), [f"CREATE {e}" for e in expected])
                # A second move finds the mailbox there: nothing more is created.
                self.d.value("imapMoveMessages", {"accountId": self.account, "mailbox": "INBOX",
                                                  "uids": [uids[3]], "targetMailbox": "Trash"})
                self.assertEqual(len(mailtest.server_flags(self.user, "Trash")), 2)
                self.assertEqual(len(self.creates()), 3)

    def test_a_move_elsewhere_creates_nothing_and_tells_the_refusal(self):
        self.start("fresh@example.test")
        uid = mailtest.save(self.user, "INBOX", "stays")
        result = self.d.value("imapMoveMessages", {"accountId": self.account, "mailbox": "INBOX",
                                                   "uids": [uid], "targetMailbox": "Projects"})
        self.assertFalse(result["ok"])
        self.assertEqual(mailtest.without_timing(result["rows"][0]["detail"]),
                         "uid_copy failed: NO [TRYCREATE] Mailbox doesn't exist: Projects")
        self.assertEqual(self.creates(), [])
        self.assertEqual(self.mailboxes(), ["INBOX"])

    def send(self):
        token = uuid.uuid4().hex
        result = self.d.value("smtpSendEmail", {"accountId": self.account, "to": f"bob+{token}@example.test",
                                                "subject": "Fresh", "bodyText": "Hello", "bodyHtml": ""})
        delivered = [r for r in mailtest.spool_records() if any(token in t for t in r["rcpt_tos"])]
        self.assertEqual(len(delivered), 1)
        return result

    def test_the_sent_copy_creates_sent(self):
        for user, special_use in USERS.items():
            with self.subTest(user=user):
                self.start(user)
                result = self.send()
                self.assertEqual(result, {"ok": True, "message": "Email sent successfully and saved to Sent "
                                          f"(SMTP {mailtest.env('VANTARO_SMTP_HOST')}:465, IMAP folder Sent)"})
                self.assertEqual(self.mailboxes(), ["INBOX", "Sent"])
                copies = json.loads(mailtest.doveadm("-f", "json", "fetch", "-u", self.user, "flags hdr.subject",
                                                     "mailbox", "Sent") or "[]")
                self.assertEqual([c["hdr.subject"] for c in copies], ["Fresh"])
                self.assertNotIn("\\Seen", copies[0]["flags"])
                self.assertEqual(self.creates(), ['CREATE "Sent" (USE (\\Sent))' if special_use else 'CREATE "Sent"'])
                # The next send finds Sent listed and stores its copy at once.
                self.assertTrue(self.send()["ok"])
                self.assertEqual(len(self.creates()), 1)
                self.assertEqual(query(self.d.db_path, "SELECT count(*) FROM sent_copy_pending"), [(0,)])

    def test_a_send_without_its_copy_is_still_sent_and_says_why(self):
        self.start("fresh@example.test", password="wrong-password")
        result = self.send()
        self.assertEqual(result["ok"], True)
        self.assertEqual(result["message"], "Email sent by SMTP, but failed to save to any Sent folder: "
                                            "No valid Sent mailbox found")
        self.assertIn("IMAP login failed", result["sentCopyError"])
        self.assertEqual(self.mailboxes(), ["INBOX"])
        # Told in its own answer: nothing is left to tell later.
        self.assertEqual(query(self.d.db_path, "SELECT count(*) FROM sent_copy_pending"), [(0,)])

    def test_a_send_cut_off_before_its_copy_is_told_at_the_next_fetch_once(self):
        self.start("fresh@example.test")
        # What a process killed between the delivery and the copy leaves.
        execute(self.d.db_path, "INSERT INTO sent_copy_pending (id, account_id, subject, recipients, sent_at) "
                "VALUES ('p1', ?1, 'Plans', 'bob@example.test, ann@example.test', '2026-12-18T01:00:00Z')",
                (self.account,))
        fetch = {"accountId": self.account, "mailbox": "INBOX", "limit": 0}
        told = self.d.value("imapFetchHeaders", fetch)
        self.assertTrue(told["ok"])
        self.assertEqual(told["message"], 'Sent, but no copy was saved in Sent: "Plans" to bob@example.test, '
                         "ann@example.test (2026-12-18T01:00:00Z; the program stopped before the copy was stored). "
                         "No new messages on server. Loaded 0 cached headers.")
        self.assertEqual(self.d.value("imapFetchHeaders", fetch)["message"], "No new messages on server. "
                         "Loaded 0 cached headers.")


if __name__ == "__main__":
    unittest.main()
