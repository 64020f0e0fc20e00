"""Two instances of the program on one store (the tests
test_imap_slow_two_instances_*): two drivers move messages
between INBOX and Archive and fetch both mailboxes, side by side, for two
minutes (VANTARO_TWINS_SECONDS shortens it). After that, one fetch of each
mailbox caches every message the server holds there; the first fetch of the
next run also drops every row of a message the server no longer has there.
Each module runs it as one Dovecot user, so the two run side by side."""

import os
import random
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

from jobs_support import DovecotUser, message_bytes  # noqa: E402
from support import query  # noqa: E402

ARCHIVE = "Archive"
SECONDS = float(os.environ.get("VANTARO_TWINS_SECONDS", "120"))


class Twins:
    USER = ""

    def setUp(self):
        super().setUp()
        self.user = DovecotUser(self.USER)
        self.user.reset(ARCHIVE)
        self.user.save("INBOX", *(message_bytes(f"In {n}") for n in range(60)))
        self.user.save(ARCHIVE, *(message_bytes(f"Kept {n}") for n in range(60)))
        self.drivers = [self.driver(timeout=300), self.driver(timeout=300)]
        self.account = self.add_account(self.drivers[0], self.user)

    def fetch(self, d, mailbox):
        result = d.value("imapFetchHeaders", {"accountId": self.account, "mailbox": mailbox, "limit": 500})
        self.assertTrue(result["ok"], result)
        return result

    def cached(self, mailbox):
        return {uid for (uid,) in query(self.db, "SELECT uid FROM mail_messages WHERE mailbox = ?1", (mailbox,))}

    def work(self, d, seed, errors):
        rng = random.Random(seed)
        end = time.monotonic() + SECONDS
        try:
            while time.monotonic() < end:
                source = rng.choice(["INBOX", ARCHIVE])
                target = ARCHIVE if source == "INBOX" else "INBOX"
                listed = [h["uid"] for h in self.fetch(d, source)["headers"]]
                if rng.random() < 0.3:
                    self.fetch(d, target)
                    continue
                picked = rng.sample(listed, min(len(listed), rng.randint(1, 12)))
                # A message the other instance moved meanwhile makes an
                # error row; the move goes on for the others.
                d.value("imapMoveMessages", {"accountId": self.account, "mailbox": source, "uids": picked,
                                             "targetMailbox": target})
        except Exception as e:  # noqa: BLE001 - reported by the test thread
            errors.append(e)

    def test_every_server_message_is_cached_after_one_fetch(self):
        errors = []
        threads = [threading.Thread(target=self.work, args=(d, n, errors)) for n, d in enumerate(self.drivers)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(errors, [])
        for mailbox in ("INBOX", ARCHIVE):
            self.fetch(self.drivers[0], mailbox)
        # Two moves of one message at once may leave it in both mailboxes
        # (the server copies it twice); none is lost. The later copy can
        # carry the \Deleted the other move had just set on the original
        # (a copy keeps the flags): that copy is on its way out as the
        # original was, the list leaves it out, and the other move's copy
        # is the message; so only messages without \Deleted count.
        on_server = {box: {uid for uid, flags in self.user.messages(box).items() if "\\Deleted" not in flags}
                     for box in ("INBOX", ARCHIVE)}
        self.assertGreaterEqual(len(on_server["INBOX"]) + len(on_server[ARCHIVE]), 120)
        for box in ("INBOX", ARCHIVE):
            self.assertEqual(on_server[box] - self.cached(box), set(), box)
        # The next run's first fetch compares every cached row as well.
        for d in self.drivers:
            d.close()
        d = self.driver()
        for box in ("INBOX", ARCHIVE):
            self.fetch(d, box)
            self.assertEqual(self.cached(box), on_server[box], box)
