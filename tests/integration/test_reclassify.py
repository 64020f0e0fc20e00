"""The three re-classification runs through the driver on seeded stores:
their exact answers, the rows each one reads (scope, order, 1000-row
limit), what each writes, the one time stamp per run, and the answers when
the store, the query or a row fails."""

import sqlite3
import unittest

from store_seed import NOW, StoreCase, check_store_cannot_open, fresh_schema, prepared_store, refuse, seed_rows
from support import Driver, execute, query

ACC, BOX = "acc-1", "INBOX"
DATE = "Fri, 01 Mar 2024 23:30:00 -0500"
RUNS = {"reclassifyInboxCachedMessages": "inbox messages",
        "reclassifyStaleCachedMessages": "stale messages",
        "reclassifyAllCachedMessages": "messages"}


def answer(count, what):
    return {"ok": True, "message": f"Reclassified {count} {what}"}


def add_rule(db_path, rule_id, folder, keywords, days=0, priority=100):
    execute(db_path, "INSERT INTO sorting_rules (id, name, folder, keywords, priority, auto_delete_days, "
                     "created_at, updated_at) VALUES (?1, ?1, ?2, ?3, ?4, ?5, '', '')",
            (rule_id, folder, keywords, priority, days))


class ReclassifyRuns(StoreCase):

    def run_cmd(self, cmd, account=ACC, mailbox=BOX):
        return self.d.value(cmd, {"accountId": account, "mailbox": mailbox})

    def rows(self, columns, where="1"):
        return query(self.db, f"SELECT uid, {columns} FROM mail_messages WHERE {where} ORDER BY uid")

    def test_an_empty_mailbox_answers_zero_for_every_run(self):
        seed_rows(self.db, [(1, {"subject": "quarterly report"})], ACC, "Archive")
        add_rule(self.db, "r1", "Reports", '["quarterly"]')
        for cmd, what in RUNS.items():
            with self.subTest(cmd=cmd):
                self.assertEqual(self.run_cmd(cmd), answer(0, what))
        self.assertEqual(self.rows("folder"), [(1, "INBOX")])

    def test_inbox_run_moves_the_newest_thousand_then_the_rest(self):
        add_rule(self.db, "r1", "Reports", '["quarterly"]')
        seed_rows(self.db, [(uid, {"subject": f"quarterly {uid}", "updated_at": "before"})
                            for uid in range(1, 1501)], ACC)
        # Rows the run does not read: another folder, another mailbox,
        # another account.
        seed_rows(self.db, [(9001, {"subject": "quarterly", "folder": "Kept"})], ACC)
        seed_rows(self.db, [(1, {"subject": "quarterly"})], ACC, "Archive")
        seed_rows(self.db, [(1, {"subject": "quarterly"})], "acc-2")
        self.assertEqual(self.run_cmd("reclassifyInboxCachedMessages"), answer(1000, "inbox messages"))
        moved = self.rows("folder", "folder = 'Reports'")
        self.assertEqual([uid for uid, _ in moved], list(range(501, 1501)))
        stamps = {s for _, s in self.rows("updated_at", "folder = 'Reports'")}
        self.assertEqual(len(stamps), 1)
        self.assertRegex(stamps.pop(), NOW)
        # Only folder and updated_at are written.
        self.assertEqual(self.rows("matched_rule_id, auto_delete_days, delete_status, last_classified_at",
                                   "folder = 'Reports'")[0], (501, None, 0, "none", ""))
        self.assertEqual(self.run_cmd("reclassifyInboxCachedMessages"), answer(500, "inbox messages"))
        self.assertEqual(self.run_cmd("reclassifyInboxCachedMessages"), answer(0, "inbox messages"))
        self.assertEqual(query(self.db, "SELECT count(*) FROM mail_messages WHERE folder = 'Reports'"),
                         [(1500,)])
        self.assertEqual(query(self.db, "SELECT account_id, mailbox, uid, folder FROM mail_messages "
                                        "WHERE folder <> 'Reports' ORDER BY account_id, mailbox, uid"),
                         [("acc-1", "Archive", 1, "INBOX"), ("acc-1", "INBOX", 9001, "Kept"),
                          ("acc-2", "INBOX", 1, "INBOX")])

    def test_inbox_run_leaves_rows_that_stay_in_the_inbox_untouched(self):
        add_rule(self.db, "r1", "Reports", '["quarterly"]')
        # A rule that answers "inbox" (lower case) is not "INBOX": written.
        add_rule(self.db, "r2", "inbox", '["lowercase"]')
        seed_rows(self.db, [(1, {"subject": "hello", "updated_at": "before"}),
                            (2, {"subject": "quarterly", "updated_at": "before"}),
                            (3, {"subject": "lowercase", "updated_at": "before"})], ACC)
        self.assertEqual(self.run_cmd("reclassifyInboxCachedMessages"), answer(2, "inbox messages"))
        rows = self.rows("folder, updated_at")
        self.assertEqual(rows[0], (1, "INBOX", "before"))
        self.assertEqual([r[1] for r in rows[1:]], ["Reports", "inbox"])

    def test_stale_run_rewrites_the_whole_sorting_result_and_schedule(self):
        add_rule(self.db, "weekly", "Reports", '["quarterly"]', days=7)
        add_rule(self.db, "keep", "Letters", '["letter"]')
        stale = {"needs_reclassify": 1, "delete_attempts": 3, "last_delete_error": "old error"}
        seed_rows(self.db, [
            (1, dict(stale, subject="quarterly", date=DATE)),
            (2, dict(stale, subject="quarterly", date="not a date")),
            # Scheduled by an earlier rule; nothing gives it a period now.
            (3, dict(stale, subject="letter", date=DATE, folder="Old", matched_rule_id="gone",
                     auto_delete_days=3, delete_status="pending",
                     delete_after_at="2024-03-04T23:30:00-05:00")),
            (4, dict(stale, subject="nothing", date=DATE, folder="Old")),
            # Not marked: not read.
            (5, {"subject": "quarterly", "date": DATE, "updated_at": "before"}),
        ], ACC)
        self.assertEqual(self.run_cmd("reclassifyStaleCachedMessages"), answer(4, "stale messages"))
        columns = ("folder, matched_rule_id, auto_delete_days, delete_after_at, delete_status, "
                   "delete_attempts, last_delete_error, needs_reclassify")
        self.assertEqual(self.rows(columns), [
            (1, "Reports", "weekly", 7, "2024-03-08T23:30:00-05:00", "pending", 0, "", 0),
            (2, "Reports", "weekly", 7, "", "pending", 0, "", 0),
            (3, "Letters", "keep", 0, "", "none", 0, "", 0),
            (4, "INBOX", None, 0, "", "none", 0, "", 0),
            (5, "INBOX", None, 0, "", "none", 0, "", 0),
        ])
        stamps = self.rows("last_classified_at, updated_at", "uid < 5")
        self.assertEqual({s for row in stamps for s in row[1:]}, {stamps[0][1]})
        self.assertRegex(stamps[0][1], NOW)
        self.assertEqual(self.rows("updated_at", "uid = 5"), [(5, "before")])
        self.assertEqual(self.run_cmd("reclassifyStaleCachedMessages"), answer(0, "stale messages"))

    def test_stale_run_takes_a_thousand_rows_per_call(self):
        seed_rows(self.db, [(uid, {"needs_reclassify": 1}) for uid in range(1, 1201)], ACC)
        self.assertEqual(self.run_cmd("reclassifyStaleCachedMessages"), answer(1000, "stale messages"))
        self.assertEqual(query(self.db, "SELECT min(uid), max(uid), count(*) FROM mail_messages "
                                        "WHERE needs_reclassify = 1"), [(1, 200, 200)])
        self.assertEqual(self.run_cmd("reclassifyStaleCachedMessages"), answer(200, "stale messages"))

    def test_a_stale_call_that_cannot_take_the_store_stores_nothing_and_says_so(self):
        # Its rows are one transaction: while another connection holds the
        # write lock past the busy wait, the call fails as a whole instead
        # of counting rows it could not write.
        add_rule(self.db, "r1", "Reports", '["quarterly"]')
        seed_rows(self.db, [(uid, {"subject": "quarterly", "needs_reclassify": 1}) for uid in (1, 2)], ACC)
        holder = sqlite3.connect(self.db, isolation_level=None)
        try:
            holder.execute("BEGIN IMMEDIATE")
            self.assertEqual(self.run_cmd("reclassifyStaleCachedMessages"),
                             {"ok": False, "message": "Query failed: database is locked"})
        finally:
            holder.close()
        self.assertEqual(self.rows("folder, needs_reclassify"), [(1, "INBOX", 1), (2, "INBOX", 1)])
        self.assertEqual(self.run_cmd("reclassifyStaleCachedMessages"), answer(2, "stale messages"))
        self.assertEqual(self.rows("folder, needs_reclassify"), [(1, "Reports", 0), (2, "Reports", 0)])

    def test_full_run_writes_every_row_of_the_mailbox(self):
        add_rule(self.db, "r1", "Reports", '["quarterly"]')
        seed_rows(self.db, [(1, {"subject": "a", "updated_at": "before"}),
                            (2, {"subject": "b", "updated_at": "before"}),
                            (3, {"subject": "quarterly", "folder": "Reports", "updated_at": "before",
                                 "matched_rule_id": "r1", "auto_delete_days": 4})], ACC)
        seed_rows(self.db, [(4, {"subject": "quarterly", "updated_at": "before"})], ACC, "Archive")
        self.assertEqual(self.run_cmd("reclassifyAllCachedMessages"), answer(3, "messages"))
        rows = self.rows("folder, matched_rule_id, auto_delete_days, updated_at", f"mailbox = '{BOX}'")
        self.assertEqual([r[1:3] for r in rows], [("INBOX", None), ("INBOX", None), ("Reports", "r1")])
        self.assertEqual(rows[2][3], 4)
        self.assertEqual(len({r[4] for r in rows}), 1)
        self.assertRegex(rows[0][4], NOW)
        self.assertEqual(self.rows("folder, updated_at", "mailbox = 'Archive'"), [(4, "INBOX", "before")])

    def test_failed_updates_still_count(self):
        add_rule(self.db, "r1", "Reports", '["quarterly"]')
        seed_rows(self.db, [(uid, {"subject": "quarterly", "needs_reclassify": 1}) for uid in (1, 2)], ACC)
        refuse(self.db, "no_updates", "UPDATE", "mail_messages")
        for cmd, what in RUNS.items():
            with self.subTest(cmd=cmd):
                self.assertEqual(self.run_cmd(cmd), answer(2, what))
        self.assertEqual(self.rows("folder, needs_reclassify"), [(1, "INBOX", 1), (2, "INBOX", 1)])

    def test_a_row_that_cannot_be_read_answers_zero(self):
        add_rule(self.db, "r1", "Reports", '["quarterly"]')
        seed_rows(self.db, [(1, {"subject": "quarterly", "needs_reclassify": 1}),
                            (2, {"subject": "quarterly", "needs_reclassify": 1})], ACC)
        for bad in ("uid = 'x'", "uid = 4294967296", "subject = x'00ff'"):
            with self.subTest(bad=bad):
                execute(self.db, f"UPDATE mail_messages SET {bad} WHERE rowid = 2")
                for cmd, what in RUNS.items():
                    self.assertEqual(self.run_cmd(cmd), answer(0, what))
                self.assertEqual(query(self.db, "SELECT count(*) FROM mail_messages WHERE folder = 'INBOX'"),
                                 [(2,)])
                execute(self.db, "UPDATE mail_messages SET uid = 2, subject = 'quarterly' WHERE rowid = 2")

    def test_a_query_that_cannot_be_prepared(self):
        sql = fresh_schema()["mail_messages"]
        declaration = "body_text TEXT NOT NULL DEFAULT '',"
        self.assertIn(declaration, sql)
        with Driver(data_home=prepared_store(self, sql.replace(declaration, ""))) as d:
            for cmd in RUNS:
                with self.subTest(cmd=cmd):
                    self.assertEqual(d.value(cmd, {"accountId": ACC, "mailbox": BOX}), {
                        "ok": False, "message": "Query failed: no such column: body_text"})

    def test_a_store_that_cannot_open(self):
        check_store_cannot_open(self, [(cmd, {"accountId": ACC, "mailbox": BOX}, {}) for cmd in RUNS])


if __name__ == "__main__":
    unittest.main()
