"""Messages in the shapes other mail programs write, read through
vantaro-driver from the test Dovecot and checked against Python's email
package: runs of padded Base64 encoded words (subjects, display names, file
names), a character split between two words, folded From and Subject
headers in the header list, Base64 with blanks before its line ends or
without its final padding, a prefetched newsletter's inline logo, and the
parts no listing rule used to reach (an attached message without a name, a
calendar invite inside multipart/alternative, an inline PDF with a content
id, a bounce's returned headers)."""

import base64
import email
import email.policy
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import mailtest  # noqa: E402
from reading_support import PDF, PNG, ReadingTestCase, reset_mailbox, wrap76  # noqa: E402

BOX = "Shapes"
DATE = "Date: Tue, 2 Jan 2024 10:00:00 +0000\r\n"
GREEK = "Ελένη Παπαδοπούλου"
SUBJECT = ("Ενημέρωση για τη συνάντηση της ομάδας την επόμενη εβδομάδα στο γραφείο της Αθήνας "
           "— παρακαλώ επιβεβαιώστε την παρουσία σας έως την Παρασκευή")
FILENAME = "Отчёт о проделанной работе за первый квартал 2024 года.pdf"
BODY = "Grüße aus Köln, eine längere Zeile, damit der Base64-Text über mehrere Zeilen läuft.\n" * 3


def b_words(text, chars):
    """`text` as UTF-8 B words of `chars` characters each, blank-separated,
    as composers fold long non-ASCII headers."""
    pieces = [text[i:i + chars] for i in range(0, len(text), chars)]
    return [f"=?UTF-8?B?{base64.b64encode(p.encode()).decode()}?=" for p in pieces]


def padded_run(text, chars):
    words = b_words(text, chars)
    assert any(w.endswith("=?=") for w in words[:-1]), "the fixture needs a padded word before the last"
    return words


def split_char_words(text, cut):
    """Two B words of `text`'s bytes cut at byte `cut`, inside a character."""
    data = text.encode()
    assert data[cut] & 0xC0 == 0x80, "the cut must fall inside a character"
    return [f"=?UTF-8?B?{base64.b64encode(part).decode()}?=" for part in (data[:cut], data[cut:])]


def blank_before_line_end(data):
    """Base64 lines with a blank before each line end."""
    return wrap76(data).replace("\r\n", " \r\n") + " "


def shapes():
    """The mailbox, in UID order."""
    # 1: a neomutt-style long subject and a Gmail-style file name folded into
    # padded words; a "Last, First" name in Cc; both Base64 habits.
    words = "\r\n ".join(padded_run(SUBJECT, 13))
    name = " ".join(padded_run(FILENAME, 20))
    padded = ("From: " + " ".join(padded_run(GREEK, 15)) + " <eleni@example.test>\r\n"
              "To: rita@example.test\r\nCc: =?UTF-8?B?TcO8bGxlciwgSm9zw6k=?= <jose@example.org>\r\n"
              f"Subject: {words}\r\n" + DATE + "MIME-Version: 1.0\r\n"
              "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
              "--b1\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
              + blank_before_line_end(BODY.encode()) + "\r\n"
              f"--b1\r\nContent-Type: application/pdf; name=\"{name}\"\r\n"
              f"Content-Disposition: attachment; filename=\"{name}\"\r\n"
              "Content-Transfer-Encoding: base64\r\n\r\n" + wrap76(PDF[:-2]).rstrip("=") + "\r\n--b1--\r\n")
    # 2: an s-nail-style From folded inside its quotes and a subject that
    # starts on the continuation line, its words splitting a character.
    folded = ("From: \"=?utf-8?Q?Jos=C3=A9?=\r\n =?utf-8?Q?_Garc=C3=ADa?=\" <jose.garcia@example.test>\r\n"
              "To: rita@example.test\r\nSubject:\r\n " + "\r\n ".join(split_char_words("Café über Ölpreise", 4))
              + "\r\n" + DATE + "\r\nFolded.\r\n")
    # 3: a 200-character address folded after "From:".
    local = "a" * 180
    long_from = (f"From:\r\n Long Sender <{local}@example.test>\r\nTo: rita@example.test\r\n"
                 "Subject: Long address\r\n" + DATE + "\r\nLong.\r\n")
    # 4: a newsletter with its logo in multipart/related.
    newsletter = ("From: News <news@example.test>\r\nTo: rita@example.test\r\nSubject: Newsletter\r\n" + DATE +
                  "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"rel\"\r\n\r\n"
                  "--rel\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                  "<p><img src=\"cid:logo.7f3a@news.example.test\" alt=\"Logo\"></p>\r\n"
                  "--rel\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n"
                  "Content-ID: <logo.7f3a@news.example.test>\r\nContent-Disposition: inline\r\n\r\n"
                  + wrap76(PNG) + "\r\n--rel--\r\n")
    # 5: an invite inside multipart/alternative, an inline PDF with a content
    # id (as Apple Mail sends a scan), a forwarded message without a name.
    inner = ("From: Boss <boss@example.test>\r\nTo: rita@example.test\r\nSubject: Q1/Q2 plan\r\n" + DATE +
             "\r\nThe plan.\r\n")
    calendar = "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nSUMMARY:Review\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"
    parts = ("From: Ana <ana@example.test>\r\nTo: rita@example.test\r\nSubject: Invite and scan\r\n" + DATE +
             "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"mix\"\r\n\r\n"
             "--mix\r\nContent-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n"
             "--alt\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSee the invite.\r\n"
             "--alt\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>See the invite.</p>\r\n"
             "--alt\r\nContent-Type: text/calendar; charset=utf-8; method=REQUEST\r\n\r\n" + calendar +
             "\r\n--alt--\r\n"
             "--mix\r\nContent-Type: application/pdf; name=\"Scan.pdf\"\r\n"
             "Content-Disposition: inline; filename=\"Scan.pdf\"\r\nContent-Id: <scan.1@example.test>\r\n"
             "Content-Transfer-Encoding: base64\r\n\r\n" + wrap76(PDF) + "\r\n"
             "--mix\r\nContent-Type: message/rfc822\r\n\r\n" + inner + "\r\n--mix--\r\n")
    # 6: a bounce (multipart/report) with the returned headers.
    returned = "From: rita@example.test\r\nTo: gone@example.test\r\nSubject: Hello\r\n"
    bounce = ("From: MAILER-DAEMON@example.test\r\nTo: rita@example.test\r\n"
              "Subject: Undelivered Mail Returned to Sender\r\n" + DATE +
              "MIME-Version: 1.0\r\nContent-Type: multipart/report; report-type=delivery-status; "
              "boundary=\"rep\"\r\n\r\n"
              "--rep\r\nContent-Type: text/plain\r\n\r\nThe mail could not be delivered.\r\n"
              "--rep\r\nContent-Type: message/delivery-status\r\n\r\n"
              "Reporting-MTA: dns; mx.example.test\r\n\r\nFinal-Recipient: rfc822; gone@example.test\r\n"
              "Action: failed\r\nStatus: 5.1.1\r\n\r\n"
              "--rep\r\nContent-Type: text/rfc822-headers\r\n\r\n" + returned + "\r\n--rep--\r\n")
    return [m.encode() for m in (padded, folded, long_from, newsletter, parts, bounce)], inner, calendar, returned


def python_reads(raw):
    return email.message_from_bytes(raw, policy=email.policy.default)


class MessagesAsOthersWriteThem(ReadingTestCase):
    @classmethod
    def setUpClass(cls):
        mailtest.require_servers()
        super().setUpClass()
        cls.messages, cls.inner, cls.calendar, cls.returned = shapes()
        # A user of its own: the reading tests running beside this one count
        # the reading user's sessions.
        cls.login = mailtest.extra_user("shapes")
        reset_mailbox(BOX, cls.messages, login=cls.login)

    def setUp(self):
        super().setUp()
        self.account = self.add_account(login=self.login)

    def test_padded_words_split_characters_and_folds_in_the_list_and_the_view(self):
        listed = {h["uid"]: h for h in self.fetch_headers(self.account, BOX)["headers"]}
        python = [python_reads(m) for m in self.messages]
        self.assertEqual(str(python[0]["subject"]), SUBJECT)
        self.assertEqual((listed[1]["subject"], listed[1]["from"]), (SUBJECT, f"{GREEK} <eleni@example.test>"))
        self.assertEqual((listed[2]["subject"], listed[2]["from"]),
                         (str(python[1]["subject"]).strip(), "\"José García\" <jose.garcia@example.test>"))
        self.assertEqual(listed[2]["subject"], "Café über Ölpreise")
        self.assertEqual(listed[3]["from"], f"Long Sender <{'a' * 180}@example.test>")

        m = self.fetch_message(self.account, BOX, 1)
        self.assertEqual((m["subject"], m["from"]), (SUBJECT, f"{GREEK} <eleni@example.test>"))
        # A "Last, First" name comes back quoted, as Python reads it.
        self.assertEqual(m["cc"], "\"Müller, José\" <jose@example.org>")
        self.assertEqual(python[0]["cc"].addresses[0].display_name, "Müller, José")
        self.assertEqual(self.fetch_message(self.account, BOX, 2)["subject"], "Café über Ölpreise")

    def test_base64_with_blanks_and_without_padding_and_a_word_split_file_name(self):
        m = self.fetch_message(self.account, BOX, 1)
        self.assertEqual(m["body"], BODY.strip())  # the shown text is trimmed
        [pdf] = m["attachments"]
        python_pdf = python_reads(self.messages[0]).get_payload()[1]
        self.assertEqual(python_pdf.get_filename(), FILENAME)
        self.assertEqual((pdf["partIndex"], pdf["filename"], pdf["sizeBytes"]), ("2", FILENAME, len(PDF) - 2))
        self.assertEqual(python_pdf.get_payload(decode=True), PDF[:-2])
        self.assertEqual(self.download(self.account, BOX, 1, "2"), ("resolved", list(PDF[:-2])))

    def test_prefetched_newsletter_shows_its_logo(self):
        self.fetch_headers(self.account, BOX)
        result = self.d.value("imapPrefetchRawSources", {"accountId": self.account, "mailbox": BOX, "uids": [4]})
        self.assertTrue(result["ok"], result)
        m = self.fetch_message(self.account, BOX, 4)
        self.assertEqual(m["message"], "Loaded message (cached)")
        logo = "data:image/png;base64," + base64.b64encode(PNG).decode()
        self.assertEqual(m["body_html"], f"<p><img src=\"{logo}\" alt=\"Logo\"></p>")
        self.assertEqual(m["attachments"], [])

    def test_every_part_can_be_reached(self):
        m = self.fetch_message(self.account, BOX, 5)
        listed = [(a["partIndex"], a["filename"], a["contentType"], a["sizeBytes"]) for a in m["attachments"]]
        self.assertEqual(listed, [("1.3", "invite.ics", "text/calendar", len(self.calendar)),
                                  ("2", "Scan.pdf", "application/pdf", len(PDF)),
                                  ("3", "Q1-Q2 plan.eml", "message/rfc822", listed[2][3])])
        self.assertEqual((m["body"], m["body_html"]), ("See the invite.", "<p>See the invite.</p>"))
        self.assertEqual(self.download(self.account, BOX, 5, "1.3"), ("resolved", list(self.calendar.encode())))
        self.assertEqual(self.download(self.account, BOX, 5, "2"), ("resolved", list(PDF)))
        status, data = self.download(self.account, BOX, 5, "3")
        self.assertEqual((status, len(data)), ("resolved", listed[2][3]))
        forwarded = python_reads(bytes(data))
        self.assertEqual((forwarded["subject"], forwarded.get_content().strip()), ("Q1/Q2 plan", "The plan."))

        bounce = self.fetch_message(self.account, BOX, 6)
        self.assertEqual([(a["partIndex"], a["filename"]) for a in bounce["attachments"]],
                         [("2", "delivery-status.txt"), ("3", "headers.txt")])
        self.assertEqual(bounce["body"], "The mail could not be delivered.")
        self.assertEqual(self.download(self.account, BOX, 6, "3"), ("resolved", list(self.returned.encode())))


if __name__ == "__main__":
    unittest.main()
