"""The local store through the driver: what a first start creates, the
built-in rows every command restores, file modes, a store replaced or
locked by someone else between commands, and stores that cannot be
opened."""

import hashlib
import os
import re
import shutil
import sqlite3
import stat
import tempfile
import unittest

from support import Driver, execute, query

UUID_V4 = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")

TABLES = ["accounts", "ai_settings", "app_saved_themes", "app_sync_state", "app_theme_active",
          "contacts", "mail_action_intents", "mail_messages", "mailbox_identity",
          "mailbox_mod_sequence", "mailbox_sync_state", "sent_copy_pending", "sorting_rules", "vendors", "virtual_folders"]
INDEXES = ["idx_app_saved_themes_updated", "idx_mail_messages_cached", "idx_mail_messages_list",
           "idx_mail_messages_reclassify", "idx_sorting_rules_priority", "idx_virtual_folders_scope_account_name"]
CONVENTION_B = [("themeGetState", {}), ("themeSetActive", {"themeJson": "{}"}),
                ("themeSavedUpsert", {"id": "1", "name": "n", "themeJson": "{}"}),
                ("themeSavedDelete", {"id": "1"}), ("languageGet", {}), ("languageSet", {"lang": "es"})]




class FirstStart(unittest.TestCase):
    def test_new_store_has_schema_built_in_rows_identity_and_private_modes(self):
        with Driver() as d:
            self.assertEqual(d.value("languageGet"), "en")
            data_dir = os.path.dirname(d.db_path)
            self.assertEqual(stat.S_IMODE(os.stat(data_dir).st_mode), 0o700)
            self.assertEqual(stat.S_IMODE(os.stat(d.db_path).st_mode), 0o600)

            objects = query(d.db_path, "SELECT type, name FROM sqlite_master "
                                       "WHERE name NOT LIKE 'sqlite_autoindex_%' ORDER BY type, name")
            self.assertEqual([n for t, n in objects if t == "table"], TABLES)
            self.assertEqual([n for t, n in objects if t == "index"], INDEXES)
            self.assertEqual([t for t, _ in objects if t not in ("table", "index")], [])

            rules = query(d.db_path, "SELECT id, name, folder, priority, enabled, is_system, "
                                     "require_trusted_vendor, sync_status, last_modified_device_id "
                                     "FROM sorting_rules ORDER BY priority DESC")
            self.assertEqual(rules, [
                ("system-rule-vendor-due-pay", "Vendor Due and Pay", "Vendor Due & Pay", 50, 1, 1, 1, "synced", ""),
                ("system-rule-vendor-promotions", "Vendor Promotions", "Vendor Promos", 49, 1, 1, 1, "synced", ""),
                ("system-rule-vendors", "Vendors", "Vendors", 48, 1, 1, 1, "synced", ""),
            ])
            folders = query(d.db_path, "SELECT id, name, scope, account_id, sort_order, deleted_at, "
                                       "sync_status FROM virtual_folders ORDER BY sort_order")
            self.assertEqual(folders, [
                ("system-vf-vendor-due-pay", "Vendor Due & Pay", "system", "", 0, None, "synced"),
                ("system-vf-vendor-promotions", "Vendor Promos", "system", "", 1, None, "synced"),
                ("system-vf-vendors", "Vendors", "system", "", 2, None, "synced"),
                ("system-vf-blocked", "Blocked", "system", "", 3, None, "synced"),
            ])
            self.assertEqual(query(d.db_path, "SELECT provider, ollama_model, ollama_url, openai_key, "
                                              "enabled FROM ai_settings"),
                             [("none", "llama3", "http://localhost:11434", "", 0)])
            self.assertEqual(query(d.db_path, "SELECT id, theme_json FROM app_theme_active"), [(1, "")])
            (state,) = query(d.db_path, "SELECT id, sync_enabled, user_id, device_id, language, "
                                        "created_at FROM app_sync_state")
            self.assertEqual(state[:3] + state[4:5], (1, 0, "", "en"))
            self.assertRegex(state[3], UUID_V4, "the start-up pass made the device identity")
            self.assertRegex(state[5], r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")

    def test_existing_directory_and_file_keep_their_modes(self):
        home = tempfile.mkdtemp(prefix="vantaro-data.")
        try:
            data_dir = os.path.join(home, "ostrane-vantaro")
            os.mkdir(data_dir)
            os.chmod(data_dir, 0o750)
            db = os.path.join(data_dir, "vantaro.db")
            open(db, "wb").close()
            os.chmod(db, 0o640)
            with Driver(data_home=home) as d:
                self.assertEqual(d.value("languageGet"), "en")
            self.assertEqual(stat.S_IMODE(os.stat(data_dir).st_mode), 0o750)
            self.assertEqual(stat.S_IMODE(os.stat(db).st_mode), 0o640)
        finally:
            shutil.rmtree(home, ignore_errors=True)


class BuiltInRowsOnEveryCommand(unittest.TestCase):
    def test_edits_of_built_in_rows_are_undone_by_the_next_command(self):
        with Driver() as d:
            d.value("languageGet")
            db = d.db_path
            execute(db, "UPDATE sorting_rules SET priority = 10, folder = 'Elsewhere' "
                        "WHERE id = 'system-rule-vendor-due-pay'")
            execute(db, "UPDATE sorting_rules SET enabled = 0 WHERE id = 'system-rule-vendor-promotions'")
            execute(db, "UPDATE virtual_folders SET deleted_at = '2025-01-01T00:00:00+00:00' "
                        "WHERE id = 'system-vf-blocked'")
            # An older copy of the "Vendors" rule under another id.
            execute(db, "DELETE FROM sorting_rules WHERE id = 'system-rule-vendors'")
            execute(db, "INSERT INTO sorting_rules (id, name, folder, is_system, enabled, created_at, "
                        "updated_at) VALUES ('old-vendors', 'Vendors', 'X', 1, 0, "
                        "'2020-01-01T00:00:00+00:00', '2020-01-01T00:00:00+00:00')")

            d.value("themeGetState")

            self.assertEqual(query(db, "SELECT priority, folder FROM sorting_rules "
                                       "WHERE id = 'system-rule-vendor-due-pay'"), [(50, "Vendor Due & Pay")])
            self.assertEqual(query(db, "SELECT enabled FROM sorting_rules "
                                       "WHERE id = 'system-rule-vendor-promotions'"), [(0,)])
            self.assertEqual(query(db, "SELECT deleted_at FROM virtual_folders "
                                       "WHERE id = 'system-vf-blocked'"), [(None,)])
            self.assertEqual(query(db, "SELECT id, enabled, created_at, folder, match_body FROM sorting_rules "
                                       "WHERE name = 'Vendors'"),
                             [("system-rule-vendors", 0, "2020-01-01T00:00:00+00:00", "Vendors", 0)])

    def test_second_start_keeps_settings_and_identity(self):
        home = tempfile.mkdtemp(prefix="vantaro-data.")
        try:
            with Driver(data_home=home) as d:
                d.value("languageSet", {"lang": "es"})
                (device,) = query(d.db_path, "SELECT device_id FROM app_sync_state")[0]
                execute(d.db_path, "UPDATE ai_settings SET ollama_model = 'mistral'")
            with Driver(data_home=home) as d:
                self.assertEqual(d.value("languageGet"), "es")
                self.assertEqual(query(d.db_path, "SELECT device_id FROM app_sync_state"), [(device,)])
                self.assertEqual(query(d.db_path, "SELECT ollama_model FROM ai_settings"), [("mistral",)])
        finally:
            shutil.rmtree(home, ignore_errors=True)


class StoreChangedUnderTheDriver(unittest.TestCase):
    def test_file_replaced_between_two_commands_is_the_one_the_next_command_sees(self):
        with Driver() as d:
            self.assertEqual(d.call("languageSet", {"lang": "es"}), ("resolved", None))
            db = d.db_path
            data_dir = os.path.dirname(db)

            # Another store in its place: its own language, a built-in rule off
            # its definition and no message cache table.
            other = os.path.join(data_dir, "other.db")
            shutil.copyfile(db, other)
            execute(other, "UPDATE app_sync_state SET language = 'fr'")
            execute(other, "UPDATE sorting_rules SET priority = 1 WHERE id = 'system-rule-vendors'")
            execute(other, "DROP TABLE mail_messages")
            os.replace(other, db)
            self.assertEqual(d.value("languageGet"), "fr")
            self.assertEqual(query(db, "SELECT priority FROM sorting_rules WHERE id = 'system-rule-vendors'"),
                             [(48,)])
            self.assertEqual(query(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'mail_messages'"), [(1,)])

            # A file that is not a database: refused, and left as it is.
            notes = os.path.join(data_dir, "notes")
            content = b"not a database\n" * 100
            with open(notes, "wb") as f:
                f.write(content)
            os.replace(notes, db)
            self.assertEqual(d.call("languageGet"), ("rejected", "DB init failed: file is not a database"))
            with open(db, "rb") as f:
                self.assertEqual(f.read(), content)

            # No file: the next command starts a new store.
            os.remove(db)
            self.assertEqual(d.value("languageGet"), "en")
            self.assertEqual(len(query(db, "SELECT id FROM sorting_rules WHERE is_system = 1")), 3)

    def test_command_on_an_unchanged_store_runs_while_another_connection_writes(self):
        with Driver() as d:
            d.value("languageSet", {"lang": "es"})
            conn = sqlite3.connect(d.db_path, isolation_level=None)
            try:
                conn.execute("BEGIN IMMEDIATE")
                conn.execute("UPDATE app_sync_state SET language = 'de'")
                self.assertEqual(d.value("languageGet"), "es")
                conn.execute("COMMIT")
            finally:
                conn.close()
            self.assertEqual(d.value("languageGet"), "de")


class StoresThatCannotBeOpened(unittest.TestCase):
    def test_file_that_is_not_sqlite_fails_every_command_and_is_left_unchanged(self):
        home = tempfile.mkdtemp(prefix="vantaro-data.")
        try:
            data_dir = os.path.join(home, "ostrane-vantaro")
            os.mkdir(data_dir)
            db = os.path.join(data_dir, "vantaro.db")
            content = b"This is not a database, just notes.\n" * 200
            with open(db, "wb") as f:
                f.write(content)
            with Driver(data_home=home) as d:
                for cmd, args in CONVENTION_B:
                    status, value = d.call(cmd, args)
                    self.assertEqual(status, "rejected", cmd)
                    self.assertTrue(value.startswith("DB init failed: "), f"{cmd}: {value}")
            with open(db, "rb") as f:
                self.assertEqual(hashlib.sha256(f.read()).digest(), hashlib.sha256(content).digest())
            self.assertEqual(sorted(os.listdir(data_dir)), ["vantaro.db"])
        finally:
            shutil.rmtree(home, ignore_errors=True)

    def test_directory_that_cannot_be_made_rejects_with_the_bare_text(self):
        home = tempfile.mkdtemp(prefix="vantaro-data.")
        try:
            blocker = os.path.join(home, "a-file")
            with open(blocker, "w") as f:
                f.write("x")
            with Driver(data_home=blocker) as d:
                for cmd, args in CONVENTION_B:
                    self.assertEqual(d.call(cmd, args),
                                     ("rejected", "Could not create app data dir: Not a directory"), cmd)
        finally:
            shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
