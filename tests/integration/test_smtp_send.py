"""smtpSendEmail through vantaro-driver with accounts in the test keyring:
the message as aiosmtpd received it, the copy Dovecot stored, and the
choice of the Sent mailbox. The tests here own the mailboxes of the
full-address Dovecot user and set them up per test."""

import email
import email.header
import email.policy
import email.utils
import json
import os
import imaplib
import random
import re
import ssl
import time
import unittest

from send_support import FROM, SendTestCase, crlf_only, header_lines, parse  # noqa: I100
import mailtest  # noqa: E402  (send_support puts tests/servers on the path)
from mailtest import env  # noqa: E402

USER = FROM
ALL_BYTES = bytes(range(256))


def lf_pdf():
    """A small ASCII-only PDF with LF line ends, whose xref offsets count
    single LFs: a CR added anywhere breaks it."""
    objects = [b"1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n",
               b"2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"]
    pdf, offsets = b"%PDF-1.4\n", []
    for o in objects:
        offsets.append(len(pdf))
        pdf += o
    xref = len(pdf)
    pdf += b"xref\n0 3\n0000000000 65535 f \n" + b"".join(b"%010d 00000 n \n" % o for o in offsets)
    return pdf + b"trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref


def display_names(message, header):
    """(display name, address) of each mailbox of a header of a compat32
    message, the name's encoded words decoded."""
    out = []
    for name, address in email.utils.getaddresses([message[header]]):
        out.append((str(email.header.make_header(email.header.decode_header(name))), address))
    return out


def set_mailboxes(*names):
    """Leaves the user with INBOX (emptied) and the given mailboxes, empty."""
    listed = mailtest.doveadm("mailbox", "list", "-u", USER).split("\n")
    for name in sorted((n for n in listed if n and n != "INBOX"), key=len, reverse=True):
        mailtest.doveadm("mailbox", "delete", "-u", USER, name)
    mailtest.doveadm("expunge", "-u", USER, "mailbox", "INBOX", "all")
    for name in names:
        mailtest.doveadm("mailbox", "create", "-u", USER, name)


def stored(mailbox):
    """The messages of one mailbox as doveadm shows them: (flags, text)."""
    out = mailtest.doveadm("-f", "json", "fetch", "-u", USER, "flags text", "mailbox", mailbox)
    return [(m["flags"], m["text"]) for m in json.loads(out or "[]")]


def failed_logins(since):
    """Dovecot's lines about refused logins of the user written after
    offset `since` of its log. The login process writes them as the
    connection ends, so they are waited for (briefly)."""
    deadline = time.monotonic() + 10
    while True:
        with open(env("VANTARO_DOVECOT_LOG"), "rb") as f:
            f.seek(since)
            lines = [line for line in f.read().decode("utf-8", "replace").splitlines()
                     if f"user=<{USER}>" in line and "auth failed" in line]
        if lines or time.monotonic() > deadline:
            return lines
        time.sleep(0.05)


class SendAndCopy(SendTestCase):
    def setUp(self):
        super().setUp()
        set_mailboxes("Sent")

    def assert_copy_is(self, mailbox, data):
        """The one message in `mailbox` is unread and holds exactly `data`
        (the store keeps line ends as LF; `data` is CR LF only)."""
        self.assertTrue(crlf_only(data))
        copies = stored(mailbox)
        self.assertEqual(len(copies), 1)
        flags, text = copies[0]
        self.assertNotIn("\\Seen", flags)
        self.assertEqual(text.replace("\n", "\r\n").encode("utf-8"), data)

    def test_full_message_arrives_and_its_copy_is_the_sent_bytes(self):
        account = self.add(displayName="  Carol Müller  ")
        html = "<p>Grüße, <b>Bob</b> 👋</p>"
        result, token = self.send(
            account,
            to="Bob Ünal <bob+{token}@example.test>",
            cc="\"Ruiz; Ana\" <ana@example.test>, dave@example.test",
            bcc="  hidden@example.test , Secret Person <secret@example.test>",
            replyTo="  Replies Désk <replies@example.test>  ",
            inReplyTo="  <parent-1@example.test>  ",
            references="<root-0@example.test> <parent-1@example.test>",
            subject="Grüße aus Köln – ünïcödé ✓",
            bodyText="Hallo Bob,\nzweite Zeile äöü\n",
            bodyHtml=html,
            attachments=[self.attachment("all-bytes.bin", ALL_BYTES),
                         self.attachment("Übersicht – März.pdf", b"%PDF-1.4 test",
                                         "application/pdf")])
        self.assertEqual(result, {"ok": True, "message": "Email sent successfully and saved to "
                                  f"Sent (SMTP {self.smtp_host}:465, IMAP folder Sent)"})
        record, data = self.only_spooled(token)
        self.assertEqual(record["mail_from"], FROM)
        self.assertEqual(record["rcpt_tos"], [f"bob+{token}@example.test", "ana@example.test",
                                              "dave@example.test", "hidden@example.test",
                                              "secret@example.test"])
        names = [line.split(":", 1)[0].lower() for line in header_lines(data)]
        self.assertNotIn("bcc", names)
        self.assertNotIn(b"hidden@", data)
        self.assertNotIn(b"secret@", data)
        self.assertEqual(names.count("date"), 1)
        self.assertEqual(names.count("message-id"), 1)

        m = parse(data)
        self.assertEqual(str(m["From"]), f"Carol Müller <{FROM}>")
        self.assertEqual(str(m["To"]), f"Bob Ünal <bob+{token}@example.test>")
        self.assertEqual([(a.display_name, a.addr_spec) for a in m["Cc"].addresses],
                         [("Ruiz; Ana", "ana@example.test"), ("", "dave@example.test")])
        self.assertEqual(str(m["Reply-To"]), "Replies Désk <replies@example.test>")
        self.assertEqual(m["In-Reply-To"], "<parent-1@example.test>")
        self.assertEqual(m["References"], "<root-0@example.test> <parent-1@example.test>")
        self.assertEqual(m["Subject"], "Grüße aus Köln – ünïcödé ✓")
        self.assertTrue(m["Message-ID"].endswith("@example.test>"))

        self.assertEqual(m.get_content_type(), "multipart/mixed")
        alternative, first, second = m.get_payload()
        self.assertEqual(alternative.get_content_type(), "multipart/alternative")
        plain, rich = alternative.get_payload()
        self.assertEqual((plain.get_content_type(), plain.get_content_charset()),
                         ("text/plain", "utf-8"))
        self.assertEqual(plain.get_content(), "Hallo Bob,\nzweite Zeile äöü\n")
        self.assertEqual((rich.get_content_type(), rich.get_content_charset()),
                         ("text/html", "utf-8"))
        self.assertEqual(rich.get_content(), html)
        for part, name, content, mime in ((first, "all-bytes.bin", ALL_BYTES,
                                           "application/octet-stream"),
                                          (second, "Übersicht – März.pdf", b"%PDF-1.4 test",
                                           "application/pdf")):
            self.assertEqual(part.get_content_disposition(), "attachment")
            self.assertEqual(part.get_filename(), name)
            self.assertEqual(part.get_content_type(), mime)
            self.assertEqual(part.get_payload(decode=True), content)

        self.assert_copy_is("Sent", data)

    def downloads(self, account, mailbox):
        """The one message of `mailbox` opened through the driver: its
        attachments as listed, each with the bytes its download gives."""
        headers = self.d.value("imapFetchHeaders", {"accountId": account, "mailbox": mailbox,
                                                    "limit": 0})["headers"]
        self.assertEqual(len(headers), 1, headers)
        uid = headers[0]["uid"]
        opened = self.d.value("imapFetchMessage", {"accountId": account, "mailbox": mailbox,
                                                   "uid": uid})
        out = []
        for a in opened["attachments"]:
            status, data = self.d.call("imapDownloadAttachment", {
                "accountId": account, "mailbox": mailbox, "uid": uid, "partIndex": a["partIndex"]})
            self.assertEqual(status, "resolved", data)
            out.append((a["filename"], a["sizeBytes"], bytes(data)))
        return out

    def test_attachments_arrive_unchanged_in_sent_and_in_the_recipients_inbox(self):
        pdf = lf_pdf()
        notes = b"first\nsecond \r\nthird\n" + b"x" * 300 + b"\n"
        files = [("report.pdf", pdf, "application/pdf"), ("all-bytes.bin", ALL_BYTES,
                                                          "application/octet-stream"),
                 ("notes.txt", notes, "text/plain")]
        account = self.add()
        result, token = self.send(account, attachments=[self.attachment(*f) for f in files])
        self.assertTrue(result["ok"], result)
        data = self.only_spooled(token)[1]
        sent = [p for p in parse(data).iter_attachments()]
        self.assertEqual([(p.get_filename(), p["Content-Transfer-Encoding"],
                           p.get_payload(decode=True)) for p in sent],
                         [(name, "base64", content) for name, content, _ in files])
        expected = [(name, len(content), content) for name, content, _ in files]
        self.assertEqual(self.downloads(account, "Sent"), expected)
        # The recipient's copy: the message as the SMTP server received it.
        mailtest.doveadm("save", "-u", USER, "-m", "INBOX", stdin=data)
        self.assertEqual(self.downloads(account, "INBOX"), expected)

    def test_attachments_and_domains_as_readers_expect_them(self):
        # A name holding "=?" stays that name; an attached message travels
        # 7bit or 8bit and reads as the message it is; a control character in
        # a name shows as U+FFFD; a domain outside ASCII is punycode in the
        # headers (this session sends no UTF-8 headers).
        inner = ("Subject: Inner\r\nFrom: Ann <ann@example.test>\r\nContent-Type: text/plain; charset=utf-8\r\n"
                 "Content-Transfer-Encoding: 8bit\r\n\r\nGrüße\r\n").encode()
        files = [("=?utf-8?q?other?=.txt", b"x", "text/plain"), ("fwd.eml", inner, "message/rfc822"),
                 ("a.txt\0.exe", b"y", "application/octet-stream")]
        account = self.add()
        result, token = self.send(account, to="ann+{token}@bücher.example", cc="carol+{token}@例え.テスト",
                                  attachments=[self.attachment(*f) for f in files])
        self.assertTrue(result["ok"], result)
        data = self.only_spooled(token)[1]
        m = parse(data)
        self.assertEqual((m["To"].addresses[0].addr_spec, m["Cc"].addresses[0].addr_spec),
                         (f"ann+{token}@xn--bcher-kva.example", f"carol+{token}@xn--r8jz45g.xn--zckzah"))
        named, forwarded, control = list(m.iter_attachments())
        self.assertEqual((named.get_filename(), named.get_content()), ("=?utf-8?q?other?=.txt", "x"))
        self.assertEqual((forwarded.get_content_type(), forwarded["Content-Transfer-Encoding"]),
                         ("message/rfc822", "8bit"))
        attached = forwarded.get_content()
        self.assertEqual((attached["Subject"], attached.get_payload(decode=True)), ("Inner", "Grüße\r\n".encode()))
        self.assertEqual(control.get_filename(), "a.txt\ufffd.exe")
        self.assert_copy_is("Sent", data)

    def test_to_holds_a_list_split_outside_quotes(self):
        account = self.add()
        result, token = self.send(
            account, to='"Lee, Ann" <ann+{token}@example.test>, bob+{token}@example.test,, ',
            cc="carol+{token}@example.test")
        self.assertTrue(result["ok"], result)
        record, data = self.only_spooled(token)
        self.assertEqual(record["rcpt_tos"], [f"ann+{token}@example.test",
                                              f"bob+{token}@example.test",
                                              f"carol+{token}@example.test"])
        m = parse(data)
        self.assertEqual([(a.display_name, a.addr_spec) for a in m["To"].addresses],
                         [("Lee, Ann", f"ann+{token}@example.test"),
                          ("", f"bob+{token}@example.test")])
        self.assert_copy_is("Sent", data)

    def test_quiet_cases_over_starttls(self):
        port = int(env("VANTARO_SMTP_STARTTLS_PORT"))
        account = self.add(smtpPort=port)
        result, token = self.send(account, cc=" , ,, ", bcc=None, inReplyTo="   ",
                                  references="\t", replyTo=" ", subject="", bodyText="Only text",
                                  bodyHtml=" \n\t ",
                                  attachments=[self.attachment("notes", b"plain", "not a type")])
        self.assertEqual(result, {"ok": True, "message": "Email sent successfully and saved to "
                                  f"Sent (SMTP {self.smtp_host}:{port}, IMAP folder Sent)"})
        record, data = self.only_spooled(token)
        self.assertEqual(record["listener"], "starttls")
        names = [line.split(":", 1)[0].lower() for line in header_lines(data)]
        for absent in ("cc", "bcc", "reply-to", "in-reply-to", "references"):
            self.assertNotIn(absent, names)
        self.assertIn("Subject: ", header_lines(data))
        m = parse(data)
        alternative, attachment = m.get_payload()
        self.assertEqual([p.get_content_type() for p in alternative.get_payload()], ["text/plain"])
        self.assertEqual((attachment.get_content_type(), attachment.get_content_charset()),
                         ("text/plain", "utf-8"))
        self.assertEqual(attachment.get_payload(decode=True), b"plain")
        self.assert_copy_is("Sent", data)

    def test_line_breaks_in_header_fields_are_cleaned_not_injected(self):
        account = self.add(displayName="Carol\r\nBcc: stolen@example.test")
        result, token = self.send(
            account,
            inReplyTo="<p@example.test>\r\nX-Injected: reply",
            references="<r@example.test>\nX-Injected: refs\r\n\r\n",
            subject="Hi\r\nX-Injected: subject\r\n\r\nbody?")
        self.assertTrue(result["ok"], result)
        record, data = self.only_spooled(token)
        self.assertNotIn("stolen@example.test", record["rcpt_tos"])
        headers = header_lines(data)
        self.assertFalse([h for h in headers if h.lower().startswith(("x-injected", "bcc"))],
                         headers)
        m = parse(data)
        self.assertEqual(m["In-Reply-To"], "<p@example.test> X-Injected: reply")
        self.assertEqual(m["References"], "<r@example.test> X-Injected: refs")
        self.assertEqual(m["Subject"], "Hi X-Injected: subject body?")
        self.assertEqual(str(m["From"]), f"\"Carol Bcc: stolen@example.test\" <{FROM}>")
        self.assert_copy_is("Sent", data)

    def test_names_with_commas_and_quotes_and_long_names_folded(self):
        account = self.add(displayName='Carol "CJ" O\'Neil, Ops')
        greek = "Ελληνικά" * 14  # one unbroken word of 112 characters
        subject = "Quarterly report – Ежеквартальный отчёт – 四半期報告書 – " + greek + " end"
        filename = "Отчёт о проделанной работе за первый квартал 2024 года – " + "ü" * 40 + ".pdf"
        result, token = self.send(
            account, to="\"Doe, John\" <john+{token}@example.test>",
            cc="\"Doe, John\" <john2@example.org>, \"Roe (R), Rita\" <rita@example.org>, plain@example.org",
            bcc="\"Hidden, Person\" <hidden@example.test>",
            subject=subject, attachments=[self.attachment(filename, b"%PDF-1.4 x", "application/pdf")])
        self.assertTrue(result["ok"], result)
        record, data = self.only_spooled(token)
        self.assertEqual(record["rcpt_tos"], [f"john+{token}@example.test", "john2@example.org",
                                              "rita@example.org", "plain@example.org", "hidden@example.test"])
        m = parse(data)
        self.assertEqual((m["From"].addresses[0].display_name, m["From"].addresses[0].addr_spec),
                         ('Carol "CJ" O\'Neil, Ops', FROM))
        self.assertEqual([(a.display_name, a.addr_spec) for a in m["To"].addresses],
                         [("Doe, John", f"john+{token}@example.test")])
        self.assertEqual([(a.display_name, a.addr_spec) for a in m["Cc"].addresses],
                         [("Doe, John", "john2@example.org"), ("Roe (R), Rita", "rita@example.org"),
                          ("", "plain@example.org")])
        self.assertEqual(m["Subject"], subject)
        self.assertEqual(m.get_payload()[1].get_filename(), filename)
        # Encoded words of at most 75 characters, header lines of at most 78 octets.
        head = data.split(b"\r\n\r\n", 1)[0].decode("ascii")
        words = re.findall(r"=\?[^?\s]+\?[bBqQ]\?[^?\s]*\?=", head)
        self.assertTrue(words)
        self.assertEqual([w for w in words if len(w) > 75], [])
        self.assertEqual([line for line in head.split("\r\n") if len(line) > 78], [])
        for part in data.split(b"\r\n--")[1:]:
            part_head = part.split(b"\r\n\r\n", 1)[0].decode("ascii")
            self.assertEqual([line for line in part_head.split("\r\n") if len(line) > 78], [])
        self.assert_copy_is("Sent", data)
        # The Sent copy reads back whole in the header list.
        [listed] = self.d.value("imapFetchHeaders", {"accountId": account, "mailbox": "Sent", "limit": 0})["headers"]
        self.assertEqual((listed["subject"], listed["from"]), (subject, f'"Carol \\"CJ\\" O\'Neil, Ops" <{FROM}>'))

    def test_header_lines_stay_within_their_limits_whatever_the_fields_hold(self):
        """Subjects with long blank runs, long words and long non-ASCII text,
        a display name of 890 backslashes (1,780 characters quoted) and long
        quoted names: the server takes every send, each header line keeps
        to its limit, and each value reads back exactly."""
        name = "\\" * 890
        account = self.add(displayName=name)
        rng = random.Random(51)
        alphabet = "ab Ωμέγα Привет 日本語 🎉 ,.;:\"()<>@\\=?_-é\t"
        reply_name = "Müller, José (Accounting) \"JM\" " + "x" * 90
        reply_to = '"' + reply_name.replace('"', '\\"') + '" <jose@example.org>'
        sends = [("Weekly" + " " * 1000 + "report", None, None),
                 (" " * 1000, None, None),
                 ("Ενημέρωση για τη συνάντηση της ομάδας " * 8 + "🎉", reply_to, "<" + "i" * 80 + "@example.test>")]
        sends += [("".join(rng.choice(alphabet) for _ in range(rng.randint(60, 400))), None, None)
                  for _ in range(12)]
        for subject, reply_to, in_reply_to in sends:
            with self.subTest(subject=subject[:40]):
                result, token = self.send(account, subject=subject, replyTo=reply_to, inReplyTo=in_reply_to,
                                          attachments=[self.attachment("Отчёт " + "ü" * 200 + ".pdf", b"%PDF")])
                self.assertTrue(result["message"].startswith("Email sent successfully"), result)
                _, data = self.only_spooled(token)
                over = []
                for block in [data.split(b"\r\n\r\n", 1)[0]] + [p.split(b"\r\n\r\n", 1)[0]
                                                                 for p in data.split(b"\r\n--")[1:]]:
                    for line in block.decode("ascii").split("\r\n"):
                        foldable = " " in line.strip(" \t") or "\t" in line.strip(" \t")
                        limit = 76 if "=?" in line else 78 if foldable else 998
                        if len(line) > limit:
                            over.append(line)
                self.assertEqual(over, [])
                m = parse(data)
                self.assertEqual(str(m["Subject"]), subject.strip(" \t"))
                self.assertEqual(m.get_payload()[1].get_filename(), "Отчёт " + "ü" * 200 + ".pdf")
                # Display names read word by word, as RFC 2047 reads them
                # (this Python's address parser keeps the blanks between
                # encoded words of a phrase).
                raw = email.message_from_bytes(data, policy=email.policy.compat32)
                self.assertEqual(display_names(raw, "From"), [(name, FROM)])
                if reply_to:
                    self.assertEqual(display_names(raw, "Reply-To"), [(reply_name, "jose@example.org")])
                    self.assertEqual(str(m["In-Reply-To"]).strip(), in_reply_to)

    def test_reply_to_a_last_first_sender(self):
        account = self.add(displayName="Carol")
        token = "reply" + str(time.monotonic_ns())
        mailtest.multiappend(USER, env("VANTARO_IMAP_ADDRESS_PASSWORD"), "INBOX", [(
            f"From: =?UTF-8?B?TcO8bGxlciwgSm9zw6k=?= <jose+{token}@example.org>\r\n"
            f"To: {FROM}\r\nCc: =?UTF-8?Q?Doe=2C_J=C3=BCrgen?= <juergen@example.org>, ana@example.org\r\n"
            "Subject: Question\r\nDate: Tue, 2 Jan 2024 10:00:00 +0000\r\n\r\nHi.\r\n").encode()])
        [header] = self.d.value("imapFetchHeaders", {"accountId": account, "mailbox": "INBOX", "limit": 0})["headers"]
        opened = self.d.value("imapFetchMessage", {"accountId": account, "mailbox": "INBOX", "uid": header["uid"]})
        self.assertEqual(header["from"], opened["from"])
        self.assertEqual(opened["from"], f"\"Müller, José\" <jose+{token}@example.org>")
        # Reply all: the sender, and every Cc as the back end gave it.
        result, _ = self.send(account, to=opened["from"], cc=opened["cc"], subject="Re: Question")
        self.assertTrue(result["ok"], result)
        record, data = self.only_spooled(token)
        self.assertEqual(record["rcpt_tos"], [f"jose+{token}@example.org", "juergen@example.org", "ana@example.org"])
        m = parse(data)
        self.assertEqual([(a.display_name, a.addr_spec) for a in m["To"].addresses],
                         [("Müller, José", f"jose+{token}@example.org")])
        self.assertEqual([(a.display_name, a.addr_spec) for a in m["Cc"].addresses],
                         [("Doe, Jürgen", "juergen@example.org"), ("", "ana@example.org")])

    def test_each_send_has_its_own_message_id_and_a_date(self):
        account = self.add()
        ids = []
        for _ in range(2):
            result, token = self.send(account)
            self.assertTrue(result["ok"], result)
            m = parse(self.only_spooled(token)[1])
            self.assertIsNotNone(m["Date"].datetime)
            ids.append(m["Message-ID"])
        self.assertNotEqual(ids[0], ids[1])
        self.assertEqual(len(stored("Sent")), 2)

    def test_from_takes_the_trimmed_name_and_user_but_the_copy_logs_in_as_stored(self):
        account = self.add(displayName=" Carol ", username=f"  {FROM} ")
        result, token = self.send(account)
        self.assertEqual(result["message"], "Email sent by SMTP, but failed to save "
                                            "to any Sent folder: No valid Sent mailbox found")
        self.assertTrue(result["ok"])
        self.assertIn("IMAP login failed", result["sentCopyError"])
        record, data = self.only_spooled(token)
        self.assertEqual(record["mail_from"], FROM)
        self.assertEqual(str(parse(data)["From"]), f"Carol <{FROM}>")


class SentMailboxChoice(SendTestCase):
    def copy_goes_to(self, mailboxes, expected):
        set_mailboxes(*mailboxes)
        result, token = self.send(self.add())
        self.assertEqual(result, {"ok": True, "message": "Email sent successfully and saved to "
                                  f"Sent (SMTP {self.smtp_host}:465, IMAP folder {expected})"})
        data = self.only_spooled(token)[1]
        for name in mailboxes:
            self.assertEqual(len(stored(name)), 1 if name == expected else 0, name)
        self.assertEqual(stored(expected)[0][1].replace("\n", "\r\n").encode(), data)

    def test_marked_mailbox_wins_over_the_usual_names(self):
        self.copy_goes_to(["Sent Items", "Gesendet"], "Gesendet")
        ctx = ssl.create_default_context(cafile=env("SSL_CERT_FILE"))
        with imaplib.IMAP4_SSL(env("VANTARO_IMAP_HOST"), int(env("VANTARO_IMAP_PORT")),
                               ssl_context=ctx) as imap:
            imap.login(USER, env("VANTARO_IMAP_ADDRESS_PASSWORD"))
            listing = imap.list()[1]
        self.assertIn(b'(\\HasNoChildren \\Sent) "/" Gesendet', listing)

    def test_usual_names_in_order_when_none_is_marked(self):
        self.copy_goes_to(["Sent Items"], "Sent Items")
        self.copy_goes_to(["INBOX.Sent", "Sent Mail"], "Sent Mail")

    def test_without_any_sent_mailbox_sent_is_created_for_the_copy(self):
        set_mailboxes()
        self.copy_goes_to([], "Sent")
        self.assertEqual(len(stored("Sent")), 1)

    def test_refused_login_is_tried_once(self):
        set_mailboxes("Sent")
        account = self.add(password="wrong-password")
        start = os.path.getsize(env("VANTARO_DOVECOT_LOG"))
        result, token = self.send(account)
        self.assertEqual(result["message"], "Email sent by SMTP, but failed to save "
                                            "to any Sent folder: No valid Sent mailbox found")
        self.assertTrue(result["ok"])
        self.assertIn("IMAP login failed", result["sentCopyError"])
        self.only_spooled(token)
        failed = failed_logins(start)
        self.assertEqual(len(failed), 1, failed)
        self.assertIn("1 attempts", failed[0])
        self.assertEqual(stored("Sent"), [])


if __name__ == "__main__":
    unittest.main()
