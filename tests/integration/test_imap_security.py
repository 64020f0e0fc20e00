"""The security verdict of mail read through vantaro-driver from the test
Dovecot: the sender is the domain of the address itself, so an address
written into the display name neither makes the mail look like the named
organisation's nor makes links to that organisation count as the sender's
own."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import mailtest  # noqa: E402
from reading_support import ReadingTestCase, reset_mailbox  # noqa: E402
from support import query  # noqa: E402

SPOOFED_FROM = '"boss@company.com" <attacker@evil.test>'
SPOOFED = ("From: " + SPOOFED_FROM + "\r\nTo: rita@example.test\r\n"
           "Subject: Please verify your account\r\nDate: Tue, 2 Jan 2024 10:00:00 +0000\r\n"
           "Message-ID: <spoofed-1@evil.test>\r\n\r\n"
           "Go to https://company.com/login to keep it.\r\n").encode()

R9 = "Display name claims a different organization than the sender domain"
R10 = "Sensitive account or payment action includes links unrelated to the sender"
R12 = "All message links are unrelated to the sender while requesting sensitive action"


class SecurityVerdictAgainstDovecot(ReadingTestCase):
    # A user of its own: the reading tests beside it check the reading
    # user's session log command by command.
    @classmethod
    def setUpClass(cls):
        mailtest.require_servers()
        super().setUpClass()
        cls.login = mailtest.extra_user("security")
        reset_mailbox("Spoofed", [SPOOFED], login=cls.login)

    def test_address_in_the_display_name_is_not_the_sender(self):
        account = self.add_account(login=self.login)
        listed = self.fetch_headers(account, "Spoofed")
        self.assertEqual([(h["uid"], h["from"]) for h in listed["headers"]], [(1, SPOOFED_FROM)])

        # Mail from evil.test that names company.com and links to it.
        opened = self.fetch_message(account, "Spoofed", 1)
        self.assertEqual((opened["message"], opened["security_level"], opened["security_reasons"],
                          opened["security_score"]), ("Loaded message", "danger", [R12, R9, R10], 85))
        self.assertEqual(query(self.d.db_path, "SELECT security_level, security_reasons, security_score "
                                               "FROM mail_messages WHERE mailbox = 'Spoofed' AND uid = 1"),
                         [("danger", f'["{R12}","{R9}","{R10}"]', 85)])


if __name__ == "__main__":
    unittest.main()
