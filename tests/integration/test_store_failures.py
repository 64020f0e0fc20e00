"""A store that cannot take what the header fetch or the prefetch fetched
from the test Dovecot, on a small file system of its own (a tmpfs): full,
or seen through a read-only mount. The answer says so with the database's
text and counts only what was stored; nothing is half-stored; once the
store can write again, the next run finishes the work."""

import errno
import os
import sqlite3
import subprocess
import tempfile
import unittest

from jobs_support import DovecotUser, JobsCase, message_bytes  # noqa: E402
from support import query  # noqa: E402

FULL = "database or disk is full"
READ_ONLY = "attempt to write a readonly database"


def mount(*args):
    return subprocess.run(["mount", *args], capture_output=True).returncode == 0


class StoreFailures(JobsCase):

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0 or not mount("-t", "tmpfs", "-o", "size=16m", "tmpfs", self.home):
            self.skipTest("needs root to mount a tmpfs")
        self.addCleanup(subprocess.run, ["umount", "-l", self.home], check=False)
        self.user = DovecotUser("store-failures")
        self.user.reset()
        d = self.driver()
        self.account = self.add_account(d, self.user)
        self.user.save("INBOX", *(message_bytes(f"old {i}") for i in range(3)))
        self.assertEqual(self.fetch_headers(d)["message"], "Loaded 3 headers")
        d.close()
        self.user.save("INBOX", message_bytes("new 1"), message_bytes("new 2"))
        self.before = self.cached()

    def fetch_headers(self, d):
        return d.value("imapFetchHeaders", {"accountId": self.account, "mailbox": "INBOX", "limit": 0})

    def prefetch(self, d):
        uids = [uid for uid, _, _ in self.cached()]
        return d.value("imapPrefetchRawSources", {"accountId": self.account, "mailbox": "INBOX", "uids": uids})

    def cached(self):
        return query(self.db, "SELECT uid, subject, IFNULL(length(raw_source), 0) FROM mail_messages ORDER BY uid")

    def hold_store(self):
        """A connection that keeps the store's WAL files in place (a full or
        read-only file system could not make them again), with the WAL
        emptied into the store, so that any new write must grow it."""
        conn = sqlite3.connect(self.db, timeout=30)
        conn.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        self.addCleanup(conn.close)
        return conn

    def fill_disk(self):
        path = os.path.join(self.home, "filler")
        with open(path, "wb", buffering=0) as f:
            for size in (1 << 20, 4096, 1):
                try:
                    while True:
                        f.write(b"\0" * size)
                except OSError as e:
                    self.assertEqual(e.errno, errno.ENOSPC)
        return path

    def assert_failures_told(self, d, error):
        headers = self.fetch_headers(d)
        self.assertEqual(headers["message"], f"DB transaction failed, showing 3 cached headers. Error: {error}")
        self.assertEqual(len(headers["headers"]), 3)
        prefetched = self.prefetch(d)
        self.assertEqual((prefetched["ok"], prefetched["message"], prefetched["fetched_count"],
                          prefetched["classified_count"]),
                         (False, f"Storing the prefetched messages failed: {error}", 0, 0))
        d.close()
        self.assertEqual(self.cached(), self.before)

    def assert_finished_later(self):
        d = self.driver()
        self.assertEqual(self.fetch_headers(d)["message"], "Loaded 5 headers")
        self.assertEqual(self.prefetch(d)["fetched_count"], 5)
        self.assertEqual([subject for _, subject, size in self.cached() if size > 0],
                         ["old 0", "old 1", "old 2", "new 1", "new 2"])

    def test_a_full_file_system(self):
        self.hold_store()
        filler = self.fill_disk()
        self.assert_failures_told(self.driver(), FULL)
        os.remove(filler)
        self.assert_finished_later()

    def test_a_read_only_store(self):
        self.hold_store()
        view = tempfile.mkdtemp(prefix="vantaro-read-only.")
        self.addCleanup(os.rmdir, view)
        if not (mount("--bind", self.home, view) and mount("-o", "remount,bind,ro", view)):
            self.skipTest("cannot make a read-only bind mount")
        self.addCleanup(subprocess.run, ["umount", "-l", view], check=False)
        d = self.keyring.driver(data_home=view)
        self.addCleanup(d.__exit__, None, None, None)
        self.assert_failures_told(d, READ_ONLY)
        self.assert_finished_later()


if __name__ == "__main__":
    unittest.main()
