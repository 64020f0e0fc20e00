"""smtpSendEmail failures through vantaro-driver, each from a real
condition: the account row, TLS off, passwords that cannot be decrypted,
invalid addresses, attachments that are not strict Base64, and refusals of
the SMTP server. None of them sends anything."""

import unittest

from send_support import SendTestCase
import mailtest  # noqa: E402  (send_support puts tests/servers on the path)
from mailtest import env  # noqa: E402
from support import execute  # noqa: E402

TRACE = "trace+{token}@example.test"


class SendFailures(SendTestCase):
    def assert_fails(self, account, message, **fields):
        """The send fails with `message` and nothing reaches the SMTP server."""
        fields.setdefault("bcc", TRACE)
        result, token = self.send(account, **fields)
        self.assertEqual(result, {"ok": False, "message": message.replace("{token}", token)})
        self.assertEqual(self.spooled(token), [])
        return result

    def corrupt(self, account, column, value="AAAA"):
        execute(self.d.db_path, f"UPDATE accounts SET {column} = ?1 WHERE id = ?2",
                (value, account))

    def test_account_row(self):
        self.assert_fails("no-such-id", "Account not found: Query returned no rows")
        account = self.add()
        execute(self.d.db_path, "UPDATE accounts SET smtp_port = 'x' WHERE id = ?1", (account,))
        result, _ = self.send(account, bcc=TRACE)
        self.assertTrue(result["message"].startswith("Account not found: "), result)
        self.assertNotIn("no rows", result["message"])

    def test_tls_off_comes_before_passwords_and_any_connection(self):
        with mailtest.CountingListener() as smtp, mailtest.CountingListener() as imap:
            account = self.add(smtpPort=smtp.port, port=imap.port, smtpUseTls=False)
            self.corrupt(account, "enc_smtp_password", "not protected")
            self.corrupt(account, "enc_password", "not protected")
            self.assert_fails(account, "Non-TLS SMTP not supported")
            self.assertEqual((smtp.accepted(), imap.accepted()), (0, 0))

    def test_passwords_that_cannot_be_decrypted(self):
        for column, prefix in (("enc_smtp_password", "Failed to decrypt SMTP password: "),
                               ("enc_password", "Failed to decrypt IMAP password: ")):
            with self.subTest(column):
                account = self.add()
                self.corrupt(account, column)
                result, token = self.send(account, bcc=TRACE)
                self.assertFalse(result["ok"])
                self.assertTrue(result["message"].startswith(prefix), result)
                self.assertEqual(self.spooled(token), [])

    def test_invalid_addresses_name_their_kind_and_text(self):
        account = self.add()
        cases = [
            ("recipient, second piece", {"to": "a@example.test, bob@"},
             "Invalid recipient address: bob@"),
            ("recipient, double at", {"to": "bad@@"}, "Invalid recipient address: bad@@"),
            ("recipient, not an address", {"to": " x y "}, "Invalid recipient address: x y"),
            ("recipient, only commas", {"to": " , ,"}, "Invalid recipient address:  , ,"),
            ("reply-to", {"replyTo": "  not an address  "},
             "Invalid reply-to address: not an address"),
            ("cc, second piece", {"cc": "ok@example.test, nope"}, "Invalid cc address: nope"),
            ("bcc", {"bcc": TRACE + ", group: a@example.test;"},
             "Invalid bcc address: group: a@example.test;"),
        ]
        for label, fields, message in cases:
            with self.subTest(label):
                self.assert_fails(account, message, **fields)

    def test_invalid_from_addresses(self):
        cases = [
            ("blank name, user name without domain", {"displayName": "  ", "username": "carol"},
             "Invalid from address: carol"),
            ("blank name, user name with a blank inside",
             {"displayName": "", "username": "carol smith@example.test"},
             "Invalid from address: carol smith@example.test"),
        ]
        for label, overrides, message in cases:
            with self.subTest(label):
                self.assert_fails(self.add(**overrides), message)

    def test_attachments_that_are_not_strict_base64(self):
        account = self.add()
        good = self.attachment("first.txt", b"fine", "text/plain")
        cases = [
            ("line break", "Zm9v\nYmFy", "invalid length 9 (not a multiple of 4)"),
            ("missing padding", "Zm9vYg", "invalid length 6 (not a multiple of 4)"),
            ("blank inside", "Zm9v Ym=", "invalid character at offset 4"),
        ]
        for label, text, error in cases:
            with self.subTest(label):
                bad = {"filename": "Bericht März.pdf", "mime": "application/pdf", "base64": text}
                self.assert_fails(account, f"Failed to decode attachment 'Bericht März.pdf': {error}",
                                  attachments=[good, bad])

    def test_smtp_server_refusals(self):
        cases = [
            ("wrong password", {"smtpPassword": "wrong"},
             "Failed to send email: Login denied: 535 5.7.8 Authentication credentials invalid"),
            ("no STARTTLS", {"smtpPort": int(env("VANTARO_SMTP_NO_STARTTLS_PORT"))}, None),
        ]
        for label, overrides, message in cases:
            with self.subTest(label):
                result, token = self.send(self.add(**overrides))
                self.assertFalse(result["ok"])
                if message:
                    self.assertEqual(result["message"], message)
                else:
                    self.assertTrue(result["message"].startswith("Failed to send email: "), result)
                self.assertEqual(self.spooled(token), [])

    def test_a_message_over_the_announced_size_says_so_with_the_limit(self):
        # aiosmtpd announces SIZE 33554432; 24 MiB of attachment is about
        # 32.5 MiB once Base64-encoded.
        big = self.attachment("big.bin", bytes(24 * 1024 * 1024))
        result, token = self.send(self.add(), attachments=[big])
        self.assertFalse(result["ok"])
        self.assertRegex(result["message"], r"^Failed to send email: the message is too large for the server "
                                            r"\(32\.\d MiB; the server takes at most 32 MiB\): .*552")
        self.assertEqual(self.spooled(token), [])

    def test_the_announced_size_limit_as_the_page_asks_for_it(self):
        self.assertEqual(self.d.value("smtpSizeLimit", {"accountId": self.add()}), {
            "ok": True, "message": "The SMTP server takes messages up to 33554432 bytes", "sizeLimit": 33554432})
        refused = self.d.value("smtpSizeLimit", {"accountId": self.add(smtpPassword="wrong")})
        self.assertEqual((refused["ok"], refused["sizeLimit"]), (False, None))
        self.assertIn("535", refused["message"])

    def test_host_that_cannot_be_a_tls_name(self):
        self.assert_fails(self.add(smtpHost="smtp example.test"),
                          "TLS parameters failed: invalid server name 'smtp example.test'")


if __name__ == "__main__":
    unittest.main()
