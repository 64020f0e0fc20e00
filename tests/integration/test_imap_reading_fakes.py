"""Reading mail against a scripted IMAP server, for what Dovecot never
sends: a refused listing of the newest UIDs and a refused FETCH, listing
answers for other message numbers, FETCH answers without a UID or a
section, an empty FETCH answer, an answer for another UID, and a source
with bare line feeds (Dovecot always sends CR LF)."""

import os
import sqlite3
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import fakes  # noqa: E402
import mailtest  # noqa: E402
from reading_support import ReadingTestCase  # noqa: E402
from support import query  # noqa: E402

HEADER_ITEMS = "(UID FLAGS BODY.PEEK[HEADER.FIELDS (SUBJECT FROM DATE)])"


def literal(data):
    return b"{%d}\r\n" % len(data) + data


def fetch_line(seq, items):
    return b"* %d FETCH (" % seq + items + b")\r\n"


class ReadingAgainstScriptedServer(ReadingTestCase):
    @classmethod
    def setUpClass(cls):
        mailtest.require_servers()
        super().setUpClass()

    def serve(self, script):
        server = fakes.ScriptedImap(answers=script)
        self.addCleanup(server.close)
        return server, self.add_account(host=server.host, port=server.port)

    def commands(self, server):
        """The commands the server got, tags dropped, LOGIN left out."""
        out = []
        for line in server.commands:
            command = line.partition(" ")[2]
            if not command.startswith("LOGIN"):
                out.append(command)
        return out

    def wait_for_commands(self, server, count):
        deadline = time.time() + 10
        while len(self.commands(server)) < count and time.time() < deadline:
            time.sleep(0.02)
        return self.commands(server)

    def test_refused_search_and_fetch_fall_back(self):
        server, account = self.serve({"FETCH": (b"", "NO listing refused")})
        self.seed_rows(account, "INBOX", [1, 2])
        self.assertEqual(self.fetch_headers(account, "INBOX")["message"],
                         "UID SEARCH failed, showing 2 cached headers. Error: NO listing refused")

        server, account = self.serve({"FETCH": (fakes.numbered_uids(3, 4), "OK done"),
                                      "UID FETCH": (b"", "NO [SERVERBUG] fetch refused")})
        result = self.fetch_headers(account, "INBOX")
        self.assertEqual((result["ok"], result["message"], result["headers"]),
                         (True, "FETCH failed, showing 0 cached headers. Error: NO [SERVERBUG] fetch refused", []))
        self.assertEqual(self.commands(server), ['SELECT "INBOX"', "FETCH 1:3 (UID)",
                                                 "UID FETCH 3,4 " + HEADER_ITEMS, "LOGOUT"])
        message = self.fetch_message(account, "INBOX", 3)
        self.assertEqual((message["ok"], message["message"]),
                         (False, "UID FETCH failed: NO [SERVERBUG] fetch refused"))

    def test_answers_without_uid_or_section_are_skipped(self):
        good = b"SUBJECT: Hello\r\nFrom:  \r\nSubject: Again\r\nDate: Fri, 5 Jan 2024 09:00:00 +0000\r\n\r\n"
        fetch = (fetch_line(1, b"FLAGS (\\Seen) BODY[HEADER.FIELDS (SUBJECT FROM DATE)] " +
                            literal(b"Subject: no uid\r\n\r\n")) +
                 fetch_line(2, b"UID 2 FLAGS (\\Flagged)") +
                 fetch_line(3, b'UID 3 FLAGS (\\Seen \\Flagged) BODY[HEADER.FIELDS ("SUBJECT" "FROM" "DATE")] ' +
                            literal(good)))
        server, account = self.serve({"FETCH": (fakes.numbered_uids(1, 2, 3), "OK done"),
                                      "UID FETCH": (fetch, "OK done")})
        result = self.fetch_headers(account, "INBOX")
        self.assertEqual(result["message"], "Loaded 1 headers")
        self.assertEqual(result["headers"], [{"uid": 3, "subject": "Again", "from": "",
                                              "date": "Fri, 5 Jan 2024 09:00:00 +0000", "seen": True,
                                              "flagged": True, "folder": "INBOX"}])

    def test_newest_uids_at_or_below_the_cached_maximum_are_not_new(self):
        server, account = self.serve({"FETCH": (fakes.numbered_uids(3, 4, 5), "OK done")})
        self.seed_rows(account, "INBOX", [4, 5])
        result = self.fetch_headers(account, "INBOX")
        self.assertEqual(result["message"], "No new messages on server. Loaded 2 cached headers.")
        self.assertEqual(self.commands(server), ['SELECT "INBOX"', "FETCH 1:3 (UID)", "LOGOUT"])

    def test_listing_takes_one_uid_per_message_number_asked_for(self):
        # The mailbox holds 3 messages: answers for other numbers, without a
        # UID, with UID 0 or repeated add nothing.
        listing = (fetch_line(0, b"UID 40") + fetch_line(1, b"UID 0") + fetch_line(2, b"FLAGS (\\Seen)") +
                   fetch_line(3, b"UID 7") + fetch_line(3, b"UID 7 FLAGS ()") + fetch_line(4, b"UID 9"))
        headers = fetch_line(3, b"UID 7 BODY[HEADER.FIELDS (SUBJECT FROM DATE)] " + literal(b"Subject: s\r\n\r\n"))
        server, account = self.serve({"FETCH": (listing, "OK done"), "UID FETCH": (headers, "OK done")})
        self.assertEqual(self.fetch_headers(account, "INBOX")["message"], "Loaded 1 headers")
        self.assertEqual(self.commands(server), ['SELECT "INBOX"', "FETCH 1:3 (UID)",
                                                 "UID FETCH 7 " + HEADER_ITEMS, "LOGOUT"])

    def test_empty_fetch_answer_stores_nothing_and_still_marks_seen(self):
        server, account = self.serve({"UID FETCH": (b"", "OK nothing")})
        result = self.fetch_message(account, "INBOX", 9)
        self.assertEqual((result["ok"], result["message"], result["subject"], result["attachments"]),
                         (True, "Loaded message", "", []))
        self.assertEqual(self.cached_uids("INBOX"), [])
        self.assertEqual(self.wait_for_commands(server, 7), [
            'SELECT "INBOX"', "UID FETCH 9 (UID FLAGS BODY.PEEK[])", "LOGOUT",
            'SELECT "INBOX"', "UID STORE 9 +FLAGS (\\Seen)", "NOOP", "LOGOUT"])

    def test_answer_without_section_and_for_another_uid(self):
        server, account = self.serve({"UID FETCH": (fetch_line(1, b"UID 1 FLAGS (\\Flagged)"), "OK done")})
        result = self.fetch_message(account, "INBOX", 1)
        self.assertEqual((result["message"], result["body"], result["raw_source"]), ("Loaded message", "", ""))
        self.assertEqual(query(self.d.db_path, "SELECT seen, flagged, typeof(raw_source), size_bytes FROM mail_messages"),
                         [(1, 1, "text", 0)])

        source = b"Subject: Other\r\n\r\nAnswered for UID 77"
        server, account = self.serve({"UID FETCH": (fetch_line(1, b"UID 77 BODY[] " + literal(source)), "OK done")})
        result = self.fetch_message(account, "INBOX", 5)
        self.assertEqual((result["uid"], result["subject"], result["body"]), (5, "Other", "Answered for UID 77"))
        self.assertEqual(query(self.d.db_path, "SELECT uid, flagged FROM mail_messages WHERE account_id = ?1",
                               (account,)), [(5, 0)])

    def test_no_lock_is_held_while_the_server_is_awaited(self):
        # While the server holds back its FETCH answer, another connection
        # writes at once (no busy wait): neither command keeps a read open.
        results = []

        def answer_after_a_write(untagged):
            def answer():
                conn = sqlite3.connect(self.d.db_path, timeout=0)
                try:
                    conn.execute("UPDATE app_sync_state SET updated_at = updated_at")
                    conn.commit()
                    results.append("written")
                except sqlite3.OperationalError as e:
                    results.append(str(e))
                finally:
                    conn.close()
                return untagged, "OK done"
            return answer

        headers = fetch_line(1, b"UID 6 BODY[HEADER.FIELDS (SUBJECT FROM DATE)] " + literal(b"Subject: s\r\n\r\n"))
        server, account = self.serve({"FETCH": (fakes.numbered_uids(6), "OK done"),
                                      "UID FETCH": answer_after_a_write(headers)})
        self.seed_rows(account, "INBOX", [5])
        self.assertEqual(self.fetch_headers(account, "INBOX")["message"], "Loaded 2 headers")
        # The cached row of UID 6 now has no body or source: it is read,
        # then the message is fetched.
        source = fetch_line(1, b"UID 6 BODY[] " + literal(b"Subject: s\r\n\r\nbody"))
        server.answers["UID FETCH"] = answer_after_a_write(source)
        self.assertEqual(self.fetch_message(account, "INBOX", 6)["message"], "Loaded message")
        self.assertEqual(results, ["written", "written"])

    def test_bare_line_feeds_make_the_whole_source_the_header_block(self):
        source = b"Subject: first\nFrom: a@b.test\n\nbody line\nSubject: in body\n"
        server, account = self.serve({"UID FETCH": (fetch_line(1, b"UID 1 BODY[] " + literal(source)), "OK done")})
        result = self.fetch_message(account, "INBOX", 1)
        self.assertEqual((result["subject"], result["from"], result["body"]),
                         ("in body", "a@b.test", "body line\nSubject: in body"))


if __name__ == "__main__":
    unittest.main()
