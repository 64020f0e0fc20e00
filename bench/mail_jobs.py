#!/usr/bin/python3
"""The mail jobs through vantaro-driver against the test Dovecot:

1. imapPrefetchRawSources of 500 UIDs (bodies of 10 to 50 KB, median
   30 KB; every 20th message carries a 3 MiB attachment): the time until
   the command answers, the driver's peak resident memory (VmHWM) and its
   peak thread count, with the AI off and with the AI on against a
   stand-in that answers every question after 200 ms (then also the time
   until the last of the 500 AI rule checks has asked its question).
   Baselines: Python's imaplib fetching the same 500 sources in the same
   20 batches of 25 (the server and network floor, nothing decoded or
   stored), and the same sources written to a scratch SQLite file one
   committed INSERT each (the disk floor of storing every row on its own).
2. The start-up deletion pass with 100 due messages of one mailbox: a
   driver start until its first answer, beside a start with nothing due.
   Baseline: the same 100 deletions done one session per message (connect,
   LOGIN, SELECT, UID STORE, UID EXPUNGE, LOGOUT) with imaplib.

    /usr/bin/python3 bench/mail_jobs.py [--build-dir build] [--runs 3]
        [--baseline-build-dir DIR] [--prefetch-only]

With --baseline-build-dir the prefetch with the AI off also runs with that
build's driver, alternating with this one, so the two figures and
imaplib's come from one run. --prefetch-only leaves out the AI and
start-up parts.

Uses the servers of the environment (scripts/test-servers.sh's env.sh)
when VANTARO_MAIL_SERVERS is set, else starts its own. The benchmark
user's mailbox "Prefetch" is filled once with the 500 messages (kept for
later runs); "Sweep" is refilled before every run. A private keyring holds
the accounts' key. Loopback only. The re-classification loop has a Google
Benchmark of its own (build/bench/bench_reclassify)."""

import argparse
import base64
import imaplib
import os
import random
import shutil
import sqlite3
import ssl
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [os.path.join(ROOT, "bench"), os.path.join(ROOT, "tests", "integration"),
                os.path.join(ROOT, "tests", "servers")]

import mailtest  # noqa: E402
import support  # noqa: E402
from ai_endpoint import AiEndpoint  # noqa: E402
from imap_fetch import start_servers  # noqa: E402
from keyring_session import KeyringSession, account_args  # noqa: E402
from support import query  # noqa: E402

PREFETCH_BOX, SWEEP_BOX = "Prefetch", "Sweep"
MESSAGES, BATCH, DUE = 500, 25, 100


def user():
    return os.environ["VANTARO_IMAP_BENCH_USER"], os.environ["VANTARO_IMAP_BENCH_PASSWORD"]


def prefetch_message(i):
    size = 10_000 + (i * 7919) % 40_000
    line = f"Line of message {i} with some ordinary words to read. "
    text = (line * (size // len(line) + 1))[:size]
    head = (f"From: Sender {i % 37} <sender{i % 37}@shop{i % 11}.example>\r\nTo: bench@example.test\r\n"
            f"Subject: Prefetch message {i} about topic {i % 13}\r\n"
            f"Date: Mon, 1 Jan 2024 10:{i // 60 % 60:02d}:{i % 60:02d} +0000\r\nMIME-Version: 1.0\r\n")
    alternative = (f"--alt\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n{text}\r\n"
                   f"--alt\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>{text[:size // 2]}</p>\r\n--alt--\r\n")
    if i % 20:
        return (head + "Content-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n" + alternative).encode()
    blob = random.Random(i).randbytes(3 * 1024 * 1024)
    encoded = base64.encodebytes(blob).decode().replace("\n", "\r\n")
    return (head + "Content-Type: multipart/mixed; boundary=\"mix\"\r\n\r\n"
            "--mix\r\nContent-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n" + alternative +
            "\r\n--mix\r\nContent-Type: application/octet-stream; name=\"data.bin\"\r\n"
            "Content-Disposition: attachment; filename=\"data.bin\"\r\n"
            "Content-Transfer-Encoding: base64\r\n\r\n" + encoded + "--mix--\r\n").encode()


def mailbox_count(name):
    try:
        out = mailtest.doveadm("mailbox", "status", "-u", user()[0], "messages", name)
    except AssertionError:
        return None
    return int(out.split("=")[1])


def refill(name, messages):
    name_user, password = user()
    if mailbox_count(name) is not None:
        mailtest.doveadm("mailbox", "delete", "-u", name_user, name)
    mailtest.doveadm("mailbox", "create", "-u", name_user, name)
    for start in range(0, len(messages), 100):
        mailtest.multiappend(name_user, password, name, messages[start:start + 100])


def uids(name):
    out = mailtest.doveadm("search", "-u", user()[0], "mailbox", name, "all")
    return sorted(int(line.split()[1]) for line in out.splitlines() if line.strip())


class Sampler:
    """Polls a process's thread count every 2 ms; `peak` is the highest seen."""

    def __init__(self, pid):
        self.pid, self.peak, self._stop = pid, 0, threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while not self._stop.is_set():
            self.peak = max(self.peak, status(self.pid)["Threads"])
            time.sleep(0.002)

    def stop(self):
        self._stop.set()
        self._thread.join()
        return self.peak


def status(pid):
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("Threads", "VmHWM", "VmRSS"):
                values[key] = int(value.split()[0])
    return values


class Program:
    """A driver on a fresh store with the benchmark user's account."""

    def __init__(self, keyring):
        self.home = tempfile.mkdtemp(prefix="vantaro-bench-jobs.")
        self.keyring = keyring
        self.db = os.path.join(self.home, "ostrane-vantaro", "vantaro.db")
        d = keyring.driver(data_home=self.home, timeout=900)
        name, password = user()
        d.value("accountAdd", account_args(host=os.environ["VANTARO_IMAP_HOST"],
                                           port=int(os.environ["VANTARO_IMAP_PORT"]),
                                           username=name, password=password))
        self.account = query(self.db, "SELECT id FROM accounts")[0][0]
        self.d = d

    def seed(self, mailbox, uid_list, **columns):
        conn = sqlite3.connect(self.db)
        names = ["account_id", "mailbox", "uid", "subject"] + list(columns)
        conn.executemany(f"INSERT INTO mail_messages ({', '.join(names)}) VALUES ({', '.join('?' * len(names))})",
                         [(self.account, mailbox, uid, f"header {uid}", *columns.values()) for uid in uid_list])
        conn.commit()
        conn.close()

    def close(self):
        if self.d.proc.poll() is None:
            self.d.close()
        shutil.rmtree(self.home, ignore_errors=True)


def prefetch_run(keyring, listed, ai=None):
    p = Program(keyring)
    try:
        if ai is not None:
            p.d.value("aiSetSettings", {"provider": "ollama", "ollamaModel": "llama3", "ollamaUrl": ai.url,
                                        "openaiKey": "", "enabled": True})
            ai.clear()
        p.seed(PREFETCH_BOX, listed)
        before = status(p.d.proc.pid)
        sampler = Sampler(p.d.proc.pid)
        start = time.perf_counter()
        result = p.d.value("imapPrefetchRawSources", {"accountId": p.account, "mailbox": PREFETCH_BOX,
                                                      "uids": listed}, timeout=900)
        answered = time.perf_counter() - start
        checks_done = None
        if ai is not None:
            while len(ai.requests) < len(listed):
                time.sleep(0.01)
            checks_done = time.perf_counter() - start
        peak_threads = sampler.stop()
        after = status(p.d.proc.pid)
        if result["fetched_count"] != len(listed):
            raise SystemExit(f"prefetch stored {result}")
        return {"answered": answered, "checks_done": checks_done, "threads_before": before["Threads"],
                "peak_threads": peak_threads, "hwm_before": before["VmHWM"], "hwm": after["VmHWM"]}
    finally:
        p.close()


def imaplib_login():
    ctx = ssl.create_default_context(cafile=os.environ["SSL_CERT_FILE"])
    m = imaplib.IMAP4_SSL(os.environ["VANTARO_IMAP_HOST"], int(os.environ["VANTARO_IMAP_PORT"]),
                          ssl_context=ctx)
    m.login(*user())
    return m


def imaplib_prefetch(listed):
    start = time.perf_counter()
    m = imaplib_login()
    m.select(PREFETCH_BOX)
    got = 0
    for i in range(0, len(listed), BATCH):
        status_text, data = m.uid("FETCH", ",".join(map(str, listed[i:i + BATCH])), "BODY.PEEK[]")
        got += sum(1 for item in data if isinstance(item, tuple))
    m.logout()
    if got != len(listed):
        raise SystemExit(f"imaplib fetched {got}")
    return time.perf_counter() - start


def commit_floor(listed):
    """The same sources written into a scratch SQLite file one committed
    INSERT each, as the prefetch stores them (no transaction): the disk's
    share of the command's time."""
    home = tempfile.mkdtemp(prefix="vantaro-bench-commits.")
    try:
        conn = sqlite3.connect(os.path.join(home, "floor.db"), isolation_level=None)
        conn.execute("CREATE TABLE t (uid INTEGER PRIMARY KEY, raw_source BLOB)")
        sources = [prefetch_message(i) for i in range(len(listed))]
        start = time.perf_counter()
        for uid, source in zip(listed, sources):
            conn.execute("INSERT INTO t VALUES (?, ?)", (uid, source))
        elapsed = time.perf_counter() - start
        conn.close()
        return elapsed
    finally:
        shutil.rmtree(home, ignore_errors=True)


def sweep_message(i):
    return (f"From: s{i}@example.test\r\nSubject: due {i}\r\n\r\nbody {i}\r\n").encode()


def start_up_run(keyring, due_count):
    refill(SWEEP_BOX, [sweep_message(i) for i in range(DUE)])
    p = Program(keyring)
    try:
        p.d.close()
        p.seed(SWEEP_BOX, uids(SWEEP_BOX)[:due_count], delete_status="pending",
               delete_after_at="2020-01-01T00:00:00+00:00")
        start = time.perf_counter()
        d = keyring.driver(data_home=p.home, timeout=900)
        d.value("languageGet", timeout=900)
        elapsed = time.perf_counter() - start
        d.close()
        left = query(p.db, "SELECT count(*) FROM mail_messages")[0][0]
        if left != 0:
            raise SystemExit(f"{left} due rows left after the pass")
        return elapsed
    finally:
        p.close()


def imaplib_per_message_sweep():
    refill(SWEEP_BOX, [sweep_message(i) for i in range(DUE)])
    start = time.perf_counter()
    for uid in uids(SWEEP_BOX):
        m = imaplib_login()
        m.select(SWEEP_BOX)
        m.uid("STORE", str(uid), "+FLAGS", "(\\Deleted)")
        m.uid("EXPUNGE", str(uid))
        m.logout()
    elapsed = time.perf_counter() - start
    if mailbox_count(SWEEP_BOX) != 0:
        raise SystemExit("imaplib left messages behind")
    return elapsed


def median(values):
    return statistics.median(values)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--baseline-build-dir")
    parser.add_argument("--prefetch-only", action="store_true")
    args = parser.parse_args()
    driver = os.path.join(args.build_dir, "vantaro-driver")
    os.environ["VANTARO_DRIVER"] = driver
    support.DRIVER = driver
    own = None
    if os.environ.get("VANTARO_MAIL_SERVERS") != "1":
        own = start_servers()
    try:
        if mailbox_count(PREFETCH_BOX) != MESSAGES:
            refill(PREFETCH_BOX, [prefetch_message(i) for i in range(MESSAGES)])
        listed = uids(PREFETCH_BOX)
        with KeyringSession() as keyring, AiEndpoint() as ai:
            ai.default = {"response": "NO", "delay": 0.2}
            off, base, floor = [], [], []
            for _ in range(args.runs):
                off.append(prefetch_run(keyring, listed))
                if args.baseline_build_dir:
                    support.DRIVER = os.path.join(args.baseline_build_dir, "vantaro-driver")
                    base.append(prefetch_run(keyring, listed))
                    support.DRIVER = driver
                floor.append(imaplib_prefetch(listed))
            if not args.prefetch_only:
                on = [prefetch_run(keyring, listed, ai) for _ in range(args.runs)]
                commits = [commit_floor(listed) for _ in range(args.runs)]
                idle = [start_up_run(keyring, 0) for _ in range(args.runs)]
                sweep = [start_up_run(keyring, DUE) for _ in range(args.runs)]
                per_message = [imaplib_per_message_sweep() for _ in range(args.runs)]
    finally:
        if own:
            subprocess.run([own[1], "stop", own[0]], check=False)

    def show(label, runs):
        print(f"  {label:<14} answered {median([r['answered'] for r in runs]) * 1000:8.0f} ms"
              + (f", last AI check asked {median([r['checks_done'] for r in runs]) * 1000:8.0f} ms"
                 if runs[0]["checks_done"] is not None else "")
              + f"; peak threads {max(r['peak_threads'] for r in runs)} (idle {runs[0]['threads_before']})"
              + f"; peak RSS {max(r['hwm'] for r in runs) / 1024:.0f} MiB"
              f" (before the command {runs[0]['hwm_before'] / 1024:.0f} MiB)")

    total_mb = sum(len(prefetch_message(i)) for i in range(MESSAGES)) / 1e6
    print(f"imapPrefetchRawSources of {MESSAGES} UIDs ({total_mb:.0f} MB of sources), median of {args.runs}:")
    show("AI off", off)
    if base:
        show("AI off, base", base)
    print(f"  baseline: imaplib fetching the same sources in batches of {BATCH}: "
          f"{median(floor) * 1000:.0f} ms")
    ratio = f"  AI off against imaplib: {median([r['answered'] for r in off]) / median(floor):.2f}x"
    if base:
        ratio += f" (baseline build {median([r['answered'] for r in base]) / median(floor):.2f}x)"
    print(ratio)
    if args.prefetch_only:
        return
    show("AI 200 ms", on)
    print(f"  baseline: the same sources written one committed INSERT each (SQLite, no transaction): "
          f"{median(commits) * 1000:.0f} ms")
    print(f"Start-up deletion pass, {DUE} due messages of one mailbox, median of {args.runs}:")
    print(f"  driver start to first answer: {median(sweep) * 1000:.0f} ms "
          f"(nothing due: {median(idle) * 1000:.0f} ms)")
    print(f"  baseline: imaplib, one session per message: {median(per_message) * 1000:.0f} ms")


if __name__ == "__main__":
    sys.exit(main())
