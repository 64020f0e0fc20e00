#!/usr/bin/python3
"""Header fetch of 10,000 messages: our IMAP client against Python's imaplib.

Both send `UID FETCH 1:* (UID FLAGS BODY.PEEK[HEADER.FIELDS (SUBJECT FROM
DATE)])` over implicit TLS to the same test Dovecot, on a session already
logged in with INBOX selected, and the script reports the median of five
runs of each and their ratio. Run by hand after a build:

    /usr/bin/python3 bench/imap_fetch.py [--build-dir build]

It uses the servers of the environment (scripts/test-servers.sh's env.sh)
when VANTARO_MAIL_SERVERS is set, and otherwise starts its own in a
temporary directory and stops them afterwards. The benchmark user's INBOX
is filled with 10,000 messages first (one MULTIAPPEND) unless it already
holds them. Loopback only."""

import argparse
import imaplib
import json
import os
import shlex
import socket
import ssl
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MESSAGES = 10_000
RUNS = 5
ITEMS = "(UID FLAGS BODY.PEEK[HEADER.FIELDS (SUBJECT FROM DATE)])"


def start_servers():
    state = tempfile.mkdtemp(prefix="vantaro-bench-servers.")
    script = os.path.join(ROOT, "scripts", "test-servers.sh")
    subprocess.run([script, "start", state], check=True)
    out = subprocess.run(["bash", "-c", f"source {shlex.quote(state)}/env.sh && env -0"],
                         check=True, capture_output=True).stdout.decode()
    for entry in out.split("\0"):
        key, _, value = entry.partition("=")
        if key.startswith("VANTARO_") or key == "SSL_CERT_FILE":
            os.environ[key] = value
    return state, script


def login():
    ctx = ssl.create_default_context(cafile=os.environ["SSL_CERT_FILE"])
    m = imaplib.IMAP4_SSL(os.environ["VANTARO_IMAP_HOST"], int(os.environ["VANTARO_IMAP_PORT"]),
                          ssl_context=ctx)
    m.login(os.environ["VANTARO_IMAP_BENCH_USER"], os.environ["VANTARO_IMAP_BENCH_PASSWORD"])
    return m


def message(i):
    return (f"From: Sender {i % 97} <sender{i % 97}@example.test>\r\n"
            f"To: bench@example.test\r\n"
            f"Subject: Benchmark message number {i} about topic {i % 13}\r\n"
            f"Date: Mon, 1 Jan 2024 {i // 3600 % 24:02d}:{i // 60 % 60:02d}:{i % 60:02d} +0000\r\n"
            f"Message-ID: <bench-{i}@example.test>\r\n"
            f"\r\nBody of message {i}.\r\n").encode()


def fill_inbox():
    m = login()
    count = int(m.select("INBOX")[1][0])
    m.logout()
    if count == MESSAGES:
        return
    if count != 0:
        raise SystemExit(f"INBOX of the benchmark user holds {count} messages, not 0 or {MESSAGES}")
    # One MULTIAPPEND with non-synchronising literals.
    ctx = ssl.create_default_context(cafile=os.environ["SSL_CERT_FILE"])
    host = os.environ["VANTARO_IMAP_HOST"]
    with socket.create_connection((host, int(os.environ["VANTARO_IMAP_PORT"])), timeout=120) as raw:
        with ctx.wrap_socket(raw, server_hostname=host) as s:
            f = s.makefile("rb")
            f.readline()
            user, pw = os.environ["VANTARO_IMAP_BENCH_USER"], os.environ["VANTARO_IMAP_BENCH_PASSWORD"]
            s.sendall(f'a LOGIN "{user}" "{pw}"\r\n'.encode())
            while not f.readline().startswith(b"a "):
                pass
            parts = [b"b APPEND INBOX"]
            for i in range(1, MESSAGES + 1):
                body = message(i)
                parts.append(b" {%d+}\r\n" % len(body) + body)
            s.sendall(b"".join(parts) + b"\r\n")
            while True:
                line = f.readline()
                if line.startswith(b"b "):
                    if not line.startswith(b"b OK"):
                        raise SystemExit(f"APPEND failed: {line!r}")
                    break
            s.sendall(b"c LOGOUT\r\n")


def time_imaplib():
    m = login()
    m.select("INBOX")
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        status, data = m.uid("FETCH", "1:*", ITEMS)
        times.append(time.perf_counter() - start)
        fetched = sum(1 for d in data if isinstance(d, tuple))
        if status != "OK" or fetched != MESSAGES:
            raise SystemExit(f"imaplib fetched {fetched} messages ({status})")
    m.logout()
    return statistics.median(times)


def time_client(build_dir):
    exe = os.path.join(build_dir, "bench", "bench_imap_fetch")
    out = subprocess.run([exe, "--benchmark_format=json", f"--benchmark_repetitions={RUNS}",
                          "--benchmark_report_aggregates_only=false"],
                         check=True, capture_output=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    for b in runs:
        if b.get("error_occurred"):
            raise SystemExit("client benchmark failed: " + b.get("error_message", ""))
        if int(b["messages"]) != MESSAGES:
            raise SystemExit(f"client fetched {b['messages']} messages")
    # Each repetition is the mean of its iterations, in milliseconds.
    return statistics.median(b["real_time"] for b in runs) / 1000.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    args = parser.parse_args()
    own = None
    if os.environ.get("VANTARO_MAIL_SERVERS") != "1":
        own = start_servers()
    try:
        fill_inbox()
        client = time_client(args.build_dir)
        python = time_imaplib()
    finally:
        if own:
            subprocess.run([own[1], "stop", own[0]], check=False)
    print(f"UID FETCH 1:* of {MESSAGES} messages, header fields, median of {RUNS}:")
    print(f"  vantaro imap_client  {client * 1000:8.1f} ms")
    print(f"  Python imaplib       {python * 1000:8.1f} ms")
    print(f"  ratio imaplib / client = {python / client:.2f}")


if __name__ == "__main__":
    sys.exit(main())
