"""Stored accounts for the mail tests: an accountAdd through the driver (so
the password goes through the real Secret Service) for one of the Dovecot
test users or for a scripted fake, rows seeded into the message cache, and
a test case working on one Dovecot test user."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import mailtest  # noqa: E402
from keyring_session import KeyringTestCase, account_args  # noqa: E402
from support import execute, query  # noqa: E402


def add_account(driver, user, password, host=None, port=None):
    """Adds an account for `user` on the test Dovecot (or on host:port) and
    gives its id."""
    args = account_args(host=host or mailtest.env("VANTARO_IMAP_HOST"),
                        port=port or int(mailtest.env("VANTARO_IMAP_PORT")),
                        username=user, password=password)
    result = driver.value("accountAdd", args)
    if result != {"ok": True, "message": "Account saved"}:
        raise AssertionError(f"accountAdd failed: {result}")
    return query(driver.db_path, "SELECT id FROM accounts ORDER BY rowid DESC LIMIT 1")[0][0]


def cache_row(driver, account, mailbox, uid, **columns):
    """Seeds one cached message (columns beyond the key as given)."""
    names = ["account_id", "mailbox", "uid", *columns]
    values = [account, mailbox, uid, *columns.values()]
    marks = ", ".join(f"?{i}" for i in range(1, len(names) + 1))
    execute(driver.db_path, f"INSERT INTO mail_messages ({', '.join(names)}) VALUES ({marks})",
            values)


def cached(driver, account, mailbox, expression="seen, flagged"):
    """{uid: row of `expression`} of the cached messages of a mailbox."""
    rows = query(driver.db_path,
                 f"SELECT uid, {expression} FROM mail_messages WHERE account_id = ?1 AND "
                 "mailbox = ?2 ORDER BY uid", (account, mailbox))
    return {row[0]: row[1:] for row in rows}


class MailUserTestCase(KeyringTestCase):
    """Each test has a driver (self.d) of its own and, when `user` names one
    of the extra Dovecot test users, starts with that user's INBOX empty,
    no other mailbox and an empty raw log."""

    user = None

    @classmethod
    def setUpClass(cls):
        mailtest.require_servers()
        super().setUpClass()

    def setUp(self):
        super().setUp()
        if self.user:
            self.user, self.password = mailtest.extra_user(self.user)
            mailtest.reset_mail(self.user)
            mailtest.clear_rawlog(self.user)
