"""Helpers for the host tests: the desktop executables under the test's X
display (CTest runs each module under xvfb-run), xdotool and xprop for the
window, ImageMagick for screenshots, and the test driver for the store."""

import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("VANTARO_SOURCE_DIR") or os.path.join(HERE, "..", "..")
BUILD_DIR = os.environ.get("VANTARO_BUILD_DIR") or os.path.join(SOURCE_DIR, "build")
VANTARO = os.path.join(BUILD_DIR, "vantaro")
HOSTTEST = os.path.join(BUILD_DIR, "vantaro-hosttest")
os.environ.setdefault("VANTARO_DRIVER", os.path.join(BUILD_DIR, "vantaro-driver"))

sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "integration"))
from support import Driver, loopback_env, wait_until  # noqa: E402,F401  (shared with the integration tests)

TITLE = "Vantaro - A smart email client"
SCREEN = (1920, 1080)
WINDOW = (1400, 650)
# The page's background (the light theme's bodyBackground).
BACKGROUND = (0xF8, 0xFA, 0xFC)
# The close button's background under the pointer.
CLOSE_HOVER = (0xE8, 0x11, 0x23)
# Inside the New Message button of the header bar, relative to the window,
# and the button's background (the light theme's primaryButtonBackground).
NEW_MESSAGE_REGION = (26, 52, 120, 32)
PRIMARY = (0x25, 0x63, 0xEB)
# The bound of every wait for the program: it ends a hung test, and is long
# enough for a start of WebKit on a loaded two-core machine.
PATIENCE = 120.0
# The page's test harness, and a script that waits for it to be ready.
HARNESS = "app://localhost/harness.html"
WAIT_HARNESS = "while (!window.__harness) await new Promise((r) => setTimeout(r, 20));"


def run(*args, check=True):
    return subprocess.run(args, capture_output=True, text=True, check=check)


def start_program(home, *args):
    """build/vantaro started in `home`, its error output kept in a file of
    the home for `find_window` to show."""
    errors = tempfile.NamedTemporaryFile(dir=home.path, prefix="vantaro.", suffix=".err", delete=False)
    proc = subprocess.Popen([VANTARO, *args], env=home.env, stdout=subprocess.DEVNULL, stderr=errors)
    errors.close()
    proc.errors_path = errors.name
    return proc


def written_by(proc):
    path = getattr(proc, "errors_path", None)
    if path is None:
        return ""
    with open(path, "rb") as f:
        return f"; the program wrote: {f.read()[-2000:]!r}"


def find_window(title=TITLE, timeout=PATIENCE, proc=None, mapped=False):
    """The first window named `title`; with `mapped`, the first such window
    that is mapped (a window has its name before it is mapped, and until
    then the screen shows what lies beneath it). With `proc`, the program
    that is to show it: the wait fails at once, with its status, when it has
    ended, and a failure shows what a program of `start_program` wrote."""
    visible = ("--onlyvisible",) if mapped else ()

    def search():
        if proc is not None and proc.poll() is not None:
            raise AssertionError(f"the program ended with status {proc.returncode} "
                                 f"before showing a window named {title!r}{written_by(proc)}")
        out = run("xdotool", "search", *visible, "--name", f"^{title}$", check=False).stdout.split()
        return out[0] if out else None
    try:
        return wait_until(search, timeout, what=f"a window named {title!r}")
    except AssertionError as e:
        if proc is None or proc.poll() is not None:
            raise
        raise AssertionError(f"{e}; the program is still running{written_by(proc)}") from None


def geometry(window):
    """(x, y, width, height) of a window as xdotool reports it."""
    values = {}
    for line in run("xdotool", "getwindowgeometry", "--shell", window).stdout.splitlines():
        key, _, value = line.partition("=")
        values[key] = int(value)
    return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]


def xprop(window, prop):
    return run("xprop", "-id", window, prop).stdout.strip()


def grab(x, y, width, height):
    """The RGB bytes of a screen region."""
    out = subprocess.run(
        ["import", "-silent", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage",
         "-depth", "8", "rgb:-"], capture_output=True, check=True)
    return out.stdout


def shows_button_label(pixels, primary=bytes(PRIMARY)):
    """True when an RGB buffer shows light text on the primary button's
    background (the light theme's unless given): mostly that colour (the
    button is drawn) and some nearly white pixels (its label)."""
    triples = [pixels[i:i + 3] for i in range(0, len(pixels), 3)]
    mostly_button = sum(1 for t in triples if t == primary) * 2 > len(triples)
    return mostly_button and any(min(t) > 200 for t in triples)


def host_env(home):
    """An environment whose user folders all lie under `home`."""
    env = loopback_env({
        "HOME": home,
        "XDG_DATA_HOME": os.path.join(home, "data"),
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_CACHE_HOME": os.path.join(home, "cache"),
        "GSETTINGS_BACKEND": "memory",
        "NO_AT_BRIDGE": "1",
    })
    for sub in ("data", "config", "cache"):
        os.makedirs(os.path.join(home, sub), exist_ok=True)
    return env


class TempHome:
    """A temporary folder used as HOME and the XDG folders of one test."""

    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="vantaro-host.")
        self.env = host_env(self.path)
        self.data_home = self.env["XDG_DATA_HOME"]
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)


def store_language(data_home, lang):
    with Driver(data_home=data_home) as d:
        assert d.value("languageSet", {"lang": lang}) is None


class Openbox:
    """A window manager on the test display (maximise, minimise and moving
    need one)."""

    def __enter__(self):
        self.proc = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        wait_until(lambda: "window id" in run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                              check=False).stdout, PATIENCE,
                   what="openbox to manage the screen")
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait(timeout=10)


class HostTest:
    """A running vantaro-hosttest: JavaScript sent to its top frame through
    the control channel, answers and page loads read back."""

    def __init__(self, env, timeout=PATIENCE):
        self.timeout = timeout
        self.proc = subprocess.Popen([HOSTTEST], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=env)
        self._ids = iter(range(1, 1 << 30))
        self._answers = {}
        self._loads = queue.Queue()
        self.refused = []
        self.downloads = []
        # The script boxes the page asked for, as (kind, message): the host
        # shows none of them.
        self.script_dialogs = []
        self._cond = threading.Condition()
        self.stderr = b""
        threading.Thread(target=self._read, daemon=True).start()
        self._err_reader = threading.Thread(target=self._read_err, daemon=True)
        self._err_reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            msg = json.loads(raw)
            if msg.get("event") == "loaded":
                self._loads.put(msg["uri"])
                continue
            if msg.get("event") == "download":
                with self._cond:
                    self.downloads.append((msg["path"], msg["ok"]))
                    self._cond.notify_all()
                continue
            if msg.get("event") == "script-dialog":
                with self._cond:
                    self.script_dialogs.append((msg["kind"], msg["message"]))
                    self._cond.notify_all()
                continue
            if msg.get("event", "").startswith("refused-"):
                with self._cond:
                    self.refused.append((msg["event"], msg["uri"]))
                    self._cond.notify_all()
                continue
            with self._cond:
                self._answers[msg["id"]] = msg
                self._cond.notify_all()
        self._loads.put(None)

    def _read_err(self):
        self.stderr = self.proc.stderr.read()

    def wait_loaded(self, uri):
        """Waits for the load of `uri` to finish."""
        deadline = time.monotonic() + self.timeout
        seen = []
        while True:
            try:
                got = self._loads.get(timeout=max(0.1, deadline - time.monotonic()))
            except queue.Empty:
                raise AssertionError(f"{uri} did not load (loads seen: {seen})") from None
            seen.append(got)
            if got is None:
                # The program's output ended: say how it ended and all it
                # wrote, once its error output has been read to the end.
                try:
                    status = self.proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    status = "still running"
                self._err_reader.join(timeout=5)
                raise AssertionError(f"hosttest ended before loading {uri} (status {status}): {self.stderr!r}")
            if got == uri:
                return

    def go_to(self, uri):
        """Points the page at `uri` and waits until it has loaded."""
        self.send(f"location.href = {json.dumps(uri)};")
        self.wait_loaded(uri)

    def wait_refused(self, event, uri):
        """Waits until the host has refused a navigation or new window."""
        with self._cond:
            if not self._cond.wait_for(lambda: (event, uri) in self.refused, self.timeout):
                raise AssertionError(f"{event} of {uri} not seen; refused: {self.refused}")

    def wait_downloads(self, count):
        """Waits until `count` downloads have ended; returns them as (path,
        saved) pairs in the order they ended."""
        with self._cond:
            if not self._cond.wait_for(lambda: len(self.downloads) >= count, self.timeout):
                raise AssertionError(f"{count} downloads expected; ended: {self.downloads}")
            return list(self.downloads)

    def send(self, js):
        """Starts running `js` (an async function body); returns its id."""
        call_id = next(self._ids)
        line = json.dumps({"id": call_id, "js": js}) + "\n"
        self.proc.stdin.write(line.encode("utf-8"))
        self.proc.stdin.flush()
        return call_id

    def answer(self, call_id, timeout=None):
        with self._cond:
            ok = self._cond.wait_for(lambda: call_id in self._answers, timeout or self.timeout)
            if not ok:
                raise AssertionError(f"no answer to call {call_id}")
            msg = self._answers.pop(call_id)
        if not msg["ok"]:
            raise RuntimeError(msg["error"])
        return msg["value"]

    def emit(self, event, payload):
        """Sends an event to the page from another thread of the host, as
        the back end does; returns whether it was sent."""
        call_id = next(self._ids)
        line = json.dumps({"id": call_id, "emit": {"event": event, "payload": payload}}) + "\n"
        self.proc.stdin.write(line.encode("utf-8"))
        self.proc.stdin.flush()
        return self.answer(call_id)

    def js(self, js, timeout=None):
        return self.answer(self.send(js), timeout)

    def call(self, kind, name, args=None):
        """A bridge call exactly as page code makes it: (status, value)."""
        method = "invoke" if kind == "command" else "operation"
        return self.js(
            f"try {{ return ['resolved', await window.__vantaroHost.{method}("
            f"{json.dumps(name)}, {json.dumps(args if args is not None else {})})]; }}"
            f" catch (e) {{ return ['rejected', e]; }}")

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        rc = self.proc.wait(timeout=self.timeout)
        self.proc.stdin.close()
        return rc

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class HostPageCase(unittest.TestCase):
    """Tests that share one vantaro-hosttest for their class: `home` (a
    TempHome), `host` with the app's index page loaded, and its `window`.
    `prepare_home` readies the home before the program starts."""

    @classmethod
    def prepare_home(cls):
        pass

    @classmethod
    def setUpClass(cls):
        cls.home = TempHome().__enter__()
        cls.prepare_home()
        cls.host = HostTest(cls.home.env)
        cls.host.wait_loaded("app://localhost/index.html")
        cls.window = find_window()

    @classmethod
    def tearDownClass(cls):
        cls.host.close()
        cls.home.__exit__(None, None, None)
