"""The sync commands that stay on this device: the sync state, collecting
pending changes and marking rows synced, through vantaro-driver on real
store files."""

import json
import resource
import signal
import sqlite3
import subprocess
import unittest

from support import DRIVER, Driver, execute, loopback_env, query
from sync_support import add_row, row_of, status_of

EMPTY = {"accounts": [], "contacts": [], "vendors": [], "sorting_rules": [], "saved_themes": [],
         "virtual_folders": []}
NO_IDS = {"account_ids": [], "contact_ids": [], "vendor_ids": [], "sorting_rule_ids": [],
          "saved_theme_ids": [], "virtual_folder_ids": []}


class StoreTestCase(unittest.TestCase):
    def setUp(self):
        self.d = Driver()
        self.addCleanup(self.d.__exit__, None, None, None)
        self.device = self.d.value("syncGetState")["device_id"]
        self.db = self.d.db_path

    def collect(self):
        return self.d.call("syncCollectPendingChanges")


class Collection(StoreTestCase):
    def test_nothing_pending_gives_seven_keys(self):
        execute(self.db, "UPDATE sorting_rules SET sync_status = 'synced'")
        self.assertEqual(self.collect(), ("resolved", dict({"device_id": self.device}, **EMPTY)))

    def test_rows_kinds_order_and_what_is_left_out(self):
        execute(self.db, "UPDATE sorting_rules SET sync_status = 'synced'")
        for vendor_id, hour in (("v11", "11"), ("v09", "09"), ("v10", "10")):
            add_row(self.db, "vendors", vendor_id, updated_at=f"2025-03-01T{hour}:00:00+00:00")
        add_row(self.db, "contacts", "gone", deleted_at="2025-03-02T00:00:00+00:00")
        add_row(self.db, "sorting_rules", "r", match_from=2, match_subject=-1, match_body=0)
        add_row(self.db, "virtual_folders", "sys", scope="system", name="S")
        add_row(self.db, "virtual_folders", "acc", account_id="", name="A")
        add_row(self.db, "accounts", "a1")
        status, value = self.collect()
        self.assertEqual(status, "resolved")
        self.assertEqual([v["id"] for v in value["vendors"]], ["v09", "v10", "v11"])
        self.assertEqual(list(value["vendors"][0]), ["id", "vendor_name", "vendor_url", "folder",
                                                     "created_at", "updated_at", "deleted_at",
                                                     "last_modified_device_id"])
        self.assertEqual(value["contacts"][0]["deleted_at"], "2025-03-02T00:00:00+00:00")
        rule = value["sorting_rules"][0]
        self.assertEqual((rule["match_from"], rule["match_subject"], rule["match_body"]),
                         (True, True, False))
        self.assertEqual([f["id"] for f in value["virtual_folders"]], ["acc"])
        account = value["accounts"][0]
        self.assertEqual(len(account), 17)
        for key in ("enc_password", "enc_smtp_password", "sync_status", "last_synced_at"):
            self.assertNotIn(key, account)
        # Collecting writes nothing: the rows are still pending.
        self.assertEqual(self.collect()[1], value)

    def test_a_value_of_the_wrong_kind_fails_the_whole_collection(self):
        add_row(self.db, "contacts", "c")
        add_row(self.db, "sorting_rules", "bad", priority="high")
        self.assertEqual(self.collect(), (
            "rejected", "sorting_rules row failed: Invalid column type Text at index: 11, name: priority"))
        execute(self.db, "DELETE FROM sorting_rules WHERE id = 'bad'")
        execute(self.db, "INSERT INTO app_saved_themes (id, name, theme_json, created_at, updated_at, "
                         "sync_status) VALUES ('t', CAST(X'ff' AS TEXT), '{}', '', '', 'pending')")
        self.assertEqual(self.collect(), (
            "rejected", "saved themes row failed: Invalid UTF-8 text at index: 1, name: name"))

    def test_a_blank_identity_is_replaced_once(self):
        execute(self.db, "UPDATE app_sync_state SET device_id = '  ' WHERE id = 1")
        first = self.collect()[1]["device_id"]
        self.assertNotEqual(first.strip(), "")
        self.assertEqual(self.collect()[1]["device_id"], first)


class Marking(StoreTestCase):
    def mark(self, **ids):
        return self.d.value("syncMarkRowsSynced", {"input": dict(NO_IDS, **ids)})

    def test_counts_duplicates_unknown_ids_and_one_timestamp(self):
        add_row(self.db, "accounts", "a1")
        add_row(self.db, "contacts", "c1")
        add_row(self.db, "vendors", "gone", deleted_at="2025-01-01T00:00:00+00:00")
        add_row(self.db, "virtual_folders", "sys", scope="system", name="S")
        out = self.mark(account_ids=["a1", "missing"], contact_ids=["c1", "c1"],
                        vendor_ids=["gone"], virtual_folder_ids=["sys"])
        self.assertEqual(out, {"ok": True, "message": "Rows marked as synced", "updated_accounts": 1,
                               "updated_contacts": 2, "updated_vendors": 1,
                               "updated_sorting_rules": 0, "updated_saved_themes": 0,
                               "updated_virtual_folders": 1})
        stamps = {row_of(self.db, t, i, "last_synced_at")[0]
                  for t, i in (("accounts", "a1"), ("contacts", "c1"), ("vendors", "gone"),
                               ("virtual_folders", "sys"))}
        self.assertEqual(len(stamps), 1)
        self.assertEqual(row_of(self.db, "vendors", "gone", "sync_status, deleted_at, updated_at"),
                         ("synced", "2025-01-01T00:00:00+00:00", "2025-03-01T09:00:00+00:00"))
        self.assertEqual(query(self.db, "SELECT COUNT(*) FROM accounts"), [(1,)])

    def test_array_form_and_refusals(self):
        add_row(self.db, "contacts", "c1")
        out = self.d.value("syncMarkRowsSynced", {"input": [[], ["c1"], [], [], [], []]})
        self.assertEqual(out["updated_contacts"], 1)
        err = "invalid args `input` for command `syncMarkRowsSynced`: "
        for value, reason in [
                ([[], [], [], [], []], "invalid length 5, expected struct SyncMarkRowsSyncedInput with 6 elements"),
                ({k: v for k, v in NO_IDS.items() if k != "vendor_ids"}, "missing field `vendor_ids`"),
                (dict(NO_IDS, contact_ids=[1]), "invalid type: integer, expected a string")]:
            self.assertEqual(self.d.call("syncMarkRowsSynced", {"input": value}),
                             ("rejected", err + reason))
        self.assertEqual(self.d.value("syncMarkRowsSynced", {"input": dict(NO_IDS, extra=1)})["ok"], True)


class StateCommands(StoreTestCase):
    def test_get_state_and_mark_complete(self):
        self.assertEqual(self.d.value("syncGetState"), {"device_id": self.device, "last_sync_at": ""})
        self.assertEqual(self.d.value("syncMarkComplete"), {"ok": True, "message": "Sync state updated"})
        last, updated = query(self.db, "SELECT last_sync_at, updated_at FROM app_sync_state")[0]
        self.assertEqual(last, updated)
        self.assertEqual(self.d.value("syncGetState")["last_sync_at"], last)
        execute(self.db, "UPDATE app_sync_state SET last_sync_at = X'35'")
        self.assertEqual(self.d.value("syncGetState")["last_sync_at"], None)

    def test_mark_all_pending(self):
        add_row(self.db, "contacts", "live", sync_status="synced")
        add_row(self.db, "contacts", "gone", sync_status="synced", deleted_at="2025-01-01T00:00:00+00:00")
        self.assertEqual(self.d.value("syncMarkAllPending"),
                         {"ok": True, "message": "All items marked for sync"})
        self.assertEqual(row_of(self.db, "contacts", "gone", "sync_status, updated_at"),
                         ("synced", "2025-03-01T09:00:00+00:00"))
        live = row_of(self.db, "contacts", "live", "sync_status, updated_at, last_modified_device_id")
        self.assertEqual((live[0], live[2]), ("pending", self.device))
        self.assertEqual(query(self.db, "SELECT DISTINCT sync_status FROM sorting_rules"), [("pending",)])
        self.assertEqual(query(self.db, "SELECT DISTINCT sync_status FROM virtual_folders "
                                        "WHERE scope = 'system'"), [("synced",)])
        self.assertEqual(query(self.db, "SELECT DISTINCT updated_at FROM sorting_rules"), [(live[1],)])

    def test_mark_all_pending_on_a_full_disk_says_it_failed(self):
        # A file-size limit of 1 KiB on the driver makes every write of the
        # store's journal fail as on a full disk, for any user, root
        # included (the engine calls it "disk I/O error"); SIGXFSZ is
        # ignored so the write fails instead of ending the process.
        add_row(self.db, "contacts", "live", sync_status="synced")

        def full_disk():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (1024, 1024))

        # A connection of the test's own keeps the store's log and index
        # files in place, so the driver's open only reads and the first
        # write that fails is the command's update.
        keeper = sqlite3.connect(self.db)
        keeper.execute("SELECT count(*) FROM contacts").fetchall()
        request = json.dumps({"id": 1, "cmd": "syncMarkAllPending", "args": {}}) + "\n"
        try:
            proc = subprocess.run([DRIVER], input=request.encode(), capture_output=True, timeout=60,
                                  env=loopback_env({"XDG_DATA_HOME": self.d.data_home}), preexec_fn=full_disk)
        finally:
            keeper.close()
        answer = json.loads(proc.stdout.decode().splitlines()[0])
        self.assertEqual(answer, {"id": 1, "status": "resolved",
                                  "value": {"ok": False, "message": "disk I/O error"}})
        self.assertEqual(status_of(self.db, "contacts", "live"), "synced")

    def test_bootstrap(self):
        add_row(self.db, "contacts", "live", sync_status="synced")
        self.assertEqual(self.d.value("syncBootstrapLocalData"),
                         {"ok": False, "message": "Sync is not enabled"})
        self.assertEqual(status_of(self.db, "contacts", "live"), "synced")
        execute(self.db, "UPDATE app_sync_state SET sync_enabled = 1, last_server_cursor = 'c9'")
        self.assertEqual(self.d.value("syncBootstrapLocalData"),
                         {"ok": True, "message": "Local data marked pending for bootstrap sync"})
        cursor, updated = query(self.db, "SELECT last_server_cursor, updated_at FROM app_sync_state")[0]
        self.assertEqual(cursor, "c9")
        self.assertEqual(row_of(self.db, "contacts", "live", "sync_status, updated_at"), ("pending", updated))

    def test_a_store_that_cannot_be_opened(self):
        with Driver(env={"XDG_DATA_HOME": "/proc/no-such-place"}) as d:
            failed = d.call("syncGetState")
            self.assertEqual(failed[0], "rejected")
            text = failed[1]
            self.assertTrue(text.startswith("Could not create app data dir: "), text)
            for cmd in ("syncMarkComplete", "syncMarkAllPending", "syncBootstrapLocalData"):
                self.assertEqual(d.value(cmd), {"ok": False, "message": text}, cmd)
            self.assertEqual(d.value("syncMarkRowsSynced", {"input": NO_IDS}),
                             {"ok": False, "message": text, "updated_accounts": 0, "updated_contacts": 0,
                              "updated_vendors": 0, "updated_sorting_rules": 0,
                              "updated_saved_themes": 0, "updated_virtual_folders": 0})
            self.assertEqual(d.call("syncCollectPendingChanges"), ("rejected", text))
