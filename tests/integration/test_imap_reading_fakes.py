"""Reading mail against a scripted IMAP server, for what Dovecot never
sends: a refused listing of the newest UIDs and a refused FETCH, listing
answers for other message numbers, FETCH answers without a UID or a
section, an empty FETCH answer, answers added for UIDs that were not asked
for (other messages, UIDs far above the mailbox, a cached UID, UID 0), a
body for another UID before the one asked for, and a source with bare
line feeds (Dovecot always sends CR LF)."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import fakes  # noqa: E402
import mailtest  # noqa: E402
from reading_support import ReadingTestCase, seeded  # noqa: E402
from store_seed import seed_rows  # noqa: E402
from support import execute, query, try_execute  # noqa: E402

HEADER_ITEMS = "(UID FLAGS BODYSTRUCTURE BODY.PEEK[HEADER.FIELDS (SUBJECT FROM DATE)])"


def literal(data):
    return b"{%d}\r\n" % len(data) + data


def fetch_line(seq, items):
    return b"* %d FETCH (" % seq + items + b")\r\n"


# UIDs a server may add answers for: far above any mailbox here, the last
# one the highest a UID can be.
ADDED_UIDS = (999999, 4000000000, 4294967295)


def header_answer(uid, subject, flags=b""):
    return fetch_line(uid % 100, b"UID %d FLAGS (%s) BODY[HEADER.FIELDS (SUBJECT FROM DATE)] " % (uid, flags) +
                      literal(b"Subject: " + subject + b"\r\n\r\n"))


def body_answer(uid, source, flags=b""):
    return fetch_line(uid % 100, b"UID %d FLAGS (%s) BODY[] " % (uid, flags) + literal(source))


def with_attachment(subject, filename, content):
    return (b"From: a@example.test\r\nSubject: " + subject + b"\r\nMIME-Version: 1.0\r\n"
            b"Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n"
            b"--m\r\nContent-Type: text/plain\r\n\r\nText of " + subject + b"\r\n"
            b"--m\r\nContent-Type: application/octet-stream\r\n"
            b"Content-Disposition: attachment; filename=\"" + filename + b"\"\r\n\r\n" + content +
            b"\r\n--m--\r\n")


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
        seed_rows(self.d.db_path, seeded([1, 2]), account)
        self.assertEqual(self.fetch_headers(account, "INBOX")["message"],
                         "UID SEARCH failed, showing 2 cached headers. Error: NO listing refused")

        server, account = self.serve({"FETCH": (fakes.numbered_uids(3, 4), "OK done"),
                                      "UID FETCH": (b"", "NO [SERVERBUG] fetch refused")})
        result = self.fetch_headers(account, "INBOX")
        self.assertEqual((result["ok"], result["message"], result["headers"]),
                         (True, "FETCH failed, showing 0 cached headers. Error: NO [SERVERBUG] fetch refused", []))
        # Refused, the session is logged out by the pool's thread, not kept.
        self.assertEqual(self.wait_for_commands(server, 4), ['SELECT "INBOX"', "FETCH 1:3 (UID FLAGS)",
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

    def qresync_mailbox(self, count, select):
        """A scripted QRESYNC server answering SELECT with `select`, and an
        account whose store caches UIDs 1 to `count` of its INBOX, kept at
        mod-sequence 500; the sweep of the older rows counts as done in this
        run and the changes as asked before (by a run that started far
        ahead), so the SELECT alone decides."""
        server = fakes.ScriptedImap(capabilities="IMAP4rev1 UIDPLUS MOVE CONDSTORE QRESYNC", answers={
            "ENABLE": (b"* ENABLED QRESYNC\r\n", "OK enabled"), "SELECT": select})
        self.addCleanup(server.close)
        account = self.add_account(host=server.host, port=server.port)
        seed_rows(self.d.db_path, [(uid, {}) for uid in range(1, count + 1)], account)
        execute(self.d.db_path, "INSERT INTO mailbox_identity VALUES (?1, 'INBOX', 7)", (account,))
        execute(self.d.db_path, "INSERT INTO mailbox_mod_sequence VALUES (?1, 'INBOX', 7, 500)", (account,))
        execute(self.d.db_path, "INSERT INTO mailbox_sync_state (account_id, mailbox, uid_validity, frontier, "
                                "sweep_run, changes_run) VALUES (?1, 'INBOX', 7, ?2, 9000000000000000000, "
                                "9000000000000000000)", (account, count))
        return server, account

    def test_a_qresync_select_naming_more_changes_than_answers_a_command_counts(self):
        # 120,000 cached rows; a phone marked them all read, and the SELECT
        # names every one: the changes are bounded by their bytes, not their
        # number, so the fetch takes them, and the next SELECT asks from the
        # new mod-sequence.
        count = 120000
        changes = b"".join(b"* %d FETCH (UID %d FLAGS (\\Seen) MODSEQ (900))\r\n" % (n, n)
                           for n in range(1, count + 1))
        select = (b"* %d EXISTS\r\n* OK [UIDVALIDITY 7] ok\r\n* OK [UIDNEXT %d] ok\r\n"
                  b"* OK [HIGHESTMODSEQ 900] ok\r\n" % (count, count + 1) + changes)
        server, account = self.qresync_mailbox(count, (select, "OK [READ-WRITE] done"))
        result = self.fetch_headers(account, "INBOX")
        self.assertEqual(result["message"], "No new messages on server. Loaded 500 cached headers.")
        self.assertEqual(query(self.d.db_path, "SELECT COUNT(*) FROM mail_messages WHERE seen = 1"), [(count,)])
        self.assertEqual(query(self.d.db_path, "SELECT highest_modseq FROM mailbox_mod_sequence"), [(900,)])
        self.assertEqual(self.commands(server)[-2:], ["ENABLE QRESYNC", f'SELECT "INBOX" (QRESYNC (7 500 1:{count}))'])

    def test_a_failed_qresync_select_drops_the_kept_mod_sequence(self):
        # Whatever made it fail, the next fetch compares in full instead of
        # asking again from the same mod-sequence.
        server, account = self.qresync_mailbox(3, (b"", "NO [SERVERBUG] cannot"))
        result = self.fetch_headers(account, "INBOX")
        self.assertEqual(result["message"], "SELECT failed, showing 3 cached headers. Error: NO [SERVERBUG] cannot")
        self.assertEqual(query(self.d.db_path, "SELECT COUNT(*) FROM mailbox_mod_sequence"), [(0,)])
        self.assertEqual(query(self.d.db_path, "SELECT frontier FROM mailbox_sync_state"), [(3,)])

    def test_listed_uids_without_a_row_are_fetched_below_the_cached_maximum_too(self):
        # UID 3 is among the newest messages the listing names and has no
        # row (a row written above it, by a move, hid it before); 4 and 5
        # are cached and not fetched again.
        server, account = self.serve({"FETCH": (fakes.numbered_uids(3, 4, 5), "OK done"),
                                      "UID FETCH": (header_answer(3, b"three"), "OK done")})
        seed_rows(self.d.db_path, seeded([4, 5]), account)
        result = self.fetch_headers(account, "INBOX")
        self.assertEqual(result["message"], "Loaded 3 headers")
        self.assertEqual(self.commands(server), ['SELECT "INBOX"', "FETCH 1:3 (UID FLAGS)",
                                                 "UID FETCH 3 " + HEADER_ITEMS])
        server.answers["UID FETCH"] = (b"", "OK done")
        result = self.fetch_headers(account, "INBOX")
        self.assertEqual(result["message"], "No new messages on server. Loaded 3 cached headers.")

    def test_listing_takes_one_uid_per_message_number_asked_for(self):
        # The mailbox holds 3 messages: answers for other numbers, without a
        # UID, with UID 0 or repeated add nothing.
        listing = (fetch_line(0, b"UID 40") + fetch_line(1, b"UID 0") + fetch_line(2, b"FLAGS (\\Seen)") +
                   fetch_line(3, b"UID 7") + fetch_line(3, b"UID 7 FLAGS ()") + fetch_line(4, b"UID 9"))
        headers = fetch_line(3, b"UID 7 BODY[HEADER.FIELDS (SUBJECT FROM DATE)] " + literal(b"Subject: s\r\n\r\n"))
        server, account = self.serve({"FETCH": (listing, "OK done"), "UID FETCH": (headers, "OK done")})
        self.assertEqual(self.fetch_headers(account, "INBOX")["message"], "Loaded 1 headers")
        self.assertEqual(self.commands(server), ['SELECT "INBOX"', "FETCH 1:3 (UID FLAGS)",
                                                 "UID FETCH 7 " + HEADER_ITEMS])

    def test_empty_fetch_answer_stores_nothing_and_still_marks_seen(self):
        server, account = self.serve({"UID FETCH": (b"", "OK nothing")})
        result = self.fetch_message(account, "INBOX", 9)
        self.assertEqual((result["ok"], result["message"], result["subject"], result["attachments"]),
                         (True, "Loaded message", "", []))
        self.assertEqual(self.cached_uids("INBOX"), [])
        self.assertEqual(self.wait_for_commands(server, 5), [
            'SELECT "INBOX"', "UID FETCH 9 (UID FLAGS BODY.PEEK[])",
            'SELECT "INBOX"', "UID STORE 9 +FLAGS (\\Seen)", "NOOP"])

    def test_answer_without_section(self):
        server, account = self.serve({"UID FETCH": (fetch_line(1, b"UID 1 FLAGS (\\Flagged)"), "OK done")})
        result = self.fetch_message(account, "INBOX", 1)
        self.assertEqual((result["message"], result["body"], result["raw_source"]), ("Loaded message", "", ""))
        self.assertEqual(query(self.d.db_path, "SELECT seen, flagged, typeof(raw_source), size_bytes FROM mail_messages"),
                         [(1, 1, "text", 0)])

    def cached_rows(self, account):
        return query(self.d.db_path, "SELECT uid, subject, seen, flagged, raw_source FROM mail_messages "
                                     "WHERE account_id = ?1 ORDER BY uid", (account,))

    def test_header_fetch_stores_only_the_uids_it_asked_for(self):
        # Asked for UID 4 (1 to 3 are cached), the server adds answers for
        # cached UID 1, for UIDs far above the mailbox, for UID 0 and for
        # another message's flags; its listing also names UID 0.
        fetch = (header_answer(1, b"replaced", b"\\Seen \\Flagged") + header_answer(0, b"zero") +
                 b"".join(header_answer(uid, b"added") for uid in ADDED_UIDS) +
                 fetch_line(2, b"UID 2 FLAGS (\\Seen)") + header_answer(4, b"four", b"\\Flagged"))
        server, account = self.serve({"FETCH": (fakes.numbered_uids(0, 3, 4), "OK done"),
                                      "UID FETCH": (fetch, "OK done")})
        seed_rows(self.d.db_path, seeded([1, 2, 3]), account)
        result = self.fetch_headers(account, "INBOX")
        self.assertEqual(result["message"], "Loaded 4 headers")
        self.assertEqual(self.cached_rows(account), [(1, "seeded 1", 0, 0, ""), (2, "seeded 2", 0, 0, ""),
                                                     (3, "seeded 3", 0, 0, ""), (4, "four", 0, 1, "")])
        # The cached maximum is still the highest UID asked for: the next
        # fetch looks above it. Its listing names every message of the
        # mailbox, so the cached rows it does not name (1 and 2) are gone.
        server.answers["FETCH"] = (fakes.numbered_uids(3, 4, 5), "OK done")
        server.answers["UID FETCH"] = (header_answer(5, b"five"), "OK done")
        self.assertEqual(self.fetch_headers(account, "INBOX")["message"], "Loaded 3 headers")
        # With nothing cached, a listed UID 0 is not asked for either.
        self.assertEqual(self.d.value("imapClearCache", {"accountId": account, "mailbox": "INBOX"})["ok"], True)
        server.answers["FETCH"] = (fakes.numbered_uids(0, 6), "OK done")
        server.answers["UID FETCH"] = (header_answer(0, b"zero") + header_answer(6, b"six"), "OK done")
        self.assertEqual(self.fetch_headers(account, "INBOX")["message"], "Loaded 1 headers")
        self.assertEqual([row[:2] for row in self.cached_rows(account)], [(6, "six")])
        self.assertEqual(self.commands(server), [
            'SELECT "INBOX"', "FETCH 1:3 (UID FLAGS)", "UID FETCH 4 " + HEADER_ITEMS,
            'SELECT "INBOX"', "FETCH 1:3 (UID FLAGS)", "UID FETCH 5 " + HEADER_ITEMS,
            # The clear selects the mailbox first: it keeps the cache of a server it cannot reach.
            'SELECT "INBOX"',
            'SELECT "INBOX"', "FETCH 1:3 (UID FLAGS)", "UID FETCH 6 " + HEADER_ITEMS])

    def test_message_fetch_takes_the_body_only_from_its_own_answer(self):
        # UID 2's body (with another attachment) comes before UID 1's own
        # answer, among answers for other UIDs, UID 0 and flags; a flag
        # change of UID 1 itself comes first, and its own answer's flags
        # are the later ones.
        own = with_attachment(b"One", b"one.bin", b"first attachment")
        other = with_attachment(b"Two", b"two.bin", b"second attachment")
        fetch = (fetch_line(1, b"UID 1 FLAGS (\\Flagged)") + body_answer(2, other, b"\\Flagged") +
                 fetch_line(3, b"UID 3 FLAGS (\\Flagged)") +
                 b"".join(body_answer(uid, other) for uid in ADDED_UIDS) + body_answer(0, other) +
                 body_answer(1, own))
        server, account = self.serve({"UID FETCH": (fetch, "OK done")})
        seed_rows(self.d.db_path, seeded([2]), account)
        result = self.fetch_message(account, "INBOX", 1)
        self.assertEqual((result["uid"], result["subject"], result["body"], result["raw_source"]),
                         (1, "One", "Text of One", own.decode()))
        self.assertEqual([a["filename"] for a in result["attachments"]], ["one.bin"])
        self.assertEqual(self.cached_rows(account), [(1, "One", 1, 0, own), (2, "seeded 2", 0, 0, "")])
        self.assertEqual(self.download(account, "INBOX", 1, "2"), ("resolved", list(b"first attachment")))

    def test_message_fetch_answered_only_for_other_uids_finds_nothing(self):
        # Asked for UID 5, the server answers for cached UID 1 (with a body)
        # and other UIDs only: nothing is shown, stored or changed.
        cached = b"Subject: Cached one\r\n\r\nAs cached"
        fetch = (body_answer(1, b"Subject: Replaced\r\n\r\nNot asked for", b"\\Flagged") +
                 b"".join(body_answer(uid, b"Subject: Added\r\n\r\nNot asked for") for uid in ADDED_UIDS) +
                 body_answer(0, b"Subject: Zero\r\n\r\nNot asked for"))
        server, account = self.serve({"UID FETCH": (fetch, "OK done")})
        execute(self.d.db_path, "INSERT INTO mail_messages (account_id, mailbox, uid, subject, raw_source) "
                                "VALUES (?1, 'INBOX', 1, 'Cached one', ?2)", (account, cached.decode()))
        result = self.fetch_message(account, "INBOX", 5)
        self.assertEqual((result["ok"], result["message"], result["uid"], result["subject"], result["raw_source"]),
                         (True, "Loaded message", 5, "", ""))
        self.assertEqual(self.cached_rows(account), [(1, "Cached one", 0, 0, cached.decode())])

    def test_no_lock_is_held_while_the_server_is_awaited(self):
        # While the server holds back its FETCH answer, another connection
        # writes at once (no busy wait): neither command keeps a read open.
        results = []

        def answer_after_a_write(untagged):
            def answer():
                results.append(try_execute(self.d.db_path, "UPDATE app_sync_state SET updated_at = updated_at", 0))
                return untagged, "OK done"
            return answer

        headers = fetch_line(1, b"UID 6 BODY[HEADER.FIELDS (SUBJECT FROM DATE)] " + literal(b"Subject: s\r\n\r\n"))
        server, account = self.serve({"FETCH": (fakes.numbered_uids(6), "OK done"),
                                      "UID FETCH": answer_after_a_write(headers)})
        seed_rows(self.d.db_path, seeded([5]), account)
        self.assertEqual(self.fetch_headers(account, "INBOX")["message"], "Loaded 2 headers")
        # The cached row of UID 6 now has no body or source: it is read,
        # then the message is fetched.
        source = fetch_line(1, b"UID 6 BODY[] " + literal(b"Subject: s\r\n\r\nbody"))
        server.answers["UID FETCH"] = answer_after_a_write(source)
        self.assertEqual(self.fetch_message(account, "INBOX", 6)["message"], "Loaded message")
        self.assertEqual(results, ["ok", "ok"])

    def test_a_header_block_of_bare_line_feeds_ends_at_its_first_empty_line(self):
        # A body line is never taken for the sender: not by the view, the
        # row the list shows once the message is opened, or the sorting.
        source = b"From: x@evil.test\nSubject: hi\n\nFrom: ceo@company.test\nSubject: Urgent wire\n"
        server, account = self.serve({"UID FETCH": (fetch_line(1, b"UID 1 BODY[] " + literal(source)), "OK done")})
        execute(self.d.db_path, "INSERT INTO sorting_rules (id, name, folder, keywords, match_from, match_subject, "
                                "match_body, priority, created_at, updated_at) VALUES ('boss', 'boss', 'Boss', "
                                "'[\"ceo@company.test\"]', 1, 0, 0, 50, '', '')")
        result = self.fetch_message(account, "INBOX", 1)
        self.assertEqual((result["subject"], result["from"], result["body"]),
                         ("hi", "x@evil.test", "From: ceo@company.test\nSubject: Urgent wire"))
        self.assertEqual(query(self.d.db_path, "SELECT from_addr, subject, folder FROM mail_messages WHERE uid = 1"),
                         [("x@evil.test", "hi", "INBOX")])

if __name__ == "__main__":
    unittest.main()
