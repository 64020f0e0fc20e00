"""Messages written to mislead or to exhaust the reader, read through
vantaro-driver from the test Dovecot: a sender spoofed by a continuation
line, a cid: bomb, a 20 MB Subject and a 10 MB Subject folded at every
character (read under a memory limit), control characters in an encoded
Subject, raw Latin-1 headers with and without a charset on the text part, and
cid:logo beside cid:logo.big."""

import base64
import os
import random
import resource
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import mailtest  # noqa: E402
from reading_support import PNG, ReadingTestCase, reset_mailbox, wrap76  # noqa: E402
from support import query  # noqa: E402

BOX = "Hostile"
LONG_BOX = "HostileLong"
DATE = "Date: Tue, 2 Jan 2024 10:00:00 +0000\r\n"
MIB = 1024 * 1024
# What the driver may hold while it reads each message (private writable
# memory, thread stacks included): well above what a reading in a few bytes
# per byte needs, well below what one of dozens of bytes per byte takes.
LONG_LIMIT = 700 * MIB
FOLDED_LIMIT = 300 * MIB
LONG_SUBJECT = ("a " * (10 * MIB)).strip()
FOLDED = "abcdefghij" * (MIB // 4)
HTML_REFS = "<img src=\"cid:a\">" * 2000


def spoofed(extra):
    # A display name naming another organisation than the sender's domain
    # is a signal of the scorer, so the score tells which From it read.
    return ("From: \"paypal.com\" <attacker@evil.test>\r\nTo: rita@example.test\r\n"
            "Subject: Invoice\r\n" + extra + DATE + "\r\nPlease pay today.\r\n").encode()


def related(html, images):
    out = ("From: news@example.test\r\nSubject: Images\r\n" + DATE +
           "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"r\"\r\n\r\n"
           "--r\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + html + "\r\n")
    for cid, data in images:
        out += ("--r\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n"
                f"Content-ID: <{cid}>\r\n\r\n" + wrap76(data) + "\r\n")
    return (out + "--r--\r\n").encode()


def latin1(body_type):
    return (b"From: Jos\xe9 <jose@example.test>\r\nSubject: Caf\xe9 \xb110\r\n" + DATE.encode() +
            b"MIME-Version: 1.0\r\nContent-Type: " + body_type + b"\r\n\r\nCaf\xe9\r\n")


def long_subjects():
    """A mailbox of its own: Dovecot cannot serve such fields on their own
    (HEADER.FIELDS), so these are only opened, never listed."""
    return [("From: a@example.test\r\nSubject: " + LONG_SUBJECT + "\r\n" + DATE + "\r\nLong.\r\n").encode(),
            ("From: a@example.test\r\nSubject: " + "\r\n ".join(FOLDED) + "\r\n" + DATE +
             "\r\nFolded.\r\n").encode()]


def messages():
    """The mailbox, in UID order."""
    return [
        # 1, 2: a continuation line that reads like a From, and the same
        # message without it; 3: the genuine CEO, a contact.
        spoofed("X-Note: hello\r\n From: \"CEO\" <ceo@company.test>\r\n"),
        spoofed(""),
        ("From: \"CEO\" <ceo@company.test>\r\nTo: rita@example.test\r\nSubject: Board\r\n" + DATE +
         "\r\nSee you.\r\n").encode(),
        # 4: the cid bomb, 171 KB.
        related(HTML_REFS, [("a", random.Random(7).randbytes(100_000))]),
        # 5: control characters inside encoded words.
        ("From: =?UTF-8?Q?Ann=00Lee?= <ann@example.test>\r\n"
         "Subject: =?UTF-8?B?" + base64.b64encode(b"Pay\r\nnow\x00\x1b[31m\x7f!").decode() + "?=\r\n" + DATE +
         "\r\nBody.\r\n").encode(),
        # 6, 7: raw Latin-2 headers beside a text part naming its charset,
        # and without one (windows-1252).
        latin1(b"text/plain; charset=iso-8859-2"),
        latin1(b"text/plain"),
        # 8: a reference names a whole Content-ID.
        related("<img src=\"cid:logo\"><img src=\"cid:logo.big\">", [("logo", PNG)]),
    ]


class HostileMail(ReadingTestCase):
    @classmethod
    def setUpClass(cls):
        mailtest.require_servers()
        super().setUpClass()
        cls.login = mailtest.extra_user("hostile")
        reset_mailbox(BOX, messages(), login=cls.login)
        reset_mailbox(LONG_BOX, long_subjects(), login=cls.login)

    def setUp(self):
        super().setUp()
        self.account = self.add_account(login=self.login)

    def row(self, uid, columns):
        return query(self.d.db_path, f"SELECT {columns} FROM mail_messages WHERE mailbox = ?1 AND uid = ?2",
                     (BOX, uid))[0]

    def test_a_continuation_line_never_stands_for_the_sender(self):
        contact = {"id": "", "first_name": "C", "last_name": "EO", "business_name": "", "email": "ceo@company.test",
                   "phone": "", "folder": "Executives"}
        self.assertTrue(self.d.value("contactsUpsert", {"contact": contact})["ok"])
        listed = {h["uid"]: h for h in self.fetch_headers(self.account, BOX)["headers"]}
        self.assertEqual(listed[1]["from"], "\"paypal.com\" <attacker@evil.test>")
        spoof, plain, genuine = (self.fetch_message(self.account, BOX, uid) for uid in (1, 2, 3))
        self.assertEqual(spoof["from"], listed[1]["from"])
        self.assertEqual(self.row(1, "from_addr, folder"), (listed[1]["from"], "INBOX"))
        self.assertEqual(self.row(3, "folder")[0], "Executives")  # the contact does sort the real CEO
        self.assertEqual((spoof["security_score"], spoof["security_level"], spoof["security_reasons"]),
                         (plain["security_score"], plain["security_level"], plain["security_reasons"]))
        self.assertGreater(spoof["security_score"], genuine["security_score"])

    def test_a_cid_bomb_stays_within_its_allowance_and_shows_its_first_image(self):
        m = self.fetch_message(self.account, BOX, 4)
        html = m["body_html"]
        self.assertTrue(html.startswith("<img src=\"data:image/png;base64,"), html[:80])
        self.assertLessEqual(len(html.encode()), len(HTML_REFS) + 32 * MIB)
        self.assertIn("<img src=\"cid:a\">", html)  # the references past the allowance stay
        self.assertEqual(self.row(4, "length(CAST(body_html AS BLOB))")[0], len(html.encode()))
        self.assertEqual(self.fetch_message(self.account, BOX, 4)["body_html"], html)  # cached alike

    def test_long_and_folded_subjects_are_read_whole_in_bounded_memory(self):
        def limited(limit, uid):
            resource.prlimit(self.d.proc.pid, resource.RLIMIT_DATA, (limit, resource.RLIM_INFINITY))
            return self.fetch_message(self.account, LONG_BOX, uid)["subject"]
        self.assertEqual(limited(FOLDED_LIMIT, 2), " ".join(FOLDED))
        self.assertEqual(limited(LONG_LIMIT, 1), LONG_SUBJECT)

    def test_control_characters_in_encoded_words_are_shown_as_blanks(self):
        listed = {h["uid"]: h for h in self.fetch_headers(self.account, BOX)["headers"]}
        m = self.fetch_message(self.account, BOX, 5)
        self.assertEqual((m["subject"], m["from"]), ("Pay  now  [31m !", "Ann Lee <ann@example.test>"))
        self.assertEqual((listed[5]["subject"], listed[5]["from"]), (m["subject"], m["from"]))

    def test_raw_eight_bit_headers_read_in_the_charset_of_the_text(self):
        listed = {h["uid"]: h for h in self.fetch_headers(self.account, BOX)["headers"]}
        # The list reads them in the charset of the first text part, which
        # the body structure names, as the opened message does.
        self.assertEqual((listed[6]["subject"], listed[6]["from"]), ("Café ą10", "José <jose@example.test>"))
        prefetched = self.d.value("imapPrefetchRawSources", {"accountId": self.account, "mailbox": BOX, "uids": [6]})
        self.assertTrue(prefetched["ok"], prefetched)
        named, unnamed = self.fetch_message(self.account, BOX, 6), self.fetch_message(self.account, BOX, 7)
        self.assertEqual(named["message"], "Loaded message (cached)")
        self.assertEqual((named["subject"], named["from"]), ("Café ą10", "José <jose@example.test>"))
        self.assertEqual((unnamed["subject"], unnamed["from"]), ("Café ±10", "José <jose@example.test>"))
        self.assertEqual((listed[7]["subject"], listed[7]["from"]), (unnamed["subject"], unnamed["from"]))
        reloaded = {h["uid"]: h for h in self.d.value("imapLoadCachedHeaders", {"accountId": self.account,
                                                                               "mailbox": BOX, "limit": 0})["headers"]}
        self.assertEqual((reloaded[6]["subject"], reloaded[6]["from"]), (named["subject"], named["from"]))

    def test_a_reference_names_a_whole_content_id(self):
        logo = "data:image/png;base64," + base64.b64encode(PNG).decode()
        m = self.fetch_message(self.account, BOX, 8)
        self.assertEqual(m["body_html"], f"<img src=\"{logo}\"><img src=\"cid:logo.big\">")


if __name__ == "__main__":
    unittest.main()
