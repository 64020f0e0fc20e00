"""smtpTestConnect for stored accounts against the aiosmtpd listeners,
through vantaro-driver with the real Secret Service."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import mailtest  # noqa: E402
from keyring_session import KeyringTestCase, account_args  # noqa: E402
from support import execute, query  # noqa: E402
from mailtest import env  # noqa: E402


class SmtpAccountCommand(KeyringTestCase):
    @classmethod
    def setUpClass(cls):
        mailtest.require_servers()
        super().setUpClass()
        cls.host = env("VANTARO_SMTP_HOST")

    def add(self, **overrides):
        args = account_args(smtpHost=self.host, smtpPort=465,
                            smtpUsername=env("VANTARO_SMTP_USER"),
                            smtpPassword=env("VANTARO_SMTP_PASSWORD"))
        args.update(overrides)
        self.assertEqual(self.d.value("accountAdd", args), {"ok": True, "message": "Account saved"})
        return query(self.d.db_path, "SELECT id FROM accounts ORDER BY rowid DESC LIMIT 1")[0][0]

    def smtp_test(self, account):
        return self.d.value("smtpTestConnect", {"accountId": account})

    def test_outcomes_name_the_stored_host_and_port(self):
        noop_port = int(env("VANTARO_SMTP_NOOP_REFUSED_PORT"))
        cases = [
            ("works", {}, True, f"✅ SMTP OK ({self.host}:465)"),
            ("wrong password", {"smtpPassword": "wrong"}, False,
             f"❌ SMTP error ({self.host}:465): "
             "Login denied: 535 5.7.8 Authentication credentials invalid"),
            ("refused NOOP", {"smtpPort": noop_port}, False,
             f"❌ SMTP test failed ({self.host}:{noop_port})"),
        ]
        for label, overrides, ok, message in cases:
            with self.subTest(label):
                self.assertEqual(self.smtp_test(self.add(**overrides)), {"ok": ok, "message": message})

    def test_tls_off_comes_before_the_password(self):
        with mailtest.CountingListener() as listener:
            account = self.add(smtpPort=listener.port, smtpUseTls=False)
            execute(self.d.db_path, "UPDATE accounts SET enc_smtp_password = 'not protected' "
                    "WHERE id = ?1", (account,))
            self.assertEqual(self.smtp_test(account),
                             {"ok": False, "message": "Non-TLS SMTP not supported"})
            self.assertEqual(listener.accepted(), 0)

    def test_password_that_cannot_be_decrypted(self):
        account = self.add()
        execute(self.d.db_path, "UPDATE accounts SET enc_smtp_password = 'AAAA' WHERE id = ?1",
                (account,))
        result = self.smtp_test(account)
        self.assertFalse(result["ok"])
        self.assertTrue(result["message"].startswith("Failed to decrypt SMTP password: "), result)

    def test_unknown_account(self):
        self.assertEqual(self.smtp_test("no-such-id"),
                         {"ok": False, "message": "Account not found: Query returned no rows"})


if __name__ == "__main__":
    unittest.main()
