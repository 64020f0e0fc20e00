"""The header fetch of a mailbox of 200,000 messages on the test Dovecot,
whose UIDs written out fill more than the 1 MiB a response line may hold:
the first fetch stores and lists the newest ones up to the fetch cap, a
later one only what arrived above them. The messages are written straight
into the user's Maildir folder."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import mailtest  # noqa: E402
from keyring_session import account_args  # noqa: E402
from mailtest import env  # noqa: E402
from reading_support import ReadingTestCase  # noqa: E402
from support import query  # noqa: E402

USER = "bigbox"
MAILBOX = "Big"
COUNT = 200_000


def message(i):
    return (f"From: Sender {i % 7} <sender{i % 7}@example.test>\r\nTo: big@example.test\r\n"
            f"Subject: Message {i} of many\r\nDate: Mon, 1 Jan 2024 10:{i // 60 % 60:02d}:{i % 60:02d} +0000\r\n"
            f"\r\nBody {i}\r\n").encode()


class LargeMailbox(ReadingTestCase):
    @classmethod
    def setUpClass(cls):
        mailtest.require_servers()
        super().setUpClass()
        mailtest.fill_maildir(USER, MAILBOX, COUNT, [message(i) for i in range(COUNT - 99, COUNT + 1)])

    def test_first_fetch_lists_the_newest_then_only_what_arrives(self):
        user, password = mailtest.extra_user(USER)
        self.d.value("accountAdd", account_args(host=env("VANTARO_IMAP_HOST"), port=int(env("VANTARO_IMAP_PORT")),
                                                username=user, password=password))
        account = query(self.d.db_path, "SELECT id FROM accounts")[0][0]

        # Dovecot indexes the 200,000 files on this first SELECT.
        first = self.fetch_headers(account, MAILBOX, timeout=180)
        self.assertEqual((first["ok"], first["message"]), (True, "Loaded 100 headers"))
        newest = list(range(COUNT, COUNT - 100, -1))
        self.assertEqual([(h["uid"], h["subject"]) for h in first["headers"]],
                         [(i, f"Message {i} of many") for i in newest])
        self.assertEqual(self.cached_uids(MAILBOX), newest[::-1])

        mailtest.add_to_maildir(USER, MAILBOX, COUNT + 1, [message(i) for i in range(COUNT + 1, COUNT + 4)])
        again = self.fetch_headers(account, MAILBOX, timeout=120)
        self.assertEqual(again["message"], "Loaded 103 headers")
        self.assertEqual([h["uid"] for h in again["headers"]], [COUNT + 3, COUNT + 2, COUNT + 1] + newest)
        self.assertEqual(self.fetch_headers(account, MAILBOX, timeout=120)["message"],
                         "No new messages on server. Loaded 103 cached headers.")


if __name__ == "__main__":
    unittest.main()
