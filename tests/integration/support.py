"""Helpers for the integration tests: a running vantaro-driver with its own
data directory, spoken to in JSON lines."""

import collections
import itertools
import json
import os
import queue
import shutil
import sqlite3
import subprocess
import tempfile
import threading
import time

DRIVER = os.environ.get("VANTARO_DRIVER") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "vantaro-driver")


def loopback_env(extra=None):
    """The process environment with proxies off, so loopback stays direct."""
    env = dict(os.environ)
    for key in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
        env.pop(key, None)
    env["no_proxy"] = env["NO_PROXY"] = "127.0.0.1,localhost,::1"
    if extra:
        env.update(extra)
    return env


class Driver:
    """One vantaro-driver process. `data_home` is its XDG_DATA_HOME (a fresh
    temporary one when not given, removed on close); `env` is merged onto
    the environment, and the variables named in `unset` are removed from it."""

    def __init__(self, data_home=None, env=None, timeout=60, unset=()):
        self._own_home = data_home is None
        self.data_home = data_home or tempfile.mkdtemp(prefix="vantaro-data.")
        self.timeout = timeout
        full_env = loopback_env({"XDG_DATA_HOME": self.data_home})
        if env:
            full_env.update(env)
        for key in unset:
            full_env.pop(key, None)
        self.proc = subprocess.Popen(
            [DRIVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            env=full_env)
        self._ids = itertools.count(1)
        self._lines = queue.Queue()
        self._settled = {}
        # When the settlement last taken by wait_for arrived (time.monotonic()):
        # closer to the moment the driver answered than a clock read after
        # the call returns.
        self.last_arrival = None
        self.events = []
        # (arrival time on time.monotonic(), event) not yet taken by next_event.
        self._unread_events = collections.deque()
        self.stderr = b""
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self._err_reader = threading.Thread(target=self._read_err, daemon=True)
        self._err_reader.start()

    @property
    def db_path(self):
        return os.path.join(self.data_home, "ostrane-vantaro", "vantaro.db")

    def _read(self):
        for raw in self.proc.stdout:
            self._lines.put((time.monotonic(), raw.decode("utf-8")))
        self._lines.put(None)

    def _read_err(self):
        self.stderr = self.proc.stderr.read()

    def send_line(self, text):
        self.proc.stdin.write(text.encode("utf-8") + b"\n")
        self.proc.stdin.flush()

    def submit(self, cmd, args=None, request_id=None):
        """Sends a request without waiting; returns its id."""
        request_id = next(self._ids) if request_id is None else request_id
        request = {"id": request_id, "cmd": cmd}
        if args is not None:
            request["args"] = args
        self.send_line(json.dumps(request))
        return request_id

    def _next_stamped(self, timeout):
        item = self._lines.get(timeout=timeout)
        if item is None:
            raise EOFError("driver closed its output")
        return item[0], json.loads(item[1])

    def next_line(self, timeout=None):
        return self._next_stamped(timeout or self.timeout)[1]

    def _take(self, stamp, msg):
        """Files one output line: events in arrival order, settlements by id."""
        if "event" in msg:
            self.events.append(msg)
            self._unread_events.append((stamp, msg))
        else:
            self._settled[json.dumps(msg["id"], sort_keys=True)] = (stamp, msg)

    def wait_for(self, request_id, timeout=None):
        """The settlement of one request: (status, value)."""
        key = json.dumps(request_id, sort_keys=True)
        while key not in self._settled:
            self._take(*self._next_stamped(timeout or self.timeout))
        self.last_arrival, msg = self._settled.pop(key)
        return msg["status"], msg["value"]

    def next_event(self, timeout):
        """The next event not taken yet, as (arrival time on time.monotonic(),
        event line), waiting up to `timeout` seconds for it; None when none
        came. Settlements that arrive meanwhile are kept for wait_for."""
        deadline = time.monotonic() + timeout
        while not self._unread_events:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            try:
                self._take(*self._next_stamped(left))
            except queue.Empty:
                return None
        return self._unread_events.popleft()

    def events_for(self, seconds):
        """Every event arriving within `seconds` from now (and any not taken
        yet), as (arrival time, event line)."""
        deadline = time.monotonic() + seconds
        out = []
        while True:
            got = self.next_event(max(0.0, deadline - time.monotonic()))
            if got is None:
                return out
            out.append(got)

    def call(self, cmd, args=None, timeout=None):
        return self.wait_for(self.submit(cmd, args), timeout)

    def value(self, cmd, args=None, timeout=None):
        """The resolved value; fails the caller when the request rejects."""
        status, value = self.call(cmd, args, timeout)
        if status != "resolved":
            raise AssertionError(f"{cmd} rejected: {value}")
        return value

    def close(self):
        """Ends input; returns (remaining output lines as JSON, exit code)."""
        rest = []
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        while True:
            item = self._lines.get(timeout=self.timeout)
            if item is None:
                break
            rest.append(json.loads(item[1]))
        rc = self.proc.wait(timeout=self.timeout)
        self._err_reader.join(timeout=5)
        self.proc.stdout.close()
        self.proc.stderr.close()
        if self._own_home:
            shutil.rmtree(self.data_home, ignore_errors=True)
        return rest, rc

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.close()
        elif self._own_home:
            shutil.rmtree(self.data_home, ignore_errors=True)


def run_lines(lines, env=None, data_home=None, timeout=60):
    """Feeds raw input lines to a fresh driver and returns (output, rc)."""
    tmp = None
    if data_home is None:
        tmp = data_home = tempfile.mkdtemp(prefix="vantaro-data.")
    try:
        full_env = loopback_env({"XDG_DATA_HOME": data_home})
        if env:
            full_env.update(env)
        proc = subprocess.run([DRIVER], input="".join(l + "\n" for l in lines).encode("utf-8"),
                              capture_output=True, env=full_env, timeout=timeout)
        out = [json.loads(l) for l in proc.stdout.decode("utf-8").splitlines()]
        return out, proc.returncode
    finally:
        if tmp:
            shutil.rmtree(tmp, ignore_errors=True)


def wait_until(check, timeout, what, interval=0.1):
    """Polls `check` every `interval` s until it gives a true value, which is
    returned; fails naming `what` once `timeout` s have passed."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def query(db_path, sql, params=()):
    """Rows of one statement on the program's database file, read beside it."""
    conn = sqlite3.connect(db_path)
    try:
        return conn.execute(sql, params).fetchall()
    finally:
        conn.close()


def execute(db_path, sql, params=(), timeout=5.0):
    """One committed statement on the database file, the way an outside edit
    lands; it waits up to `timeout` s for a lock the program holds."""
    conn = sqlite3.connect(db_path, timeout=timeout)
    try:
        conn.execute(sql, params)
        conn.commit()
    finally:
        conn.close()


def try_execute(db_path, sql, timeout):
    """`execute` from another connection while the program works, waiting at
    most `timeout` s for a lock: "ok" once committed, else SQLite's error
    (such as "database is locked"), so a test can show the store was free."""
    try:
        execute(db_path, sql, timeout=timeout)
        return "ok"
    except sqlite3.OperationalError as e:
        return str(e)
