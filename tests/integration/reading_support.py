"""What the mail-reading tests share: the fixture messages, the reading
user's mailboxes on the test Dovecot, its session logs (Dovecot's rawlog)
and a stored account for a server."""

import base64
import glob
import os
import re
import time

import mailtest
from keyring_session import KeyringTestCase, account_args
from mailtest import doveadm, env
from support import query


def user():
    return mailtest.extra_user("reader")[0]


def password():
    return mailtest.extra_user("reader")[1]


def wrap76(data):
    text = base64.b64encode(data).decode()
    return "\r\n".join(text[i:i + 76] for i in range(0, len(text), 76))


PNG = b"\x89PNG\r\n\x1a\n" + bytes(range(64))
PDF = b"%PDF-1.4\n" + bytes((i * 7 + 3) % 256 for i in range(3000)) + b"\n%%EOF\n"
LATIN1_NOTE = "Déjà vu à Noël\r\nZweite Zeile: Grüße".encode("latin-1")
HEADERS = "From: Ana Example <ana@example.test>\r\nTo: rita@example.test\r\nDate: Tue, 2 Jan 2024 10:00:00 +0000\r\n"


def fixture_messages():
    """The fixture mailbox, in UID order (1 to 7), as (bytes, flags)."""
    alternative = (HEADERS + "Subject: Alternative\r\n"
                   "Content-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n"
                   "--alt\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nPlain version &amp; more\r\n"
                   "--alt\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>HTML version</p>\r\n"
                   "--alt--\r\n")
    related = (HEADERS + "Subject: Related\r\n"
               "Content-Type: multipart/related; boundary=\"rel\"\r\n\r\n"
               "--rel\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
               "<img src=\"cid:logo@x\"><img src=\"CID:<LOGO@X>\">\r\n"
               "--rel\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n"
               "Content-Disposition: inline; filename=\"logo.png\"\r\nContent-ID: <logo@x>\r\n\r\n"
               + wrap76(PNG) + "\r\n--rel--\r\n")
    mixed = (HEADERS + "Subject: Report attached\r\n"
             "Content-Type: multipart/mixed; boundary=\"mix\"\r\n\r\n"
             "--mix\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSee the report.\r\n"
             "--mix\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\n"
             "Content-Disposition: attachment; filename=\"report.pdf\"\r\n"
             "Content-Transfer-Encoding: base64\r\n\r\n" + wrap76(PDF) + "\r\n--mix--\r\n")
    latin1 = (HEADERS + "Subject: =?ISO-8859-1?Q?Caf=E9?=\r\n"
              "Content-Type: multipart/mixed; boundary=\"lat\"\r\n\r\n"
              "--lat\r\nContent-Type: text/plain; charset=ISO-8859-1\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
              ).encode() + "Café crème brûlée".encode("latin-1") + (
              "\r\n--lat\r\nContent-Type: text/plain; charset=ISO-8859-1; name=\"notes.txt\"\r\n"
              "Content-Disposition: attachment; filename=\"notes.txt\"\r\n"
              "Content-Transfer-Encoding: 8bit\r\n\r\n").encode() + LATIN1_NOTE + b"\r\n--lat--\r\n"
    folded = (HEADERS.replace("Date:", "X-Date:") +
              "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\r\n =?UTF-8?B?IGF1cyBLw7ZsbiDwn4yN?=\r\n"
              "Date:   Wed, 3 Jan 2024 11:00:00 +0100 (CET)  \r\n\r\nFolded subject body\r\n")
    damaged = (HEADERS + "Subject: Damaged\r\n"
               "Content-Type: multipart/mixed; boundary=\"dmg\"\r\n\r\n"
               "--dmg\r\nContent-Type: text/plain\r\n\r\nThe attachment is broken.\r\n"
               "--dmg\r\nContent-Type: application/octet-stream\r\n"
               "Content-Disposition: attachment; filename=\"broken.bin\"\r\n"
               "Content-Transfer-Encoding: base64\r\n\r\nAAEC!AwQ=\r\n--dmg--\r\n")
    flagged = HEADERS + "Subject: Flagged one\r\n\r\nImportant.\r\n"
    messages = [alternative, related, mixed, latin1, folded, damaged, flagged]
    flags = [None] * 6 + ["(\\Flagged)"]
    return [m if isinstance(m, bytes) else m.encode() for m in messages], flags


def windows_1252_messages():
    """Two messages for the charset and file-name tests: one labelled
    iso-8859-1 and us-ascii with the bytes 0x92 to 0x94 (what mail programs
    write for the quotes ’ “ ”) in its subject, bodies and an attachment
    name; one whose attachment names hold bidi controls, zero-width and
    control characters."""
    latin = (HEADERS + "Subject: =?iso-8859-1?Q?We=92ve_improved_=93Search=94?=\r\n"
             "Content-Type: multipart/mixed; boundary=\"w\"\r\n\r\n"
             "--w\r\nContent-Type: multipart/alternative; boundary=\"a\"\r\n\r\n"
             "--a\r\nContent-Type: text/plain; charset=iso-8859-1\r\n"
             "Content-Transfer-Encoding: quoted-printable\r\n\r\nWe=92ve improved =93Search=94\r\n"
             "--a\r\nContent-Type: text/html; charset=us-ascii\r\n"
             "Content-Transfer-Encoding: quoted-printable\r\n\r\n<p>=93Search=94 is faster</p>\r\n"
             "--a--\r\n"
             "--w\r\nContent-Type: text/plain; charset=iso-8859-1\r\n"
             "Content-Disposition: attachment; filename*=iso-8859-1''%93notes%94.txt\r\n\r\n"
             "notes\r\n--w--\r\n")
    words = base64.b64encode("\u2066a\u200bb\u0085\u009b\ufeff.txt\u2069".encode()).decode()
    names = (HEADERS + "Subject: Names\r\nContent-Type: multipart/mixed; boundary=\"n\"\r\n\r\n"
             "--n\r\nContent-Type: text/plain\r\n\r\nSee the attachments.\r\n"
             "--n\r\nContent-Type: application/octet-stream\r\n"
             "Content-Disposition: attachment; filename*=utf-8''invoice%E2%80%AEgpj.exe\r\n"
             "Content-Transfer-Encoding: base64\r\n\r\nTVo=\r\n"
             "--n\r\nContent-Type: text/plain; name=\"=?utf-8?B?" + words + "?=\"\r\n\r\nab\r\n"
             "--n\r\nContent-Type: application/octet-stream\r\n"
             "Content-Disposition: attachment; filename*=utf-8''%E2%80%8F%E2%80%8B%01\r\n\r\nx\r\n"
             "--n--\r\n")
    return [latin.encode(), names.encode()]


def plain_message(i):
    return (f"From: Sender {i % 7} <sender{i % 7}@example.test>\r\nTo: rita@example.test\r\n"
            f"Subject: Plain message {i}\r\nDate: Mon, 1 Jan 2024 10:{i // 60 % 60:02d}:{i % 60:02d} +0000\r\n"
            f"Message-ID: <plain-{i}@example.test>\r\n\r\nBody {i}\r\n").encode()


def reset_mailbox(name, messages, flags=None, min_next_uid=None, login=None):
    """Makes `name` hold exactly `messages` (UIDs from 1, or from
    `min_next_uid`)."""
    owner, secret = login or (user(), password())
    try:
        doveadm("mailbox", "delete", "-u", owner, name)
    except AssertionError:
        pass  # not there yet
    doveadm("mailbox", "create", "-u", owner, name)
    if min_next_uid:
        doveadm("mailbox", "update", "-u", owner, "--min-next-uid", str(min_next_uid), name)
    if messages:
        mailtest.multiappend(owner, secret, name, messages, flags)


class SessionLog:
    """Dovecot's raw log of the IMAP sessions of the reading user (or the
    user named), one session at a time: the client's command lines of each
    (tags and time stamps dropped), the sessions in the order they began.
    Only what was logged since `start` counts; a pooled session that stays
    open across it goes on writing to its own file."""

    def __init__(self, name=None):
        self.name = name or user()
        self.dir = os.path.join(env("VANTARO_IMAP_RAWLOG_DIR"), self.name)
        self._mark = {}

    def start(self):
        self._mark = {p: os.path.getsize(p) for p in glob.glob(os.path.join(self.dir, "*.in"))}

    def stop(self):
        mailtest.clear_rawlog(self.name)
        self._mark = {}

    def sessions(self, count, timeout=10, commands=0):
        """The commands of the sessions once there are `count` of them and
        they hold at least `commands` command lines in all (a background
        job may still be sending when asked; sessions stay open in the
        pool, so none need have logged out)."""
        deadline = time.time() + timeout
        while True:
            logs = sorted(log for log in (self._read(p, self._mark.get(p, 0))
                                          for p in glob.glob(os.path.join(self.dir, "*.in"))) if log[1])
            out = [commands for _, commands in logs]
            if len(out) >= count and sum(map(len, out)) >= commands:
                return out
            if time.time() > deadline:
                return out
            time.sleep(0.05)

    @staticmethod
    def _read(path, offset=0):
        """(time of the first line, command lines) of one session, from
        byte `offset` on."""
        first, lines = "", []
        with open(path, "rb") as f:
            f.seek(offset)
            for raw in f.read().decode("utf-8", "replace").splitlines():
                # "<time> <tag> <command>"
                m = re.match(r"^(\d+\.\d+) (\S+) (.*)$", raw)
                if m:
                    first = first or m.group(1)
                    lines.append(m.group(3))
        return float(first or 0), lines


class ReadingTestCase(KeyringTestCase):
    """A driver with its own store per test, and an account on the test
    Dovecot for the reading user."""

    def add_account(self, host=None, port=None, login=None):
        username, secret = login or (user(), password())
        args = account_args(host=host or env("VANTARO_IMAP_HOST"),
                            port=port or int(env("VANTARO_IMAP_PORT")),
                            username=username, password=secret)
        self.assertEqual(self.d.value("accountAdd", args), {"ok": True, "message": "Account saved"})
        return query(self.d.db_path, "SELECT id FROM accounts ORDER BY rowid DESC LIMIT 1")[0][0]

    def fetch_headers(self, account, mailbox, limit=0, **kw):
        return self.d.value("imapFetchHeaders", {"accountId": account, "mailbox": mailbox, "limit": limit}, **kw)

    def fetch_message(self, account, mailbox, uid):
        return self.d.value("imapFetchMessage", {"accountId": account, "mailbox": mailbox, "uid": uid})

    def download(self, account, mailbox, uid, part):
        return self.d.call("imapDownloadAttachment",
                           {"accountId": account, "mailbox": mailbox, "uid": uid, "partIndex": part})

    def cached_uids(self, mailbox):
        return [r[0] for r in query(self.d.db_path,
                                    "SELECT uid FROM mail_messages WHERE mailbox = ?1 ORDER BY uid", (mailbox,))]


def seeded(uids, folder="INBOX"):
    """Rows for `store_seed.seed_rows`: a cached message "seeded N" sorted
    into `folder` for each UID."""
    return [(uid, {"subject": f"seeded {uid}", "folder": folder}) for uid in uids]


def server_flags(mailbox, uid):
    """The flags Dovecot holds for one message, read without changing them."""
    return mailtest.server_flags(user(), mailbox).get(uid, set())

