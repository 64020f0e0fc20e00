"""A driver killed with SIGKILL in the middle of a long store job leaves an
intact store that holds every row committed before the kill: the prefetch
of raw sources (one commit per message), a re-classification run (one
commit per row) and the application of remote sync rows (one transaction).
What was committed is read beside the running driver (a reader sees
committed rows only) right before the kill; afterwards SQLite's integrity
check passes on the file, those rows are all there, and a new driver works
on the store."""

import sqlite3
import unittest

from jobs_support import DovecotUser, JobsCase  # noqa: E402
from store_seed import seed_rows  # noqa: E402
from support import Driver, query, wait_until  # noqa: E402
from sync_support import SyncKeyring, SyncService, reply_body  # noqa: E402

MESSAGES = 240


def committed(db_path, sql):
    """The rows one read beside the driver sees now."""
    conn = sqlite3.connect(db_path, timeout=30)
    try:
        return conn.execute(sql).fetchall()
    finally:
        conn.close()


def source(i):
    body = (f"Line {i} of a message that is long enough to take a while to store. " * 600)
    return (f"From: Sender {i} <s{i}@example.org>\r\nTo: bo@example.org\r\nSubject: crash {i}\r\n"
            f"Date: Fri, 01 Mar 2024 23:30:00 -0500\r\nContent-Type: text/plain\r\n\r\n{body}\r\n").encode()


class KilledMidJob(JobsCase):

    def test_prefetch(self):
        user = DovecotUser("jobs-crash")
        user.reset()
        uids = user.save("INBOX", *[source(i) for i in range(MESSAGES)])
        d = self.driver()
        account = self.add_account(d, user)
        seed_rows(self.db, [(uid, {"subject": f"header {uid}"}) for uid in uids], account)

        d.submit("imapPrefetchRawSources", {"accountId": account, "mailbox": "INBOX", "uids": uids})
        stored_sql = ("SELECT uid, size_bytes, subject FROM mail_messages "
                      "WHERE IFNULL(length(raw_source), 0) > 0 ORDER BY uid")
        before = wait_until(lambda: (lambda rows: rows if len(rows) >= 20 else None)(committed(self.db, stored_sql)),
                            120, "20 stored messages", interval=0.002)
        self.kill(d)

        self.assert_intact()
        after = query(self.db, stored_sql)
        self.assertLess(len(after), MESSAGES, "the kill came before the run ended")
        self.assertTrue(set(before) <= set(after), "every message stored before the kill is there")
        for uid, size, subject in after:
            self.assertEqual(subject, f"crash {uids.index(uid)}")
            self.assertEqual(size, len(source(uids.index(uid))))

        again = self.driver()
        result = again.value("imapPrefetchRawSources", {"accountId": account, "mailbox": "INBOX", "uids": uids},
                             timeout=300)
        self.assertEqual(result["fetched_count"], MESSAGES - len(after))
        self.assertEqual(len(query(self.db, stored_sql)), MESSAGES)

    def test_reclassification_run(self):
        rows = 40000
        d = self.driver()
        d.value("languageGet")
        seed_rows(self.db, [(uid, {"subject": f"s {uid}", "from_addr": f"a{uid}@example.org", "body_text": "b"})
                            for uid in range(1, rows + 1)], "acc")
        rule = {"id": "", "name": "All", "description": "", "folder": "Moved", "keywords": "[]",
                "match_from": True, "match_subject": True, "match_body": True, "require_trusted_vendor": False,
                "ai_enabled": False, "ai_prompt": "", "priority": 90, "enabled": True, "stop_on_match": False,
                "auto_delete_days": 0}
        self.assertTrue(d.value("sortingRulesUpsert", {"rule": rule})["ok"])

        d.submit("reclassifyAllCachedMessages", {"accountId": "acc", "mailbox": "INBOX"})
        moved_sql = "SELECT uid FROM mail_messages WHERE folder = 'Moved'"
        before = wait_until(lambda: (lambda r: r if len(r) >= 2000 else None)(committed(self.db, moved_sql)),
                            120, "2000 rows written by the run", interval=0.002)
        self.kill(d)

        self.assert_intact()
        after = query(self.db, moved_sql)
        self.assertLess(len(after), rows, "the kill came before the run ended")
        self.assertTrue(set(before) <= set(after), "every row written before the kill is there")

        again = self.driver()
        self.assertEqual(again.value("reclassifyAllCachedMessages", {"accountId": "acc", "mailbox": "INBOX"},
                                     timeout=300)["message"], f"Reclassified {rows} messages")
        self.assertEqual(len(query(self.db, moved_sql)), rows)

    def test_application_of_remote_rows(self):
        keyring = SyncKeyring.start()
        self.addCleanup(keyring.close)
        service = SyncService()
        self.addCleanup(service.close)

        def contacts(prefix, count):
            return [{"id": f"{prefix}-{i}", "first_name": f"N{i}", "email": f"{prefix}{i}@example.org",
                     "created_at": "2025-03-01T09:00:00+00:00", "updated_at": "2025-03-01T09:00:00+00:00",
                     "deleted_at": None, "last_modified_device_id": "device-b"} for i in range(count)]

        first, second = contacts("one", 50), contacts("two", 60000)
        service.script({"json": reply_body(cursor="c1", remote={"contacts": first})},
                       {"json": reply_body(cursor="c2", remote={"contacts": second}), "hold": "held"})
        d = Driver(data_home=self.home, env=dict(keyring.env(), VANTARO_SYNC_URL=service.url), timeout=120)
        self.addCleanup(d.__exit__, None, None, None)
        self.assertTrue(d.value("syncRoundtrip")["ok"])
        self.assertEqual(len(query(self.db, "SELECT id FROM contacts WHERE id LIKE 'one-%'")), 50)

        d.submit("syncRoundtrip")
        self.assertTrue(service.wait_held())
        service.release()
        wait_until(lambda: service.replies_sent >= 2, 60, "the second reply sent", interval=0.001)
        self.kill(d)

        self.assert_intact()
        self.assertEqual(len(query(self.db, "SELECT id FROM contacts WHERE id LIKE 'one-%'")), 50)
        cursor = query(self.db, "SELECT last_server_cursor FROM app_sync_state")[0][0]
        applied = len(query(self.db, "SELECT id FROM contacts WHERE id LIKE 'two-%'"))
        # One transaction: all of the second reply with its cursor, or none of it.
        self.assertIn((cursor, applied), [("c1", 0), ("c2", len(second))])

if __name__ == "__main__":
    unittest.main()
