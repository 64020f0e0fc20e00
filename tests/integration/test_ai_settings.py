"""aiGetSettings and aiSetSettings through the driver: the row as stored,
the OpenAI key protected like the passwords, the clear-text fallback, and a
master key that cannot be had."""

import base64
import unittest

from keyring_session import KeyringSession, KeyringTestCase, decrypt_stored
from support import execute, query


def settings_args(**overrides):
    args = {"provider": "openai", "ollamaModel": "llama3", "ollamaUrl": "http://localhost:11434",
            "openaiKey": "sk-test-key", "enabled": False}
    args.update(overrides)
    return args


def loaded(settings):
    return {"ok": True, "message": "AI settings loaded", "settings": settings}


SAVED = {"ok": True, "message": "AI settings saved"}


class AiSettingsTest(KeyringTestCase):
    def setUp(self):
        super().setUp()
        self.defaults = self.d.value("aiGetSettings")  # the first command makes the store

    def stored(self):
        return query(self.d.db_path, "SELECT provider, ollama_model, ollama_url, openai_key, enabled, "
                                     "updated_at FROM ai_settings")

    def test_defaults_and_round_trip(self):
        self.assertEqual(self.defaults, loaded({
            "provider": "none", "ollama_model": "llama3", "ollama_url": "http://localhost:11434",
            "openai_key": "", "enabled": False}))

        # Texts are stored exactly as received; the key only in protected form.
        args = settings_args(ollamaModel=" m ", ollamaUrl=" http://127.0.0.1:9/ ", enabled=True)
        self.assertEqual(self.d.value("aiSetSettings", args), SAVED)
        (provider, model, url, key_text, enabled, updated), = self.stored()
        self.assertEqual((provider, model, url, enabled), ("openai", " m ", " http://127.0.0.1:9/ ", 1))
        self.assertRegex(updated, r"\+00:00$")
        self.assertEqual(len(key_text), len(base64.b64encode(bytes(28 + len("sk-test-key")))))
        self.assertEqual(decrypt_stored(self.keyring.lookup_key(), key_text), "sk-test-key")
        value = self.d.value("aiGetSettings")
        self.assertEqual(value, loaded({
            "provider": "openai", "ollama_model": " m ", "ollama_url": " http://127.0.0.1:9/ ",
            "openai_key": "sk-test-key", "enabled": True}))
        self.assertEqual(list(value), ["ok", "message", "settings"])
        self.assertEqual(list(value["settings"]),
                         ["provider", "ollama_model", "ollama_url", "openai_key", "enabled"])

        # A second save of the same key stores another text (fresh nonce).
        self.assertEqual(self.d.value("aiSetSettings", args), SAVED)
        self.assertNotEqual(self.stored()[0][3], key_text)
        self.assertEqual(self.d.value("aiGetSettings")["settings"]["openai_key"], "sk-test-key")

        # An empty key is stored as the empty text.
        self.assertEqual(self.d.value("aiSetSettings", settings_args(openaiKey="")), SAVED)
        self.assertEqual(self.stored()[0][3:5], ("", 0))
        self.assertEqual(self.d.value("aiGetSettings")["settings"]["openai_key"], "")

    def test_stored_texts_that_do_not_decrypt_are_the_key(self):
        foreign = base64.b64encode(bytes(40)).decode()  # well-formed, another key's text
        for stored in ("sk-written-in-clear", foreign, "c2hvcnQ=", "not base64!"):
            with self.subTest(stored=stored):
                execute(self.d.db_path, "UPDATE ai_settings SET openai_key = ?1 WHERE id = 1", (stored,))
                self.assertEqual(self.d.value("aiGetSettings")["settings"]["openai_key"], stored)
        # The next save protects what the page sends back.
        self.assertEqual(self.d.value("aiSetSettings", settings_args(openaiKey="sk-written-in-clear")),
                         SAVED)
        key_text = self.stored()[0][3]
        self.assertEqual(decrypt_stored(self.keyring.lookup_key(), key_text), "sk-written-in-clear")

    def test_enabled_is_any_non_zero_value_and_bad_rows_fail(self):
        execute(self.d.db_path, "UPDATE ai_settings SET enabled = 2 WHERE id = 1")
        self.assertIs(self.d.value("aiGetSettings")["settings"]["enabled"], True)
        execute(self.d.db_path, "UPDATE ai_settings SET enabled = 'yes' WHERE id = 1")
        self.assertEqual(self.d.value("aiGetSettings"), {
            "ok": False,
            "message": "Failed to load AI settings: Invalid column type Text at index: 4, name: enabled",
            "settings": None})


class AiSettingsKeyFaultsTest(unittest.TestCase):
    """A stored key must not be handed back as the key when the master key
    cannot be had: the next save would protect the protected text again."""

    def check_key_fault(self, d, message):
        key_text = query(d.db_path, "SELECT openai_key FROM ai_settings")[0][0]
        self.assertEqual(d.value("aiGetSettings"), {
            "ok": False, "message": "Failed to load AI settings: " + message, "settings": None})
        self.assertEqual(d.value("aiSetSettings", settings_args(openaiKey="sk-other")),
                         {"ok": False, "message": "Failed to save AI settings: " + message})
        self.assertEqual(query(d.db_path, "SELECT openai_key FROM ai_settings")[0][0], key_text)

    def test_a_corrupt_master_key(self):
        with KeyringSession() as keyring, keyring.driver() as d:
            self.assertEqual(d.value("aiSetSettings", settings_args()), SAVED)
            bad = base64.b64encode(bytes(33)).decode()
            keyring.store_key(bad)
            self.check_key_fault(d, "master key length invalid")
            self.assertEqual(keyring.lookup_key(), bad)

    def test_a_locked_collection(self):
        with KeyringSession() as keyring, keyring.driver() as d:
            self.assertEqual(d.value("aiSetSettings", settings_args()), SAVED)
            keyring.lock_login_collection()
            self.check_key_fault(d,
                                 "keyring read failed: the entry Vantaro/master_key stays locked")


if __name__ == "__main__":
    unittest.main()
