#!/usr/bin/python3
"""Time from new mail to the page's `imap_idle` tick, against the time a
bare IDLE client sees the server's report of the same change.

Ten messages are stored with `doveadm save`, one at a time, each once the
watcher idles again; for each the time from the end of the save to the
arrival of the tick line on the driver's output is taken. The baseline is
the same sequence watched by a minimal client of this script (TLS, LOGIN,
SELECT, IDLE, waiting for the first untagged line), which is the server's
own notification delay. The script prints both medians. Run by hand after
a build:

    /usr/bin/python3 bench/idle_tick.py [--build-dir build]

It uses the servers of the environment (scripts/test-servers.sh's env.sh)
when VANTARO_MAIL_SERVERS is set, and otherwise starts its own in a
temporary directory and stops them afterwards. Loopback only."""

import argparse
import os
import socket
import ssl
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SAVES = 10
USER = "watch-tick"

sys.path.insert(0, os.path.join(ROOT, "tests", "integration"))
sys.path.insert(0, os.path.join(ROOT, "tests", "servers"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from imap_fetch import start_servers  # noqa: E402


class BareIdleClient:
    def __init__(self, user, password):
        ctx = ssl.create_default_context(cafile=os.environ["SSL_CERT_FILE"])
        raw = socket.create_connection((os.environ["VANTARO_IMAP_HOST"],
                                        int(os.environ["VANTARO_IMAP_PORT"])))
        self.sock = ctx.wrap_socket(raw, server_hostname=os.environ["VANTARO_IMAP_HOST"])
        self.buf = b""
        self.line()  # greeting
        self.command(f'a1 LOGIN "{user}" "{password}"', "a1")
        self.command("a2 SELECT INBOX", "a2")

    def line(self):
        while b"\r\n" not in self.buf:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError("server closed the connection")
            self.buf += chunk
        line, self.buf = self.buf.split(b"\r\n", 1)
        return line.decode("utf-8", "replace")

    def command(self, text, tag):
        self.sock.sendall(text.encode() + b"\r\n")
        while not self.line().startswith(tag + " "):
            pass

    def idle_once(self, tag):
        """Starts IDLE and returns a function that waits for the first
        untagged line other than the keep-alive, then ends IDLE."""
        self.sock.sendall(f"{tag} IDLE\r\n".encode())
        while not self.line().startswith("+"):
            pass

        def wait():
            while True:
                line = self.line()
                if line.startswith("* ") and line.lower() != "* ok still here":
                    at = time.monotonic()
                    self.sock.sendall(b"DONE\r\n")
                    while not self.line().startswith(tag + " "):
                        pass
                    return at
        return wait

    def close(self):
        self.sock.close()


def bare_latencies(mailtest, user, password):
    client = BareIdleClient(user, password)
    out = []
    try:
        for i in range(SAVES):
            wait = client.idle_once(f"i{i}")
            mailtest.save(user, "INBOX", f"bare {i}")
            saved = time.monotonic()
            out.append(wait() - saved)
    finally:
        client.close()
    return out


def watcher_latencies(mailtest, user, password):
    from keyring_session import KeyringSession
    from mail_accounts import add_account
    from support import wait_until

    out = []
    mailtest.clear_rawlog(user)  # the IDLE commands counted are the watcher's
    with KeyringSession() as keyring, keyring.driver() as d:
        account = add_account(d, user, password)
        d.value("imapIdleStart", {"accountId": account, "mailbox": "INBOX"})
        idles = lambda: mailtest.sent_commands(user).count("IDLE")  # noqa: E731
        for i in range(SAVES):
            wait_until(lambda: idles() >= i + 1, 15, "the watcher to idle")
            mailtest.save(user, "INBOX", f"watched {i}")
            saved = time.monotonic()
            got = d.next_event(10)
            if got is None:
                raise SystemExit("no tick within 10 s")
            out.append(got[0] - saved)
        d.value("imapIdleStop", {"accountId": account})
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    args = parser.parse_args()
    os.environ.setdefault("VANTARO_DRIVER", os.path.join(args.build_dir, "vantaro-driver"))
    state = None
    if os.environ.get("VANTARO_MAIL_SERVERS") != "1":
        state, script = start_servers()
    try:
        import mailtest
        user, password = mailtest.extra_user(USER)
        mailtest.reset_mail(user)
        mailtest.clear_rawlog(user)
        bare = bare_latencies(mailtest, user, password)
        watched = watcher_latencies(mailtest, user, password)
        print(f"save to server report (bare IDLE client): median {statistics.median(bare):.3f} s "
              f"(min {min(bare):.3f}, max {max(bare):.3f})")
        print(f"save to imap_idle tick (watcher):        median {statistics.median(watched):.3f} s "
              f"(min {min(watched):.3f}, max {max(watched):.3f})")
    finally:
        if state:
            subprocess.run([script, "stop", state], check=False)


if __name__ == "__main__":
    main()
