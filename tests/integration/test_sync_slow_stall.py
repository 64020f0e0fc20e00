"""A reply whose status arrives at once but whose body stalls: the round
trip's one 20-second bound ends it as a parse failure, and nothing is
marked, stored or moved."""

import time

from sync_support import SyncTestCase, add_row, cursor_of, status_of


class StalledBody(SyncTestCase):
    def test_body_still_incomplete_after_20_seconds(self):
        db = self.d.db_path
        add_row(db, "contacts", "c1")
        self.service.script({"stall_body": True, "stall_seconds": 40})
        started = time.monotonic()
        status, value = self.roundtrip()
        took = time.monotonic() - started
        self.assertEqual(status, "rejected")
        self.assertTrue(value.startswith("Failed to parse sync response: "), value)
        self.assertGreater(took, 19)
        self.assertLess(took, 35)
        self.assertEqual(status_of(db, "contacts", "c1"), "pending")
        self.assertEqual(cursor_of(db), "")
