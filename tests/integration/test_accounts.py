"""The account commands through the driver, with a real Secret Service and
the real database file: messages, positions, soft delete, sync stamping,
protected passwords, and no secret in any output."""

import base64
import json
import re
import tempfile
import unittest

from keyring_session import KeyringTestCase, account_args, decrypt_stored
from support import Driver, execute, query

NOW = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$")


def stored_length(password):
    """Length of the stored text of a password: Base64 of 28 + its bytes."""
    return len(base64.b64encode(bytes(28 + len(password.encode()))))


class AccountCommandsTest(KeyringTestCase):

    def add(self, **overrides):
        self.assertEqual(self.d.value("accountAdd", account_args(**overrides)),
                         {"ok": True, "message": "Account saved"})
        return query(self.d.db_path, "SELECT id FROM accounts ORDER BY rowid DESC LIMIT 1")[0][0]

    def row(self, account_id, columns):
        return query(self.d.db_path, f"SELECT {columns} FROM accounts WHERE id = ?1", (account_id,))[0]

    def listed(self):
        value = self.d.value("accountList")
        self.assertTrue(value["ok"], value)
        self.assertEqual(value["message"], f"Loaded {len(value['accounts'])} accounts")
        return [a["label"] for a in value["accounts"]]

    def device_id(self):
        return query(self.d.db_path, "SELECT device_id FROM app_sync_state WHERE id = 1")[0][0]

    def test_add_and_list(self):
        self.assertEqual(self.d.value("accountList"),
                         {"ok": True, "message": "Loaded 0 accounts", "accounts": []})
        first = self.add(label="", host="", smtpPassword="")  # nothing is validated
        # Position 0 until the next open, which gives the creation rank.
        self.assertEqual(query(self.d.db_path, "SELECT sort_order FROM accounts"), [(0,)])
        value = self.d.value("accountList")
        self.assertEqual(value["accounts"], [{
            "id": first, "label": "", "host": "", "port": 993, "username": "ana", "use_tls": True,
            "smtp_host": "smtp.example.test", "smtp_port": 465, "smtp_username": "ana",
            "smtp_use_tls": True, "display_name": "Ana", "signature": "-- Ana"}])
        self.assertEqual(list(value["accounts"][0]), [
            "id", "label", "host", "port", "username", "use_tls", "smtp_host", "smtp_port",
            "smtp_username", "smtp_use_tls", "display_name", "signature"])
        self.assertEqual(self.row(first, "sort_order"), (1,))
        self.assertRegex(first, r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")

        second = self.add(label="B", useTls=False, smtpUseTls=False, port=0, smtpPort=65535)
        self.assertEqual(self.row(second, "sort_order"), (2,))
        self.assertEqual(self.d.value("accountList")["accounts"][1]["use_tls"], False)

        created, updated, deleted, status, synced, device = self.row(
            second, "created_at, updated_at, deleted_at, sync_status, last_synced_at, "
                    "last_modified_device_id")
        self.assertRegex(created, NOW)
        self.assertEqual((updated, deleted, status, synced, device),
                         (created, None, "pending", None, self.device_id()))

        # Stored texts: Base64 of nonce, ciphertext and tag; an empty
        # password still gets a 40-character text.
        enc, enc_smtp = self.row(first, "enc_password, enc_smtp_password")
        self.assertEqual((len(enc), len(enc_smtp)), (stored_length("imap-secret"), 40))
        key = self.keyring.lookup_key()
        self.assertEqual((decrypt_stored(key, enc), decrypt_stored(key, enc_smtp)), ("imap-secret", ""))

    def test_positions_and_reorder(self):
        a, b = self.add(label="A"), self.add(label="B")
        self.listed()  # the next open places A at 1
        c = self.add(label="C")
        self.assertEqual([self.row(i, "sort_order")[0] for i in (a, b, c)], [1, 2, 3])

        execute(self.d.db_path, "UPDATE accounts SET sync_status = 'synced'")
        self.assertEqual(self.d.value("accountReorder", {"ids": [c, a, b]}),
                         {"ok": True, "message": "Accounts reordered"})
        self.assertEqual([self.row(i, "sort_order, sync_status") for i in (c, a, b)],
                         [(1, "pending"), (2, "pending"), (3, "pending")])
        for _ in range(2):
            self.assertEqual(self.listed(), ["C", "A", "B"])

        # An unknown id uses up its position; unlisted accounts keep theirs.
        self.assertTrue(self.d.value("accountReorder", {"ids": [b, "no-such-id", a]})["ok"])
        self.assertEqual([self.row(i, "sort_order")[0] for i in (b, a, c)], [1, 3, 1])
        self.assertTrue(self.d.value("accountReorder", {"ids": []})["ok"])

        # Equal positions come in creation order.
        execute(self.d.db_path, "UPDATE accounts SET sort_order = 5")
        self.assertEqual(self.listed(), ["A", "B", "C"])

    def test_a_failing_reorder_changes_no_position(self):
        a, b, c = self.add(label="A"), self.add(label="B"), self.add(label="C")
        self.listed()
        before = query(self.d.db_path, "SELECT id, sort_order, updated_at FROM accounts ORDER BY id")
        execute(self.d.db_path,
                "CREATE TRIGGER refuse_c BEFORE UPDATE OF sort_order ON accounts "
                f"WHEN NEW.id = '{c}' BEGIN SELECT RAISE(ABORT, 'refused by test'); END")
        self.assertEqual(self.d.value("accountReorder", {"ids": [b, c, a]}), {
            "ok": False, "message": f"Failed to reorder account {c}: refused by test"})
        self.assertEqual(query(self.d.db_path,
                               "SELECT id, sort_order, updated_at FROM accounts ORDER BY id"), before)

    def test_update(self):
        account = self.add()
        enc, enc_smtp = self.row(account, "enc_password, enc_smtp_password")
        changed = account_args(id=account, label="Home", host="h2", port=143, username="u2",
                               useTls=False, smtpHost="s2", smtpPort=25, smtpUsername="su2",
                               smtpUseTls=False, displayName="N", signature="")

        # Absent and null passwords keep the stored texts.
        for password_args in ({"password": None, "smtpPassword": None}, {}):
            args = {k: v for k, v in changed.items() if k not in ("password", "smtpPassword")}
            args.update(password_args)
            self.assertEqual(self.d.value("accountUpdate", args),
                             {"ok": True, "message": "Account updated"})
            self.assertEqual(self.row(account, "enc_password, enc_smtp_password"), (enc, enc_smtp))
        self.assertEqual(self.d.value("accountList")["accounts"][0], {
            "id": account, "label": "Home", "host": "h2", "port": 143, "username": "u2",
            "use_tls": False, "smtp_host": "s2", "smtp_port": 25, "smtp_username": "su2",
            "smtp_use_tls": False, "display_name": "N", "signature": ""})

        # An empty password is a new password: its protected form is stored.
        key = self.keyring.lookup_key()
        for password, smtp in (("", None), (None, "new smtp"), ("both", "both too")):
            self.assertTrue(self.d.value("accountUpdate", dict(changed, password=password,
                                                               smtpPassword=smtp))["ok"])
            new_enc, new_smtp = self.row(account, "enc_password, enc_smtp_password")
            self.assertEqual(new_enc == enc, password is None)
            self.assertEqual(new_smtp == enc_smtp, smtp is None)
            if password is not None:
                self.assertEqual(decrypt_stored(key, new_enc), password)
            if smtp is not None:
                self.assertEqual(decrypt_stored(key, new_smtp), smtp)
            enc, enc_smtp = new_enc, new_smtp
        self.assertEqual(len(enc), stored_length("both"))

        status, device = self.row(account, "sync_status, last_modified_device_id")
        self.assertEqual((status, device), ("pending", self.device_id()))

        # An id without a live account: ok, nothing changes.
        before = query(self.d.db_path, "SELECT * FROM accounts")
        self.assertEqual(self.d.value("accountUpdate", dict(changed, id="no-such-id")),
                         {"ok": True, "message": "Account updated"})
        self.assertEqual(query(self.d.db_path, "SELECT * FROM accounts"), before)

    def test_delete_is_soft_and_keeps_the_passwords(self):
        keep, gone = self.add(label="Keep"), self.add(label="Gone")
        before = self.row(gone, "enc_password, enc_smtp_password, created_at")
        self.assertEqual(self.d.value("accountDelete", {"id": gone}),
                         {"ok": True, "message": "Account deleted"})
        self.assertEqual(self.listed(), ["Keep"])
        enc, enc_smtp, created, deleted, updated, status = self.row(
            gone, "enc_password, enc_smtp_password, created_at, deleted_at, updated_at, sync_status")
        self.assertEqual((enc, enc_smtp, created), before)
        self.assertRegex(deleted, NOW)
        self.assertEqual((updated, status), (deleted, "pending"))

        # Deleting again, or an unknown id, is ok and changes nothing; a
        # deleted account is not updated or reordered either.
        snapshot = query(self.d.db_path, "SELECT * FROM accounts ORDER BY id")
        for args in ({"id": gone}, {"id": "no-such-id"}):
            self.assertEqual(self.d.value("accountDelete", args),
                             {"ok": True, "message": "Account deleted"})
        self.assertTrue(self.d.value("accountUpdate", account_args(id=gone, password=None,
                                                                   smtpPassword=None))["ok"])
        self.assertTrue(self.d.value("accountReorder", {"ids": [gone, keep]})["ok"])
        after = query(self.d.db_path, "SELECT * FROM accounts WHERE id = ?1", (gone,))
        self.assertEqual(after, [r for r in snapshot if r[0] == gone])

        # Later additions go after the highest live position only.
        self.assertEqual(self.row(self.add(label="New"), "sort_order"), (3,))

    def test_refused_writes_answer_with_their_texts(self):
        account = self.add()
        before = query(self.d.db_path, "SELECT * FROM accounts")
        execute(self.d.db_path, "CREATE TRIGGER refuse_insert BEFORE INSERT ON accounts "
                                "BEGIN SELECT RAISE(ABORT, 'insert refused'); END")
        execute(self.d.db_path, "CREATE TRIGGER refuse_update BEFORE UPDATE ON accounts "
                                "BEGIN SELECT RAISE(ABORT, 'update refused'); END")
        for cmd, args, message in (
                ("accountAdd", account_args(), "Account save failed: insert refused"),
                ("accountUpdate", account_args(id=account), "Account update failed: update refused"),
                ("accountDelete", {"id": account}, "Account delete failed: update refused")):
            with self.subTest(cmd=cmd):
                self.assertEqual(self.d.value(cmd, args), {"ok": False, "message": message})
        self.assertEqual(query(self.d.db_path, "SELECT * FROM accounts"), before)

    def test_unreadable_rows_are_left_out_of_the_list(self):
        self.add(label="Good")
        bad = self.add(label="Bad")
        execute(self.d.db_path, "UPDATE accounts SET port = 'not a number' WHERE id = ?1", (bad,))
        self.assertEqual(self.listed(), ["Good"])

    def test_a_store_that_cannot_open_fails_every_command(self):
        with tempfile.NamedTemporaryFile() as not_a_dir, \
                Driver(data_home=not_a_dir.name, env=self.keyring.env()) as d:
            for cmd, args in (("accountAdd", account_args()), ("accountList", {}),
                              ("accountUpdate", account_args(id="x")),
                              ("accountDelete", {"id": "x"}), ("accountReorder", {"ids": ["x"]})):
                with self.subTest(cmd=cmd):
                    value = d.value(cmd, args)
                    self.assertFalse(value["ok"])
                    self.assertTrue(value["message"].startswith("Could not create app data dir: "))
                    self.assertEqual(value.get("accounts"), [] if cmd == "accountList" else None)

    def test_no_output_carries_a_secret(self):
        passwords = ["imap pw \u26b7 1", "smtp pw 2", "third pw 3"]
        outputs = []

        def call(cmd, args=None):
            outputs.append(self.d.call(cmd, args))
            return outputs[-1][1]

        call("accountAdd", account_args(password=passwords[0], smtpPassword=passwords[1]))
        account = call("accountList")["accounts"][0]["id"]
        call("accountUpdate", account_args(id=account, password=passwords[2], smtpPassword=None))
        call("accountReorder", {"ids": [account]})
        call("aiSetSettings", {"provider": "openai", "ollamaModel": "m", "ollamaUrl": "u",
                               "openaiKey": "sk-shown-only-by-aiGetSettings", "enabled": True})
        call("accountDelete", {"id": account})
        call("accountList")
        call("aiGetSettings")
        secrets = passwords + [self.keyring.lookup_key()]
        secrets += [t for row in query(self.d.db_path,
                                       "SELECT enc_password, enc_smtp_password FROM accounts")
                    for t in row]
        secrets += [t for (t,) in query(self.d.db_path, "SELECT openai_key FROM ai_settings")]
        rest, rc = self.d.close()
        self.assertEqual(rc, 0)
        text = json.dumps(outputs + rest, ensure_ascii=False) + self.d.stderr.decode(errors="replace")
        self.assertEqual(len(secrets), 7)
        for secret in secrets:
            self.assertTrue(secret)
            self.assertNotIn(secret, text)

if __name__ == "__main__":
    unittest.main()
