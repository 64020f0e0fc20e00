#!/usr/bin/python3
"""Header fetches against the test Dovecot, in two parts:

- client: `UID FETCH 1:* (UID FLAGS BODY.PEEK[HEADER.FIELDS (SUBJECT FROM
  DATE)])` of 10,000 messages, our IMAP client against Python's imaplib,
  both on a session already logged in with INBOX selected (median of five
  runs of each and their ratio);
- command: `imapFetchHeaders` with limit 500 through vantaro-driver, into an
  empty cache from a 5,000-message mailbox (sorting and storing included),
  against one bare session of our client that connects, logs in, selects
  and fetches the same 500 headers (timed to the last header). The command
  runs on a store with the built-in rules only, then with 200 rules, 5,000
  contacts and 300 vendors added (medians of seven runs, and the ratios);
- large: the first `imapFetchHeaders` (limit 0: the newest 100 headers)
  into an empty cache from mailboxes of 10,000, 200,000 and 1,000,000
  messages, against Python's imaplib connecting, logging in, selecting,
  running `UID SEARCH UID 1:*` and fetching the same newest 100 headers
  (medians of five runs each, after one SELECT that lets Dovecot index the
  mailbox and four SELECTs with CONDSTORE in one session, timed as
  "modseq s", that let it add mod-sequences to that index, and one untimed
  fetch by each driver; with a baseline build the two drivers take turns,
  one fetch each per round), with imaplib's
  bare connect, login and SELECT as the floor any first fetch pays, and
  the driver's peak resident memory after each size. The mailboxes are
  written straight into the benchmark user's Maildir folder
  and removed afterwards; 1,000,000 messages take about a minute to write
  and a few hundred MB of disk. `--sizes` picks other sizes;
  `--baseline-build-dir` times another build's driver beside this one
  (or says how its fetch failed);
- sync: `imapFetchHeaders` with the page's limit (20,000: 500 fetched at
  most, 5,000 listed) of a 20,000-message mailbox whose newest headers are
  cached: with nothing changed, and with 10 new messages (appended before
  each timed run), once as the test user drift-qresync, whose sessions
  announce CONDSTORE and QRESYNC, and once as drift-plain, whose sessions
  announce neither (medians of 15 runs each, with the commands a run
  sent, read off Dovecot's raw log; not beside the tests, which use those
  users); `--baseline-build-dir` runs another build's driver beside this
  one.

Run by hand after a build:

    /usr/bin/python3 bench/imap_fetch.py [--build-dir build] [--part client|command|large|sync]
        [--sizes 10000,200000,1000000] [--baseline-build-dir DIR]

It uses the servers of the environment (scripts/test-servers.sh's env.sh)
when VANTARO_MAIL_SERVERS is set, and otherwise starts its own in a
temporary directory and stops them afterwards. The benchmark user's
mailboxes are filled first (one MULTIAPPEND each) unless they already hold
their messages. The command part needs a Secret Service: it starts a
private gnome-keyring session. Loopback only."""

import argparse
import imaplib
import json
import os
import shlex
import ssl
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MESSAGES = 10_000
COMMAND_MAILBOX, COMMAND_MESSAGES, COMMAND_LIMIT, COMMAND_RUNS = "Bench5000", 5_000, 500, 7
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


def fill_mailbox(mailbox, messages):
    m = login()
    if mailbox != "INBOX":
        m.create(mailbox)  # refused when it exists already
    count = int(m.select(mailbox)[1][0])
    m.logout()
    if count == messages:
        return
    if count != 0:
        raise SystemExit(f"{mailbox} of the benchmark user holds {count} messages, not 0 or {messages}")
    sys.path.insert(0, os.path.join(ROOT, "tests", "servers"))
    import mailtest
    mailtest.multiappend(os.environ["VANTARO_IMAP_BENCH_USER"], os.environ["VANTARO_IMAP_BENCH_PASSWORD"],
                         mailbox, [message(i) for i in range(1, messages + 1)])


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


def time_client(build_dir, name="BM_UidFetchHeaderFields", messages=MESSAGES):
    exe = os.path.join(build_dir, "bench", "bench_imap_fetch")
    out = subprocess.run([exe, "--benchmark_format=json", f"--benchmark_repetitions={RUNS}",
                          f"--benchmark_filter=^{name}(/|$)", "--benchmark_report_aggregates_only=false"],
                         check=True, capture_output=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    for b in runs:
        if b.get("error_occurred"):
            raise SystemExit("client benchmark failed: " + b.get("error_message", ""))
        if int(b["messages"]) != messages:
            raise SystemExit(f"client fetched {b['messages']} messages")
    # Each repetition is the mean of its iterations, in milliseconds.
    return statistics.median(b["real_time"] for b in runs) / 1000.0


def add_sorting_tables(db_path):
    """200 keyword rules, 5,000 contacts and 300 vendors, none of which
    matches the benchmark's senders and subjects."""
    import sqlite3
    conn = sqlite3.connect(db_path, timeout=10)
    with conn:
        conn.executemany(
            "INSERT INTO sorting_rules (id, name, folder, keywords, match_from, match_subject, match_body, "
            "require_trusted_vendor, priority, created_at, updated_at) VALUES (?, ?, ?, ?, 1, 1, 1, ?, ?, '', '')",
            [(f"rule-{i}", f"Rule {i}", f"Folder {i % 40}",
              json.dumps([f"keyword{i}a", f"phrase number {i}", f"word{i}z"]), i % 10 == 0, 1 + (i * 37) % 200)
             for i in range(200)])
        conn.executemany(
            "INSERT INTO contacts (id, first_name, email, folder, created_at, updated_at) VALUES (?, ?, ?, ?, '', '')",
            [(f"contact-{i}", f"Person {i}", f"person.{i}@friends{i % 50}.test", f"People {i % 9}")
             for i in range(5000)])
        conn.executemany(
            "INSERT INTO vendors (id, vendor_name, vendor_url, folder, created_at, updated_at) VALUES (?, ?, ?, ?, '', '')",
            [(f"vendor-{i}", f"Vendor {i}", f"https://www.vendor{i}.example/shop", f"Shop {i}") for i in range(300)])
    conn.close()


def bench_account(d):
    """Adds the benchmark user's account to the driver's store; its id."""
    sys.path.insert(0, os.path.join(ROOT, "tests", "integration"))
    from keyring_session import account_args
    from support import query
    added = d.value("accountAdd", account_args(
        host=os.environ["VANTARO_IMAP_HOST"], port=int(os.environ["VANTARO_IMAP_PORT"]),
        username=os.environ["VANTARO_IMAP_BENCH_USER"], password=os.environ["VANTARO_IMAP_BENCH_PASSWORD"]))
    if not added["ok"]:
        raise SystemExit("accountAdd failed: " + added["message"])
    return query(d.db_path, "SELECT id FROM accounts")[0][0]


def keyring_session(build_dir):
    sys.path.insert(0, os.path.join(ROOT, "tests", "integration"))
    os.environ["VANTARO_DRIVER"] = os.path.join(os.path.abspath(build_dir), "vantaro-driver")
    from keyring_session import KeyringSession
    return KeyringSession()


def time_command(build_dir):
    """Medians of imapFetchHeaders into an empty cache: (built-in rules only,
    with the added sorting tables)."""
    medians = []
    with keyring_session(build_dir) as keyring, keyring.driver(timeout=120) as d:
        account = bench_account(d)
        args = {"accountId": account, "mailbox": COMMAND_MAILBOX}
        for tables in (False, True):
            if tables:
                add_sorting_tables(d.db_path)
            times = []
            for _ in range(COMMAND_RUNS):
                d.value("imapClearCache", args)
                start = time.perf_counter()
                result = d.value("imapFetchHeaders", dict(args, limit=COMMAND_LIMIT))
                times.append(time.perf_counter() - start)
                if result["message"] != f"Loaded {COMMAND_LIMIT} headers":
                    raise SystemExit("imapFetchHeaders: " + result["message"])
            medians.append(statistics.median(times))
    return medians


LARGE_SIZES = (10_000, 200_000, 1_000_000)
LARGE_NEWEST = 100  # the fetch cap of limit 0


def large_mailbox(size):
    return f"Large{size}"


def fill_large(size):
    """The mailbox of `size` messages, written straight into the Maildir
    folder, and Dovecot's first SELECT of it (which indexes it) timed."""
    sys.path.insert(0, os.path.join(ROOT, "tests", "servers"))
    import mailtest
    user = os.environ["VANTARO_IMAP_BENCH_USER"]
    start = time.perf_counter()
    mailtest.fill_maildir(user, large_mailbox(size), size,
                          [message(i) for i in range(size - LARGE_NEWEST + 1, size + 1)])
    written = time.perf_counter() - start
    m = login()
    start = time.perf_counter()
    count = int(m.select(large_mailbox(size))[1][0])
    indexed = time.perf_counter() - start
    m.logout()
    if count != size:
        raise SystemExit(f"{large_mailbox(size)} holds {count} messages, not {size}")
    # The first session to ask for mod-sequences of the mailbox has Dovecot
    # add them to its index; a client with CONDSTORE pays that once per
    # mailbox, so it is paid here, outside the timing, for both builds.
    m = login()
    start = time.perf_counter()
    m._simple_command("SELECT", f'"{large_mailbox(size)}"', "(CONDSTORE)")
    for _ in range(3):
        m._simple_command("SELECT", f'"{large_mailbox(size)}"', "(CONDSTORE)")
    indexed_modseq = time.perf_counter() - start
    m.logout()
    return written, indexed, indexed_modseq


def remove_large(size):
    sys.path.insert(0, os.path.join(ROOT, "tests", "servers"))
    import mailtest
    import shutil
    shutil.rmtree(mailtest.maildir_folder(os.environ["VANTARO_IMAP_BENCH_USER"], large_mailbox(size)),
                  ignore_errors=True)


def time_imaplib_select(size):
    """Median of imaplib connecting, logging in, selecting and logging out:
    what any first fetch costs before it asks for anything."""
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        m = login()
        m.select(large_mailbox(size))
        m.logout()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def time_imaplib_newest(size):
    """Median of imaplib's first fetch of the newest headers: connect, log
    in, select, UID SEARCH UID 1:*, UID FETCH of the newest ones, log out."""
    imaplib._MAXLINE = 1 << 30  # its own bound (1,000,000 bytes) is below one SEARCH answer here
    newest = list(range(size - LARGE_NEWEST + 1, size + 1))
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        m = login()
        m.select(large_mailbox(size))
        status, data = m.uid("SEARCH", "UID 1:*")
        uids = sorted(int(u) for u in data[0].split())[-LARGE_NEWEST:]
        status, fetched = m.uid("FETCH", ",".join(map(str, uids)), ITEMS)
        m.logout()
        times.append(time.perf_counter() - start)
        headers = sum(1 for d in fetched if isinstance(d, tuple))
        if uids != newest or status != "OK" or headers != LARGE_NEWEST:
            raise SystemExit(f"imaplib fetched {headers} headers ({status})")
    return statistics.median(times)


def peak_memory_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def first_fetch(d, account, size):
    """One imapFetchHeaders (limit 0) into an empty cache: its time in
    seconds, or the message of a fetch that did not load the newest headers."""
    args = {"accountId": account, "mailbox": large_mailbox(size)}
    d.value("imapClearCache", args)
    start = time.perf_counter()
    result = d.value("imapFetchHeaders", dict(args, limit=0))
    elapsed = time.perf_counter() - start
    uids = [h["uid"] for h in result["headers"]]
    if result["message"] != f"Loaded {LARGE_NEWEST} headers" or uids[0] != size:
        return result["message"]
    return elapsed


def time_first_fetches(drivers, size):
    """Per driver, the median of its first fetches, or the message of a
    fetch that failed. Each driver first fetches once untimed, so whatever
    one-time work its first requests cost the server (Dovecot adds
    mod-sequences or other caches to its index for the first client that
    asks for them) is paid before any timing; then the builds take turns,
    one fetch each per round, so a change of load or of the server's caches
    falls on both alike."""
    outcomes = [first_fetch(d, account, size) for d, account in drivers]
    times = [[] for _ in drivers]
    for _ in range(RUNS):
        for i, (d, account) in enumerate(drivers):
            if isinstance(outcomes[i], str):
                continue
            outcome = first_fetch(d, account, size)
            if isinstance(outcome, str):
                outcomes[i] = outcome
            else:
                times[i].append(outcome)
    return [outcome if isinstance(outcome, str) else statistics.median(runs)
            for outcome, runs in zip(outcomes, times)]


def time_large(build_dir, sizes, baseline_dir=None):
    """Per size, as each is done: (size, write s, Dovecot's indexing s,
    command median s, the baseline build's median s or failure text (None
    without one), imaplib median s, imaplib's select-only median s, the
    driver's peak resident KiB after the size's runs)."""
    with keyring_session(build_dir) as keyring:
        import support
        drivers = []
        for folder in [build_dir] + ([baseline_dir] if baseline_dir else []):
            support.DRIVER = os.path.join(os.path.abspath(folder), "vantaro-driver")
            d = keyring.driver(timeout=600)
            drivers.append((d, bench_account(d)))
        try:
            for size in sizes:
                try:
                    written, indexed, indexed_modseq = fill_large(size)
                    medians = time_first_fetches(drivers, size)
                    command = medians[0]
                    if isinstance(command, str):
                        raise SystemExit(f"imapFetchHeaders at {size}: {command}")
                    baseline = medians[1] if baseline_dir else None
                    python = time_imaplib_newest(size)
                    floor = time_imaplib_select(size)
                    yield (size, written, indexed, indexed_modseq, command, baseline, python, floor,
                           peak_memory_kib(drivers[0][0].proc.pid))
                finally:
                    remove_large(size)
        finally:
            for d, _ in drivers:
                d.__exit__(None, None, None)


SYNC_MAILBOX, SYNC_MESSAGES, SYNC_LIMIT, SYNC_NEW, SYNC_RUNS = "Sync20000", 20_000, 20_000, 10, 15


def sync_users():
    """(label, user, password) of the sync part: with and without QRESYNC."""
    password = os.environ["VANTARO_IMAP_EXTRA_PASSWORD"]
    return [("CONDSTORE+QRESYNC", "drift-qresync", password), ("neither", "drift-plain", password)]


def fill_sync_mailbox(user, password):
    sys.path.insert(0, os.path.join(ROOT, "tests", "servers"))
    import mailtest
    try:
        mailtest.doveadm("mailbox", "delete", "-u", user, SYNC_MAILBOX)
    except AssertionError:
        pass
    mailtest.doveadm("mailbox", "create", "-u", user, SYNC_MAILBOX)
    mailtest.multiappend(user, password, SYNC_MAILBOX, [message(i) for i in range(1, SYNC_MESSAGES + 1)])


def raw_commands(user, since):
    """The command lines `user`'s sessions sent since the sizes in `since`."""
    import glob
    import re
    out = []
    for path in glob.glob(os.path.join(os.environ["VANTARO_IMAP_RAWLOG_DIR"], user, "*.in")):
        with open(path, "rb") as f:
            f.seek(since.get(path, 0))
            for line in f.read().decode("utf-8", "replace").splitlines():
                m = re.match(r"^\d+\.\d+ \S+ (.*)$", line)
                if m:
                    out.append(m.group(1).split(" (")[0][:40])
    return out


def rawlog_sizes(user):
    import glob
    return {p: os.path.getsize(p) for p in glob.glob(os.path.join(os.environ["VANTARO_IMAP_RAWLOG_DIR"], user, "*.in"))}


def time_sync(build_dir, baseline_dir=None):
    """Per user and build: (label, build, no-change median s, its commands,
    10-new median s, its commands)."""
    sys.path.insert(0, os.path.join(ROOT, "tests", "servers"))
    import mailtest
    with keyring_session(build_dir) as keyring:
        import support
        from keyring_session import account_args
        for label, user, password in sync_users():
            fill_sync_mailbox(user, password)
            counter = [SYNC_MESSAGES]
            for folder in [build_dir] + ([baseline_dir] if baseline_dir else []):
                support.DRIVER = os.path.join(os.path.abspath(folder), "vantaro-driver")
                with keyring.driver(timeout=600) as d:
                    added = d.value("accountAdd", account_args(
                        host=os.environ["VANTARO_IMAP_HOST"], port=int(os.environ["VANTARO_IMAP_PORT"]),
                        username=user, password=password))
                    if not added["ok"]:
                        raise SystemExit("accountAdd failed: " + added["message"])
                    account = support.query(d.db_path, "SELECT id FROM accounts")[0][0]
                    args = {"accountId": account, "mailbox": SYNC_MAILBOX, "limit": SYNC_LIMIT}
                    first = d.value("imapFetchHeaders", args)
                    if not first["ok"]:
                        raise SystemExit("imapFetchHeaders: " + first["message"])
                    d.value("imapFetchHeaders", args)  # the session's own first fetch of the mailbox
                    figures = []
                    for new in (0, SYNC_NEW):
                        times, commands = [], None
                        for _ in range(SYNC_RUNS):
                            if new:
                                mailtest.multiappend(user, password, SYNC_MAILBOX,
                                                     [message(counter[0] + i) for i in range(1, new + 1)])
                                counter[0] += new
                            since = rawlog_sizes(user)
                            start = time.perf_counter()
                            result = d.value("imapFetchHeaders", args)
                            times.append(time.perf_counter() - start)
                            want = f"Loaded {len(result['headers'])} headers" if new else \
                                f"No new messages on server. Loaded {len(result['headers'])} cached headers."
                            if result["message"] != want:
                                raise SystemExit(f"imapFetchHeaders ({label}, {new} new): {result['message']}")
                            commands = raw_commands(user, since)
                        figures += [statistics.median(times), commands]
                    yield (label, folder, *figures)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    parser.add_argument("--part", choices=("client", "command", "large", "sync"))
    parser.add_argument("--baseline-build-dir",
                        help="the large part runs the command with this build's driver as well")
    parser.add_argument("--sizes", default=",".join(map(str, LARGE_SIZES)),
                        help="mailbox sizes of the large part, comma-separated")
    args = parser.parse_args()
    own = None
    if os.environ.get("VANTARO_MAIL_SERVERS") != "1":
        own = start_servers()
    try:
        if args.part in (None, "client"):
            fill_mailbox("INBOX", MESSAGES)
            client = time_client(args.build_dir)
            python = time_imaplib()
            print(f"UID FETCH 1:* of {MESSAGES} messages, header fields, median of {RUNS}:")
            print(f"  vantaro imap_client  {client * 1000:8.1f} ms")
            print(f"  Python imaplib       {python * 1000:8.1f} ms")
            print(f"  ratio imaplib / client = {python / client:.2f}")
        if args.part in (None, "command"):
            fill_mailbox(COMMAND_MAILBOX, COMMAND_MESSAGES)
            bare = time_client(args.build_dir, "BM_BareSessionFetch500", COMMAND_LIMIT)
            builtin, tables = time_command(args.build_dir)
            print(f"{COMMAND_LIMIT} new headers of {COMMAND_MESSAGES} into an empty cache, medians:")
            print(f"  bare session and UID FETCH (connect to last header)  {bare * 1000:8.1f} ms")
            print(f"  imapFetchHeaders, built-in rules                     {builtin * 1000:8.1f} ms"
                  f"  ({builtin / bare:.2f} x bare)")
            print(f"  imapFetchHeaders, 200 rules, 5,000 contacts, 300 vendors {tables * 1000:8.1f} ms"
                  f"  ({tables / bare:.2f} x bare)")
        if args.part in (None, "large"):
            print(f"First header fetch (the newest {LARGE_NEWEST}) into an empty cache, medians of {RUNS}:")
            print("  messages   write s  index s  modseq s  imapFetchHeaders ms  imaplib SEARCH+FETCH ms  ratio"
                  "  imaplib login+SELECT ms  driver peak RSS")
            for size, written, indexed, modseq, command, baseline, python, floor, peak in time_large(
                    args.build_dir, [int(n) for n in args.sizes.split(",")], args.baseline_build_dir):
                print(f"  {size:>9,}  {written:7.1f}  {indexed:7.2f}  {modseq:8.2f}  {command * 1000:19.1f}"
                      f"  {python * 1000:23.1f}  {python / command:5.2f}  {floor * 1000:23.1f}"
                      f"  {peak / 1024:11.1f} MiB", flush=True)
                if isinstance(baseline, str):
                    print(f"             baseline build: {baseline}", flush=True)
                elif baseline is not None:
                    print(f"             baseline build: {baseline * 1000:.1f} ms", flush=True)
        if args.part in (None, "sync"):
            print(f"imapFetchHeaders (limit {SYNC_LIMIT:,}) of a {SYNC_MESSAGES:,}-message mailbox whose newest "
                  f"headers are cached, medians of {SYNC_RUNS}:")
            print("  server announces    build                     nothing new ms  commands"
                  "                       10 new ms  commands")
            for label, folder, still, still_sent, fresh, fresh_sent in time_sync(args.build_dir,
                                                                               args.baseline_build_dir):
                print(f"  {label:<18}  {folder[-24:]:<24}  {still * 1000:14.1f}  {', '.join(still_sent):<30}"
                      f"  {fresh * 1000:9.1f}  {', '.join(fresh_sent)}", flush=True)
    finally:
        if own:
            subprocess.run([own[1], "stop", own[0]], check=False)


if __name__ == "__main__":
    sys.exit(main())
