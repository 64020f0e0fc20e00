"""Message text as it was written, read through vantaro-driver from the
test Dovecot: a plain-text body keeps its indentation, tables, tabs and
entity-like text while sorting and scoring read it normalised as before;
the prefetch stores what a fetch gives; inline text parts after the body
of a multipart/mixed are shown; a Base64 body ends where its Base64 ends;
a forwarded message listed without a name gets one; list rows read raw
8-bit headers in the charset the opened message reads them in; repeated
address fields and encoded local parts are kept."""

import base64
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import mailtest  # noqa: E402
from reading_support import ReadingTestCase, reset_mailbox, wrap76  # noqa: E402
from support import execute, query  # noqa: E402

BOX = "AsWritten"
HEAD = ("From: Ann <ann@example.test>\r\nTo: rita@example.test\r\nDate: Tue, 2 Jan 2024 10:00:00 +0000\r\n"
        "MIME-Version: 1.0\r\n")

# Indentation, a table, tabs, entity-like text and runs of blanks; the
# words the rule and the scorer look for stand there only once the
# entities are decoded and the blanks collapsed.
PLAIN_TEXT = ("Order:\r\n"
              "    fish &amp; chips   x2\r\n"
              "| item  | qty\t|\r\n"
              "|-------|-----\t|\r\n"
              "\tif (a &lt; b) { return; }\r\n"
              "Please claim&nbsp;your  funds today.\r\n\r\n\r\n")
PLAIN_SHOWN = PLAIN_TEXT.replace("\r\n", "\n").rstrip("\n")
FOOTER = "_______________\r\nList mailing list\r\nlist@example.test"
FOOTER_SHOWN = FOOTER.replace("\r\n", "\n")


def part(ctype, body, extra=""):
    return f"Content-Type: {ctype}; charset=utf-8\r\n{extra}\r\n{body}\r\n"


def multipart(kind, *parts, boundary="b"):
    return (f"Content-Type: multipart/{kind}; boundary=\"{boundary}\"\r\n\r\n"
            + "".join(f"--{boundary}\r\n{p}" for p in parts) + f"--{boundary}--\r\n")


def padded(text):
    """`text` in Base64 that ends in padding."""
    encoded = wrap76(text.encode())
    assert encoded.endswith("="), "the fixture needs padding"
    return encoded


def message(subject, body):
    return (HEAD + f"Subject: {subject}\r\n" + body).encode()


def shapes():
    """The mailbox, in UID order."""
    image = "Content-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n\r\niVBORw0KGgo=\r\n"
    forwarded = "Subject: Q3 plan\r\nFrom: Boss <boss@example.test>\r\n\r\nThe plan.\r\n"
    return [
        # 1
        message("Plain", "X-Spam-Status: No, score=4.2 required=5.0\r\n" + part("text/plain", PLAIN_TEXT)),
        # 2, 3: a list footer after a text body and after an HTML body
        message("Text footer", multipart("mixed", part("text/plain", "Body text\r\n"), image,
                                         part("text/plain", FOOTER))),
        message("HTML footer", multipart("mixed", multipart(
            "alternative", part("text/plain", "Body text"), part("text/html", "<p>Body</p>"), boundary="a"),
            part("text/plain", FOOTER))),
        # 4, 5: a Base64 body with a text footer; a concatenated Base64 body
        message("Base64 footer", "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n"
                "\r\n" + padded("Grüße aus Köln!\n") + "\r\n\r\n" + FOOTER + "\r\n"),
        message("Base64 runs", "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n"
                "\r\n" + padded("first run, ") + "\r\n" + padded("second run") + "\r\n"),
        # 6: a forwarded message attached without a name
        message("Forward", multipart("mixed", part("text/plain", "See below."),
                                     "Content-Type: message/rfc822\r\nContent-Disposition: attachment\r\n\r\n"
                                     + forwarded)),
        # 7 to 10: blank leaves
        message("Blank HTML", multipart("alternative", part("text/html", "  "), part("text/plain", "Filled text"))),
        message("Empty first text", multipart("alternative", part("text/plain", ""), part("text/plain", "second"))),
        message("Blank only", multipart("alternative", part("text/html", " \t "))),
        b"no header line here\r\n\r\nthe body &amp; rest\r\n",
        # 11: a raw 8-bit Korean Subject and From beside an euc-kr text part
        # that the body structure names, not the top-level header
        ("From: " + KOREAN_FROM + " <ad@example.test>\r\nSubject: " + KOREAN_SUBJECT + "\r\nMIME-Version: 1.0\r\n"
         ).encode("euc-kr") + multipart("alternative", "Content-Type: text/plain; charset=euc-kr\r\n\r\nx\r\n",
                                        part("text/html", "<p>x</p>")).encode(),
        # 12: two Cc fields; a To whose local part is an encoded word
        message("Two Cc", "To: =?iso-2022-jp?B?MTIx?=@FreeBSD.ORG\r\nCc: a@example.test\r\n"
                          "Cc: b@example.test, c@example.test\r\n" + part("text/plain", "x")),
    ]


KOREAN_SUBJECT = "[광고] 요즘 뜨는 직종"
KOREAN_FROM = "광고"

KEYS = ("body", "body_html", "has_html", "attachments", "security_score", "security_level", "security_reasons")


class MessageTextAsWritten(ReadingTestCase):
    @classmethod
    def setUpClass(cls):
        mailtest.require_servers()
        super().setUpClass()
        cls.messages = shapes()
        # The shapes user: its tests read a mailbox of their own.
        cls.login = mailtest.extra_user("shapes")
        reset_mailbox(BOX, cls.messages, login=cls.login)

    def setUp(self):
        super().setUp()
        self.account = self.add_account(login=self.login)

    def open(self, uid, account=None):
        return self.fetch_message(account or self.account, BOX, uid)

    def test_plain_text_is_shown_as_written_and_sorted_and_scored_as_before(self):
        execute(self.d.db_path, "INSERT INTO sorting_rules (id, name, folder, keywords, match_body, priority, "
                                "created_at, updated_at) VALUES ('food', 'food', 'Food', '[\"fish & chips\"]', 1, 50, "
                                "'', '')")
        m = self.open(1)
        self.assertEqual(m["message"], "Loaded message")
        self.assertEqual((m["body"], m["body_html"], m["has_html"]), (PLAIN_SHOWN, "", False))
        self.assertEqual((m["security_score"], m["security_level"], m["security_reasons"]),
                         (45, "suspicious", ["Message contains financial scam-style language",
                                             "Spam filter score is close to the spam threshold"]))
        [row] = query(self.d.db_path, "SELECT body_text, folder, matched_rule_id FROM mail_messages WHERE uid = 1")
        self.assertEqual(list(row), [PLAIN_SHOWN, "Food", "food"])
        # The cache gives the text as written, and a stale row is sorted again
        # on its normalised text.
        self.assertEqual(self.open(1)["body"], PLAIN_SHOWN)
        execute(self.d.db_path, "UPDATE mail_messages SET folder = 'INBOX', needs_reclassify = 1")
        result = self.d.value("reclassifyStaleCachedMessages", {"accountId": self.account, "mailbox": BOX})
        self.assertTrue(result["ok"], result)
        self.assertEqual(query(self.d.db_path, "SELECT folder FROM mail_messages WHERE uid = 1"), [("Food",)])

    def test_inline_text_parts_follow_the_body(self):
        text = self.open(2)
        self.assertEqual((text["body"], text["body_html"], text["has_html"]),
                         ("Body text\n\n" + FOOTER_SHOWN, "", False))
        html = self.open(3)
        self.assertEqual(html["body"], "Body text\n\n" + FOOTER_SHOWN)
        self.assertEqual(html["body_html"],
                         f"<p>Body</p><pre style=\"white-space: pre-wrap\">{FOOTER_SHOWN}</pre>")
        # The footers are shown, not listed; the image without a content id is.
        self.assertEqual(([a["filename"] for a in text["attachments"]], html["attachments"]), (["image.png"], []))

    def test_base64_ends_where_its_base64_ends(self):
        self.assertEqual(self.open(4)["body"], "Grüße aus Köln!")
        self.assertEqual(self.open(5)["body"], "first run, second run")

    def test_a_forwarded_message_without_a_name_is_named_by_its_subject(self):
        m = self.open(6)
        self.assertEqual([(a["partIndex"], a["filename"], a["contentType"], a["disposition"])
                          for a in m["attachments"]], [("2", "Q3 plan.eml", "message/rfc822", "attachment")])
        self.assertEqual(m["body"], "See below.")

    def test_the_prefetch_stores_what_a_fetch_gives(self):
        uids = list(range(1, len(self.messages) + 1))
        self.fetch_headers(self.account, BOX)
        result = self.d.value("imapPrefetchRawSources", {"accountId": self.account, "mailbox": BOX, "uids": uids})
        self.assertEqual(result["fetched_count"], len(uids), result)
        # A second account of the same user fetches every message itself.
        other = self.add_account(login=self.login)
        for uid in uids:
            with self.subTest(uid=uid):
                cached, fetched = self.open(uid), self.open(uid, other)
                self.assertEqual((cached["message"], fetched["message"]), ("Loaded message (cached)", "Loaded message"))
                self.assertEqual({k: cached[k] for k in KEYS}, {k: fetched[k] for k in KEYS})
        shown = {uid: (self.open(uid)["body"], self.open(uid)["has_html"]) for uid in (7, 8, 10)}
        self.assertEqual(shown, {7: ("Filled text", False), 8: ("second", False),
                                 10: ("the body &amp; rest\r\n", False)})
        # A source that parses and holds only blank text shows no text, never
        # its MIME text.
        self.assertEqual((self.open(9)["body"], self.open(9)["has_html"]), ("", False))

    def test_list_rows_read_raw_headers_as_the_opened_message(self):
        self.fetch_headers(self.account, BOX)
        listed = query(self.d.db_path, "SELECT subject, from_addr FROM mail_messages WHERE uid = 11")
        self.assertEqual(listed, [(KOREAN_SUBJECT, KOREAN_FROM + " <ad@example.test>")])
        m = self.open(11)
        self.assertEqual((m["subject"], m["from"]), listed[0])

    def test_address_fields_as_written(self):
        m = self.open(12)
        self.assertEqual((m["to"], m["cc"]),
                         ("rita@example.test, =?iso-2022-jp?B?MTIx?=@FreeBSD.ORG",
                          "a@example.test, b@example.test, c@example.test"))


if __name__ == "__main__":
    unittest.main()
