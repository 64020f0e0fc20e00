"""Moves without MOVE and deletes cut between their two steps, against the
test Dovecot (user `intents`, which announces neither MOVE nor UIDPLUS)
behind the relay of tests/servers/delay_relay.py, which stops forwarding
the client's bytes at a chosen command: there the driver is killed
(SIGKILL) or the connection dropped. The next start, or the next header
fetch of the mailbox, finishes the action: nothing is in both mailboxes,
nothing is lost, and the cache follows.

A move beside a second instance on the same store (user `actions-cache`):
the second one's fetch drops the moved messages' source rows while the
move waits for its answer; the moved rows are cached all the same, from
the rows read before the move.

And the mail actions on a store that cannot take writes (user
`actions-cache`, the store on a small tmpfs of its own): on a full disk the
server changes and the answer says the local copy could not be updated; a
store that could not be brought up to date opens for reading, still lists
its cached mail and refuses each action with the reason, sending nothing."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import mailtest  # noqa: E402
from delay_relay import DelayRelay  # noqa: E402
from jobs_support import JobsCase  # noqa: E402
from keyring_session import account_args  # noqa: E402
from support import execute, query, wait_until  # noqa: E402

# The client's commands in the action's session, counted from its SELECT.
SELECT, FIRST_STEP, SECOND_STEP = 1, 2, 3


class MailUser(JobsCase):
    user = None

    def setUp(self):
        super().setUp()
        self.name, self.password = mailtest.extra_user(self.user)
        mailtest.reset_mail(self.name)
        mailtest.doveadm("mailbox", "create", "-u", self.name, "Archive")
        self.uids = [mailtest.save(self.name, "INBOX", f"message {i}") for i in range(3)]

    def account_for(self, d, host, port):
        self.assertEqual(d.value("accountAdd", account_args(host=host, port=port, username=self.name,
                                                            password=self.password)),
                         {"ok": True, "message": "Account saved"})
        return query(self.db, "SELECT id FROM accounts")[0][0]

    def fetch(self, d, mailbox="INBOX"):
        return d.value("imapFetchHeaders", {"accountId": self.account, "mailbox": mailbox, "limit": 0})

    def server(self, mailbox):
        """{subject: flags} of a mailbox on the server, a repeated subject failing."""
        subjects = mailtest.server_subjects(self.name, mailbox)
        flags = mailtest.server_flags(self.name, mailbox)
        self.assertEqual(len(set(subjects.values())), len(subjects), f"a message twice in {mailbox}")
        return {subjects[uid]: flags[uid] for uid in subjects}

    def cached_uids(self, mailbox="INBOX"):
        return [uid for (uid,) in query(self.db, "SELECT uid FROM mail_messages WHERE mailbox = ?1 ORDER BY uid",
                                        (mailbox,))]


class CutBetweenSteps(MailUser):
    user = "intents"

    def setUp(self):
        super().setUp()
        self.relay = DelayRelay(mailtest.env("VANTARO_IMAP_HOST"), int(mailtest.env("VANTARO_IMAP_PORT")), 0.01)
        self.addCleanup(self.relay.close)
        self.d = self.driver()
        self.account = self.account_for(self.d, self.relay.host, self.relay.port)

    def fresh(self):
        """Three messages in INBOX, listed in the cache, and an empty
        Archive; the driver's session is idle in the pool."""
        execute(self.db, "DELETE FROM mail_messages")
        mailtest.reset_mail(self.name)
        mailtest.doveadm("mailbox", "create", "-u", self.name, "Archive")
        self.uids = [mailtest.save(self.name, "INBOX", f"message {i}") for i in range(3)]
        self.assertEqual(self.fetch(self.d)["message"], "Loaded 3 headers")
        self.relay.wait_quiet()
        mailtest.clear_rawlog(self.name)

    def cut(self, turn, how, cmd, **args):
        """Runs the action until its `turn`-th command, which never reaches
        the server (with "kill unanswered": which reaches it, its answer
        never coming back): the driver is killed there and started again
        (its start-up pass runs), or the connection dropped (the action's
        answer given back)."""
        self.relay.hold_from_turn(turn, answered=how != "kill unanswered")
        request = self.d.submit(cmd, {"accountId": self.account, **args})
        wait_until(self.relay.held.is_set, 30, "the cut")
        if how.startswith("kill"):
            self.kill(self.d)
            self.relay.release()
            self.relay.drop_all()
            self.d = self.driver()
            self.d.value("languageGet")  # answered once the start-up pass is done
            return
        self.relay.drop_all()
        self.relay.release()
        status, value = self.d.wait_for(request)
        # Told as failed: the connection broke before the last step's answer.
        self.assertEqual((status, value["ok"]), ("resolved", False))

    def test_a_cut_move_or_delete_is_finished_at_the_next_start_or_fetch(self):
        kept = {"message 2": set()}
        cases = [
            # Cut after the copy: the originals get \Deleted and go.
            ("move killed after its copy", "move", SECOND_STEP, "kill", kept, {"message 0", "message 1"}),
            ("move cut after its copy", "move", SECOND_STEP, "drop", kept, {"message 0", "message 1"}),
            # Cut before the copy reached the server: given up, nothing lost.
            ("move killed before its copy", "move", FIRST_STEP, "kill",
             {"message 0": set(), "message 1": set(), "message 2": set()}, set()),
            # Cut after the copy, before its answer: the copies are found in
            # the target by their Message-IDs, and the originals go.
            ("move killed before its copy's answer", "move", FIRST_STEP, "kill unanswered",
             kept, {"message 0", "message 1"}),
            ("delete killed after its \\Deleted", "delete", SECOND_STEP, "kill",
             {"message 0": set(), "message 2": set()}, set()),
            ("delete cut after its \\Deleted", "delete", SECOND_STEP, "drop",
             {"message 0": set(), "message 2": set()}, set()),
        ]
        for name, action, turn, how, inbox, archive in cases:
            with self.subTest(name):
                self.fresh()
                if action == "move":
                    self.cut(turn, how, "imapMoveMessages", mailbox="INBOX", uids=self.uids[:2],
                             targetMailbox="Archive")
                else:
                    self.cut(turn, how, "imapDeleteMessage", mailbox="INBOX", uid=self.uids[1])
                if how == "drop":
                    # Half done on the server until the next fetch finishes it.
                    self.assertEqual(len(query(self.db, "SELECT id FROM mail_action_intents")), 1)
                    self.assertIn("message 1", self.server("INBOX"))
                    self.fetch(self.d)
                self.assertEqual(self.server("INBOX"), inbox, mailtest.sent_commands(self.name))
                self.assertEqual(set(self.server("Archive")), archive)
                self.assertEqual(query(self.db, "SELECT id FROM mail_action_intents"), [])
                self.assertEqual(len(self.cached_uids()), len(inbox))


class BesideASecondInstance(MailUser):
    user = "actions-cache"

    def test_a_move_caches_its_rows_when_another_fetch_dropped_the_sources_meanwhile(self):
        relay = DelayRelay(mailtest.env("VANTARO_IMAP_HOST"), int(mailtest.env("VANTARO_IMAP_PORT")), 0.01)
        self.addCleanup(relay.close)
        mover = self.driver()
        self.account = self.account_for(mover, relay.host, relay.port)
        self.assertEqual(self.fetch(mover)["message"], "Loaded 3 headers")
        other = self.driver()
        relay.wait_quiet()
        # The MOVE reaches the server; its answer waits at the relay.
        relay.hold_from_turn(FIRST_STEP, answered=False)
        request = mover.submit("imapMoveMessages", {"accountId": self.account, "mailbox": "INBOX",
                                                   "uids": self.uids[:2], "targetMailbox": "Archive"})
        wait_until(lambda: len(self.server("Archive")) == 2, 30, "the move on the server")
        self.fetch(other)  # the other instance sees the two gone from INBOX
        self.assertEqual(self.cached_uids(), self.uids[2:])
        relay.release(deliver=True)
        status, value = mover.wait_for(request)
        self.assertEqual((status, value["message"]), ("resolved", "Move completed"))
        archive = mailtest.server_subjects(self.name, "Archive")
        self.assertEqual(query(self.db, "SELECT uid, subject FROM mail_messages WHERE mailbox = 'Archive' "
                                        "ORDER BY uid"), sorted(archive.items()))


def mount(*args):
    return subprocess.run(["mount", *args], capture_output=True).returncode == 0


class StoreThatCannotTakeWrites(MailUser):
    user = "actions-cache"

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0 or not mount("-t", "tmpfs", "-o", "size=16m", "tmpfs", self.home):
            self.skipTest("needs root to mount a tmpfs")
        self.addCleanup(subprocess.run, ["umount", "-l", self.home], check=False)
        d = self.driver()
        self.account = self.account_for(d, mailtest.env("VANTARO_IMAP_HOST"), int(mailtest.env("VANTARO_IMAP_PORT")))
        self.assertEqual(self.fetch(d)["message"], "Loaded 3 headers")
        d.close()

    def fill_disk(self):
        """A connection that keeps the store's log files in place, the log
        emptied into the store, and a file system with no byte left."""
        import sqlite3
        conn = sqlite3.connect(self.db, timeout=30)
        conn.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        self.addCleanup(conn.close)
        with open(os.path.join(self.home, "filler"), "wb", buffering=0) as f:
            for size in (1 << 20, 4096, 1):
                try:
                    while True:
                        f.write(b"\0" * size)
                except OSError:
                    pass

    def actions(self, d):
        box = {"accountId": self.account, "mailbox": "INBOX"}
        return [
            d.value("imapSetFlags", {**box, "uids": self.uids[:1], "action": "flag"}),
            d.value("imapMarkAllRead", box),
            d.value("imapMoveMessages", {**box, "uids": self.uids[1:2], "targetMailbox": "Archive"}),
            d.value("imapDeleteMessage", {**box, "uid": self.uids[2]}),
        ]

    def test_a_full_disk_the_answers_say_the_local_copy_failed(self):
        self.fill_disk()
        d = self.driver()
        failed = ", but the local copy could not be updated: database or disk is full"
        answers = self.actions(d)
        self.assertEqual([(a["ok"], a["message"]) for a in answers],
                         [(False, "Flags updated" + failed), (False, "Marked all as read" + failed),
                          (False, "Move completed" + failed), (False, "Message deleted successfully" + failed)])
        self.assertEqual([r["action"] for r in answers[0]["rows"] + answers[2]["rows"]], ["flagged", "move"])
        # The server changed; the cache is as it was.
        self.assertEqual(self.server("INBOX"), {"message 0": {"\\Flagged", "\\Seen"}})
        self.assertEqual(set(self.server("Archive")), {"message 1"})
        self.assertEqual(self.cached_uids(), self.uids)

    def test_a_store_that_cannot_be_brought_up_to_date_is_read_and_refuses_every_action(self):
        # A store of an earlier build: the intent journal is missing, and the
        # full disk keeps the open from making it.
        execute(self.db, "DROP TABLE mail_action_intents")
        self.fill_disk()
        d = self.driver()
        listed = d.value("imapLoadCachedHeaders", {"accountId": self.account, "mailbox": "INBOX", "limit": 0})
        self.assertEqual(sorted(h["uid"] for h in listed["headers"]), self.uids)
        for answer in self.actions(d):
            self.assertFalse(answer["ok"])
            self.assertRegex(answer["message"], r"^The store could not be opened for writing: .*: "
                                                r"database or disk is full$")
        self.assertEqual(self.server("INBOX"), {f"message {i}": set() for i in range(3)})


if __name__ == "__main__":
    unittest.main()
