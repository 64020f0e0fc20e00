"""The sync round trip through vantaro-driver against the stand-in service
on loopback (HTTPS with the run's test CA), with the sync token in a
keyring session of this module's own."""

import json
import os
import socket

from keyring_session import KeyringSession
from support import Driver, execute, query
from sync_support import (T0, SyncService, SyncTestCase, TOKEN, add_row, cursor_of,
                          fixture_store, reply_body, row_of, status_of, store_token)

GOLDEN = os.path.join(os.path.dirname(__file__), "golden", "sync_request.json")

ZERO_COUNTS = {f"{kind}_{name}": 0 for kind in ("accepted", "remote")
               for name in ("accounts", "contacts", "vendors", "sorting_rules", "saved_themes",
                            "virtual_folders")}


def result(cursor="c1", **counts):
    out = {"ok": True, "message": "Sync roundtrip completed", "server_cursor": cursor}
    out.update(ZERO_COUNTS)
    out.update(counts)
    return out


class RequestBody(SyncTestCase):
    def test_fixture_store_request_is_byte_exact(self):
        fixture_store(self.d.db_path)
        status, value = self.roundtrip()
        self.assertEqual(status, "resolved", value)
        request = self.service.requests[0]
        self.assertEqual(request["path"], "/api/sync/roundtrip")
        self.assertEqual(request["headers"]["Content-Type"], "application/json")
        raw = request["raw"]
        # Compact, keys sorted at every level, non-ASCII as itself.
        self.assertEqual(raw, json.dumps(json.loads(raw), sort_keys=True, separators=(",", ":"),
                                         ensure_ascii=False).encode())
        if os.environ.get("VANTARO_UPDATE_GOLDEN"):
            with open(GOLDEN, "wb") as f:
                f.write(raw)
        with open(GOLDEN, "rb") as f:
            self.assertEqual(raw, f.read())
        sent = request["json"]
        self.assertEqual(sent["access_token"], TOKEN)
        self.assertEqual(sent["last_server_cursor"], " c7 ")
        self.assertEqual(sent["device_name"], "test-device")
        self.assertNotIn("enc_password", raw.decode())
        self.assertNotIn("ENC-", raw.decode())
        # What was accepted is synced; the row that was not sent stays.
        self.assertEqual(status_of(self.d.db_path, "virtual_folders", "vf-system"), "pending")
        self.assertEqual(status_of(self.d.db_path, "vendors", "ven-10"), "synced")

    def test_empty_store_sends_six_empty_lists_and_blank_cursor_as_zero(self):
        execute(self.d.db_path, "UPDATE app_sync_state SET last_server_cursor = ' \t' WHERE id = 1")
        execute(self.d.db_path, "UPDATE sorting_rules SET sync_status = 'synced'")
        self.assertEqual(self.roundtrip(), ("resolved", result()))
        sent = self.sent()
        self.assertEqual(sent["changes"], {k: [] for k in ("accounts", "contacts", "saved_themes",
                                                            "sorting_rules", "vendors",
                                                            "virtual_folders")})
        self.assertEqual(sent["last_server_cursor"], "0")
        self.assertEqual(cursor_of(self.d.db_path), "c1")


class Accepted(SyncTestCase):
    def test_subsets_unknown_and_duplicate_ids(self):
        db = self.d.db_path
        for cid in ("a", "b", "c"):
            add_row(db, "contacts", cid)
        self.service.script({"json": reply_body(accepted={"contact_ids": ["a", "a", "nope"],
                                                          "vendor_ids": ["ghost"]})})
        self.assertEqual(self.roundtrip(), ("resolved", result(accepted_contacts=3,
                                                               accepted_vendors=1)))
        self.assertEqual([status_of(db, "contacts", c) for c in "abc"],
                         ["synced", "pending", "pending"])
        self.assertEqual(query(db, "SELECT COUNT(*) FROM contacts WHERE id = 'nope'"), [(0,)])
        self.assertEqual(query(db, "SELECT COUNT(*) FROM vendors"), [(0,)])
        # The next request carries what is still pending, with the new cursor.
        self.roundtrip()
        self.assertEqual([r["id"] for r in self.sent()["changes"]["contacts"]], ["b", "c"])
        self.assertEqual(self.sent()["last_server_cursor"], "c1")

    def test_accepted_id_the_request_did_not_carry_is_left_alone(self):
        db = self.d.db_path
        add_row(db, "contacts", "sent")
        self.service.script({"json": reply_body(accepted={"contact_ids": ["sent", "late"]}),
                             "hold": "reply"})
        trip = self.d.submit("syncRoundtrip")
        self.assertTrue(self.service.wait_held(1, "reply"))
        add_row(db, "contacts", "late")  # pending, but not part of the request
        self.service.release("reply")
        self.assertEqual(self.d.wait_for(trip)[1]["accepted_contacts"], 2)
        self.assertEqual(status_of(db, "contacts", "sent"), "synced")
        self.assertEqual(status_of(db, "contacts", "late"), "pending")


class EditDuringRoundtrip(SyncTestCase):
    def test_an_edit_made_while_the_reply_is_delayed_stays_pending(self):
        db = self.d.db_path
        add_row(db, "accounts", "acc-1")
        self.service.script({"accept": True, "hold": "reply"})
        trip = self.d.submit("syncRoundtrip")
        self.assertTrue(self.service.wait_held(1, "reply"))
        update = {"id": "acc-1", "label": "Edited", "host": "imap.example.test", "port": 993,
                  "username": "ana", "password": None, "useTls": True,
                  "smtpHost": "smtp.example.test", "smtpPort": 465, "smtpUsername": "ana",
                  "smtpPassword": None, "smtpUseTls": True, "displayName": "Ana", "signature": ""}
        self.assertEqual(self.d.value("accountUpdate", update)["ok"], True)
        self.service.release("reply")
        status, value = self.d.wait_for(trip)
        self.assertEqual((status, value["accepted_accounts"]), ("resolved", 1))
        self.assertEqual(row_of(db, "accounts", "acc-1", "label, sync_status"), ("Edited", "pending"))
        self.roundtrip()
        self.assertEqual([r["label"] for r in self.sent()["changes"]["accounts"]], ["Edited"])
        self.assertEqual(status_of(db, "accounts", "acc-1"), "synced")

    def test_round_trips_run_one_at_a_time(self):
        db = self.d.db_path
        add_row(db, "vendors", "v1")
        self.service.script({"accept": True, "hold": "first", "cursor": "after-first"})
        first = self.d.submit("syncRoundtrip")
        self.assertTrue(self.service.wait_held(1, "first"))
        second = self.d.submit("syncRoundtrip")
        # The second waits for the first: nothing more reaches the service.
        self.assertEqual(self.d.value("syncGetState")["last_sync_at"], "")
        self.assertEqual(len(self.service.requests), 1)
        self.service.release("first")
        self.assertEqual(self.d.wait_for(first)[0], "resolved")
        self.assertEqual(self.d.wait_for(second)[0], "resolved")
        self.assertEqual(len(self.service.requests), 2)
        self.assertEqual(self.sent()["last_server_cursor"], "after-first")
        self.assertEqual(self.sent()["changes"]["vendors"], [])


class RemoteRows(SyncTestCase):
    def remote(self, **lists):
        self.service.script({"json": reply_body(cursor="c-remote", remote=lists)})
        return self.roundtrip()

    def test_rows_of_every_kind_are_stored_with_their_defaults(self):
        db = self.d.db_path
        status, value = self.remote(
            accounts=[{"id": "ra", "label": "Remote", "host": "h", "port": -5, "username": "u",
                       "use_tls": 0, "smtp_port": 465.0, "smtp_use_tls": False,
                       "updated_at": "2025-04-01T00:00:00+00:00", "deleted_at": 17}],
            sorting_rules=[{"id": "rr", "name": "R", "keywords": ["x"], "enabled": "y",
                            "stop_on_match": "Yes ", "match_subject": 2, "match_body": 1.0,
                            "ai_enabled": "FALSE", "priority": 9223372036854775808}],
            saved_themes=[{"id": "rt", "name": "T", "theme_json": {"bg": 1}}],
            contacts=[{"id": "", "email": "empty-id@example.test"}, 42, None],
            vendors=[],
            virtual_folders=[{"id": "rs", "scope": "system", "name": "Skipped"},
                             {"id": "rv", "scope": " system", "name": "Kept"}])
        # The bare number ends the contacts list: "remote contact missing id".
        self.assertEqual((status, value), ("rejected", "remote contact missing id"))
        self.assertEqual(row_of(db, "accounts", "ra",
                                "port, use_tls, smtp_port, smtp_use_tls, deleted_at, enc_password, "
                                "enc_smtp_password, last_synced_at, sync_status"),
                         (-5, 1, 587, 0, None, "", "", "2025-04-01T00:00:00+00:00", "synced"))
        self.assertEqual(row_of(db, "sorting_rules", "rr",
                                "keywords, enabled, stop_on_match, match_from, match_subject, "
                                "match_body, ai_enabled, priority, last_synced_at"),
                         ("[]", 1, 1, 0, 1, 0, 0, 0, ""))
        self.assertEqual(row_of(db, "app_saved_themes", "rt", "theme_json"), ("",))
        self.assertEqual(row_of(db, "contacts", "", "email"), ("empty-id@example.test",))
        self.assertIsNone(row_of(db, "virtual_folders", "rs", "id"))
        self.assertEqual(cursor_of(db), "")

    def test_numbers_beyond_a_double_in_row_fields_take_the_defaults(self):
        # JSON writers in Python cannot write 1e400: the reply is written
        # with markers that become the bare numbers.
        body = json.dumps(reply_body(cursor="c-huge", remote={
            "accounts": [{"id": "rh", "label": "Huge", "host": "h", "username": "u",
                          "smtp_port": "HUGE", "sort_order": "-HUGE"}],
            "sorting_rules": [{"id": "rq", "name": "Q", "priority": "-HUGE", "match_body": "HUGE",
                               "keywords": ["a", "HUGE"]}]}))
        body = body.replace('"-HUGE"', "-1e400").replace('"HUGE"', "1e400")
        self.service.script({"body": body})
        self.assertEqual(self.roundtrip()[0], "resolved")
        db = self.d.db_path
        self.assertEqual(row_of(db, "accounts", "rh", "label, smtp_port, sort_order, sync_status"),
                         ("Huge", 587, 0, "synced"))
        self.assertEqual(row_of(db, "sorting_rules", "rq", "name, priority, match_body, keywords"),
                         ("Q", 0, 0, "[]"))
        self.assertEqual(cursor_of(db), "c-huge")

    def test_system_folders_are_counted_not_stored_and_the_cursor_moves(self):
        db = self.d.db_path
        status, value = self.remote(
            vendors=[{"id": "rv1", "vendor_name": "V"}, {"id": "rv2", "folder": ""}],
            virtual_folders=[{"id": "rs", "scope": "system", "name": "S"},
                             {"id": "rf", "name": "Remote folder", "account_id": "acc-9",
                              "scope": "System"}])
        self.assertEqual((status, value), ("resolved", result("c-remote", remote_vendors=2,
                                                              remote_virtual_folders=2)))
        self.assertEqual(row_of(db, "vendors", "rv1", "folder"), ("Vendors",))
        self.assertEqual(row_of(db, "vendors", "rv2", "folder"), ("",))
        self.assertIsNone(row_of(db, "virtual_folders", "rs", "id"))
        self.assertEqual(row_of(db, "virtual_folders", "rf", "scope, sync_status"), ("System", "synced"))
        self.assertEqual(cursor_of(db), "c-remote")

    def test_second_contact_without_id_keeps_earlier_lists_and_the_cursor(self):
        db = self.d.db_path
        add_row(db, "contacts", "local")
        self.service.script({"json": reply_body(
            cursor="never", accepted={"contact_ids": ["local"]},
            remote={"accounts": [{"id": "ra"}], "sorting_rules": [{"id": "rr"}],
                    "saved_themes": [{"id": "rt"}],
                    "contacts": [{"id": "c1"}, {"email": "no id"}, {"id": "c3"}],
                    "vendors": [{"id": "rv"}], "virtual_folders": [{"id": "rf"}]})})
        self.assertEqual(self.roundtrip(), ("rejected", "remote contact missing id"))
        for table, row_id in (("accounts", "ra"), ("sorting_rules", "rr"),
                              ("app_saved_themes", "rt"), ("contacts", "c1")):
            self.assertEqual(status_of(db, table, row_id), "synced", table)
        for table, row_id in (("contacts", "c3"), ("vendors", "rv"), ("virtual_folders", "rf")):
            self.assertIsNone(status_of(db, table, row_id), table)
        self.assertEqual(status_of(db, "contacts", "local"), "synced")
        self.assertEqual(cursor_of(db), "")
        self.roundtrip()
        self.assertEqual(self.sent()["last_server_cursor"], "0")

    def test_a_folder_that_clashes_with_a_live_local_folder_stops_the_round_trip(self):
        db = self.d.db_path
        add_row(db, "virtual_folders", "local", name="Bills", account_id="A", sync_status="synced")
        clash = {"id": "remote", "name": "Bills", "account_id": "A", "scope": "account"}
        self.service.script({"json": reply_body(remote={"virtual_folders": [clash]})})
        self.assertEqual(self.roundtrip(), (
            "rejected", "apply_remote_virtual_folder_row failed: UNIQUE constraint failed: "
                        "virtual_folders.scope, virtual_folders.account_id, virtual_folders.name"))
        self.assertIsNone(status_of(db, "virtual_folders", "remote"))
        # Once the local folder is soft-deleted the remote one is stored.
        execute(db, "UPDATE virtual_folders SET deleted_at = ?1 WHERE id = 'local'", (T0,))
        self.service.script({"json": reply_body(remote={"virtual_folders": [clash]})})
        self.assertEqual(self.roundtrip()[0], "resolved")
        self.assertEqual(status_of(db, "virtual_folders", "remote"), "synced")

    def test_remote_rows_win_over_pending_local_edits_and_revive_deleted_rows(self):
        db = self.d.db_path
        add_row(db, "contacts", "c", first_name="Local", updated_at="2025-09-09T00:00:00+00:00",
                deleted_at="2025-09-09T00:00:00+00:00")
        self.service.script({"json": reply_body(remote={"contacts": [
            {"id": "c", "first_name": "Remote", "updated_at": "2020-01-01T00:00:00+00:00",
             "deleted_at": None, "last_modified_device_id": "device-b"}]})})
        self.roundtrip()
        self.assertEqual(row_of(db, "contacts", "c", "first_name, deleted_at, sync_status, "
                                                     "last_modified_device_id, last_synced_at"),
                         ("Remote", None, "synced", "device-b", "2020-01-01T00:00:00+00:00"))


class AccountPasswords(SyncTestCase):
    def remote_account(self, **changes):
        row = {"id": "acc-1", "label": "Work", "host": "imap.example.test", "port": 993,
               "username": "ana", "smtp_host": "smtp.example.test", "smtp_port": 465,
               "smtp_username": "ana"}
        row.update(changes)
        execute(self.d.db_path, "DELETE FROM accounts")
        add_row(self.d.db_path, "accounts", "acc-1", sync_status="synced")
        self.service.script({"json": reply_body(remote={"accounts": [row]})})
        self.assertEqual(self.roundtrip()[0], "resolved")
        return row_of(self.d.db_path, "accounts", "acc-1", "enc_password, enc_smtp_password")

    def test_a_changed_endpoint_empties_only_its_own_password(self):
        cases = [({"label": "Renamed", "use_tls": False}, ("ENC-IMAP", "ENC-SMTP")),
                 ({"host": "evil.example.test"}, ("", "ENC-SMTP")),
                 ({"port": 143}, ("", "ENC-SMTP")),
                 ({"username": "mallory"}, ("", "ENC-SMTP")),
                 ({"smtp_host": "evil.example.test"}, ("ENC-IMAP", "")),
                 ({"smtp_port": 2525}, ("ENC-IMAP", "")),
                 ({"smtp_username": "x", "port": 143}, ("", ""))]
        for changes, passwords in cases:
            with self.subTest(changes):
                self.assertEqual(self.remote_account(**changes), passwords)


class ServiceFaults(SyncTestCase):
    def fails(self, reply, text):
        db = self.d.db_path
        add_row(db, "vendors", "v1")
        self.service.script(reply)
        self.assertEqual(self.roundtrip(), ("rejected", text))
        self.assertEqual(status_of(db, "vendors", "v1"), "pending")
        self.assertEqual(cursor_of(db), "")

    def test_fault_texts(self):
        cases = [
            ({"status": 503, "body": "maintenance", "headers": {"Content-Type": "text/plain"}},
             "Sync server returned 503 Service Unavailable: maintenance"),
            ({"status": 599, "body": "odd"}, "Sync server returned 599 <unknown status code>: odd"),
            ({"status": 500, "stall_body": True, "stall_seconds": 0},
             "Sync server returned 500 Internal Server Error: "),
            ({"status": 404, "body": "caf\xe9 \xff".encode("latin-1"),
              "headers": {"Content-Type": "text/plain; charset=ISO-8859-1"}},
             "Sync server returned 404 Not Found: café ÿ"),
            ({"status": 400, "body": b"\xef\xbb\xbfbom \xe2\x9c\x89 \xff",
              "headers": {"Content-Type": "text/plain; charset=iso-8859-1"}},
             "Sync server returned 400 Bad Request: bom ✉ \ufffd"),
            ({"body": "not json"},
             "Failed to parse sync response: expected ident at line 1 column 2"),
            ({"body": ""}, "Failed to parse sync response: EOF while parsing a value at line 1 column 0"),
            ({"json": {"ok": False}},
             "Failed to parse sync response: missing field `server_cursor` at line 1 column 13"),
            ({"body": '{"ok": true, "ok": true}'},
             "Failed to parse sync response: duplicate field `ok` at line 1 column 17"),
            ({"body": json.dumps(reply_body()) + " x"},
             "Failed to parse sync response: trailing characters at line 1 column "
             f"{len(json.dumps(reply_body())) + 2}"),
            ({"json": dict(reply_body(), server_cursor=5)},
             "Failed to parse sync response: invalid type: integer, expected a string at line 1 "
             "column 31"),
            ({"json": reply_body(ok=False)}, "Sync server returned ok=false"),
            # Outside the rows' fields a number beyond a double stays refused.
            ({"body": json.dumps(reply_body()).replace('"ok": true', '"ok": 1e400')},
             "Failed to parse sync response: number out of range at line 1 column "
             f"{json.dumps(reply_body()).index('true') + 5}"),
            ({"body": json.dumps(reply_body(remote={"vendors": ["HUGE"]})).replace('"HUGE"', "-1e400")},
             "Failed to parse sync response: number out of range at line 1 column "
             f"{json.dumps(reply_body(remote={'vendors': ['HUGE']})).index('HUGE') + 5}"),
        ]
        for reply, text in cases:
            with self.subTest(text):
                execute(self.d.db_path, "DELETE FROM vendors")
                self.fails(reply, text)

    def test_reply_of_32_mib_is_read_and_one_byte_more_is_refused(self):
        self.fails({"size": (32 << 20) + 1},
                   "Failed to parse sync response: reply body larger than 33554432 bytes")
        self.service.script({"size": 32 << 20})
        self.assertEqual(self.roundtrip(), ("resolved", result("big")))

    def test_certificate_of_another_ca_is_refused(self):
        ca_dir = os.path.dirname(os.environ["VANTARO_TEST_SERVER_CERT"])
        other = SyncService(host=os.environ["VANTARO_IMAP_UNTRUSTED_HOST"],
                            cert=os.path.join(ca_dir, "untrusted.pem"),
                            key=os.path.join(ca_dir, "untrusted.key"))
        self.addCleanup(other.close)
        d = self.driver(url=other.url)
        status, value = self.roundtrip(d)
        self.assertEqual(status, "rejected")
        self.assertTrue(value.startswith("Sync request failed: SSL certificate problem"), value)
        self.assertEqual(other.requests, [])

    def test_nothing_listening(self):
        probe = socket.socket()
        probe.bind((os.environ["VANTARO_TEST_HOST"], 0))
        port = probe.getsockname()[1]
        probe.close()
        d = self.driver(url=f"https://{os.environ['VANTARO_TEST_HOST']}:{port}")
        status, value = self.roundtrip(d)
        self.assertEqual(status, "rejected")
        self.assertTrue(value.startswith("Sync request failed: "), value)


class DeviceName(SyncTestCase):
    def name_sent(self, env=None, unset=()):
        d = self.driver(env=env, unset=unset)
        self.assertEqual(self.roundtrip(d)[0], "resolved")
        return self.sent()["device_name"]

    def test_order_of_the_sources(self):
        self.assertEqual(self.name_sent({"COMPUTERNAME": "", "HOSTNAME": "h"}), "")
        self.assertEqual(self.name_sent({"HOSTNAME": " host x "}, unset=("COMPUTERNAME",)),
                         " host x ")
        self.assertEqual(self.name_sent(unset=("COMPUTERNAME", "HOSTNAME")),
                         socket.gethostname().strip())


class NotConfigured(SyncTestCase):
    def test_url_missing_or_not_https_never_asks_the_credential_store(self):
        # A session bus address nobody but this test listens on: any
        # attempt to reach the credential store would connect to it.
        path = os.path.join(self.keyring.home, "watch.sock")
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(path)
        listener.listen(8)
        listener.settimeout(0.5)
        self.addCleanup(listener.close)
        bus = {"DBUS_SESSION_BUS_ADDRESS": "unix:path=" + path}
        for env, unset, text in [
                ({}, ("VANTARO_SYNC_URL",), "Sync is not configured: VANTARO_SYNC_URL is not set"),
                ({"VANTARO_SYNC_URL": ""}, (), "Sync is not configured: VANTARO_SYNC_URL is not set"),
                ({"VANTARO_SYNC_URL": "http://127.0.0.1:1"}, (),
                 "Sync is not configured: VANTARO_SYNC_URL must be an https URL"),
                ({"VANTARO_SYNC_URL": "https://"}, (),
                 "Sync is not configured: VANTARO_SYNC_URL must be an https URL")]:
            with self.subTest(text):
                d = self.driver(env=dict(bus, **env), unset=unset)
                self.assertEqual(self.roundtrip(d), ("rejected", text))
                with self.assertRaises(socket.timeout):
                    listener.accept()[0].close()
        self.assertEqual(self.service.requests, [])

    def test_credential_missing_or_unreadable(self):
        with KeyringSession() as session:
            env = dict(session.env(), VANTARO_SYNC_URL=self.service.url)
            with Driver(env=env) as d:
                self.assertEqual(d.call("syncRoundtrip"), (
                    "rejected", "Sync is not configured: no sync_token in the credential store"))
                store_token(session, TOKEN)
                session.lock_login_collection()
                status, value = d.call("syncRoundtrip")
                self.assertEqual(status, "rejected")
                self.assertTrue(value.startswith("Sync is not configured: "), value)
                self.assertNotIn("no sync_token", value)
                self.assertNotIn(TOKEN, value)
        self.assertEqual(self.service.requests, [])
