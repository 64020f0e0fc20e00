"""What the device-sync tests share: rows written straight into a store's
synced tables (fixed ids and times, so requests can be compared byte for
byte), the stand-in sync service, and a keyring session that holds the
sync token."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import mailtest  # noqa: E402
from keyring_session import KeyringSession  # noqa: E402
from support import Driver, execute, query  # noqa: E402
from sync_service import SyncService, accept_all, reply_body  # noqa: E402,F401

TOKEN = "tok-ß-0123456789"
T0 = "2025-03-01T09:00:00+00:00"
DEVICE = "device-a"

_COMMON = {"created_at": T0, "updated_at": T0, "deleted_at": None, "sync_status": "pending",
           "last_synced_at": None, "last_modified_device_id": DEVICE}

DEFAULTS = {
    "accounts": dict(_COMMON, label="Work", host="imap.example.test", port=993, username="ana",
                     enc_password="ENC-IMAP", use_tls=1, smtp_host="smtp.example.test",
                     smtp_port=465, smtp_username="ana", enc_smtp_password="ENC-SMTP",
                     smtp_use_tls=1, sort_order=1, display_name="Ana", signature=""),
    "contacts": dict(_COMMON, first_name="", last_name="", business_name="", email="", phone="",
                     folder=""),
    "vendors": dict(_COMMON, vendor_name="", vendor_url="", folder="Vendors"),
    "sorting_rules": dict(_COMMON, name="Rule", description="", folder="Work", keywords="[]",
                          match_from=1, match_subject=1, match_body=1, require_trusted_vendor=0,
                          ai_enabled=0, ai_prompt="", priority=0, enabled=1, stop_on_match=0,
                          is_system=0, auto_delete_days=0),
    "app_saved_themes": dict(_COMMON, name="Theme", theme_json="{}"),
    "virtual_folders": dict(_COMMON, name="Folder", scope="account", account_id="acc-1",
                            sort_order=0, color="", icon="", auto_delete_days=0),
}


def add_row(db_path, table, row_id, **values):
    """Inserts one row of a synced table with the defaults above."""
    row = dict(DEFAULTS[table], id=row_id)
    row.update(values)
    names = ", ".join(row)
    marks = ", ".join("?" for _ in row)
    execute(db_path, f"INSERT INTO {table} ({names}) VALUES ({marks})", tuple(row.values()))


def row_of(db_path, table, row_id, columns):
    rows = query(db_path, f"SELECT {columns} FROM {table} WHERE id = ?", (row_id,))
    return rows[0] if rows else None


def status_of(db_path, table, row_id):
    row = row_of(db_path, table, row_id, "sync_status")
    return row[0] if row else None


def cursor_of(db_path):
    return query(db_path, "SELECT last_server_cursor FROM app_sync_state WHERE id = 1")[0][0]


def fixture_store(db_path):
    """The fixture store of the request golden file: one pending row of
    every kind and more, with text that needs escaping and non-ASCII text;
    rows that are not collected beside them."""
    execute(db_path, "UPDATE app_sync_state SET device_id = 'device-golden', "
                     "last_server_cursor = ' c7 ' WHERE id = 1")
    add_row(db_path, "accounts", "acc-1", label="Zoë ✉ \"quoted\"", display_name="Zoë",
            signature="line1\nline2\ttab")
    add_row(db_path, "contacts", "con-live", first_name="Ana", email="ana@example.test",
            updated_at="2025-03-01T09:30:00+00:00")
    add_row(db_path, "contacts", "con-gone", last_name="Old", deleted_at="2025-03-01T09:10:00+00:00",
            updated_at="2025-03-01T09:10:00+00:00")
    add_row(db_path, "contacts", "con-synced", sync_status="synced")
    for vendor_id, hour in (("ven-11", "11"), ("ven-09", "09"), ("ven-10", "10")):
        add_row(db_path, "vendors", vendor_id, vendor_name=f"Vendor {hour}",
                vendor_url=f"https://v{hour}.example.test/",
                updated_at=f"2025-03-01T{hour}:00:00+00:00")
    add_row(db_path, "sorting_rules", "rule-1", keywords='["a\\\\b","ü"]', match_from=2,
            match_subject=-1, match_body=0, priority=-7, auto_delete_days=30)
    add_row(db_path, "app_saved_themes", "theme-1", theme_json='{"bg":"#000","name":"<dark>"}')
    add_row(db_path, "virtual_folders", "vf-account", name="Receipts", account_id="")
    add_row(db_path, "virtual_folders", "vf-system", name="SysPending", scope="system")


class SyncKeyring:
    """One keyring session per test module, holding the sync token."""

    @classmethod
    def start(cls, token=TOKEN):
        mailtest.require_servers()
        session = KeyringSession()
        if token is not None:
            store_token(session, token)
        return session


def store_token(session, token):
    proc = session.run(["secret-tool", "store", "--label=Vantaro sync token", "service", "Vantaro",
                        "username", "sync_token"], input_text=token)
    if proc.returncode != 0:
        raise RuntimeError("secret-tool store failed: " + proc.stderr.decode())


class SyncTestCase(unittest.TestCase):
    """A stand-in service in `self.service` and a driver in `self.d` whose
    VANTARO_SYNC_URL points at it and whose keyring holds the token."""

    driver_timeout = 60

    @classmethod
    def setUpClass(cls):
        cls.keyring = SyncKeyring.start()

    @classmethod
    def tearDownClass(cls):
        cls.keyring.close()

    def setUp(self):
        self.service = SyncService()
        self.addCleanup(self.service.close)
        self.d = self.driver()

    def driver(self, env=None, unset=(), url=None):
        full = {"VANTARO_SYNC_URL": url or self.service.url, "COMPUTERNAME": "test-device"}
        full.update(env or {})
        d = Driver(env=dict(self.keyring.env(), **full), unset=unset, timeout=self.driver_timeout)
        self.addCleanup(d.__exit__, None, None, None)
        d.value("syncGetState")  # the store exists from here on
        return d

    def roundtrip(self, d=None):
        return (d or self.d).call("syncRoundtrip")

    def sent(self, index=-1):
        return self.service.requests[index]["json"]
