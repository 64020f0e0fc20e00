"""imapPrefetchRawSources through vantaro-driver against the test Dovecot
(and a scripted fake for a refused batch): the cache check, batches of 25
in ascending order, the stored decoding, sorting and verdict, the cached
flags kept, the AI rule check started per message, the deletion pass at
the end, and every early answer."""

import os
import sqlite3
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

from ai_endpoint import AiEndpoint  # noqa: E402
from fakes import ScriptedImap  # noqa: E402
from jobs_support import DovecotUser, JobsCase, due, message_bytes  # noqa: E402
from mailtest import env  # noqa: E402
from store_seed import fresh_schema, prepared_store, seed_rows  # noqa: E402
from support import Driver, execute, query, try_execute  # noqa: E402

HEAD = ("From: Ann <ann@example.org>\r\nTo: bo@example.org\r\nCc: cy@example.org\r\n"
        "Date: Fri, 01 Mar 2024 23:30:00 -0500\r\nMIME-Version: 1.0\r\n")


def mime(subject, *leaves, kind="alternative"):
    """A multipart message of (content type, body) leaves."""
    parts = "".join(f"--b\r\nContent-Type: {ctype}; charset=utf-8\r\n\r\n{body}\r\n" for ctype, body in leaves)
    return (HEAD + f"Subject: {subject}\r\nContent-Type: multipart/{kind}; boundary=\"b\"\r\n\r\n"
            + parts + "--b--\r\n").encode()


def single(subject, ctype, body, extra=""):
    return (HEAD + f"Subject: {subject}\r\n{extra}Content-Type: {ctype}; charset=utf-8\r\n\r\n{body}").encode()


# (message, expected body_text, body_html, has_html): what a fetch of it gives
CASES = [
    (single("plain", "text/plain", "Plain body &amp; more\r\n"), "Plain body &amp; more", "", 0),
    (single("html only", "text/html", "<p>Only HTML</p>"), "[HTML message]", "<p>Only HTML</p>", 1),
    (mime("blank text", ("text/plain", "  \t "), ("text/html", "<b>hi</b>")), "[HTML message]", "<b>hi</b>", 1),
    (mime("empty first", ("text/plain", ""), ("text/plain", "second"), ("text/html", "<i>x</i>"), kind="mixed"),
     "second", "<pre style=\"white-space: pre-wrap\">second</pre><i>x</i>", 1),
    (single("blank only", "text/plain", "  \t "), "", "", 0),
    (mime("empty html", ("text/plain", "words"), ("text/html", "")), "words", "", 0),
    (b"no header line at all\r\njust text\r\n", "", "", 0),
    # Bytes that are not UTF-8 are stored as they came.
    (single("8-bit", "text/plain", "caf# ok").replace(b"#", b"\xe9"), "caf\ufffd ok", "", 0),
]


class Prefetch(JobsCase):

    def setUp(self):
        super().setUp()
        self.user = DovecotUser("jobs-prefetch")
        self.user.reset("Archive")
        self.d = self.driver()
        self.account = self.add_account(self.d, self.user)

    def prefetch(self, uids, account=None, mailbox="INBOX", d=None):
        return (d or self.d).value("imapPrefetchRawSources",
                                   {"accountId": account or self.account, "mailbox": mailbox, "uids": uids})

    def header_rows(self, uids, account=None, mailbox="INBOX", **columns):
        seed_rows(self.db, [(uid, dict(subject=f"header {uid}", **columns)) for uid in uids],
                  account or self.account, mailbox)

    def test_sixty_messages_in_three_ascending_batches(self):
        execute(self.db, "INSERT INTO sorting_rules (id, name, folder, keywords, priority, auto_delete_days, "
                         "created_at, updated_at) VALUES ('weekly', 'weekly', 'Reports', '[\"quarterly\"]', 100, 7, "
                         "'', '')")
        messages = [m for m, *_ in CASES]
        # Dated ahead, so that its deletion is not due at the end of the run.
        messages.append(single("quarterly figures", "text/plain", "numbers").replace(
            b"Fri, 01 Mar 2024 23:30:00 -0500", b"Mon, 01 Mar 2100 10:00:00 +0000"))
        messages.append(single("spam", "text/plain", "buy now",
                               extra="X-Spam-Status: Yes, score=15.0 required=5.0 tests=URIBL_BLACK\r\n"))
        messages += [message_bytes(f"plain {i}") for i in range(len(messages), 62)]
        uids = self.user.save("INBOX", *messages)
        fetched, no_row, has_source = uids[:60], uids[60], uids[61]
        self.header_rows(fetched)
        self.header_rows([has_source], raw_source=b"kept")
        execute(self.db, "UPDATE mail_messages SET seen = 1 WHERE uid = ?1", (uids[9],))
        execute(self.db, "UPDATE mail_messages SET flagged = 7 WHERE uid = ?1", (uids[10],))
        self.user.log.start()

        self.assertEqual(self.prefetch(list(reversed(uids))), {
            "ok": True, "message": "Prefetched and parsed 60 message(s) in 'INBOX'",
            "fetched_count": 60, "classified_count": 60})
        sets = [",".join(map(str, fetched[i:i + 25])) for i in (0, 25, 50)]
        self.assertEqual(self.user.sessions(), [
            ['SELECT "INBOX"'] + [f"UID FETCH {s} BODY.PEEK[]" for s in sets]])

        rows = {uid: rest for uid, *rest in query(
            self.db, "SELECT uid, body_text, body_html, has_html, raw_source, size_bytes, subject, from_addr, "
                     "to_addr, cc_addr, date, seen, flagged, needs_reclassify FROM mail_messages")}
        for (message, text, html, has_html), uid in zip(CASES, uids):
            with self.subTest(uid=uid):
                row = rows[uid]
                if text is not None:
                    self.assertEqual(row[:3], [text, html, has_html])
                self.assertEqual(bytes(row[3]), message)
                self.assertEqual(row[4], len(message))
        self.assertEqual(rows[uids[0]][5:10], ["plain", "Ann <ann@example.org>", "bo@example.org",
                                               "cy@example.org", "Fri, 01 Mar 2024 23:30:00 -0500"])
        self.assertEqual(rows[uids[6]][5:10], ["", "", "", "", ""])
        self.assertEqual([rows[u][10:13] for u in uids[8:12]], [[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 0]])
        self.assertNotIn(no_row, rows)
        self.assertEqual(bytes(rows[has_source][3]), b"kept")

        verdicts = dict((uid, rest) for uid, *rest in query(
            self.db, "SELECT uid, folder, matched_rule_id, auto_delete_days, delete_after_at, delete_status, "
                     "security_level, security_reasons, last_classified_at <> '' FROM mail_messages"))
        self.assertEqual(verdicts[uids[8]][:5], ["Reports", "weekly", 7, "2100-03-08T10:00:00+00:00", "pending"])
        self.assertEqual(verdicts[uids[0]][:7], ["INBOX", None, 0, "", "none", "safe", "[]"])
        self.assertNotEqual(verdicts[uids[9]][5], "safe")
        self.assertTrue(verdicts[uids[9]][6].startswith('["'), verdicts[uids[9]])
        self.assertTrue(all(v[7] for u, v in verdicts.items() if u in fetched))
        # The server's flags are not changed (BODY.PEEK).
        self.assertFalse(any("\\Seen" in f for f in self.user.messages("INBOX").values()))

        # Every row has its source now: nothing to do, no session.
        self.user.log.start()
        self.assertEqual(self.prefetch(uids), {"ok": True, "message": "All messages already classified",
                                               "fetched_count": 0, "classified_count": 0})
        self.assertEqual(self.user.sessions(0), [])

    def test_a_refused_batch_ends_the_run_without_the_deletion_pass(self):
        def answers(first, count):
            body = b"".join(b"* %d FETCH (UID %d BODY[] {%d}\r\n%s)\r\n" % (uid, uid, len(m), m)
                            for uid, m in ((u, message_bytes(f"m{u}")) for u in range(first, first + count)))
            return body, "OK done"
        script = iter([answers(1, 25), (b"", "NO [SERVERBUG] refused"), answers(51, 10)])
        with ScriptedImap(answers={"UID FETCH": lambda: next(script)}) as fake:
            account = self.add_account(self.d, host=env("VANTARO_TEST_HOST"), port=fake.port)
            self.header_rows(range(1, 61), account)
            # A due message of another account stays: the pass does not run.
            self.header_rows([5], self.account, **due())
            self.user.log.start()
            self.assertEqual(self.prefetch(list(range(1, 61)), account), {
                "ok": False, "message": "UID FETCH raw_source failed: NO [SERVERBUG] refused",
                "fetched_count": 25, "classified_count": 25})
            fetches = [c for c in fake.commands if " UID FETCH " in c]
        self.assertEqual(len(fetches), 2)
        self.assertEqual(query(self.db, "SELECT count(*), min(uid), max(uid) FROM mail_messages "
                                        "WHERE account_id = ?1 AND length(raw_source) > 0", (account,)),
                         [(25, 1, 25)])
        self.assertEqual(self.rows("uid", f"account_id = '{self.account}'"), [(5,)])
        self.assertEqual(self.user.sessions(0), [])

    def test_answers_without_uid_or_body_are_skipped(self):
        good = message_bytes("good")
        script = {"UID FETCH": (b"* 1 FETCH (FLAGS (\\Seen))\r\n"
                                b"* 2 FETCH (UID 2 BODY[] NIL)\r\n"
                                b"* 3 FETCH (UID 3 BODY[] {4}\r\n \r\n\t)\r\n"
                                b"* 4 FETCH (UID 4 BODY[] {%d}\r\n%s)\r\n" % (len(good), good), "OK done")}
        with ScriptedImap(answers=script) as fake:
            account = self.add_account(self.d, host=env("VANTARO_TEST_HOST"), port=fake.port)
            self.header_rows([1, 2, 3, 4], account)
            self.assertEqual(self.prefetch([1, 2, 3, 4], account), {
                "ok": True, "message": "Prefetched and parsed 1 message(s) in 'INBOX'",
                "fetched_count": 1, "classified_count": 1})
        self.assertEqual(query(self.db, "SELECT uid FROM mail_messages WHERE length(raw_source) > 0"), [(4,)])

    def test_bodies_are_taken_only_from_the_answers_for_the_uids_asked_for(self):
        # Asked for UIDs 2 and 4, the server also answers for UID 1 (cached
        # with its source), for UIDs far above the mailbox and for UID 0,
        # and sends UID 4's body before UID 2's, after a flag change of 2.
        def body(uid, subject):
            m = message_bytes(subject)
            return b"* %d FETCH (UID %d BODY[] {%d}\r\n%s)\r\n" % (uid % 100, uid, len(m), m)
        answer = (body(1, "replaced") + b"".join(body(u, "added") for u in (999999, 4000000000, 4294967295)) +
                  body(0, "zero") + b"* 2 FETCH (UID 2 FLAGS (\\Seen))\r\n" + body(4, "four") + body(2, "two"))
        with ScriptedImap(answers={"UID FETCH": (answer, "OK done")}) as fake:
            account = self.add_account(self.d, host=env("VANTARO_TEST_HOST"), port=fake.port)
            self.header_rows([2, 4], account)
            cached = message_bytes("cached one").decode()
            seed_rows(self.db, [(1, dict(subject="cached one", raw_source=cached))], account)
            self.assertEqual(self.prefetch([1, 2, 4], account), {
                "ok": True, "message": "Prefetched and parsed 2 message(s) in 'INBOX'",
                "fetched_count": 2, "classified_count": 2})
            fetches = [c.partition(" ")[2] for c in fake.commands if " UID FETCH " in c]
        self.assertEqual(fetches, ["UID FETCH 2,4 BODY.PEEK[]"])
        self.assertEqual(self.rows("uid, subject, raw_source", f"account_id = '{account}'"), [
            (1, "cached one", cached), (2, "two", message_bytes("two")), (4, "four", message_bytes("four"))])

    def test_the_store_is_free_while_the_server_answers(self):
        # Each UID FETCH is answered only after another connection has
        # written to the store, which fails while any statement of the run
        # is still active or a transaction open.
        writes = []

        def write_then_answer(first, count):
            def answer():
                writes.append(try_execute(self.db, "UPDATE accounts SET signature = signature || '.'", 0.5))
                return b"".join(b"* %d FETCH (UID %d BODY[] {%d}\r\n%s)\r\n" % (u, u, len(m), m)
                                for u, m in ((u, message_bytes(f"m{u}")) for u in range(first, first + count))), "OK"
            return answer
        batches = iter([write_then_answer(1, 25), write_then_answer(26, 5)])
        with ScriptedImap(answers={"UID FETCH": lambda: next(batches)()}) as fake:
            account = self.add_account(self.d, host=env("VANTARO_TEST_HOST"), port=fake.port)
            self.header_rows(range(1, 31), account)
            self.assertTrue(self.prefetch(list(range(1, 31)), account)["ok"])
        self.assertEqual(writes, ["ok", "ok"])

    def test_the_next_batch_is_fetched_while_the_current_one_is_stored(self):
        # The test holds the store's write lock, so no message of the first
        # batch can be stored; the second UID FETCH must still arrive.
        # The lock is let go within the store's 5 s busy wait either way.
        second_sent = threading.Event()

        def batch(first, count, arrived=None):
            def answer():
                if arrived:
                    arrived.set()
                return b"".join(b"* %d FETCH (UID %d BODY[] {%d}\r\n%s)\r\n" % (u, u, len(m), m)
                                for u, m in ((u, message_bytes(f"m{u}")) for u in range(first, first + count))), "OK"
            return answer
        batches = iter([batch(1, 25), batch(26, 5, second_sent)])
        with ScriptedImap(answers={"UID FETCH": lambda: next(batches)()}) as fake:
            account = self.add_account(self.d, host=env("VANTARO_TEST_HOST"), port=fake.port)
            self.header_rows(range(1, 31), account)
            # The mailbox's UIDVALIDITY (the fake's 7) is already known, so
            # the check after SELECT only reads.
            execute(self.db, "INSERT INTO mailbox_identity (account_id, mailbox, uid_validity) "
                             "VALUES (?, 'INBOX', 7)", (account,))
            lock = sqlite3.connect(self.db, isolation_level=None)
            lock.execute("BEGIN IMMEDIATE")
            request = self.d.submit("imapPrefetchRawSources", {"accountId": account, "mailbox": "INBOX",
                                                               "uids": list(range(1, 31))})
            # The first batch's write waits for the lock from about the
            # moment the second UID FETCH is sent; the bound only ends a
            # run in which it never is.
            overlapped = second_sent.wait(60)
            stored_meanwhile = query(self.db, "SELECT count(*) FROM mail_messages WHERE length(raw_source) > 0")
            lock.execute("COMMIT")
            lock.close()
            self.assertTrue(overlapped, "the second UID FETCH was sent while the first batch waited to be stored")
            self.assertEqual(stored_meanwhile, [(0,)])
            status, value = self.d.wait_for(request)
        self.assertEqual((status, value["fetched_count"]), ("resolved", 30))
        self.assertEqual(query(self.db, "SELECT count(*) FROM mail_messages WHERE length(raw_source) > 0"), [(30,)])

    def test_the_ai_check_moves_a_stored_message(self):
        with AiEndpoint() as ai:
            ai.default = {"response": " yes\n"}
            self.assertTrue(self.d.value("aiSetSettings", {
                "provider": "ollama", "ollamaModel": "llama3", "ollamaUrl": ai.url, "openaiKey": "",
                "enabled": True})["ok"])
            # Keywords that never match: an empty list would match every message.
            execute(self.db, "INSERT INTO sorting_rules (id, name, folder, keywords, ai_enabled, ai_prompt, "
                             "priority, created_at, updated_at) VALUES ('ai', 'Newsletters', 'Reading', "
                             "'[\"zz-never-zz\"]', 1, 'mail about newsletters', 100, '', '')")
            uid = self.user.save("INBOX", message_bytes("weekly letter", body="News of the week.\r\n"))[0]
            self.header_rows([uid])
            self.assertTrue(self.prefetch([uid])["ok"])
            deadline = time.monotonic() + 30
            while self.rows("folder") != [("Reading",)] and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertEqual(self.rows("folder"), [("Reading",)])
            self.assertEqual(len(ai.requests), 1)
            self.assertIn("Subject: weekly letter", ai.prompts()[0])
            self.assertIn("Body Preview: News of the week.", ai.prompts()[0])

    def test_due_deletions_of_another_account_at_the_end(self):
        other = self.add_account(self.d, self.user, label="Other")
        archived = self.user.save("Archive", message_bytes("old"), message_bytes("deleted elsewhere"))
        self.user.flag_deleted("Archive", archived[1])
        self.header_rows([archived[0]], other, "Archive", **due())
        uid = self.user.save("INBOX", message_bytes("new"))[0]
        self.header_rows([uid])
        self.assertTrue(self.prefetch([uid])["ok"])
        self.assertEqual(self.user.sessions(2, commands=6), [
            ['SELECT "INBOX"', f"UID FETCH {uid} BODY.PEEK[]"],
            ['SELECT "Archive"', f"UID STORE {archived[0]} +FLAGS (\\Deleted)", f"UID EXPUNGE {archived[0]}",
             "UNSELECT"]])
        self.assertEqual(sorted(self.user.messages("Archive")), [archived[1]])
        self.assertEqual(self.rows("account_id", "mailbox = 'Archive'"), [])

    def test_early_answers(self):
        def answer(ok, message):
            return {"ok": ok, "message": message, "fetched_count": 0, "classified_count": 0}
        self.header_rows([1])
        self.assertEqual(self.prefetch([]), answer(True, "No UIDs provided"))
        self.assertEqual(self.prefetch([1], account="no-such-account"), answer(True, "All messages already classified"))
        self.header_rows([1], "no-such-account")
        self.assertEqual(self.prefetch([1], account="no-such-account"),
                         answer(False, "Account not found: Query returned no rows"))
        self.header_rows([1], mailbox="Nope")
        result = self.prefetch([1], mailbox="Nope")
        self.assertTrue(result["message"].startswith("SELECT 'Nope' failed: NO "), result)
        self.assertEqual(result, answer(False, result["message"]))
        with tempfile.NamedTemporaryFile() as not_a_dir, Driver(data_home=not_a_dir.name) as d:
            self.assertEqual(self.prefetch([], d=d), answer(True, "No UIDs provided"))
            result = self.prefetch([1], d=d)
            self.assertTrue(result["message"].startswith("Could not create app data dir: "), result)
            self.assertEqual(result, answer(False, result["message"]))
        sql = fresh_schema()["mail_messages"]
        declaration = "raw_source TEXT NOT NULL DEFAULT '',"
        self.assertIn(declaration, sql)
        with Driver(data_home=prepared_store(self, sql.replace(declaration, ""))) as d:
            self.assertEqual(self.prefetch([1], d=d), answer(False, "DB prepare failed: no such column: raw_source"))


if __name__ == "__main__":
    unittest.main()
