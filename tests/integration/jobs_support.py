"""What the mail-job tests share (prefetch, re-classification, deletion
passes): rows due for deletion, stored accounts on the test Dovecot
reached through a private keyring, the mailboxes of one Dovecot user and
the log of its IMAP sessions."""

import os
import shutil
import signal
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import mailtest  # noqa: E402
from keyring_session import KeyringSession, account_args  # noqa: E402
from support import query  # noqa: E402
from mailtest import env  # noqa: E402
from reading_support import SessionLog  # noqa: E402

# A deletion time long past, and one that is never reached.
PAST = "2020-01-01T00:00:00+00:00"
FUTURE = "2999-01-01T00:00:00+00:00"


def due(after=PAST, **columns):
    """The columns of a message whose deletion is due (or, with FUTURE, is not)."""
    return dict(delete_status="pending", delete_after_at=after, **columns)


class DovecotUser:
    """One Dovecot user of the mail-job tests: its mailboxes (through
    doveadm) and the log of its IMAP sessions (`self.log`)."""

    def __init__(self, name):
        self.name = name
        self.password = env("VANTARO_IMAP_EXTRA_PASSWORD")
        self.log = SessionLog(name)

    def doveadm(self, command, *args):
        """doveadm `command` (its words, e.g. "mailbox create") for this user."""
        return mailtest.doveadm(*command.split(), "-u", self.name, *args)

    def reset(self, *mailboxes):
        """Empties INBOX and creates each further mailbox empty; starts a
        fresh session log."""
        for box in ("INBOX",) + mailboxes:
            if box != "INBOX":
                try:
                    self.doveadm("mailbox create", box)
                except AssertionError:
                    pass  # there from an earlier test
            self.doveadm("expunge", "mailbox", box, "all")
        self.log.start()

    def save(self, mailbox, *messages):
        """Appends the messages (bytes each) and gives their UIDs. The
        session log starts afresh after it, so it holds the program's
        sessions alone."""
        before = set(self.messages(mailbox))
        mailtest.multiappend(self.name, self.password, mailbox, list(messages))
        self.log.start()
        return sorted(set(self.messages(mailbox)) - before)

    def messages(self, mailbox):
        """{uid: set of flags} of the messages in `mailbox`."""
        out = self.doveadm("fetch", "uid flags", "mailbox", mailbox, "all")
        found, uid = {}, None
        for line in out.splitlines():
            if line.startswith("uid: "):
                uid = int(line[5:])
            elif line.startswith("flags:") and uid is not None:
                found[uid] = set(line[6:].split())
        return found

    def flag_deleted(self, mailbox, uid):
        """Marks a message \\Deleted, as another client would."""
        self.doveadm("flags add", "\\Deleted", "mailbox", mailbox, "uid", str(uid))

    def sessions(self, count=1, commands=0):
        """The commands of each session ("SELECT \"INBOX\"", ...) once
        there are `count` sessions holding `commands` lines in all, oldest
        session first (see SessionLog.sessions)."""
        return self.log.sessions(count, commands=commands)


def message_bytes(subject, sender="Ann <ann@example.org>", body="Hello.\r\n", extra=""):
    return (f"From: {sender}\r\nTo: bo@example.org\r\nSubject: {subject}\r\n"
            f"Date: Fri, 01 Mar 2024 23:30:00 -0500\r\n{extra}\r\n{body}").encode()


class JobsCase(unittest.TestCase):
    """Tests that drive the mail jobs: one keyring session per class, a
    fresh data directory per test. Drivers on that directory reach the
    keyring; each start of one runs the start-up pass."""

    @classmethod
    def setUpClass(cls):
        mailtest.require_servers()
        cls.keyring = KeyringSession()

    @classmethod
    def tearDownClass(cls):
        cls.keyring.close()

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="vantaro-data.")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.db = os.path.join(self.home, "ostrane-vantaro", "vantaro.db")

    def driver(self, **kwargs):
        d = self.keyring.driver(data_home=self.home, **kwargs)
        self.addCleanup(d.__exit__, None, None, None)
        return d

    def add_account(self, d, user=None, **overrides):
        """A stored account for a Dovecot user (or the given settings)."""
        args = account_args(host=env("VANTARO_IMAP_HOST"), port=int(env("VANTARO_IMAP_PORT")),
                            username=user.name if user else "nobody",
                            password=user.password if user else "none")
        args.update(overrides)
        self.assertEqual(d.value("accountAdd", args), {"ok": True, "message": "Account saved"})
        return query(self.db, "SELECT id FROM accounts ORDER BY rowid DESC LIMIT 1")[0][0]

    def start_program(self, **kwargs):
        """A driver start: its start-up pass runs before it answers the
        first request, which this waits for. Gives the driver."""
        d = self.driver(**kwargs)
        d.value("languageGet")
        return d

    def kill(self, d):
        """SIGKILL to a driver, waited for."""
        os.kill(d.proc.pid, signal.SIGKILL)
        d.proc.wait(timeout=30)

    def assert_intact(self):
        self.assertEqual(query(self.db, "PRAGMA integrity_check"), [("ok",)])

    def rows(self, columns="uid", where="1"):
        return query(self.db, f"SELECT {columns} FROM mail_messages WHERE {where} "
                              "ORDER BY account_id, mailbox, uid")
