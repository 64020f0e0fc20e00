"""Theme commands through the driver: the active theme and saved themes,
their sync stamping, and rejections with the bare text."""

import unittest

from support import Driver, execute, query as rows


def upsert(d, theme_id, name, theme_json):
    return d.value("themeSavedUpsert", {"id": theme_id, "name": name, "themeJson": theme_json})


class ThemeCommands(unittest.TestCase):
    def test_new_store_and_active_theme_kept_as_text(self):
        with Driver() as d:
            self.assertEqual(d.value("themeGetState"), {
                "ok": True, "message": "Loaded theme state", "active_theme_json": "", "saved_themes": []})
            for text in ["not json {", "", '{"accent":"#ff0066","font":"Ünï"}']:
                self.assertEqual(d.value("themeSetActive", {"themeJson": text}),
                                 {"ok": True, "message": "Active theme saved"})
                self.assertEqual(d.value("themeGetState")["active_theme_json"], text)
            (updated,) = rows(d.db_path, "SELECT updated_at FROM app_theme_active")[0]
            self.assertRegex(updated, r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")

    def test_saved_themes_order_delete_revive_and_stamp(self):
        with Driver() as d:
            d.value("themeGetState")  # the start-up pass has made the store
            (device,) = rows(d.db_path, "SELECT device_id FROM app_sync_state")[0]
            self.assertEqual(upsert(d, "100", "Dark", '{"bg":"#000"}'),
                             {"ok": True, "message": "Saved theme stored"})
            upsert(d, "200", "Light", '{"bg":"#fff"}')
            first_created = d.value("themeGetState")["saved_themes"][1]["created_at"]
            upsert(d, "100", "Dark 2", '{"bg":"#111"}')

            saved = d.value("themeGetState")["saved_themes"]
            self.assertEqual([(t["id"], t["name"], t["theme_json"]) for t in saved],
                             [("100", "Dark 2", '{"bg":"#111"}'), ("200", "Light", '{"bg":"#fff"}')])
            self.assertEqual(list(saved[0]), ["id", "name", "theme_json", "created_at", "updated_at"])
            self.assertEqual(saved[0]["created_at"], first_created)
            self.assertRegex(saved[0]["updated_at"], r"\+00:00$")

            execute(d.db_path, "UPDATE app_saved_themes SET sync_status = 'synced', "
                               "last_synced_at = 'sync-time', last_modified_device_id = 'other'")
            self.assertEqual(d.value("themeSavedDelete", {"id": "100"}),
                             {"ok": True, "message": "Saved theme deleted"})
            self.assertEqual([t["id"] for t in d.value("themeGetState")["saved_themes"]], ["200"])
            (deleted_at, updated_at, status, by) = rows(
                d.db_path, "SELECT deleted_at, updated_at, sync_status, last_modified_device_id "
                           "FROM app_saved_themes WHERE id = '100'")[0]
            self.assertEqual((deleted_at, status, by), (updated_at, "pending", device))

            # Upserting a deleted theme's id brings it back with its first created_at.
            upsert(d, "100", "Dark 3", "{}")
            saved = d.value("themeGetState")["saved_themes"]
            self.assertEqual([(t["id"], t["created_at"]) for t in saved][0], ("100", first_created))
            self.assertEqual(rows(d.db_path, "SELECT deleted_at, sync_status, last_synced_at, "
                                             "last_modified_device_id FROM app_saved_themes WHERE id = '100'"),
                             [(None, "pending", "sync-time", device)])

    def test_delete_of_a_missing_or_deleted_id_changes_nothing(self):
        with Driver() as d:
            upsert(d, "1", "A", "{}")
            d.value("themeSavedDelete", {"id": "1"})
            before = rows(d.db_path, "SELECT * FROM app_saved_themes")
            for theme_id in ["1", "nope", ""]:
                self.assertEqual(d.value("themeSavedDelete", {"id": theme_id}),
                                 {"ok": True, "message": "Saved theme deleted"})
            self.assertEqual(rows(d.db_path, "SELECT * FROM app_saved_themes"), before)

    def test_ids_and_names_are_stored_as_given(self):
        with Driver() as d:
            upsert(d, "", "", "")
            upsert(d, " 7 ", "x", "{}")
            self.assertEqual(sorted(t["id"] for t in d.value("themeGetState")["saved_themes"]), ["", " 7 "])

    def test_unreadable_saved_theme_row_rejects_the_state(self):
        with Driver() as d:
            upsert(d, "1", "A", "{}")
            execute(d.db_path, "UPDATE app_saved_themes SET name = x'00ff' WHERE id = '1'")
            status, value = d.call("themeGetState")
            self.assertEqual(status, "rejected")
            self.assertTrue(value.startswith("themeGetState row failed: "), value)

    def test_unreadable_active_theme_reads_as_empty(self):
        with Driver() as d:
            d.value("themeSetActive", {"themeJson": "{}"})
            execute(d.db_path, "UPDATE app_theme_active SET theme_json = x'01'")
            self.assertEqual(d.value("themeGetState")["active_theme_json"], "")


if __name__ == "__main__":
    unittest.main()
