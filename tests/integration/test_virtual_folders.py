"""The virtual-folder commands through the driver on a real store: the list
with its scopes and order (and rejections instead of a partial list),
creation and its checks, renaming with its duplicate rule and the retention
it schedules, deletion, and system-folder protection."""

import tempfile
import unittest

from store_seed import (NOT_JSON, NOW, PLAIN_COLUMN, UUID_V4, StoreCase, fail_when_read, fresh_schema,
                        message, prepared_store, refuse, seed_message)
from support import Driver, execute, query

SYSTEM = ["Vendor Due & Pay", "Vendor Promos", "Vendors", "Blocked"]
KEYS = ["id", "name", "scope", "accountId", "sortOrder", "color", "icon", "autoDeleteDays",
        "createdAt", "updatedAt", "deletedAt"]
SCHEDULE = "folder, auto_delete_days, delete_status, delete_after_at"


class VirtualFolderCommands(StoreCase):

    def listed(self, account=None):
        args = {} if account is None else {"accountId": account}
        return self.d.value("virtualFolderList", args)

    def names(self, account=None):
        return [f["name"] for f in self.listed(account)]

    def create(self, name, scope="account", account="acc1", **extra):
        args = dict(name=name, scope=scope, accountId=account, **extra)
        return self.d.value("virtualFolderCreate", args)

    def folder_id(self, name, account="acc1"):
        return query(self.db, "SELECT id FROM virtual_folders WHERE name = ?1 AND account_id = ?2 "
                              "AND deleted_at IS NULL", (name, account))[0][0]

    def rename(self, folder_id, name, days=None):
        args = {"id": folder_id, "name": name}
        if days is not None:
            args["autoDeleteDays"] = days
        return self.d.value("virtualFolderRename", args)

    def test_list_scopes_and_order(self):
        system = self.listed()
        self.assertEqual([f["name"] for f in system], SYSTEM)
        self.assertEqual(list(system[0]), KEYS)
        self.assertEqual(system[2], {
            "id": "system-vf-vendors", "name": "Vendors", "scope": "system", "accountId": "",
            "sortOrder": 2, "color": "", "icon": "", "autoDeleteDays": 0,
            "createdAt": system[2]["createdAt"], "updatedAt": system[2]["updatedAt"],
            "deletedAt": None})
        for args in ({"accountId": None}, {"accountId": ""}, {"accountId": "  "}):
            self.assertEqual(self.d.value("virtualFolderList", args), system)

        self.assertEqual(self.create("work"), {"ok": True, "message": "Virtual folder created"})
        self.create("Alpha", color="#f00", icon="star", autoDeleteDays=7)
        self.create("Other", account="acc2")
        self.create("Vendors")  # an account folder may share a system folder's name
        self.assertEqual(self.names("acc1"), SYSTEM + ["work", "Alpha", "Vendors"])
        # Equal sort orders fall back on the lowered name.
        execute(self.db, "UPDATE virtual_folders SET sort_order = 5 WHERE account_id = 'acc1'")
        self.assertEqual(self.names(" acc1 "), SYSTEM + ["Alpha", "Vendors", "work"])
        alpha = [f for f in self.listed("acc1") if f["name"] == "Alpha"][0]
        self.assertEqual((alpha["scope"], alpha["accountId"], alpha["color"], alpha["icon"],
                          alpha["autoDeleteDays"], alpha["deletedAt"]),
                         ("account", "acc1", "#f00", "star", 7, None))
        self.assertRegex(alpha["id"], UUID_V4)
        self.assertRegex(alpha["createdAt"], NOW)
        self.assertEqual(self.names("acc2"), SYSTEM + ["Other"])

    def test_an_unreadable_row_rejects_the_whole_list(self):
        self.create("Work")
        execute(self.db, "UPDATE virtual_folders SET sort_order = 'first' WHERE name = 'Work'")
        status, value = self.d.call("virtualFolderList", {"accountId": "acc1"})
        self.assertEqual(status, "rejected")
        self.assertTrue(value.startswith("DB row read failed: "), value)
        # The other account's list does not hold that row.
        self.assertEqual(self.names("acc2"), SYSTEM)

    def test_create_checks_and_sort_orders(self):
        for args, text in (
                (dict(name="  \u3000", scope="account", accountId="acc1"), "Folder name is required"),
                (dict(name="X", scope="global", accountId="acc1"), "Folder scope must be 'system' or 'account'"),
                (dict(name="X", scope="account"), "Account folder requires accountId"),
                (dict(name="X", scope="account", accountId=" "), "Account folder requires accountId")):
            with self.subTest(args=args):
                self.assertEqual(self.d.value("virtualFolderCreate", args),
                                 {"ok": False, "message": text})
        self.assertEqual(self.names("acc1"), SYSTEM)

        self.assertTrue(self.create("  Work ", account=" acc1 ")["ok"])
        for name, account in (("work", "acc1"), ("WORK", "acc1")):
            self.assertEqual(self.create(name, account=account),
                             {"ok": False, "message": "Folder already exists"})
        self.assertTrue(self.create("Work", account="acc2")["ok"])
        # SQLite's LOWER folds ASCII letters only.
        self.assertTrue(self.create("\u00dcber")["ok"])
        self.assertTrue(self.create("\u00fcber")["ok"])
        self.assertEqual(query(self.db, "SELECT name, account_id, sort_order FROM virtual_folders "
                                        "WHERE scope = 'account' ORDER BY account_id, sort_order"),
                         [("Work", "acc1", 0), ("\u00dcber", "acc1", 1), ("\u00fcber", "acc1", 2),
                          ("Work", "acc2", 0)])
        # A deleted folder frees its name and keeps the others' orders.
        self.d.value("virtualFolderDelete", {"id": self.folder_id("Work")})
        self.assertTrue(self.create("Work")["ok"])
        self.assertEqual(query(self.db, "SELECT sort_order FROM virtual_folders WHERE name = 'Work' "
                                        "AND account_id = 'acc1' AND deleted_at IS NULL"), [(3,)])

        # Scope "system" in any case and padding: account '' whatever is
        # given; such a folder is then protected like the built-in ones.
        self.assertTrue(self.create("Shared", scope=" System ", account="acc1", autoDeleteDays=-4)["ok"])
        shared_id, scope, account, order, days, status, device = query(
            self.db, "SELECT id, scope, account_id, sort_order, auto_delete_days, sync_status, "
                     "last_modified_device_id FROM virtual_folders WHERE name = 'Shared'")[0]
        self.assertEqual((scope, account, order, days, status, device),
                         ("system", "", 4, -4, "pending", self.device_id()))
        self.assertEqual(self.rename(shared_id, "Common"),
                         {"ok": False, "message": "Cannot rename system folders."})
        self.assertEqual(self.d.value("virtualFolderDelete", {"id": shared_id}),
                         {"ok": False, "message": "Cannot delete system folders."})
        self.assertEqual(self.names()[-1], "Shared")

    def test_rename_duplicates_and_system_folders(self):
        self.create("Work")
        self.create("Vendors")
        self.create("Receipts")
        self.create("Receipts", account="acc2")
        work = self.folder_id("Work")
        for name in ("vendors", " BLOCKED ", "receipts"):
            with self.subTest(name=name):
                self.assertEqual(self.rename(work, name), {
                    "ok": False, "message": f'A folder named "{name.strip()}" already exists.'})
        self.assertEqual(self.rename(work, "  "), {"ok": False, "message": "Folder name is required"})
        for folder_id in ("system-vf-vendors", "system-vf-blocked"):
            self.assertEqual(self.rename(folder_id, "Mine"),
                             {"ok": False, "message": "Cannot rename system folders."})
        # A deleted built-in folder is still a system folder (and comes back
        # with the next open anyway).
        execute(self.db, "UPDATE virtual_folders SET deleted_at = 'x' WHERE id = 'system-vf-blocked'")
        self.assertEqual(self.d.value("virtualFolderDelete", {"id": "system-vf-blocked"}),
                         {"ok": False, "message": "Cannot delete system folders."})
        self.assertEqual(self.names(), SYSTEM)

        # Its own name in other letters, a name another account uses, and
        # (for the account folder "Vendors") its own name beside the system
        # folder of that name are all accepted.
        self.assertEqual(self.rename(work, "WORK"), {"ok": True, "message": "Virtual folder renamed"})
        self.assertEqual(self.rename(self.folder_id("Receipts"), "Receipts", 30),
                         {"ok": True, "message": "Virtual folder renamed"})
        self.assertEqual(self.rename(self.folder_id("Vendors"), "vendors", 5),
                         {"ok": True, "message": "Virtual folder renamed"})
        self.assertEqual(query(self.db, "SELECT name, auto_delete_days FROM virtual_folders "
                                        "WHERE account_id = 'acc1' ORDER BY sort_order"),
                         [("WORK", 0), ("vendors", 5), ("Receipts", 30)])
        self.assertEqual(self.rename(self.folder_id("Receipts", "acc2"), "work"),
                         {"ok": True, "message": "Virtual folder renamed"})
        status, device = query(self.db, "SELECT sync_status, last_modified_device_id "
                                        "FROM virtual_folders WHERE name = 'WORK'")[0]
        self.assertEqual((status, device), ("pending", self.device_id()))

        # Unknown and deleted ids: the success text, nothing changes.
        self.d.value("virtualFolderDelete", {"id": work})
        before = query(self.db, "SELECT * FROM virtual_folders ORDER BY id")
        for folder_id in (work, "no-such-id", " " + self.folder_id("Receipts")):
            self.assertEqual(self.rename(folder_id, "Fresh", 3),
                             {"ok": True, "message": "Virtual folder renamed"})
            self.assertEqual(self.d.value("virtualFolderDelete", {"id": folder_id}),
                             {"ok": True, "message": "Virtual folder deleted"})
        self.assertEqual(query(self.db, "SELECT * FROM virtual_folders ORDER BY id"), before)
        # An unknown id is still compared with the system folders.
        self.assertEqual(self.rename("no-such-id", "vendor promos"), {
            "ok": False, "message": 'A folder named "vendor promos" already exists.'})

    def test_delete_is_soft(self):
        self.create("Work")
        work = self.folder_id("Work")
        seed_message(self.db, "acc1", "INBOX", 1, folder="Work")
        execute(self.db, "UPDATE virtual_folders SET sync_status = 'synced'")
        self.assertEqual(self.d.value("virtualFolderDelete", {"id": work}),
                         {"ok": True, "message": "Virtual folder deleted"})
        deleted, updated, status = query(self.db, "SELECT deleted_at, updated_at, sync_status "
                                                  "FROM virtual_folders WHERE id = ?1", (work,))[0]
        self.assertRegex(deleted, NOW)
        self.assertEqual((updated, status), (deleted, "pending"))
        self.assertEqual(self.names("acc1"), SYSTEM)
        self.assertEqual(message(self.db, "acc1", "INBOX", 1, "folder"), ("Work",))

    def test_rename_schedules_its_accounts_unscheduled_mail_under_the_new_name(self):
        self.create("Receipts")
        self.create("Receipts", account="acc2")
        receipts = self.folder_id("Receipts")
        dates = {
            1: ("Fri, 01 Mar 2024 23:30:00 -0500", "2024-03-31T23:30:00-05:00"),
            2: ("Tue, 5 Mar 2024 08:00:00 +0000 (UTC)", "2024-04-04T08:00:00+00:00"),
            3: ("Sat, 30 Mar 2024 10:15:00 +0530", "2024-04-29T10:15:00+05:30"),
            4: ("not a date", ""),
        }
        for uid, (date, _) in dates.items():
            seed_message(self.db, "acc1", "INBOX", uid, folder="Receipts", date=date)
        seed_message(self.db, "acc1", "Archive", 5, folder="Receipts", date=dates[1][0],
                     delete_status="")
        # Already scheduled, another folder, another account: not touched.
        seed_message(self.db, "acc1", "INBOX", 6, folder="Receipts", date=dates[1][0],
                     delete_status="pending", delete_after_at="2024-03-02T00:00:00+00:00",
                     auto_delete_days=1)
        seed_message(self.db, "acc1", "INBOX", 7, folder="Receipts", date=dates[1][0],
                     delete_status="pending", delete_after_at="", auto_delete_days=2)
        seed_message(self.db, "acc1", "INBOX", 8, folder="receipts", date=dates[1][0])
        seed_message(self.db, "acc1", "INBOX", 9, folder="Bills", date=dates[1][0])
        seed_message(self.db, "acc2", "INBOX", 10, folder="Receipts", date=dates[1][0])
        untouched = {uid: message(self.db, acc, "INBOX", uid, "*")
                     for acc, uid in (("acc1", 6), ("acc1", 7), ("acc1", 8), ("acc1", 9), ("acc2", 10))}

        # No days, or negative ones, schedule nothing.
        for days in (None, 0, -3):
            self.assertTrue(self.rename(receipts, "Receipts", days)["ok"])
        self.assertEqual(query(self.db, "SELECT DISTINCT delete_status FROM mail_messages "
                                        "WHERE uid IN (1, 2, 3, 4, 5) ORDER BY 1"), [("",), ("none",)])

        self.assertEqual(self.rename(receipts, "Receipts", 30),
                         {"ok": True, "message": "Virtual folder renamed"})
        for uid, (_, due) in dates.items():
            with self.subTest(uid=uid):
                folder, days, status, after, updated = message(self.db, "acc1", "INBOX", uid,
                                                               SCHEDULE + ", updated_at")
                self.assertEqual((folder, days, status, after), ("Receipts", 30, "pending", due))
                self.assertRegex(updated, NOW)
        self.assertEqual(message(self.db, "acc1", "Archive", 5, SCHEDULE),
                         ("Receipts", 30, "pending", dates[1][1]))
        for (acc, uid), row in zip((("acc1", 6), ("acc1", 7), ("acc1", 8), ("acc1", 9), ("acc2", 10)),
                                   untouched.values()):
            self.assertEqual(message(self.db, acc, "INBOX", uid, "*"), row)

        # A new name schedules only what is filed under that name already.
        self.assertTrue(self.rename(receipts, "Bills", 7)["ok"])
        self.assertEqual(message(self.db, "acc1", "INBOX", 9, SCHEDULE),
                         ("Bills", 7, "pending", "2024-03-08T23:30:00-05:00"))
        self.assertEqual(message(self.db, "acc2", "INBOX", 10, SCHEDULE), ("Receipts", 0, "none", ""))

        # A rename that changes no live folder schedules nothing.
        seed_message(self.db, "acc1", "INBOX", 11, folder="Fresh", date=dates[1][0])
        self.d.value("virtualFolderDelete", {"id": receipts})
        self.assertTrue(self.rename(receipts, "Fresh", 3)["ok"])
        self.assertTrue(self.rename("no-such-id", "Fresh", 3)["ok"])
        self.assertEqual(message(self.db, "acc1", "INBOX", 11, SCHEDULE), ("Fresh", 0, "none", ""))

    def test_refused_writes_answer_with_their_texts(self):
        self.create("Work")
        work = self.folder_id("Work")
        seed_message(self.db, "acc1", "INBOX", 1, folder="Renamed", date="Fri, 01 Mar 2024 23:30:00 -0500")
        before = query(self.db, "SELECT * FROM virtual_folders ORDER BY id")
        # The built-in folders the next open writes are let through.
        user_rows = "NEW.scope = 'account'"
        refuse(self.db, "refuse_insert", "INSERT", "virtual_folders", user_rows)
        refuse(self.db, "refuse_update", "UPDATE", "virtual_folders", user_rows)
        for cmd, args, text in (
                ("virtualFolderCreate", {"name": "New", "scope": "account", "accountId": "acc1"},
                 "Create virtual folder failed: refused by test"),
                ("virtualFolderRename", {"id": work, "name": "Renamed", "autoDeleteDays": 5},
                 "Rename virtual folder failed: refused by test"),
                ("virtualFolderDelete", {"id": work}, "Delete virtual folder failed: refused by test")):
            with self.subTest(cmd=cmd):
                self.assertEqual(self.d.value(cmd, args), {"ok": False, "message": text})
        self.assertEqual(query(self.db, "SELECT * FROM virtual_folders ORDER BY id"), before)
        self.assertEqual(message(self.db, "acc1", "INBOX", 1, "delete_status"), ("none",))

        # A schedule that cannot be written fails nothing.
        execute(self.db, "DROP TRIGGER refuse_update")
        refuse(self.db, "refuse_schedule", "UPDATE", "mail_messages")
        self.assertEqual(self.rename(work, "Renamed", 5), {"ok": True, "message": "Virtual folder renamed"})
        self.assertEqual(message(self.db, "acc1", "INBOX", 1, "delete_status"), ("none",))


class VirtualFolderStores(unittest.TestCase):
    """Stores the commands cannot work on."""

    def test_a_store_that_cannot_open(self):
        with tempfile.NamedTemporaryFile() as not_a_dir, Driver(data_home=not_a_dir.name) as d:
            status, value = d.call("virtualFolderList", {})
            self.assertEqual(status, "rejected")
            self.assertTrue(value.startswith("Could not create app data dir: "), value)
            for cmd, args in (("virtualFolderCreate", {"name": "a", "scope": "system"}),
                              ("virtualFolderRename", {"id": "x", "name": "a"}),
                              ("virtualFolderDelete", {"id": "x"})):
                value = d.value(cmd, args)
                self.assertEqual(list(value), ["ok", "message"])
                self.assertFalse(value["ok"])
                self.assertTrue(value["message"].startswith("Could not create app data dir: "))

    def test_a_list_that_cannot_be_prepared_or_run(self):
        table = fresh_schema()["virtual_folders"]
        # No auto_delete_days column (the built-in folders do not write it):
        # the list cannot be prepared.
        without_days = table.replace("auto_delete_days INTEGER NOT NULL DEFAULT 0,", "")
        self.assertNotEqual(without_days, table)
        with Driver(data_home=prepared_store(self, without_days)) as d:
            self.assertEqual(d.call("virtualFolderList", {}),
                             ("rejected", "DB prepare failed: no such column: auto_delete_days"))

        # Retention days that cannot be computed for an account folder: the
        # query fails while it runs (the built-in rows still can be).
        computed = table.replace("auto_delete_days INTEGER NOT NULL DEFAULT 0,",
                                 f"auto_delete_days INTEGER {PLAIN_COLUMN},")
        with Driver(data_home=prepared_store(self, computed)) as d:
            execute(d.db_path, "INSERT INTO virtual_folders (id, name, scope, account_id, created_at, "
                               "updated_at) VALUES ('f1', 'Work', 'account', 'acc1', '', '')")
            fail_when_read(d.db_path, "virtual_folders",
                           f"CASE WHEN scope = 'system' THEN 0 ELSE {NOT_JSON} END")
            self.assertEqual(d.call("virtualFolderList", {})[0], "resolved")
            self.assertEqual(d.call("virtualFolderList", {"accountId": "acc1"}),
                             ("rejected", "DB query failed: malformed JSON"))


if __name__ == "__main__":
    unittest.main()
