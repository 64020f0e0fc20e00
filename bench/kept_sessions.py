#!/usr/bin/python3
"""What hostile servers do to the kept IMAP sessions, measured on the driver
against scripted servers on loopback (tests/servers/fakes.py):

- bye: a pooled session gets "* BYE" and no close (the server then reads
  and answers nothing more on it); the time of the next command (a flag);
- one connection: 10 header fetches at once against a server that allows
  one connection; how many load their headers;
- silent logout: a server that never answers LOGOUT beside another
  account whose session reaches its idle limit (3 s here); how late the
  other account's LOGOUT comes after its limit;
- failed allocation: a literal the driver cannot allocate (its address
  space limited to what it uses plus 200 MiB, a 255 MiB literal), then a
  flag on the same account: its answer and the logins the server saw.

Given --baseline-driver (a vantaro-driver built from another commit), both
drivers are measured in the same run, the baseline first:

    /usr/bin/python3 bench/kept_sessions.py [--build-dir build] \\
        [--baseline-driver /path/to/old/vantaro-driver]

It uses the test certificate of the environment's servers
(scripts/test-servers.sh's env.sh) when VANTARO_MAIL_SERVERS is set, and
otherwise starts them. Needs a Secret Service (a private gnome-keyring
session is started). Loopback only. A baseline that waits out its read
time-out takes minutes."""

import argparse
import os
import resource
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
sys.path.insert(0, os.path.join(ROOT, "tests", "integration"))
sys.path.insert(0, os.path.join(ROOT, "tests", "servers"))

MIB = 1024 * 1024
IDLE_LIMIT = 3


def start_driver(path, keyring, **env):
    import support
    support.DRIVER = path
    return support.Driver(env={**keyring.env(), **env}, timeout=600)


def add_account(d, server):
    from keyring_session import account_args
    from support import query
    added = d.value("accountAdd", account_args(host=server.host, port=server.port,
                                               username="bench", password="bench"))
    assert added["ok"], added
    return query(d.db_path, "SELECT id FROM accounts ORDER BY rowid DESC LIMIT 1")[0][0]


def flag(d, account):
    return d.value("imapSetFlags", {"accountId": account, "mailbox": "INBOX", "action": "flag", "uids": [1]})


def bye(path, keyring):
    import fakes

    def write(server, conn, tag):
        conn.sendall(b'* LIST () "/" INBOX\r\n' + f"{tag} OK done\r\n".encode() + b"* BYE Shutting down\r\n")
        fakes.read_until_closed(server, conn)  # said BYE: nothing more is answered

    with fakes.ScriptedImap(answers={"LIST": fakes.Stream(write)}) as server, start_driver(path, keyring) as d:
        account = add_account(d, server)
        d.value("imapListMailboxes", {"accountId": account})
        start = time.monotonic()
        answer = flag(d, account)
        return f"next command {time.monotonic() - start:7.3f} s  ({answer['message']})"


def one_connection(path, keyring):
    import fakes
    answers = {"FETCH": (fakes.numbered_uids(1, 2, 3), "OK done"), "UID FETCH": (b"", "OK done")}
    with fakes.ScriptedImap(max_connections=1, answers=answers) as server, start_driver(path, keyring) as d:
        account = add_account(d, server)
        args = {"accountId": account, "mailbox": "INBOX", "limit": 0}
        start = time.monotonic()
        ids = [d.submit("imapFetchHeaders", args) for _ in range(10)]
        messages = [d.wait_for(i)[1]["message"] for i in ids]
        loaded = sum(m.startswith("Loaded") for m in messages)
        return f"{loaded:2d} of 10 loaded in {time.monotonic() - start:6.2f} s"


def silent_logout(path, keyring):
    import fakes

    def silent(server, conn, tag):
        fakes.read_until_closed(server, conn)

    with fakes.ScriptedImap(answers={"LOGOUT": fakes.Stream(silent)}) as quiet, fakes.ScriptedImap() as other, \
            start_driver(path, keyring, VANTARO_DRIVER_SESSION_IDLE_SECONDS=str(IDLE_LIMIT)) as d:
        first, second = add_account(d, quiet), add_account(d, other)
        d.value("imapListMailboxes", {"accountId": first})
        while not any(c.endswith("LOGOUT") for c in quiet.commands):
            time.sleep(0.05)
        d.value("imapListMailboxes", {"accountId": second})
        due = time.monotonic() + IDLE_LIMIT
        while not any(c.endswith("LOGOUT") for c in other.commands):
            if time.monotonic() > due + 300:
                return "the other account's LOGOUT never came (300 s)"
            time.sleep(0.05)
        return f"the other account's LOGOUT {time.monotonic() - due:6.2f} s after its idle limit"


def failed_allocation(path, keyring):
    import fakes
    from store_seed import seed_rows
    announced = 255 * MIB
    gone = threading.Event()

    def write(server, conn, tag):
        try:
            conn.sendall(b"* 1 FETCH (UID 1 BODY[] {%d}\r\n" % announced)
            for _ in range(announced // MIB):
                conn.sendall(b"x" * MIB)
            conn.sendall(b")\r\n" + f"{tag} OK done\r\n".encode())
        except OSError:
            gone.set()

    with fakes.ScriptedImap(answers={"UID FETCH": fakes.Stream(write)}) as server, \
            start_driver(path, keyring) as d:
        account = add_account(d, server)
        seed_rows(d.db_path, [(1, {"subject": "seeded 1", "folder": "INBOX"})], account)
        pid = d.proc.pid
        with open(f"/proc/{pid}/status") as f:
            size = next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize:"))
        soft, hard = resource.prlimit(pid, resource.RLIMIT_AS)
        resource.prlimit(pid, resource.RLIMIT_AS, (size + 200 * MIB, hard))
        try:
            failed = d.value("imapFetchMessage", {"accountId": account, "mailbox": "INBOX", "uid": 1})
        finally:
            resource.prlimit(pid, resource.RLIMIT_AS, (soft, hard))
        closed_at_once = gone.wait(5)
        start = time.monotonic()
        answer = flag(d, account)
        return (f"fetch: {failed['message']}; session closed at once: {closed_at_once}; "
                f"next command {time.monotonic() - start:6.2f} s ({answer['message']}), logins {server.logins}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    parser.add_argument("--baseline-driver")
    args = parser.parse_args()
    import imap_fetch
    own = None
    if os.environ.get("VANTARO_MAIL_SERVERS") != "1":
        own = imap_fetch.start_servers()
    from keyring_session import KeyringSession
    drivers = [("after", os.path.join(os.path.abspath(args.build_dir), "vantaro-driver"))]
    if args.baseline_driver:
        drivers.insert(0, ("before", os.path.abspath(args.baseline_driver)))
    cases = [("bye", bye), ("one connection", one_connection), ("silent logout", silent_logout),
             ("failed allocation", failed_allocation)]
    try:
        with KeyringSession() as keyring:
            for what, case in cases:
                for name, path in drivers:
                    print(f"{what:18s} {name:6s} {case(path, keyring)}", flush=True)
    finally:
        if own:
            subprocess.run([own[1], "stop", own[0]], check=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
