"""What the mail tests share: the addresses of the servers that
scripts/test-servers.sh started (read from the environment its env.sh
exported), doveadm, the SMTP spool, and a listener that counts connections.

Without the servers a test is skipped with a message saying how to start
them; under CI (CI set) it fails instead, so a missing server never passes
for a green run."""

import glob
import imaplib
import json
import os
import pwd
import re
import shutil
import socket
import ssl
import subprocess
import unittest


def require_servers():
    if os.environ.get("VANTARO_MAIL_SERVERS") == "1":
        return
    message = ("mail test servers are not running: run `scripts/test-servers.sh start DIR` "
               "and `source DIR/env.sh` (scripts/test.sh does both)")
    if os.environ.get("CI"):
        raise AssertionError(message)
    raise unittest.SkipTest(message)


def env(name):
    return os.environ[name]


def imap_args(**overrides):
    """imapTestConnectDirect arguments for the plain Dovecot user."""
    args = {
        "host": env("VANTARO_IMAP_HOST"),
        "port": int(env("VANTARO_IMAP_PORT")),
        "username": env("VANTARO_IMAP_USER"),
        "password": env("VANTARO_IMAP_PASSWORD"),
        "useTls": True,
    }
    args.update(overrides)
    return args


def smtp_args(**overrides):
    """smtpTestConnectDirect arguments for the implicit-TLS listener."""
    args = {
        "smtpHost": env("VANTARO_SMTP_HOST"),
        "smtpPort": int(env("VANTARO_SMTP_IMPLICIT_PORT")),
        "smtpUsername": env("VANTARO_SMTP_USER"),
        "smtpPassword": env("VANTARO_SMTP_PASSWORD"),
        "smtpUseTls": True,
    }
    args.update(overrides)
    return args


def against_hanging_server(server, command, args):
    """Runs one connection test against `server` (a fake that hangs, made
    by the caller) in a driver of its own and gives the result. The
    driver's own wait is well above the client's bounds."""
    require_servers()
    from support import Driver
    with server, Driver(timeout=150) as d:
        return d.value(command, args(server))


def doveadm(*args, stdin=None):
    """Runs doveadm against the test Dovecot; returns its standard output."""
    proc = subprocess.run(["doveadm", "-c", env("VANTARO_DOVECOT_CONF"), *args],
                          input=stdin, capture_output=True, timeout=60)
    if proc.returncode != 0:
        raise AssertionError(f"doveadm {' '.join(args)} failed: {proc.stderr.decode()}")
    return proc.stdout.decode("utf-8", "replace")


def imap_login(user, password, timeout=60):
    """An imaplib session on the test Dovecot, logged in."""
    ctx = ssl.create_default_context(cafile=env("SSL_CERT_FILE"))
    m = imaplib.IMAP4_SSL(env("VANTARO_IMAP_HOST"), int(env("VANTARO_IMAP_PORT")), ssl_context=ctx,
                          timeout=timeout)
    m.login(user, password)
    return m


def multiappend(user, password, mailbox, messages, flags=None):
    """Appends `messages` (bytes each) to `mailbox` in one MULTIAPPEND with
    non-synchronising literals; `flags` (one text per message, e.g.
    "(\\Flagged)", or None) go with them. Loads thousands in a second."""
    ctx = ssl.create_default_context(cafile=env("SSL_CERT_FILE"))
    host = env("VANTARO_IMAP_HOST")
    with socket.create_connection((host, int(env("VANTARO_IMAP_PORT"))), timeout=120) as raw:
        with ctx.wrap_socket(raw, server_hostname=host) as s:
            f = s.makefile("rb")
            f.readline()
            s.sendall(f'a LOGIN "{user}" "{password}"\r\n'.encode())
            while not f.readline().startswith(b"a "):
                pass
            parts = [b'b APPEND "' + mailbox.encode() + b'"']
            for i, body in enumerate(messages):
                flag = flags[i] if flags and flags[i] else None
                parts.append((b" " + flag.encode() if flag else b"") + b" {%d+}\r\n" % len(body) + body)
            s.sendall(b"".join(parts) + b"\r\n")
            while True:
                line = f.readline()
                if not line:
                    raise AssertionError("APPEND: connection closed")
                if line.startswith(b"b "):
                    if not line.startswith(b"b OK"):
                        raise AssertionError(f"APPEND failed: {line!r}")
                    break
            # Its answer read, the LOGOUT is in the raw log before this returns.
            s.sendall(b"c LOGOUT\r\n")
            while (line := f.readline()) and not line.startswith(b"c "):
                pass


def maildir_folder(user, mailbox):
    """The Maildir folder of one mailbox of `user` (LAYOUT=fs)."""
    return os.path.join(doveadm("user", "-f", "home", user).strip(), "Maildir", mailbox)


def fill_maildir(user, mailbox, count, newest):
    """Makes `mailbox` of `user` anew with `count` messages written straight
    into its Maildir folder, seconds for 200,000: the older ones are hard
    links of one small message, the last ones the bytes in `newest`. Dovecot numbers the files in the order of
    their names when the mailbox is next selected, so message i gets UID i."""
    folder = maildir_folder(user, mailbox)
    shutil.rmtree(folder, ignore_errors=True)
    doveadm("mailbox", "create", "-u", user, mailbox)
    older = os.path.join(folder, "tmp", "older")
    for number in range(1, count - len(newest) + 1):
        # A file takes at most 65,000 links (ext4): a new one every 60,000.
        if number % 60_000 == 1:
            if number > 1:
                os.remove(older)
            _write_owned(older, b"From: Older <older@example.test>\r\nSubject: Older message\r\n\r\nOld\r\n")
        os.link(older, _maildir_name(folder, number))
    if os.path.exists(older):
        os.remove(older)
    add_to_maildir(user, mailbox, count - len(newest) + 1, newest)


def add_to_maildir(user, mailbox, first, messages):
    """Writes `messages` into the Maildir folder of `mailbox` as messages
    number `first`, `first` + 1, ... (see `fill_maildir`)."""
    folder = maildir_folder(user, mailbox)
    for number, data in enumerate(messages, first):
        _write_owned(_maildir_name(folder, number), data)


def _maildir_name(folder, number):
    return os.path.join(folder, "cur", f"1700000000.M{number:08d}.vantaro:2,")


def _write_owned(path, data):
    """A new file owned by nobody:nogroup, as Dovecot's mail processes run."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    try:
        os.write(fd, data)
        nobody = pwd.getpwnam("nobody")
        os.fchown(fd, nobody.pw_uid, nobody.pw_gid)
    finally:
        os.close(fd)


def spool_records():
    """Every message the SMTP test servers accepted, oldest first."""
    out = []
    for path in sorted(glob.glob(os.path.join(env("VANTARO_SMTP_SPOOL"), "*.json"))):
        with open(path) as f:
            out.append(json.load(f))
    return out


class CountingListener:
    """A loopback listener that never answers; `accepted()` counts the
    connections that reached it (queued ones included)."""

    def __init__(self, host=None):
        self.sock = socket.socket()
        self.sock.bind((host or env("VANTARO_TEST_HOST"), 0))
        self.sock.listen(16)
        self.sock.setblocking(False)
        self.port = self.sock.getsockname()[1]
        self._accepted = []

    def accepted(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except BlockingIOError:
                return len(self._accepted)
            self._accepted.append(conn)

    def close(self):
        for c in self._accepted:
            c.close()
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


# ---- Users of the mailbox-action and IDLE tests ---------------------------
# Each has a mailbox store and a raw log of its own (scripts/test-servers.sh),
# so tests that count sessions, logins or commands can run in parallel.

def extra_user(name):
    """(user, password) of one of the extra test users."""
    if name not in env("VANTARO_IMAP_EXTRA_USERS").split():
        raise AssertionError(f"no test user {name!r}; see scripts/test-servers.sh")
    return name, env("VANTARO_IMAP_EXTRA_PASSWORD")


def reset_mail(user):
    """Removes every mailbox but INBOX and every message of INBOX."""
    for name in doveadm("mailbox", "list", "-u", user).split("\n"):
        if name and name != "INBOX":
            doveadm("mailbox", "delete", "-u", user, "-s", name)
    doveadm("expunge", "-u", user, "mailbox", "INBOX", "all")


def save(user, mailbox, subject, date="Mon, 1 Jan 2024 10:00:00 +0000", body="Hello"):
    """Stores one message with doveadm; returns its UID."""
    text = (f"From: Sender <sender@example.org>\r\nTo: {user}@example.test\r\n"
            f"Subject: {subject}\r\nDate: {date}\r\nMessage-ID: <{subject}@example.org>\r\n"
            f"\r\n{body}\r\n")
    doveadm("save", "-u", user, "-m", mailbox, stdin=text.encode())
    return max(server_flags(user, mailbox))


def server_flags(user, mailbox):
    """{uid: set of flags} of a mailbox as the server holds it (\\Recent left out)."""
    out = {}
    for record in doveadm("fetch", "-u", user, "uid flags", "mailbox", mailbox, "all").split("\f\n"):
        fields = dict(line.split(": ", 1) if ": " in line else (line.rstrip(":"), "")
                      for line in record.strip("\n").split("\n") if line)
        if "uid" in fields:
            out[int(fields["uid"])] = set(fields.get("flags", "").split()) - {"\\Recent"}
    return out


def server_subjects(user, mailbox):
    """{uid: subject} of a mailbox as the server holds it."""
    out = {}
    for record in doveadm("fetch", "-u", user, "uid hdr.subject", "mailbox", mailbox,
                          "all").split("\f\n"):
        uid = subject = None
        for line in record.strip("\n").split("\n"):
            if line.startswith("uid: "):
                uid = int(line[5:])
            elif line.startswith("hdr.subject: "):
                subject = line[len("hdr.subject: "):]
        if uid is not None:
            out[uid] = subject
    return out


def rawlog_lines(user):
    """What the client sent in every logged session of `user` after login,
    as (unix time, line), oldest first."""
    out = []
    for path in sorted(glob.glob(os.path.join(env("VANTARO_IMAP_RAWLOG_DIR"), user, "*.in"))):
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                stamp, _, text = line.rstrip("\r\n").partition(" ")
                try:
                    out.append((float(stamp), text))
                except ValueError:
                    out.append((0.0, line.rstrip("\r\n")))
    out.sort(key=lambda item: item[0])
    return out


def sent_commands(user):
    """The commands (tag removed) the client sent in the logged sessions."""
    return [text.split(" ", 1)[1] if " " in text else text for _, text in rawlog_lines(user)]


def logged_sessions(user):
    """How many sessions of `user` have been logged since the last clear
    (only grows, unlike the count of open connections)."""
    return len(glob.glob(os.path.join(env("VANTARO_IMAP_RAWLOG_DIR"), user, "*.in")))


def clear_rawlog(user):
    for path in glob.glob(os.path.join(env("VANTARO_IMAP_RAWLOG_DIR"), user, "*")):
        os.remove(path)


def sessions_of(user):
    """The number of IMAP connections Dovecot counts for `user` (doveadm who)."""
    for line in doveadm("who", user).splitlines()[1:]:
        words = line.split()
        if len(words) >= 3 and words[0] == user and words[2] == "imap":
            return int(words[1])
    return 0


def dovecot_log():
    """The text of the test Dovecot's log."""
    path = os.path.join(os.path.dirname(env("VANTARO_DOVECOT_CONF")), "dovecot.log")
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def without_timing(text):
    """A Dovecot answer text without the timing it appends ("... (0.001 +
    0.000 secs).")."""
    return re.sub(r" \(\d+\.\d+( \+ \d+\.\d+)* secs\)\.$", "", text)
