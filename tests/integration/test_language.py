"""Language commands through the driver."""

import unittest

from support import Driver, execute, query


class LanguageCommands(unittest.TestCase):
    def test_default_set_and_any_text(self):
        with Driver() as d:
            self.assertEqual(d.value("languageGet"), "en")
            for lang in ["es", "xx-unknown", ""]:
                self.assertEqual(d.call("languageSet", {"lang": lang}), ("resolved", None))
                self.assertEqual(d.value("languageGet"), lang)
            ((updated,),) = query(d.db_path, "SELECT updated_at FROM app_sync_state")
            self.assertRegex(updated, r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")

    def test_unreadable_language_reads_as_en(self):
        with Driver() as d:
            d.value("languageSet", {"lang": "es"})
            execute(d.db_path, "UPDATE app_sync_state SET language = x'6573'")
            self.assertEqual(d.value("languageGet"), "en")


if __name__ == "__main__":
    unittest.main()
