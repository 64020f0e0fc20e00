#!/usr/bin/python3
"""Large messages: time and peak memory of

- imapFetchMessage of a 25 MB message from the test Dovecot (fetched path:
  download, decoding, sorting, scoring, storing), then of the same message
  from the cache, through vantaro-driver;
- imapDownloadAttachment of a 25 MiB attachment (one JSON number per byte)
  through vantaro-driver and through the desktop host (vantaro-hosttest
  under Xvfb, called from the page as page code calls it);
- through the desktop host: imapFetchMessage of a 10 MiB message from the
  cache, then its raw source drawn in the page's raw-source window (from
  handing the source over to the first frame painted with it).

Each measurement runs in a process of its own, and its peak resident size
(VmHWM) is read when the answer has come; for the host the web process is
listed too. The download and the host figures are medians of --runs runs
(5 by default), each with its largest beside it. Run by hand after a build:

    /usr/bin/python3 bench/large_message.py [--build-dir build] [--runs N]

It uses the servers of the environment (scripts/test-servers.sh's env.sh)
when VANTARO_MAIL_SERVERS is set, and otherwise starts its own. Needs a
Secret Service (a private gnome-keyring session is started) and xvfb-run.
Loopback only."""

import argparse
import base64
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
sys.path.insert(0, os.path.join(ROOT, "tests", "integration"))
sys.path.insert(0, os.path.join(ROOT, "tests", "servers"))
sys.path.insert(0, os.path.join(ROOT, "tests", "host"))

MAILBOX = "Large"
ATTACHMENT = 25 * 1024 * 1024
# The raw source of UID 3 is about 10 MiB.
SOURCE_ATTACHMENT = 7_800_000


def message(attachment_bytes, subject):
    text = base64.b64encode(attachment_bytes).decode()
    lines = "\r\n".join(text[i:i + 76] for i in range(0, len(text), 76))
    return ("From: Big Sender <big@example.test>\r\nTo: bench@example.test\r\n"
            f"Subject: {subject}\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
            "Content-Type: multipart/mixed; boundary=\"big\"\r\n\r\n"
            "--big\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>See the attached file.</p>\r\n"
            "--big\r\nContent-Type: application/octet-stream; name=\"big.bin\"\r\n"
            "Content-Disposition: attachment; filename=\"big.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
            + lines + "\r\n--big--\r\n").encode()


def peak_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0.0


def fill_mailbox(rng):
    import mailtest
    user, password = os.environ["VANTARO_IMAP_BENCH_USER"], os.environ["VANTARO_IMAP_BENCH_PASSWORD"]
    m = mailtest.imap_login(user, password)
    m.delete(MAILBOX)
    m.create(MAILBOX)
    m.logout()
    # UID 1: a 25 MB message; UID 2: a message carrying a 25 MiB attachment;
    # UID 3: a 10 MiB message, whose source the host shows.
    first = message(rng.randbytes(18_400_000), "Twenty-five megabytes")
    second_attachment = rng.randbytes(ATTACHMENT)
    third = message(rng.randbytes(SOURCE_ATTACHMENT), "Ten mebibytes")
    mailtest.multiappend(user, password, MAILBOX,
                         [first, message(second_attachment, "Large attachment"), third])
    return len(first), second_attachment, len(third)


class RawDriver:
    """vantaro-driver read line by line without decoding the answers, so a
    time is the driver's own (the JSON of a 25 MiB download is some 90 MB)."""

    def __init__(self, build_dir, data_home, env):
        from support import loopback_env
        full = loopback_env(dict(env, XDG_DATA_HOME=data_home))
        self.proc = subprocess.Popen([os.path.join(build_dir, "vantaro-driver")], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=full)
        self.ids = 0
        self.call("accountList", {})  # start-up done before anything is timed

    def call(self, command, args):
        self.ids += 1
        line = json.dumps({"id": self.ids, "cmd": command, "args": args}) + "\n"
        start = time.perf_counter()
        self.proc.stdin.write(line.encode())
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline()
        return time.perf_counter() - start, answer

    def value(self, command, args):
        _, answer = self.call(command, args)
        settled = json.loads(answer)
        assert settled["status"] == "resolved", settled
        return settled["value"]

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=60)
        self.proc.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def driver_part(build_dir, rng, runs):
    from keyring_session import KeyringSession, account_args
    from support import query
    size, attachment, source_size = fill_mailbox(rng)
    results = {"message_size": size, "source_size": source_size}
    data_home = tempfile.mkdtemp(prefix="vantaro-bench-data.")
    db_path = os.path.join(data_home, "ostrane-vantaro", "vantaro.db")
    try:
        with KeyringSession() as keyring:
            def fresh():
                return RawDriver(build_dir, data_home, keyring.env())

            with fresh() as d:
                added = d.value("accountAdd", account_args(
                    host=os.environ["VANTARO_IMAP_HOST"], port=int(os.environ["VANTARO_IMAP_PORT"]),
                    username=os.environ["VANTARO_IMAP_BENCH_USER"],
                    password=os.environ["VANTARO_IMAP_BENCH_PASSWORD"]))
                assert added["ok"], added
            account = query(db_path, "SELECT id FROM accounts")[0][0]
            args = {"accountId": account, "mailbox": MAILBOX, "uid": 1}
            for path, expected in (("fetched", "Loaded message"), ("cached", "Loaded message (cached)")):
                with fresh() as d:
                    seconds, answer = d.call("imapFetchMessage", args)
                    results[path] = (seconds, peak_mib(d.proc.pid))
                value = json.loads(answer)["value"]
                assert value["message"] == expected, value["message"]
            for uid in (2, 3):
                with fresh() as d:
                    assert d.value("imapFetchMessage", dict(args, uid=uid))["message"] == "Loaded message"
            results["download"] = []
            for _ in range(runs):
                with fresh() as d:
                    seconds, answer = d.call("imapDownloadAttachment", dict(args, uid=2, partIndex="2"))
                    results["download"].append((seconds, peak_mib(d.proc.pid)))
                value = json.loads(answer)["value"]
                assert len(value) == ATTACHMENT and bytes(value[:4096]) == attachment[:4096]
                del value, answer
            store_copy = os.path.join(tempfile.mkdtemp(prefix="vantaro-bench-store."), "vantaro.db")
            shutil.copy(db_path, store_copy)
        results["store"] = store_copy
        results["account"] = account
        return results
    finally:
        shutil.rmtree(data_home, ignore_errors=True)


HOST_SCRIPT = """
const started = performance.now();
const bytes = await window.__vantaroHost.invoke("imapDownloadAttachment", ARGS);
return [performance.now() - started, bytes.length];
"""

# The 10 MiB message from the cache, kept in the page; then its source in
# the raw-source window, timed as the page benchmark times it: from the
# hand-over to the task after the frame that draws it.
SOURCE_SCRIPT = """
while (!window.__harness) await new Promise((r) => setTimeout(r, 20));
const started = performance.now();
const detail = await window.__vantaroHost.invoke("imapFetchMessage", ARGS);
const fetched = performance.now() - started;
window.__harness.mount({ component: 'Blank' });
await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
const shown = performance.now();
window.__harness.mount({ component: 'RawSourceWindow', props: { rawSource: detail.raw_source } });
while (!document.querySelector('[data-testid="raw-source-window"] pre')) {
  await new Promise((r) => setTimeout(r, 0));
}
await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
return [fetched, performance.now() - shown, detail.raw_source.length];
"""


def host_part(store, account):
    """Runs under xvfb-run: the download from the page of vantaro-hosttest,
    then the 10 MiB message and its source in another one."""
    from hostsupport import HostTest, TempHome
    from measure import processes
    result = {}
    with TempHome() as home:
        folder = os.path.join(home.data_home, "ostrane-vantaro")
        os.makedirs(folder, mode=0o700)
        shutil.copy(store, os.path.join(folder, "vantaro.db"))
        with HostTest(home.env, timeout=600) as host:
            host.wait_loaded("app://localhost/index.html")
            args = {"accountId": account, "mailbox": MAILBOX, "uid": 2, "partIndex": "2"}
            start = time.perf_counter()
            page_ms, length = host.js(HOST_SCRIPT.replace("ARGS", json.dumps(args)), timeout=600)
            result["seconds"] = time.perf_counter() - start
            result["page_ms"] = page_ms
            assert length == ATTACHMENT, length
            result["peaks"] = {name: peak_mib(pid) for pid, name in processes(host.proc.pid)
                               if name.startswith(("vantaro", "WebKit"))}
        with HostTest(home.env, timeout=600) as host:
            host.wait_loaded("app://localhost/index.html")
            host.send('location.href = "app://localhost/harness.html";')
            host.wait_loaded("app://localhost/harness.html")
            args = {"accountId": account, "mailbox": MAILBOX, "uid": 3}
            fetched, drawn, length = host.js(SOURCE_SCRIPT.replace("ARGS", json.dumps(args)), timeout=600)
            result["source"] = {"fetch_ms": fetched, "draw_ms": drawn, "length": length}
    return result


def median_and_largest(values):
    return statistics.median(values), max(values)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--host-part", nargs=2, metavar=("STORE", "ACCOUNT"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.host_part:
        os.environ.setdefault("VANTARO_BUILD_DIR", args.build_dir)
        print(json.dumps(host_part(*args.host_part)))
        return 0
    import imap_fetch
    own = None
    if os.environ.get("VANTARO_MAIL_SERVERS") != "1":
        own = imap_fetch.start_servers()
    try:
        r = driver_part(args.build_dir, random.Random(25), args.runs)
    finally:
        if own:
            subprocess.run([own[1], "stop", own[0]], check=False)
    hosts = []
    try:
        for _ in range(args.runs):
            out = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", sys.executable, __file__,
                                  "--build-dir", args.build_dir, "--host-part", r["store"], r["account"]],
                                 check=True, capture_output=True,
                                 env=dict(os.environ, VANTARO_BUILD_DIR=args.build_dir))
            hosts.append(json.loads(out.stdout.decode().strip().splitlines()[-1]))
    finally:
        shutil.rmtree(os.path.dirname(r["store"]), ignore_errors=True)

    def figure(values, unit="ms", scale=1000):
        mid, top = median_and_largest(values)
        return f"{mid * scale:8.0f} {unit} (largest {top * scale:.0f})"

    print(f"imapFetchMessage of a {r['message_size'] / 1e6:.1f} MB message (driver):")
    print(f"  from the server  {r['fetched'][0] * 1000:8.0f} ms   peak {r['fetched'][1]:6.0f} MiB")
    print(f"  from the cache   {r['cached'][0] * 1000:8.0f} ms   peak {r['cached'][1]:6.0f} MiB")
    print(f"imapDownloadAttachment of a {ATTACHMENT // (1024 * 1024)} MiB attachment, "
          f"medians of {args.runs}:")
    driver_s = [s for s, _ in r["download"]]
    print(f"  driver           {figure(driver_s)}   peak {figure([m for _, m in r['download']], 'MiB', 1)}")
    host_s = [h["seconds"] for h in hosts]
    print(f"  desktop host     {figure(host_s)}   (in the page {statistics.median(h['page_ms'] for h in hosts):.0f} ms)"
          f"   {statistics.median(host_s) / statistics.median(driver_s):.2f}x the driver")
    names = sorted({name for h in hosts for name in h["peaks"]})
    for name in names:
        print(f"    peak {name:16} {figure([h['peaks'].get(name, 0.0) for h in hosts], 'MiB', 1)}")
    print(f"Raw source of a {hosts[0]['source']['length'] / 1048576:.1f} MiB message (desktop host), "
          f"medians of {args.runs}:")
    print(f"  imapFetchMessage from the cache  {figure([h['source']['fetch_ms'] for h in hosts], 'ms', 1)}")
    print(f"  raw-source window drawn          {figure([h['source']['draw_ms'] for h in hosts], 'ms', 1)}")


if __name__ == "__main__":
    sys.exit(main())
