#!/usr/bin/python3
"""The mailbox actions as a user far from the server meets them: the test
Dovecot behind the tests' delaying relay (tests/servers/delay_relay.py) at
50 ms and 150 ms each way. For each action, the time until the driver
answers and the round trips counted at the relay:

- cold: the first command of a fresh driver process (it opens its session);
- warm: a driver that has already run a command (its session is pooled);
- imaplib: Python's imaplib on a session already open and logged in,
  sending SELECT and the same IMAP commands (the floor of the network).

The actions: Flag (imapSetFlags), Move (imapMoveMessages, UID MOVE), Delete
(imapDeleteMessage: UID STORE, then UID EXPUNGE), Mark all read, opening a
message not cached (imapFetchMessage), a header fetch with 10 new
messages (imapFetchHeaders), the bulk actions on 10 messages (flag, mark
read and move; imaplib sends per-UID commands pipelined, each with its own
tag, after its SELECT), a move of 100 messages (imaplib: SELECT and one
`UID MOVE` of the set) and a send (smtpSendEmail to the test
aiosmtpd, not delayed): for the send, the time is that of its IMAP part
alone (from its first IMAP bytes or connection to the last IMAP answer,
as the relay saw them) beside imaplib's APPEND of the same message on an
open session. Medians of --runs runs, all in one run.

    /usr/bin/python3 bench/session_pool.py [--build-dir build] [--runs 3] [--delays 0.05,0.15]

Uses the servers of the environment (scripts/test-servers.sh's env.sh)
when VANTARO_MAIL_SERVERS is set, else starts its own; the benchmark
user's mailboxes "Pool" and "PoolArchive" are made anew, and the sends go
to the Sent mailbox of the test user bench-send@example.test (its login is
the From address). Loopback only."""

import argparse
import imaplib
import os
import shutil
import ssl
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [os.path.join(ROOT, "bench"), os.path.join(ROOT, "tests", "integration"),
                os.path.join(ROOT, "tests", "servers")]

import mailtest  # noqa: E402
import support  # noqa: E402
from delay_relay import DelayRelay  # noqa: E402
from imap_fetch import start_servers  # noqa: E402
from keyring_session import KeyringSession, account_args  # noqa: E402
from support import query  # noqa: E402

BOX, ARCHIVE, SENT = "Pool", "PoolArchive", "Sent"
BULK = 10
SET_MOVE = 100
SEND_USER = "bench-send@example.test"
HEADERS = "(UID FLAGS BODY.PEEK[HEADER.FIELDS (SUBJECT FROM DATE)])"


def user():
    return os.environ["VANTARO_IMAP_BENCH_USER"], os.environ["VANTARO_IMAP_BENCH_PASSWORD"]


def message(i):
    return (f"From: Sender {i % 7} <sender{i % 7}@example.test>\r\nTo: bench@example.test\r\n"
            f"Subject: Pool message {i}\r\nDate: Mon, 1 Jan 2024 10:{i // 60 % 60:02d}:{i % 60:02d} +0000\r\n"
            f"Message-ID: <pool-{i}@example.test>\r\n\r\n" + f"Body line of message {i}.\r\n" * 40).encode()


class Mailbox:
    """The benchmark user's mailbox; `take()` gives a UID no action has used."""

    def __init__(self, runs, delays):
        self.name, self.password = user()
        for box in (BOX, ARCHIVE):
            try:
                mailtest.doveadm("mailbox", "delete", "-u", self.name, "-s", box)
            except AssertionError:
                pass
            mailtest.doveadm("mailbox", "create", "-u", self.name, box)
        self.count = 0
        # Each run takes three sets of UIDs for each action (imaplib, warm,
        # cold), the move of a set a hundred of them.
        self.add(3 * runs * delays * (SET_MOVE + 2 * BULK + 10) + 100)
        self.next_uid = 1

    def add(self, n):
        mailtest.multiappend(self.name, self.password, BOX, [message(self.count + i) for i in range(1, n + 1)])
        self.count += n

    def take(self, n=1):
        """One UID no action has used (a list of `n` for n > 1)."""
        uids = list(range(self.next_uid, self.next_uid + n))
        self.next_uid += n
        return uids[0] if n == 1 else uids


def send_user():
    return SEND_USER, os.environ["VANTARO_IMAP_EXTRA_PASSWORD"]


def imaplib_session(relay, login=user):
    ctx = ssl.create_default_context(cafile=os.environ["SSL_CERT_FILE"])
    m = imaplib.IMAP4_SSL(relay.host, relay.port, ssl_context=ctx)
    m.login(*login())
    return m


def pipelined(m, commands):
    """Sends every command at once, each with its own tag, then reads the
    answers."""
    tags = [m._command(*c) for c in commands]
    for tag, c in zip(tags, commands):
        typ, data = m._command_complete(c[0], tag)
        if typ != "OK":
            raise AssertionError(f"{c} failed: {data}")


# What the driver sends and the send's message: the same bytes for imaplib.
SEND_MESSAGE = (b"From: bench-send@example.test\r\nTo: bob@example.test\r\nSubject: Bench send\r\n"
                b"MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\n" + b"Body line of the sent message.\r\n" * 40)


def imaplib_step(m, action, uid, box):
    """SELECT and the action's commands, as the driver sends them."""
    typ, data = m.select(BOX)
    exists = int(data[0])
    if action == "flag":
        m.uid("STORE", str(uid), "+FLAGS", "(\\Flagged)")
    elif action == "move":
        m.uid("MOVE", str(uid), ARCHIVE)
    elif action == "delete":
        m.uid("STORE", str(uid), "+FLAGS", "(\\Deleted)")
        m.uid("EXPUNGE", str(uid))
    elif action == "mark all read":
        m.uid("STORE", "1:*", "+FLAGS", "(\\Seen)")
    elif action == "open message":
        m.uid("FETCH", str(uid), "(UID FLAGS BODY.PEEK[])")
    elif action == "header fetch, 10 new":
        _, found = m.fetch(f"{exists - 9}:{exists}", "(UID)")
        uids = [line.split(b"UID ")[1].rstrip(b")").decode() for line in found]
        m.uid("FETCH", ",".join(uids), HEADERS)
    elif action == f"flag {BULK}":
        pipelined(m, [("UID", "STORE", str(u), "+FLAGS", "(\\Flagged)") for u in uid])
    elif action == f"mark read {BULK}":
        pipelined(m, [("UID", "STORE", str(u), "+FLAGS", "(\\Seen)") for u in uid])
    elif action == f"move {BULK}":
        pipelined(m, [("UID", "MOVE", str(u), ARCHIVE) for u in uid])
    elif action == f"move {SET_MOVE}":
        m.uid("MOVE", f"{uid[0]}:{uid[-1]}", ARCHIVE)


def imaplib_append(m):
    typ, data = m.append(SENT, None, None, SEND_MESSAGE)
    if typ != "OK":
        raise AssertionError(f"APPEND failed: {data}")


ACTIONS = ["flag", "move", "delete", "mark all read", "open message", "header fetch, 10 new",
           f"flag {BULK}", f"mark read {BULK}", f"move {BULK}", f"move {SET_MOVE}", "send"]
BULK_ACTIONS = {f"flag {BULK}", f"mark read {BULK}", f"move {BULK}"}
# How many UIDs each action takes.
TAKEN = {**{a: BULK for a in BULK_ACTIONS}, f"move {SET_MOVE}": SET_MOVE}


def driver_request(action, account, uid, send_account=None):
    box = {"accountId": account, "mailbox": BOX}
    if action == "send":
        return ("smtpSendEmail", {"accountId": send_account, "to": "bob@example.test", "subject": "Bench send",
                                  "bodyText": "Body line of the sent message.\r\n" * 40, "bodyHtml": ""})
    return {
        "flag": ("imapSetFlags", {**box, "action": "flag", "uids": [uid]}),
        "move": ("imapMoveMessages", {**box, "targetMailbox": ARCHIVE, "uids": [uid]}),
        "delete": ("imapDeleteMessage", {**box, "uid": uid}),
        "mark all read": ("imapMarkAllRead", box),
        "open message": ("imapFetchMessage", {**box, "uid": uid}),
        "header fetch, 10 new": ("imapFetchHeaders", {**box, "limit": 0}),
        f"flag {BULK}": ("imapSetFlags", {**box, "action": "flag", "uids": uid}),
        f"mark read {BULK}": ("imapSetFlags", {**box, "action": "mark_read", "uids": uid}),
        f"move {BULK}": ("imapMoveMessages", {**box, "targetMailbox": ARCHIVE, "uids": uid}),
        f"move {SET_MOVE}": ("imapMoveMessages", {**box, "targetMailbox": ARCHIVE, "uids": uid}),
    }[action]


def check(action, value):
    ok = value.get("ok", True) if isinstance(value, dict) else False
    if action == "open message":
        ok = bool(value.get("subject"))
    if not ok:
        raise AssertionError(f"{action} failed: {value}")


def timed(relay, run, imap_part=False, driver=None):
    """(seconds, round trips, connections); with `imap_part` the seconds
    are those of the IMAP traffic alone. With a driver, up to the arrival
    of its answer: the UNSELECT a session that wrote sends as it goes back
    comes after the answer and does not count."""
    relay.wait_quiet()
    start = time.monotonic()
    run()
    end = driver.last_arrival if driver else time.monotonic()
    seconds = relay.span(start, end) if imap_part else end - start
    return seconds, relay.round_trips(start, end), relay.connections(start, end)


def measure(relay, box, keyring, home, account, send_account, runs):
    """{action: {mode: [(seconds, round trips, connections), ...]}}."""
    out = {a: {"cold": [], "warm": [], "imaplib": []} for a in ACTIONS}

    def prepare(action, new_mail=True):
        # Only the drivers' fetches store what they listed; imaplib lists
        # the newest 10 again.
        if action == "header fetch, 10 new" and new_mail:
            box.add(10)
        return box.take(TAKEN.get(action, 1))

    m = imaplib_session(relay)
    sender = imaplib_session(relay, send_user)
    warm = keyring.driver(data_home=home, timeout=300)
    warm.value("imapListMailboxes", {"accountId": account})
    warm.value("imapListMailboxes", {"accountId": send_account})
    warm.value("imapFetchHeaders", {"accountId": account, "mailbox": BOX, "limit": 0})
    try:
        for _ in range(runs):
            for action in ACTIONS:
                send = action == "send"
                uid = prepare(action, new_mail=False)
                lib = (lambda: imaplib_append(sender)) if send else (lambda: imaplib_step(m, action, uid, box))
                out[action]["imaplib"].append(timed(relay, lib))
                uid = prepare(action)
                cmd, args = driver_request(action, account, uid, send_account)
                out[action]["warm"].append(timed(relay, lambda: check(action, warm.value(cmd, args)), send, warm))
                # A fresh driver on the same store: its first command opens a session.
                cold = keyring.driver(data_home=home, timeout=300)
                cold.value("accountList")
                uid = prepare(action)
                cmd, args = driver_request(action, account, uid, send_account)
                out[action]["cold"].append(timed(relay, lambda: check(action, cold.value(cmd, args)), send, cold))
                relay.wait_quiet()
                cold.close()
    finally:
        warm.close()
        m.logout()
        sender.logout()
    return out


def median(samples, index):
    return statistics.median(s[index] for s in samples)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--delays", default="0.05,0.15")
    args = parser.parse_args()
    support.DRIVER = os.path.join(os.path.abspath(args.build_dir), "vantaro-driver")
    servers = None
    if os.environ.get("VANTARO_MAIL_SERVERS") != "1":
        servers = start_servers()
    home = tempfile.mkdtemp(prefix="vantaro-bench-pool.")
    try:
        box = Mailbox(args.runs, len(args.delays.split(",")))
        try:
            mailtest.doveadm("mailbox", "create", "-u", SEND_USER, SENT)
        except AssertionError:
            pass  # already there
        rows = []
        with KeyringSession() as keyring:
            for delay in (float(d) for d in args.delays.split(",")):
                with DelayRelay(os.environ["VANTARO_IMAP_HOST"], int(os.environ["VANTARO_IMAP_PORT"]),
                                delay) as relay:
                    shutil.rmtree(home, ignore_errors=True)
                    os.makedirs(home)
                    d = keyring.driver(data_home=home)
                    name, password = user()
                    d.value("accountAdd", account_args(host=relay.host, port=relay.port, username=name,
                                                       password=password))
                    account = query(d.db_path, "SELECT id FROM accounts")[0][0]
                    name, password = send_user()
                    d.value("accountAdd", account_args(
                        host=relay.host, port=relay.port, username=name, password=password, displayName="",
                        smtpHost=os.environ["VANTARO_SMTP_HOST"], smtpPort=465,
                        smtpUsername=os.environ["VANTARO_SMTP_USER"], smtpPassword=os.environ["VANTARO_SMTP_PASSWORD"]))
                    send_account = query(d.db_path, "SELECT id FROM accounts WHERE id != ?1", (account,))[0][0]
                    d.close()
                    results = measure(relay, box, keyring, home, account, send_account, args.runs)
                    for action in ACTIONS:
                        r = results[action]
                        rows.append((delay, action, r))
        print(f"load average: {open('/proc/loadavg').read().strip()}")
        print(f"medians of {args.runs} runs; time in seconds, rt = round trips, c = connections; "
              "send: its IMAP part, imaplib: APPEND on an open session")
        print(f"{'delay':>6} {'action':<22} {'cold s':>7} {'rt':>3} {'c':>2} {'warm s':>7} {'rt':>3} {'c':>2} "
              f"{'imaplib s':>9} {'rt':>3} {'warm/imaplib':>12} {'cold/warm':>9}")
        for delay, action, r in rows:
            cold_s, warm_s, lib_s = (median(r[k], 0) for k in ("cold", "warm", "imaplib"))
            print(f"{int(delay * 1000):>4}ms {action:<22} {cold_s:>7.3f} {median(r['cold'], 1):>3.0f} "
                  f"{median(r['cold'], 2):>2.0f} {warm_s:>7.3f} {median(r['warm'], 1):>3.0f} "
                  f"{median(r['warm'], 2):>2.0f} {lib_s:>9.3f} {median(r['imaplib'], 1):>3.0f} "
                  f"{warm_s / lib_s:>12.2f} {cold_s / warm_s:>9.2f}")
    finally:
        shutil.rmtree(home, ignore_errors=True)
        if servers:
            state, script = servers
            subprocess.run([script, "stop", state], check=False)
            shutil.rmtree(state, ignore_errors=True)


if __name__ == "__main__":
    main()
