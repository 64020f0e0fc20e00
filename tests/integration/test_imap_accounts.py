"""imapTestConnect and imapListMailboxes for stored accounts (added with
accountAdd, so the password goes through the real Secret Service and
protection) against Dovecot, through vantaro-driver."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import mailtest  # noqa: E402
from keyring_session import KeyringTestCase, account_args  # noqa: E402
from support import execute, query  # noqa: E402
from mailtest import env  # noqa: E402

OK = {"ok": True, "message": "✅ IMAP login successful"}
# Dovecot user olga's mailboxes besides INBOX, as doveadm creates them.
OLGA_MAILBOXES = ["Archive", "drafts", "[Work]/Reports", "Entwürfe", "Old Mail"]


class ImapAccountCommands(KeyringTestCase):
    @classmethod
    def setUpClass(cls):
        mailtest.require_servers()
        super().setUpClass()
        for name in OLGA_MAILBOXES:
            try:
                mailtest.doveadm("mailbox", "create", "-u", env("VANTARO_IMAP_ODD_USER"), name)
            except AssertionError:
                pass  # already there from an earlier run against the same servers

    def add(self, **overrides):
        args = account_args(host=env("VANTARO_IMAP_HOST"), port=int(env("VANTARO_IMAP_PORT")),
                            username=env("VANTARO_IMAP_USER"),
                            password=env("VANTARO_IMAP_PASSWORD"))
        args.update(overrides)
        self.assertEqual(self.d.value("accountAdd", args), {"ok": True, "message": "Account saved"})
        return query(self.d.db_path, "SELECT id FROM accounts ORDER BY rowid DESC LIMIT 1")[0][0]

    def test_stored_account_logs_in_also_when_soft_deleted(self):
        account = self.add()
        self.assertEqual(self.d.value("imapTestConnect", {"accountId": account}), OK)
        self.assertTrue(self.d.value("accountDelete", {"id": account})["ok"])
        self.assertEqual(self.d.value("imapTestConnect", {"accountId": account}), OK)

    def test_odd_password_survives_storage(self):
        account = self.add(username=env("VANTARO_IMAP_ODD_USER"),
                           password=env("VANTARO_IMAP_ODD_PASSWORD"))
        self.assertEqual(self.d.value("imapTestConnect", {"accountId": account}), OK)

    def test_failures_come_back_without_a_marker(self):
        wrong = self.add(password="wrong")
        self.assertEqual(self.d.value("imapTestConnect", {"accountId": wrong}), {
            "ok": False,
            "message": "IMAP login failed: NO [AUTHENTICATIONFAILED] Authentication failed."})
        self.assertEqual(self.d.value("imapTestConnect", {"accountId": "no-such-id"}), {
            "ok": False, "message": "Account not found: Query returned no rows"})

    def test_tls_off_makes_no_connection(self):
        with mailtest.CountingListener() as listener:
            account = self.add(port=listener.port, useTls=False)
            self.assertEqual(self.d.value("imapTestConnect", {"accountId": account}), {
                "ok": False, "message": "Non-TLS not supported in this build."})
            self.assertEqual(listener.accepted(), 0)

    def test_mistyped_column_reads_as_account_not_found(self):
        account = self.add()
        execute(self.d.db_path, "UPDATE accounts SET port = 'x' WHERE id = ?1", (account,))
        result = self.d.value("imapTestConnect", {"accountId": account})
        self.assertFalse(result["ok"])
        self.assertTrue(result["message"].startswith("Account not found: "), result)
        self.assertNotEqual(result["message"], "Account not found: Query returned no rows")

    def test_list_sorted_by_bytes_with_noselect_and_encoded_names_kept(self):
        account = self.add(username=env("VANTARO_IMAP_ODD_USER"),
                           password=env("VANTARO_IMAP_ODD_PASSWORD"))
        names = ["Archive", "Entw&APw-rfe", "INBOX", "Old Mail", "[Work]", "[Work]/Reports",
                 "drafts"]
        self.assertEqual(self.d.value("imapListMailboxes", {"accountId": account}), {
            "ok": True, "message": f"Found {len(names)} mailboxes", "mailboxes": names})

    def test_list_for_an_unknown_account(self):
        self.assertEqual(self.d.value("imapListMailboxes", {"accountId": "no-such-id"}), {
            "ok": False, "message": "Account not found: Query returned no rows",
            "mailboxes": []})


if __name__ == "__main__":
    unittest.main()
