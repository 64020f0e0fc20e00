"""The master key in a real Secret Service (gnome-keyring) through the
driver: created on first use, found and used by other tools, and never
replaced when it cannot be read or used. Every test that replaces, corrupts
or locks the key has a keyring session of its own."""

import base64
import os
import unittest

from keyring_session import KeyringSession, account_args, decrypt_stored
from support import Driver, query


def enc_passwords(driver):
    return query(driver.db_path, "SELECT enc_password, enc_smtp_password FROM accounts")


class MasterKeyTest(unittest.TestCase):
    def test_first_use_creates_a_key_that_other_tools_find(self):
        with KeyringSession() as keyring, keyring.driver() as d:
            self.assertIsNone(keyring.lookup_key())
            self.assertEqual(d.value("accountAdd", account_args()),
                             {"ok": True, "message": "Account saved"})
            key = keyring.lookup_key()
            self.assertEqual(len(key), 44)
            self.assertEqual(len(base64.b64decode(key, validate=True)), 32)
            self.assertIn("label = Vantaro master_key", keyring.entry_listing())

            d.value("accountAdd", account_args(password="second", smtpPassword=""))
            self.assertEqual(keyring.lookup_key(), key)
            rows = enc_passwords(d)
            self.assertEqual([[decrypt_stored(key, text) for text in row] for row in rows],
                             [["imap-secret", "smtp-secret"], ["second", ""]])

    def test_a_key_stored_beforehand_is_used(self):
        key = base64.b64encode(bytes(range(32))).decode()
        with KeyringSession() as keyring, keyring.driver() as d:
            keyring.store_key(key)
            self.assertTrue(d.value("accountAdd", account_args())["ok"])
            self.assertEqual(keyring.lookup_key(), key)
            (enc, enc_smtp), = enc_passwords(d)
            self.assertEqual(decrypt_stored(key, enc), "imap-secret")
            self.assertEqual(decrypt_stored(key, enc_smtp), "smtp-secret")

    def test_unusable_keys_fail_with_their_texts_and_stay(self):
        good = base64.b64encode(bytes(32)).decode()
        cases = [
            (base64.b64encode(bytes(31)).decode(), "master key length invalid"),
            (base64.b64encode(bytes(33)).decode(), "master key length invalid"),
            (good.rstrip("="), "master key b64 decode failed: invalid length 43 (not a multiple of 4)"),
            (good + "\n", "master key b64 decode failed: invalid length 45 (not a multiple of 4)"),
            (good[:20] + " " + good[21:], "master key b64 decode failed: invalid character at offset 20"),
            (good[:42] + "B=", "master key b64 decode failed: non-zero trailing bits at offset 42"),
        ]
        for stored_key, message in cases:
            with self.subTest(message=message, length=len(stored_key)), \
                    KeyringSession() as keyring, keyring.driver() as d:
                keyring.store_key(stored_key)
                self.assertEqual(d.value("accountAdd", account_args()),
                                 {"ok": False, "message": message})
                self.assertEqual(d.value("aiSetSettings", {
                    "provider": "openai", "ollamaModel": "m", "ollamaUrl": "u",
                    "openaiKey": "sk-1", "enabled": False}),
                    {"ok": False, "message": "Failed to save AI settings: " + message})
                self.assertEqual(enc_passwords(d), [])
                self.assertEqual(keyring.lookup_key(), stored_key)

    def test_a_locked_collection_is_a_read_failure_and_nothing_is_written(self):
        with KeyringSession() as keyring, keyring.driver() as d:
            self.assertTrue(d.value("accountAdd", account_args())["ok"])
            listing = keyring.entry_listing()
            keyrings = os.path.join(keyring.home, ".local", "share", "keyrings")
            files = {name: open(os.path.join(keyrings, name), "rb").read()
                     for name in os.listdir(keyrings)}
            keyring.lock_login_collection()

            status, value = d.call("accountAdd", account_args(label="Second"))
            self.assertEqual(status, "resolved")
            # A read that got through tells where the entry is and whether
            # the service still shows it locked.
            self.assertFalse(value["ok"], keyring.entry_listing())
            self.assertEqual(value["message"],
                             "keyring read failed: the entry Vantaro/master_key stays locked")
            self.assertEqual(len(enc_passwords(d)), 1)
            self.assertEqual(keyring.entry_listing(), listing)
            self.assertEqual({name: open(os.path.join(keyrings, name), "rb").read()
                              for name in os.listdir(keyrings)}, files)

    def test_several_matching_entries_are_a_read_failure(self):
        with KeyringSession() as keyring, keyring.driver() as d:
            keyring.store_key(base64.b64encode(bytes(32)).decode())
            extra = keyring.run(["secret-tool", "store", "--label=Other", "service", "Vantaro",
                                 "username", "master_key", "note", "copy"],
                                input_text=base64.b64encode(bytes(32)).decode())
            self.assertEqual(extra.returncode, 0, extra.stderr)
            self.assertEqual(d.value("accountAdd", account_args()), {
                "ok": False,
                "message": "keyring read failed: several entries for Vantaro/master_key"})
            self.assertEqual(enc_passwords(d), [])

    def test_without_a_secret_service_commands_fail_fast(self):
        # No session bus at all, and a bus address where nothing listens.
        with KeyringSession() as keyring:
            missing = "unix:path=" + os.path.join(keyring.home, "no-bus")
            for address, reason in (("", "The given address is empty"),
                                    (missing, "Could not connect: No such file or directory")):
                env = dict(keyring.env(), DBUS_SESSION_BUS_ADDRESS=address)
                with self.subTest(address=address), Driver(env=env) as d:
                    self.assertEqual(d.value("accountAdd", account_args()),
                                     {"ok": False, "message": "keyring init failed: " + reason})
                    self.assertEqual(enc_passwords(d), [])
                    # No key file beside the store as a fallback.
                    self.assertEqual(os.listdir(os.path.dirname(d.db_path)), ["vantaro.db"])

if __name__ == "__main__":
    unittest.main()
