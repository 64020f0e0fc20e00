#!/usr/bin/python3
"""Peak memory and time of imapFetchMessage against the size of the message
(25, 100 and 200 MiB by default), served in one literal by a scripted IMAP
server on loopback, so only the client's own cost is measured (socket,
response reader, parser, decoding, store and answer).

Each fetch runs in a driver process of its own; its peak resident size
(VmHWM) is read once the answer has come. Given --baseline-driver (a
vantaro-driver built from another commit), both drivers are measured in the
same run, one after the other for each size:

    /usr/bin/python3 bench/large_literal.py [--build-dir build] \\
        [--baseline-driver /path/to/old/vantaro-driver] [--sizes 25,100,200]

It uses the test certificate of the environment's servers
(scripts/test-servers.sh's env.sh) when VANTARO_MAIL_SERVERS is set, and
otherwise starts them. Needs a Secret Service (a private gnome-keyring
session is started). Loopback only."""

import argparse
import json
import os
import subprocess
import sys
import shutil
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
sys.path.insert(0, os.path.join(ROOT, "tests", "integration"))
sys.path.insert(0, os.path.join(ROOT, "tests", "servers"))

MIB = 1024 * 1024


def fetch_once(driver_path, env, server, cpu_seconds=None, read_store=None):
    """(seconds, peak MiB, answer line, CPU seconds, what `read_store` read
    of the store) of one imapFetchMessage of UID 1 in a fresh driver."""
    from keyring_session import account_args
    from large_message import RawDriver, peak_mib
    from support import query
    home = tempfile.mkdtemp(prefix="vantaro-bench-data.")
    try:
        build_dir = os.path.dirname(driver_path)
        with RawDriver(build_dir, home, env) as d:
            added = d.value("accountAdd", account_args(host=server.host, port=server.port,
                                                       username="bench", password="bench"))
            assert added["ok"], added
        db = os.path.join(home, "ostrane-vantaro", "vantaro.db")
        account = query(db, "SELECT id FROM accounts")[0][0]
        with RawDriver(build_dir, home, env) as d:
            before = cpu_seconds(d.proc.pid) if cpu_seconds else 0.0
            seconds, answer = d.call("imapFetchMessage", {"accountId": account, "mailbox": "INBOX", "uid": 1})
            cpu = cpu_seconds(d.proc.pid) - before if cpu_seconds else 0.0
            peak = peak_mib(d.proc.pid)
        return seconds, peak, answer, cpu, read_store(db) if read_store else None
    finally:
        shutil.rmtree(home, ignore_errors=True)


def measure(driver_path, env, server):
    """(seconds, peak MiB, answer message) of one imapFetchMessage."""
    seconds, peak, answer, _, _ = fetch_once(driver_path, env, server)
    return seconds, peak, json.loads(answer)["value"]["message"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    parser.add_argument("--baseline-driver")
    parser.add_argument("--sizes", default="25,100,200", help="message sizes in MiB")
    args = parser.parse_args()
    import imap_fetch
    own = None
    if os.environ.get("VANTARO_MAIL_SERVERS") != "1":
        own = imap_fetch.start_servers()
    import fakes
    from keyring_session import KeyringSession
    drivers = [("after", os.path.join(args.build_dir, "vantaro-driver"))]
    if args.baseline_driver:
        drivers.insert(0, ("before", os.path.abspath(args.baseline_driver)))
    current = {}

    def write(server, conn, tag):
        fakes.send_whole_message(conn, tag, current["message"])

    try:
        with KeyringSession() as keyring, fakes.ScriptedImap(answers={"UID FETCH": fakes.Stream(write)}) as server:
            for mib in (int(s) for s in args.sizes.split(",")):
                current["message"] = fakes.large_message(mib * MIB)
                for name, path in drivers:
                    seconds, peak, text = measure(path, keyring.env(), server)
                    print(f"{mib:4d} MiB  {name:6s} {seconds * 1000:8.0f} ms   peak {peak:6.0f} MiB "
                          f"({peak / mib:4.2f} x the message)   {text}", flush=True)
                current.clear()
    finally:
        if own:
            subprocess.run([own[1], "stop", own[0]], check=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
