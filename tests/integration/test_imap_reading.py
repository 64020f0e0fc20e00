"""Reading mail through vantaro-driver against the test Dovecot: the header
fetch (commands checked in Dovecot's session log, caps, the answers that
fall back to the cache), the cached list and its clearing, the message view
on both paths with the server's \\Seen set behind it, and attachment
downloads byte for byte."""

import os
import socket
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import mailtest  # noqa: E402
import reading_support  # noqa: E402
from reading_support import (LATIN1_NOTE, PDF, PNG, ReadingTestCase, SessionLog,  # noqa: E402
                             fixture_messages, plain_message, reset_mailbox, seeded, server_flags,
                             windows_1252_messages)
from store_seed import seed_rows  # noqa: E402
from support import execute, query  # noqa: E402

HEADER_ITEMS = "(UID FLAGS BODYSTRUCTURE BODY.PEEK[HEADER.FIELDS (SUBJECT FROM DATE)])"


def png_data_url():
    import base64
    return "data:image/png;base64," + base64.b64encode(PNG).decode()


class ReadingAgainstDovecot(ReadingTestCase):
    @classmethod
    def setUpClass(cls):
        mailtest.require_servers()
        super().setUpClass()
        messages, flags = fixture_messages()
        reset_mailbox("Fixtures", messages, flags)
        reset_mailbox("Plain250", [plain_message(i) for i in range(1, 251)])
        # 6,000 messages the cache can hold (UIDs 1 to 6000), then 600 at high
        # UIDs, so that rows seeded in the cache for the first leave every one
        # of the others new.
        reset_mailbox("Many600", [plain_message(i) for i in range(1, 6001)])
        mailtest.doveadm("mailbox", "update", "-u", reading_support.user(), "--min-next-uid", "100000", "Many600")
        mailtest.multiappend(reading_support.user(), reading_support.password(), "Many600",
                             [plain_message(i) for i in range(1, 601)])
        reset_mailbox("Empty", [])
        reset_mailbox("Charsets", windows_1252_messages())

    def setUp(self):
        super().setUp()
        self.account = self.add_account()
        self.log = SessionLog()
        self.addCleanup(self.log.stop)

    # ---- header fetch --------------------------------------------------

    def test_first_fetch_commands_and_stored_rows(self):
        self.log.start()
        result = self.fetch_headers(self.account, "Plain250")
        self.assertEqual((result["ok"], result["message"], result["mailbox"]), (True, "Loaded 100 headers", "Plain250"))
        newest = list(range(151, 251))
        self.assertEqual([h["uid"] for h in result["headers"]], newest[::-1])
        self.assertEqual(result["headers"][0], {"uid": 250, "subject": "Plain message 250",
                                                "from": "Sender 5 <sender5@example.test>",
                                                "date": "Mon, 1 Jan 2024 10:04:10 +0000",
                                                "seen": False, "flagged": False, "folder": "INBOX"})
        [commands] = self.log.sessions(1)
        # The reading user's server offers QRESYNC: it is enabled, and the
        # first SELECT asks for the mailbox's highest mod-sequence, which is
        # kept.
        self.assertEqual(commands, [
            "ENABLE QRESYNC",
            'SELECT "Plain250" (CONDSTORE)',
            "FETCH 151:250 (UID FLAGS)",
            "UID FETCH " + ",".join(map(str, newest)) + " " + HEADER_ITEMS,
        ])
        rows = query(self.d.db_path, "SELECT to_addr, cc_addr, raw_source, body_text, security_level, "
                     "delete_status, last_classified_at <> '' FROM mail_messages WHERE uid = 250")
        self.assertEqual(rows, [("", "", "", "", "safe", "none", 1)])

        # The 150 older ones are never fetched: the next run starts above 250.
        self.log.start()
        again = self.fetch_headers(self.account, "Plain250")
        self.assertEqual(again["message"], "No new messages on server. Loaded 100 cached headers.")
        [(validity, modseq)] = query(self.d.db_path, "SELECT uid_validity, highest_modseq FROM mailbox_mod_sequence "
                                                     "WHERE mailbox = 'Plain250'")
        self.assertEqual(self.log.sessions(1)[0], [f'SELECT "Plain250" (QRESYNC ({validity} {modseq} 151:250))'])
        self.assertEqual(self.cached_uids("Plain250"), newest)

    def test_fetch_and_list_caps(self):
        # limit: (UIDs fetched, rows answered) with 6,000 older rows cached.
        for limit, fetched, answered in [(0, 100, 500), (1000, 500, 1000), (7000, 500, 5000)]:
            with self.subTest(limit=limit):
                execute(self.d.db_path, "DELETE FROM mail_messages")
                execute(self.d.db_path, "DELETE FROM mailbox_mod_sequence")
                seed_rows(self.d.db_path, seeded(range(1, 6001)), self.account, "Many600")
                result = self.fetch_headers(self.account, "Many600", limit)
                self.assertEqual(result["message"], f"Loaded {answered} headers")
                self.assertEqual(len(result["headers"]), answered)
                stored = self.cached_uids("Many600")[6000:]
                self.assertEqual(stored, list(range(100600 - fetched, 100600)))
                self.assertEqual(result["headers"][0]["uid"], 100599)
                loaded = self.d.value("imapLoadCachedHeaders",
                                      {"accountId": self.account, "mailbox": "Many600", "limit": limit})
                self.assertEqual((loaded["message"], loaded["headers"]),
                                 (f"Loaded {answered} cached headers", result["headers"]))

    def test_header_fields_as_listed(self):
        # Opening message 7 elsewhere in this class marks it seen on the
        # server behind the answer; the listing checks its stored flags.
        mailtest.doveadm("flags", "remove", "-u", reading_support.user(), "\\Seen",
                         "mailbox", "Fixtures", "uid", "7")
        result = self.fetch_headers(self.account, "Fixtures")
        by_uid = {h["uid"]: h for h in result["headers"]}
        self.assertEqual(result["message"], "Loaded 7 headers")
        # A folded subject is unfolded and its encoded words decoded; the
        # date is only trimmed, its comment kept.
        self.assertEqual(by_uid[5]["subject"], "Grüße aus Köln 🌍")
        self.assertEqual(by_uid[5]["date"], "Wed, 3 Jan 2024 11:00:00 +0100 (CET)")
        self.assertEqual(by_uid[4]["subject"], "Café")
        self.assertEqual((by_uid[7]["seen"], by_uid[7]["flagged"]), (False, True))

    def test_empty_mailbox_and_no_new_messages(self):
        self.assertEqual(self.fetch_headers(self.account, "Empty"), {
            "ok": True, "message": "No new messages on server. Loaded 0 cached headers.", "mailbox": "Empty",
            "headers": []})

    def test_fallbacks_keep_the_cached_list(self):
        seed_rows(self.d.db_path, seeded(range(1, 31)), self.account, "Nope")
        result = self.fetch_headers(self.account, "Nope")
        self.assertTrue(result["ok"])
        self.assertTrue(result["message"].startswith("SELECT failed, showing 30 cached headers. Error: NO "),
                        result["message"])
        self.assertEqual(len(result["headers"]), 30)

        # A server that cannot be reached: a loopback port nobody listens on.
        sock = socket.socket()
        sock.bind((os.environ["VANTARO_IMAP_HOST"], 0))
        closed_port = sock.getsockname()[1]
        sock.close()
        unreachable = self.add_account(port=closed_port)
        seed_rows(self.d.db_path, seeded(range(1, 31)), unreachable)
        result = self.fetch_headers(unreachable, "INBOX")
        self.assertTrue(result["ok"])
        self.assertTrue(result["message"].startswith(
            "IMAP unavailable, showing 30 cached headers. Error: IMAP connect failed: "), result["message"])
        self.assertEqual([h["uid"] for h in result["headers"]], list(range(30, 0, -1)))

        self.assertEqual(self.fetch_headers("no-such-account", "INBOX"), {
            "ok": True, "message": "IMAP unavailable, showing 0 cached headers. Error: Account not found: "
            "Query returned no rows", "mailbox": "INBOX", "headers": []})

    def test_new_headers_sorted_by_the_rules(self):
        execute(self.d.db_path, "INSERT INTO sorting_rules (id, name, folder, keywords, match_from, match_subject, "
                "match_body, priority, created_at, updated_at) VALUES ('r1', 'Plain', 'Plains', '[\"plain message\"]', "
                "0, 1, 0, 100, '', '')")
        seed_rows(self.d.db_path, seeded([249], "Vendors"), self.account, "Plain250")
        # The newest 100 are listed; the seeded row keeps its folder, the
        # others are sorted by the rule.
        result = self.fetch_headers(self.account, "Plain250")
        self.assertEqual([(h["uid"], h["folder"]) for h in result["headers"]],
                         [(250, "Plains"), (249, "Vendors")] + [(uid, "Plains") for uid in range(248, 150, -1)])

    def test_clear_cache(self):
        seed_rows(self.d.db_path, seeded([1, 2, 3]), self.account, "Fixtures")
        seed_rows(self.d.db_path, seeded([1]), self.account, "Other")
        clear = {"accountId": self.account, "mailbox": "Fixtures"}
        self.assertEqual(self.d.value("imapClearCache", clear), {"ok": True, "message": "Cleared 3 cached messages"})
        self.assertEqual(self.d.value("imapClearCache", clear), {"ok": True, "message": "Cleared 0 cached messages"})
        self.assertEqual(self.cached_uids("Other"), [1])

    def test_clear_cache_keeps_the_rows_it_could_not_fetch_again(self):
        sock = socket.socket()
        sock.bind((os.environ["VANTARO_IMAP_HOST"], 0))
        closed_port = sock.getsockname()[1]
        sock.close()
        unreachable = self.add_account(port=closed_port)
        kept = "The server could not be reached, so the cached messages were kept: "
        for account, mailbox, reason in [(unreachable, "INBOX", "IMAP connect failed: "),
                                         (self.account, "Nope", "SELECT 'Nope' failed: NO ")]:
            with self.subTest(mailbox=mailbox):
                seed_rows(self.d.db_path, seeded([1, 2, 3]), account, mailbox)
                result = self.d.value("imapClearCache", {"accountId": account, "mailbox": mailbox})
                self.assertFalse(result["ok"])
                self.assertTrue(result["message"].startswith(kept + reason), result["message"])
                self.assertEqual(self.cached_uids(mailbox), [1, 2, 3])

    # ---- message view --------------------------------------------------

    def test_message_on_both_paths_and_seen_on_the_server(self):
        messages, _ = fixture_messages()
        self.fetch_headers(self.account, "Fixtures")  # header rows are not used by the view
        self.log.start()
        fetched = self.fetch_message(self.account, "Fixtures", 2)
        self.assertEqual(fetched["message"], "Loaded message")
        self.assertEqual((fetched["subject"], fetched["from"], fetched["to"], fetched["cc"]),
                         ("Related", "Ana Example <ana@example.test>", "rita@example.test", ""))
        self.assertEqual(fetched["body"], "[HTML message]")
        self.assertEqual(fetched["body_html"], f'<img src="{png_data_url()}"><img src="{png_data_url()}">')
        self.assertTrue(fetched["has_html"])
        self.assertEqual(fetched["raw_source"], messages[1].decode())
        self.assertEqual(fetched["attachments"], [])  # an inline image with a content id
        # The mark-seen job takes the session the fetch gave back.
        # The session that wrote closes its mailbox as it goes back.
        sessions = self.log.sessions(1, commands=6)
        self.assertEqual(sessions, [
            ['SELECT "Fixtures"', "UID FETCH 2 (UID FLAGS BODY.PEEK[])",
             'SELECT "Fixtures"', "UID STORE 2 +FLAGS (\\Seen)", "NOOP", "UNSELECT"],
        ])
        self.assertIn("\\Seen", server_flags("Fixtures", 2))

        [row] = query(self.d.db_path, "SELECT seen, flagged, has_html, size_bytes, typeof(raw_source), raw_source, "
                      "folder, delete_status, needs_reclassify, fetched_at = updated_at, last_classified_at <> '' "
                      "FROM mail_messages WHERE mailbox = 'Fixtures' AND uid = 2")
        self.assertEqual(row, (1, 0, 1, len(messages[1]), "blob", messages[1], "INBOX", "none", 0, 1, 1))

        cached = self.fetch_message(self.account, "Fixtures", 2)
        self.assertEqual(cached, dict(fetched, message="Loaded message (cached)"))

    def test_record_without_its_source_and_the_source_read_from_the_cache(self):
        messages, _ = fixture_messages()
        args = lambda uid: {"accountId": self.account, "mailbox": "Fixtures", "uid": uid}
        # Fetched from the server without the source, then read from the
        # cache with and without it; 4 holds Latin-1 bytes.
        for uid in (2, 4):
            lean = self.d.value("imapFetchMessage", dict(args(uid), withSource=False))
            self.assertEqual(lean["message"], "Loaded message")
            full = self.fetch_message(self.account, "Fixtures", uid)
            self.assertEqual(list(full)[12], "raw_source")
            self.assertEqual(list(lean), [k for k in full if k != "raw_source"])
            self.assertEqual(lean, {k: v for k, v in full.items() if k not in ("raw_source", "message")} |
                             {"message": "Loaded message"})
            self.assertEqual(self.d.value("imapFetchMessage", dict(args(uid), withSource=True)), full)
            cached_lean = self.d.value("imapFetchMessage", dict(args(uid), withSource=False))
            self.assertEqual(cached_lean, dict(lean, message="Loaded message (cached)"))
            # The read marks nothing.
            execute(self.d.db_path, "UPDATE mail_messages SET seen = 0 WHERE uid = ?", (uid,))
            self.assertEqual(self.d.value("imapReadRawSource", args(uid)),
                             {"ok": True, "message": "Loaded raw source (cached)", "raw_source": full["raw_source"]})
            self.assertEqual(query(self.d.db_path, "SELECT seen FROM mail_messages WHERE uid = ?", (uid,)), [(0,)])
        self.assertEqual(full["raw_source"], messages[3].decode("utf-8", "replace"))
        self.assertEqual(self.d.value("imapReadRawSource", args(99)),
                         {"ok": False, "message": "Cached message not found: Query returned no rows"})
        status, text = self.d.call("imapFetchMessage", dict(args(2), withSource="no"))
        self.assertEqual((status, text.startswith("invalid args `withSource` for command `imapFetchMessage`")),
                         ("rejected", True), text)

    def test_flagged_message_and_the_cached_seen_flag(self):
        fetched = self.fetch_message(self.account, "Fixtures", 7)
        self.assertEqual((fetched["body"], fetched["has_html"]), ("Important.", False))
        self.assertEqual(query(self.d.db_path, "SELECT seen, flagged FROM mail_messages WHERE uid = 7"), [(1, 1)])
        execute(self.d.db_path, "UPDATE mail_messages SET seen = 0, security_reasons = 'not json' WHERE uid = 7")
        cached = self.fetch_message(self.account, "Fixtures", 7)
        self.assertEqual((cached["message"], cached["security_reasons"]), ("Loaded message (cached)", []))
        self.assertEqual(query(self.d.db_path, "SELECT seen FROM mail_messages WHERE uid = 7"), [(1,)])

    def test_latin1_body_and_attachments_byte_for_byte(self):
        latin = self.fetch_message(self.account, "Fixtures", 4)
        self.assertEqual((latin["subject"], latin["body"]), ("Café", "Café crème brûlée"))
        self.assertEqual(latin["attachments"], [{
            "partIndex": "2", "filename": "notes.txt", "contentType": "text/plain", "sizeBytes": len(LATIN1_NOTE),
            "contentId": "", "disposition": "attachment", "isInline": False}])
        self.assertEqual(self.download(self.account, "Fixtures", 4, "2"), ("resolved", list(LATIN1_NOTE)))
        # The 8-bit source is kept as sent and shown with its bad bytes replaced.
        self.assertIn("Caf\ufffd cr\ufffdme", latin["raw_source"])

        report = self.fetch_message(self.account, "Fixtures", 3)
        self.assertEqual(report["attachments"], [{
            "partIndex": "2", "filename": "report.pdf", "contentType": "application/pdf", "sizeBytes": len(PDF),
            "contentId": "", "disposition": "attachment", "isInline": False}])
        self.assertEqual(self.download(self.account, "Fixtures", 3, "2"), ("resolved", list(PDF)))
        # Any part can be downloaded, the text part and the root too.
        self.assertEqual(self.download(self.account, "Fixtures", 3, "1"), ("resolved", list(b"See the report.")))
        self.assertEqual(self.download(self.account, "Fixtures", 3, "2.1"),
                         ("rejected", "Attachment part '2.1' not found"))

        # A byte outside the Base64 alphabet is skipped, as RFC 2045 asks.
        damaged = self.fetch_message(self.account, "Fixtures", 6)
        self.assertEqual([(a["filename"], a["sizeBytes"]) for a in damaged["attachments"]], [("broken.bin", 5)])
        self.assertEqual(self.download(self.account, "Fixtures", 6, "2"), ("resolved", [0, 1, 2, 3, 4]))

    def test_latin1_and_ascii_labels_read_as_windows_1252(self):
        m = self.fetch_message(self.account, "Charsets", 1)
        self.assertEqual((m["subject"], m["body"], m["body_html"]),
                         ("We\u2019ve improved \u201cSearch\u201d", "We\u2019ve improved \u201cSearch\u201d",
                          "<p>\u201cSearch\u201d is faster</p>"))
        self.assertEqual([a["filename"] for a in m["attachments"]], ["\u201cnotes\u201d.txt"])
        # The listed subject was read the same way.
        self.assertEqual([h["subject"] for h in self.fetch_headers(self.account, "Charsets")["headers"]],
                         ["Names", "We\u2019ve improved \u201cSearch\u201d"])

    def test_attachment_names_lose_hidden_characters(self):
        m = self.fetch_message(self.account, "Charsets", 2)
        self.assertEqual([(a["partIndex"], a["filename"], a["isInline"]) for a in m["attachments"]],
                         [("2", "invoicegpj.exe", False), ("3", "ab.txt", True), ("4", "attachment", False)])
        self.assertEqual(self.download(self.account, "Charsets", 2, "2"), ("resolved", list(b"MZ")))

    def test_folded_subject_and_alternative_bodies(self):
        folded = self.fetch_message(self.account, "Fixtures", 5)
        self.assertEqual(folded["subject"], "Grüße aus Köln 🌍")
        self.assertEqual(folded["date"], "Wed, 3 Jan 2024 11:00:00 +0100 (CET)")
        alternative = self.fetch_message(self.account, "Fixtures", 1)
        self.assertEqual((alternative["body"], alternative["body_html"], alternative["has_html"]),
                         ("Plain version &amp; more", "<p>HTML version</p>", True))

    def test_download_failures(self):
        args = {"accountId": self.account, "mailbox": "Fixtures", "uid": 1, "partIndex": ""}
        self.assertEqual(self.d.call("imapDownloadAttachment", args),
                         ("rejected", "Cached message not found: Query returned no rows"))
        self.fetch_headers(self.account, "Fixtures")
        execute(self.d.db_path, "UPDATE mail_messages SET body_text = 'kept' WHERE uid = 1")
        self.assertEqual(self.d.call("imapDownloadAttachment", args), ("rejected", "Cached raw source is empty"))
        # A cached row with a body but no source is shown from the cache.
        cached = self.fetch_message(self.account, "Fixtures", 1)
        self.assertEqual((cached["message"], cached["body"], cached["attachments"]),
                         ("Loaded message (cached)", "kept", []))
        execute(self.d.db_path, "UPDATE mail_messages SET raw_source = 'no header line' WHERE uid = 1")
        self.assertEqual(self.d.call("imapDownloadAttachment", args),
                         ("rejected", "Failed to parse cached raw source: no message headers found"))

    def test_message_failures(self):
        result = self.fetch_message(self.account, "Nope", 1)
        self.assertFalse(result["ok"])
        self.assertTrue(result["message"].startswith("SELECT 'Nope' failed: NO "), result["message"])
        self.assertEqual(len(result), 17)
        self.assertEqual(self.fetch_message("no-such-account", "INBOX", 1)["message"],
                         "Account not found: Query returned no rows")
        # A UID the server does not have: answered, not stored, job started.
        self.log.start()
        missing = self.fetch_message(self.account, "Fixtures", 99)
        self.assertEqual((missing["ok"], missing["message"], missing["body"], missing["security_level"]),
                         (True, "Loaded message", "", "safe"))
        self.assertEqual(self.cached_uids("Fixtures"), [])
        # The fetch and the job on one session. The session of the refused
        # SELECT above is logged out on a thread of its own and may send
        # its LOGOUT after the mark: that line is no command of this fetch.
        deadline = time.time() + 10
        while True:
            sessions = [s for s in self.log.sessions(1) if s != ["LOGOUT"]]
            if sum(map(len, sessions)) >= 6 or time.time() > deadline:
                break
            time.sleep(0.05)
        self.assertEqual(sessions[0][2:],
                         ['SELECT "Fixtures"', "UID STORE 99 +FLAGS (\\Seen)", "NOOP", "UNSELECT"])


if __name__ == "__main__":
    unittest.main()
