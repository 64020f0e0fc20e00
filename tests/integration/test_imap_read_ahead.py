"""A message read ahead of the user (imapFetchMessage with markSeen false)
against the test Dovecot: from the server and from the cache it leaves the
message unread, on the server and in the cache, and answers what an opening
answers; a later opening still marks it seen on both."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import mailtest  # noqa: E402
from reading_support import HEADERS, ReadingTestCase, reset_mailbox, server_flags  # noqa: E402
from support import query, wait_until  # noqa: E402

BOX = "ReadAhead"


def html_message(i):
    return (HEADERS + f"Subject: Newsletter {i}\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
            f"<p>Issue {i}</p>\r\n").encode()


def wait_seen(uid):
    wait_until(lambda: "\\Seen" in server_flags(BOX, uid), 20, f"\\Seen on message {uid}", interval=0.05)


class ReadAheadAgainstDovecot(ReadingTestCase):
    @classmethod
    def setUpClass(cls):
        mailtest.require_servers()
        super().setUpClass()

    def setUp(self):
        super().setUp()
        # 1 and 2 unread, 3 already read on the server.
        reset_mailbox(BOX, [html_message(i) for i in (1, 2, 3)], [None, None, "(\\Seen)"])
        self.account = self.add_account()

    def read(self, uid, **fields):
        return self.d.value("imapFetchMessage", {"accountId": self.account, "mailbox": BOX, "uid": uid,
                                                 "withSource": False, **fields})

    def cached_seen(self, uid):
        return query(self.d.db_path, "SELECT seen FROM mail_messages WHERE mailbox = ? AND uid = ?", (BOX, uid))

    def test_a_read_ahead_leaves_the_message_unread_and_an_opening_marks_it(self):
        # Read ahead from the server (nothing cached), then from the cache.
        ahead = self.read(1, markSeen=False)
        self.assertEqual((ahead["ok"], ahead["message"], ahead["body_html"].strip()),
                         (True, "Loaded message", "<p>Issue 1</p>"))
        self.assertEqual(self.cached_seen(1), [(0,)])
        again = self.read(1, markSeen=False)
        self.assertEqual(again, dict(ahead, message="Loaded message (cached)"))
        self.assertEqual(self.cached_seen(1), [(0,)])

        # An opening of another message sets its \Seen behind the answer;
        # once it is there, any job a read ahead had started would have
        # had its turn as well.
        self.assertEqual(self.read(2)["message"], "Loaded message")
        wait_seen(2)
        self.assertNotIn("\\Seen", server_flags(BOX, 1))

        # The opening of the message read ahead answers from the cache and
        # marks it seen in the cache and on the server.
        opened = self.read(1)
        self.assertEqual(opened, dict(ahead, message="Loaded message (cached)"))
        self.assertEqual(self.cached_seen(1), [(1,)])
        wait_seen(1)

    def test_a_read_ahead_keeps_the_servers_seen_flag_in_the_cache(self):
        # A message read elsewhere stays read; an explicit markSeen true is
        # an opening.
        self.assertTrue(self.read(3, markSeen=False)["ok"])
        self.assertEqual(self.cached_seen(3), [(1,)])
        self.assertTrue(self.read(2, markSeen=True)["ok"])
        self.assertEqual(self.cached_seen(2), [(1,)])
        wait_seen(2)

    def test_a_mistyped_field_is_refused(self):
        status, text = self.d.call("imapFetchMessage", {"accountId": self.account, "mailbox": BOX, "uid": 1,
                                                        "markSeen": "no"})
        self.assertEqual((status, text.startswith("invalid args `markSeen` for command `imapFetchMessage`")),
                         ("rejected", True), text)


if __name__ == "__main__":
    unittest.main()
