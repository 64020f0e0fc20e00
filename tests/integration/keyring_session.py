"""A private Secret Service for the tests of the master key and of what it
protects: a fresh HOME and runtime directory, a D-Bus session bus of its
own (dbus-run-session) and a gnome-keyring unlocked from a pipe. No display
is passed on, so a locked collection fails at once instead of prompting.
Also small helpers those tests share (account arguments, an independent
decryption of stored texts, direct reads of the database file)."""

import base64
import os
import shutil
import subprocess
import tempfile
import unittest

from cryptography.hazmat.primitives.ciphers.aead import AESGCM

from support import Driver, loopback_env

SERVICE = "Vantaro"
USER = "master_key"
# The password of the throw-away test keyring.
KEYRING_PASSWORD = "vantaro-test"

# Runs inside the new session: start and unlock the daemon, report the bus
# address, then hold the session open until standard input is closed.
_SESSION_SCRIPT = (
    'printf %s "$1" | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1\n'
    'echo "$DBUS_SESSION_BUS_ADDRESS"\n'
    'exec cat >/dev/null\n'
)


class KeyringSession:
    def __init__(self):
        self.home = tempfile.mkdtemp(prefix="vantaro-keyring.")
        runtime = os.path.join(self.home, "runtime")
        os.mkdir(runtime, 0o700)
        base = loopback_env({"HOME": self.home, "XDG_RUNTIME_DIR": runtime})
        for key in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            base.pop(key, None)
        self._log_path = os.path.join(self.home, "session.log")
        with open(self._log_path, "wb") as log:
            self._proc = subprocess.Popen(
                ["dbus-run-session", "--", "sh", "-c", _SESSION_SCRIPT, "keyring-session",
                 KEYRING_PASSWORD],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log, env=base)
        address = self._proc.stdout.readline().decode().strip()
        if not address:
            with open(self._log_path, errors="replace") as log:
                details = log.read()
            self.close()
            raise RuntimeError("the keyring session did not start: " + details)
        self._env = dict(base, DBUS_SESSION_BUS_ADDRESS=address)

    def env(self):
        return dict(self._env)

    def driver(self, **kwargs):
        """A vantaro-driver that reaches this session's Secret Service."""
        return Driver(env=self.env(), **kwargs)

    def run(self, args, input_text=None):
        return subprocess.run(args, input=None if input_text is None else input_text.encode(),
                              capture_output=True, env=self._env, timeout=30)

    def lookup_key(self):
        """The stored master key text, or None when there is no entry."""
        proc = self.run(["secret-tool", "lookup", "service", SERVICE, "username", USER])
        return proc.stdout.decode() if proc.returncode == 0 else None

    def store_key(self, text):
        """Stores `text` as the master key entry, as another tool would."""
        proc = self.run(["secret-tool", "store", "--label=Vantaro master key", "service", SERVICE,
                         "username", USER], input_text=text)
        if proc.returncode != 0:
            raise RuntimeError("secret-tool store failed: " + proc.stderr.decode())

    def entry_listing(self):
        """What the service shows of the matching items, their secrets left
        out (label, created and modified times, attributes); readable also
        while the collection is locked."""
        proc = self.run(["secret-tool", "search", "--all", "service", SERVICE, "username", USER])
        return "".join(line for line in proc.stdout.decode().splitlines(keepends=True)
                       if not line.startswith("secret = "))

    def lock_login_collection(self):
        """Locks the collection that holds the entry, with the service's own
        Lock call."""
        proc = self.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets",
                         "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                         "array:objpath:/org/freedesktop/secrets/collection/login"])
        if proc.returncode != 0:
            raise RuntimeError("Lock failed: " + proc.stderr.decode())

    def close(self):
        if self._proc.poll() is None:
            self._proc.stdin.close()
            try:
                self._proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self._proc.kill()
                self._proc.wait()
        self._proc.stdout.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class KeyringTestCase(unittest.TestCase):
    """Tests that share one keyring session per class, each test with a
    driver (and so a store) of its own in `self.d`."""

    @classmethod
    def setUpClass(cls):
        cls.keyring = KeyringSession()

    @classmethod
    def tearDownClass(cls):
        cls.keyring.close()

    def setUp(self):
        self.d = self.keyring.driver()
        self.addCleanup(self.d.__exit__, None, None, None)


def account_args(**overrides):
    """The arguments of a typical accountAdd."""
    args = {
        "label": "Work", "host": "imap.example.test", "port": 993, "username": "ana",
        "password": "imap-secret", "useTls": True, "smtpHost": "smtp.example.test",
        "smtpPort": 465, "smtpUsername": "ana", "smtpPassword": "smtp-secret",
        "smtpUseTls": True, "displayName": "Ana", "signature": "-- Ana",
    }
    args.update(overrides)
    return args


def decrypt_stored(key_text, stored):
    """Opens a stored password text with the Base64 master key, independently
    of the program: Base64 of nonce (12) || ciphertext || tag (16)."""
    raw = base64.b64decode(stored, validate=True)
    return AESGCM(base64.b64decode(key_text, validate=True)).decrypt(raw[:12], raw[12:], None).decode()


