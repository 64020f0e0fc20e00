#!/usr/bin/python3
"""The desktop program beside a peer mail client under one Xvfb, on one
Dovecot account of 5,003 messages: the start (until the window is mapped,
and until the message list shows its rows) and the CPU time spent over
60 s of idling with the inbox shown.

Compared, in interleaved rounds: this build's build/vantaro, optionally a
baseline build's (--baseline-build-dir), and Geary (/usr/bin/geary, when
installed: Debian's package, for this benchmark only). Every program has a
home of its own with the account set up once and its mail cached by a
first run that is not timed; all of them share one Secret Service (a
gnome-keyring of the run, on a D-Bus session of its own) and the test
servers' Dovecot (its own, started for the run, unless
VANTARO_MAIL_SERVERS is set). Geary is told to trust the servers' own
certificate by a pinned copy in its configuration.

Per round each program is started in turn, and timed, from the exec to
its window being mapped and to its message list having drawn its rows
(the screen polled: the list's region holds at least half the text
pixels it shows once settled); then, with all of them up and left alone
for --settle seconds, the CPU time (user + system) of each program's
process tree is read over the same --idle seconds; then all are closed.
Medians over --rounds (3), with the load. Run by hand after a build:

    /usr/bin/python3 bench/desktop_peer.py [--build-dir build] [--baseline-build-dir DIR] [--rounds 3]
        [--delay 0.15]

With --delay, every program reaches Dovecot through the tests' relay
(tests/servers/delay_relay.py), which delays each way by that much.

Loopback only."""

import argparse
import ctypes
import ctypes.util
import imaplib
import os
import shutil
import signal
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

from hostsupport import geometry  # noqa: E402

MESSAGES = 5003
TITLE = "Vantaro - A smart email client"
GEARY = "/usr/bin/geary"
TICKS = os.sysconf("SC_CLK_TCK")


class Screen:
    """Regions of the X screen read with XGetImage (a few ms a read, where
    ImageMagick takes a tenth of a second)."""

    def __init__(self):
        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.c_void_p
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11 = x11
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            raise SystemExit("no X display (run under xvfb-run)")
        self.root = x11.XDefaultRootWindow(self.display)

    def dark_pixels(self, x, y, width, height):
        """How many pixels of the region are dark (text on a light list)."""
        image = self.x11.XGetImage(self.display, self.root, x, y, width, height, 0xFFFFFFFF, 2)
        if not image:
            return 0
        # XImage: width, height, xoffset, format, data*, byte_order,
        # bitmap_unit, bitmap_bit_order, bitmap_pad, depth, bytes_per_line
        ints = ctypes.cast(image, ctypes.POINTER(ctypes.c_int))
        data = ctypes.cast(image + 16, ctypes.POINTER(ctypes.c_void_p))[0]
        bytes_per_line = ints[11]
        raw = ctypes.string_at(data, bytes_per_line * height)
        destroy = ctypes.cast(image + 96, ctypes.POINTER(ctypes.c_void_p))[0]
        ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)(destroy)(image)
        count = 0
        for row in range(0, height, 2):
            line = raw[row * bytes_per_line: row * bytes_per_line + width * 4]
            # BGRX; a pixel is dark when its green is below 110.
            count += sum(1 for g in line[1::8] if g < 110)
        return count


def run(*args, check=True, env=None):
    return subprocess.run(args, capture_output=True, text=True, check=check, env=env)


def window_of(title=None, pid=None):
    args = ["xdotool", "search", "--onlyvisible"]
    args += ["--name", f"^{title}$"] if title else ["--pid", str(pid)]
    out = run(*args, check=False).stdout.split()
    return out[0] if out else None


def tree(root):
    out = run("ps", "-e", "-o", "pid=,ppid=").stdout.split()
    children = {}
    for pid, ppid in zip(out[0::2], out[1::2]):
        children.setdefault(int(ppid), []).append(int(pid))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def cpu_seconds(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        total += int(fields[11]) + int(fields[12])  # utime, stime
    return total / TICKS


class Program:
    """One program under test: how to start it in its home, where its list
    lies in its window, how to wait for its first run's mail."""

    def __init__(self, name, argv, env, title=None, list_region=None):
        self.name = name
        self.argv = argv
        self.env = env
        self.title = title
        # (left, top, right, bottom) of the message list, as fractions of
        # the window.
        self.list_region = list_region
        self.proc = None
        self.settled_dark = None

    def start(self):
        self.proc = subprocess.Popen(self.argv, env=self.env, stdout=subprocess.DEVNULL,
                                     stderr=open(os.path.join(self.env["HOME"], "stderr.log"), "ab"),
                                     start_new_session=True)
        return time.monotonic()

    def window(self):
        if self.title:
            return window_of(title=self.title)
        for pid in tree(self.proc.pid):
            found = window_of(pid=pid)
            if found:
                return found
        return None

    def list_box(self, window):
        x, y, w, h = geometry(window)
        left, top, right, bottom = self.list_region
        return int(x + w * left), int(y + h * top), int(w * (right - left)), int(h * (bottom - top))

    def stop(self):
        if self.proc is None:
            return
        try:
            os.killpg(self.proc.pid, signal.SIGTERM)
            self.proc.wait(timeout=10)
        except (subprocess.TimeoutExpired, ProcessLookupError):
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait()
        self.proc = None


def timed_start(program, screen, patience=120.0):
    """(window mapped, rows drawn) in seconds from the exec. The first
    start of a program only learns what its settled list shows."""
    started = program.start()
    deadline = started + patience
    window = None
    while window is None:
        if time.monotonic() > deadline or program.proc.poll() is not None:
            raise SystemExit(f"{program.name}: no window")
        window = program.window()
        mapped = time.monotonic() - started
    if program.settled_dark is None:
        return mapped, None
    box = program.list_box(window)
    while time.monotonic() < deadline:
        now = time.monotonic() - started
        if screen.dark_pixels(*box) >= program.settled_dark / 2:
            return mapped, now
        time.sleep(0.005)
    raise SystemExit(f"{program.name}: the list did not draw its rows")


def wait_quiet(program, limit, window=5.0, quiet=0.1):
    """Waits (at most `limit` s) until the program's tree spends less
    than `quiet` s of CPU in `window` s: its first fetch is done."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        before = cpu_seconds(tree(program.proc.pid))
        time.sleep(window)
        if cpu_seconds(tree(program.proc.pid)) - before < quiet:
            return
    print(f"{program.name}: still busy after {limit:.0f} s", file=sys.stderr)


def prepare_vantaro(build, keyring, home, account):
    """A data folder with the account, and the mail cached by a first run."""
    from support import query
    env = dict(keyring.env(), HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_CACHE_HOME=os.path.join(home, "cache"),
               GSETTINGS_BACKEND="memory", NO_AT_BRIDGE="1", DISPLAY=os.environ["DISPLAY"],
               VANTARO_DRIVER=os.path.join(build, "vantaro-driver"))
    for sub in ("data", "config", "cache"):
        os.makedirs(os.path.join(home, sub), exist_ok=True)
    os.environ["VANTARO_DRIVER"] = env["VANTARO_DRIVER"]
    with keyring.driver(data_home=env["XDG_DATA_HOME"]) as d:
        assert d.value("accountAdd", account)["ok"]
        db = d.db_path
    env.pop("VANTARO_SYNC_URL", None)
    return env, db, query


def geary_home(home, host, port, smtp_port, cert):
    config = os.path.join(home, ".config", "geary")
    account = os.path.join(config, "account_01")
    os.makedirs(account)
    for where in (os.path.join(config, "pinned-certs"), os.path.join(home, ".local", "share", "geary", "pinned-certs")):
        os.makedirs(where, exist_ok=True)
        shutil.copy(cert, os.path.join(where, f"{host}.pem"))
    with open(os.path.join(account, "geary.ini"), "w") as f:
        f.write(f"""[Metadata]
version=1
status=enabled

[Account]
ordinal=1
label=Bench
prefetch_days=14
save_drafts=false
save_sent=false
sender_mailboxes=Bench <bench@example.test>;
service_provider=other
use_signature=false
signature=

[Folders]

[Incoming]
host={host}
port={port}
transport_security=transport
credentials=custom
login=bench
remember_password=true

[Outgoing]
host={host}
port={smtp_port}
transport_security=transport
credentials=use-incoming
remember_password=true
""")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    parser.add_argument("--baseline-build-dir")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--settle", type=float, default=30.0)
    parser.add_argument("--idle", type=float, default=60.0)
    parser.add_argument("--no-geary", action="store_true")
    parser.add_argument("--delay", type=float, default=0.0,
                        help="seconds the relay to Dovecot adds each way (none by default)")
    parser.add_argument("--shots", help="a folder for a screenshot of each settled start")
    parser.add_argument("--part", choices=("start", "visit"), default="start",
                        help="the start and idling (by default), or the first visit of a 1 MB newsletter")
    args = parser.parse_args()
    if "DISPLAY" not in os.environ:
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", sys.executable, *sys.argv])

    from imap_fetch import fill_mailbox, start_servers
    from keyring_session import KeyringSession, account_args
    servers = None
    if not os.environ.get("VANTARO_MAIL_SERVERS"):
        servers = start_servers()
    work = tempfile.mkdtemp(prefix="vantaro-bench-peer.")
    programs = []
    closing = []
    try:
        fill_mailbox("INBOX", MESSAGES)
        if args.part == "visit":
            add_newsletter()
        host, port = os.environ["VANTARO_IMAP_HOST"], int(os.environ["VANTARO_IMAP_PORT"])
        if args.delay > 0:
            # Every program reaches Dovecot through the relay, which delays
            # each way (a server far away).
            from delay_relay import DelayRelay
            relay = DelayRelay(host, port, args.delay)
            relay.__enter__()
            closing.append(relay.close)
            host, port = relay.host, relay.port
        user, password = os.environ["VANTARO_IMAP_BENCH_USER"], os.environ["VANTARO_IMAP_BENCH_PASSWORD"]
        with KeyringSession() as keyring:
            builds = [("this build", os.path.abspath(args.build_dir))]
            if args.baseline_build_dir:
                builds.append(("baseline", os.path.abspath(args.baseline_build_dir)))
            for name, build in builds:
                home = os.path.join(work, name.replace(" ", "-"))
                account = account_args(host=host, port=port, username=user, password=password)
                env, _, _ = prepare_vantaro(build, keyring, home, account)
                # The list: right of the folder panel, left of the reading pane.
                programs.append(Program(name, [os.path.join(build, "vantaro")], env, title=TITLE,
                                        list_region=(0.20, 0.25, 0.55, 0.95)))
            if not args.no_geary and os.path.exists(GEARY):
                home = os.path.join(work, "geary")
                geary_home(home, host, port, int(os.environ["VANTARO_SMTP_IMPLICIT_PORT"]),
                           os.environ["VANTARO_TEST_SERVER_CERT"])
                env = dict(keyring.env(), HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                           XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                           XDG_CACHE_HOME=os.path.join(home, ".cache"), GSETTINGS_BACKEND="memory",
                           NO_AT_BRIDGE="1", DISPLAY=os.environ["DISPLAY"])
                for proto in ("IMAP", "SMTP"):
                    subprocess.run(["secret-tool", "store", "--label", f"Geary {proto}", "xdg:schema",
                                    "org.gnome.Geary", "proto", proto, "host", host, "login", user],
                                   input=password.encode(), env=env, check=True)
                programs.append(Program("Geary", [GEARY], env, list_region=(0.36, 0.12, 0.95, 0.92)))

            screen = Screen()
            # First runs: the mail is fetched and cached, and the settled
            # list measured; not timed. Each runs until it has gone quiet.
            for program in programs:
                timed_start(program, screen)
                wait_quiet(program, limit=300)
                program.settled_dark = screen.dark_pixels(*program.list_box(program.window()))
                if args.shots:
                    run("import", "-window", "root", os.path.join(args.shots, f"first-{program.name}.png"))
                program.stop()
            if args.part == "visit":
                visits = visit_rounds(programs, screen, args.rounds, args.shots)
                return report_visits(visits, args.rounds) or 0
            figures = {p.name: {"mapped": [], "rows": [], "idle": []} for p in programs}
            for round_number in range(args.rounds):
                # The starts one at a time, each alone on the screen.
                for program in programs:
                    mapped, rows = timed_start(program, screen)
                    figures[program.name]["mapped"].append(mapped)
                    figures[program.name]["rows"].append(rows)
                    time.sleep(2)
                    program.stop()
                # Idling all together, over the same seconds.
                for program in programs:
                    timed_start(program, screen)
                    time.sleep(2)
                time.sleep(args.settle)
                before = {p.name: cpu_seconds(tree(p.proc.pid)) for p in programs}
                time.sleep(args.idle)
                for p in programs:
                    figures[p.name]["idle"].append(cpu_seconds(tree(p.proc.pid)) - before[p.name])
                if args.shots:
                    run("import", "-window", "root", os.path.join(args.shots, f"round{round_number + 1}.png"))
                for program in programs:
                    program.stop()
    finally:
        for program in programs:
            program.stop()
        for close in closing:
            close()
        shutil.rmtree(work, ignore_errors=True)
        if servers:
            subprocess.run([servers[1], "stop", servers[0]], check=False)
            shutil.rmtree(servers[0], ignore_errors=True)
    with open("/proc/loadavg") as f:
        print(f"load average at the end: {f.read().strip()}")
    print(f"medians of {args.rounds} interleaved rounds (largest in brackets); idle CPU over {args.idle:.0f} s")
    for name, f in figures.items():
        def fig(values, unit="s"):
            return f"{statistics.median(values):.3f} {unit} (largest {max(values):.3f})"
        print(f"{name:>11}: window {fig(f['mapped'])}, rows {fig(f['rows'])}, idle CPU {fig(f['idle'])}")
    return 0


# ---- The first visit of a 1 MB newsletter (--part visit) -------------------
#
# The newsletter (HTML, some 12,000 elements, as bench/viewer_host.py makes
# it, its images pointing at a closed loopback port) is the newest unread
# message of the INBOX, dated now (so Geary's prefetch takes it too), unread
# at every start, in the list's second row: above it a short message
# already read, the newest (a wide Geary opens the first conversation by
# itself, so the newsletter's visit is a click of its own). Each program is
# started (Geary's window then set to Vantaro's 1400x650, where it shows
# list and message side by side), its list drawn, left alone for
# VISIT_PAUSE s as a user looks at the list, then the newsletter's row is
# clicked with xdotool; the reading pane's body region (with the body's
# scroll bar) is polled from the button press: "first text" when it holds a
# fifth of the dark pixels it gains once settled, "settled" when it last
# changed by more than 2 % of them (the screen unchanged for VISIT_STILL s
# after). What lies below the region (a long body's rest, which Vantaro
# sends on to its frame in parts) is not seen; bench/viewer_host.py times
# the whole body in the page.

VISIT_SUBJECT = "Weekly newsletter with many stories"
VISIT_PAUSE = 3.0
VISIT_STILL = 1.5
VISIT_LIMIT = 20.0
# Where each program's first row and message body lie, as fractions of its
# window: (x, y) of the row, (left, top, right, bottom) of the body.
VISIT_PLACES = {
    "vantaro": ((0.35, 0.405), (0.58, 0.55, 0.99, 0.97)),
    "geary": ((0.34, 0.256), (0.55, 0.30, 0.99, 0.98)),
}


def visit_login():
    from imap_fetch import login
    return login()


def add_newsletter():
    """Appends the newsletter to the benchmark user's INBOX."""
    from email.utils import formatdate
    from viewer_host import newsletter
    html = newsletter(1024 * 1024, seed=1).replace("https://img.test/", "http://127.0.0.1:9/")
    source = ("From: News <news@example.test>\r\nTo: bench@example.test\r\n"
              f"Subject: {VISIT_SUBJECT}\r\nDate: {formatdate()}\r\n"
              "Message-ID: <bench-newsletter@example.test>\r\nMIME-Version: 1.0\r\n"
              "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
              + html + "\r\n").encode()
    m = visit_login()
    # Received after every other message, so that a list sorted by arrival
    # shows it first too.
    m.append("INBOX", None, imaplib.Time2Internaldate(time.time() + 3600), source)
    note = ("From: Ana <ana@example.test>\r\nTo: bench@example.test\r\nSubject: A note already read\r\n"
            f"Date: {formatdate(time.time() + 60)}\r\nMessage-ID: <bench-note@example.test>\r\n\r\n"
            "See you at ten.\r\n").encode()
    m.append("INBOX", "(\\Seen)", imaplib.Time2Internaldate(time.time() + 7200), note)
    m.logout()


def mark_newsletter_unread():
    m = visit_login()
    m.select("INBOX")
    _, data = m.uid("SEARCH", None, "SUBJECT", f'"{VISIT_SUBJECT}"')
    for uid in data[0].split():
        m.uid("STORE", uid, "-FLAGS", "(\\Seen)")
    m.logout()


def visit_place(program, window):
    """The row's point and the body's box on the screen."""
    x, y, w, h = geometry(window)
    (rx, ry), (left, top, right, bottom) = VISIT_PLACES["geary" if program.name == "Geary" else "vantaro"]
    box = (int(x + w * left), int(y + h * top), int(w * (right - left)), int(h * (bottom - top)))
    return (int(x + w * rx), int(y + h * ry)), box


def timed_visit(program, screen, shots=None):
    """(first text, settled) in seconds from the click on the newsletter's
    row, VISIT_PAUSE s after the program's list was drawn."""
    mark_newsletter_unread()
    timed_start(program, screen)
    window = program.window()
    if program.name == "Geary":
        run("xdotool", "windowsize", "--sync", window, "1400", "650", check=False)
    time.sleep(VISIT_PAUSE)
    if shots:
        run("import", "-window", "root", os.path.join(shots, f"visit-before-{program.name}.png"), check=False)
    (x, y), box = visit_place(program, window)
    run("xdotool", "mousemove", "--sync", str(x), str(y))
    before = screen.dark_pixels(*box)
    started = time.monotonic()
    subprocess.Popen(["xdotool", "click", "1"])
    series = []
    last_change = started
    while time.monotonic() - started < VISIT_LIMIT:
        now = time.monotonic()
        dark = screen.dark_pixels(*box)
        if series and dark != series[-1][1]:
            last_change = now
        series.append((now - started, dark))
        if now - last_change > VISIT_STILL and dark != before:
            break
        time.sleep(0.005)
    if shots:
        run("import", "-window", "root", os.path.join(shots, f"visit-{program.name}.png"), check=False)
    final = series[-1][1] - before
    if final <= 0:
        print(f"{program.name}: the newsletter did not show (body region {box})", file=sys.stderr)
        return None
    first = next(t for t, d in series if d - before >= final / 5)
    settled = next(t for i, (t, d) in enumerate(series)
                   if all(abs(later - before - final) <= 0.02 * final for _, later in series[i:]))
    return first, settled


def visit_rounds(programs, screen, rounds, shots=None):
    """{name: {"first": [...], "settled": [...]}}, the programs taking turns."""
    figures = {p.name: {"first": [], "settled": []} for p in programs}
    for _ in range(rounds):
        for program in programs:
            try:
                visit = timed_visit(program, screen, shots)
            finally:
                program.stop()
            if visit is None:
                continue
            figures[program.name]["first"].append(visit[0])
            figures[program.name]["settled"].append(visit[1])
    return figures


def report_visits(figures, rounds):
    with open("/proc/loadavg") as f:
        print(f"load average at the end: {f.read().strip()}")
    print(f"first visit of a 1 MB newsletter: medians of {rounds} interleaved rounds (largest in brackets),"
          f" the click {VISIT_PAUSE:.0f} s after the list was drawn")
    geary = figures.get("Geary")
    for name, f in figures.items():
        if not f["first"]:
            print(f"{name:>11}: no visit measured")
            continue
        line = (f"{name:>11}: first text {statistics.median(f['first']):.3f} s (largest {max(f['first']):.3f}),"
                f" settled {statistics.median(f['settled']):.3f} s (largest {max(f['settled']):.3f})")
        if geary and geary["first"] and name != "Geary":
            line += (f" = {statistics.median(f['first']) / statistics.median(geary['first']):.2f}x and"
                     f" {statistics.median(f['settled']) / statistics.median(geary['settled']):.2f}x Geary's")
        print(line)


if __name__ == "__main__":
    sys.exit(main())
