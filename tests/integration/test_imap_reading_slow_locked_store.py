"""The header fetch while another connection holds the store's write lock
longer than the 5-second busy wait: the store transaction cannot begin, and
the cached list is answered with the reason (waits out the busy time-out)."""

import os
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import fakes  # noqa: E402
import mailtest  # noqa: E402
from reading_support import ReadingTestCase, seeded  # noqa: E402
from store_seed import seed_rows  # noqa: E402


class LockedStore(ReadingTestCase):
    @classmethod
    def setUpClass(cls):
        mailtest.require_servers()
        super().setUpClass()

    def test_store_transaction_that_gets_no_lock(self):
        headers = (b"* 1 FETCH (UID 3 BODY[HEADER.FIELDS (SUBJECT FROM DATE)] {14}\r\nSubject: s\r\n\r\n)\r\n")
        server = fakes.ScriptedImap(answers={"FETCH": (fakes.numbered_uids(3), "OK done"), "UID FETCH": (headers, "OK done")})
        self.addCleanup(server.close)
        account = self.add_account(host=server.host, port=server.port)
        seed_rows(self.d.db_path, seeded([1, 2]), account)
        self.d.value("accountList")  # the store is current: the next open only reads
        writer = sqlite3.connect(self.d.db_path, timeout=0, isolation_level=None)
        try:
            writer.execute("BEGIN IMMEDIATE")
            result = self.fetch_headers(account, "INBOX", timeout=60)
        finally:
            writer.execute("ROLLBACK")
            writer.close()
        self.assertEqual(result["message"], "DB transaction failed, showing 2 cached headers. Error: database is locked")
        self.assertEqual([h["uid"] for h in result["headers"]], [2, 1])
        self.assertEqual(self.cached_uids("INBOX"), [1, 2])


if __name__ == "__main__":
    unittest.main()
