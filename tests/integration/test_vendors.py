"""The vendor commands through the driver on a real store: the list, the
upsert with its duplicate tests and folder default, soft delete, refused
writes, and the re-sort of the vendor's cached mail in every account and
mailbox that follows each save."""

import unittest

from store_seed import (NOW, UUID_V4, StoreCase, check_list_cannot_prepare_or_run,
                        check_store_cannot_open, message, refuse, seed_message)
from support import execute, query

FILED = "folder, matched_rule_id, auto_delete_days, delete_status, delete_after_at, needs_reclassify"


def vendor(vendor_id="", name="Shop", url="shop.example", folder=""):
    return {"id": vendor_id, "vendor_name": name, "vendor_url": url, "folder": folder}


class VendorCommands(StoreCase):

    def save(self, **fields):
        return self.d.value("vendorsUpsert", {"vendor": vendor(**fields)})

    def listed(self):
        value = self.d.value("vendorsList")
        self.assertTrue(value["ok"], value)
        self.assertEqual(value["message"], f"Loaded {len(value['vendors'])} vendors")
        return value["vendors"]

    def test_save_list_and_delete(self):
        self.assertEqual(self.d.value("vendorsList"), {"ok": True, "message": "Loaded 0 vendors", "vendors": []})
        value = self.save(vendor_id=" \t", name=" Shop ", url=" Shop.Example ")
        self.assertEqual(value["message"], "Vendor created")
        new_id = value["vendor"]["id"]
        self.assertRegex(new_id, UUID_V4)
        self.assertEqual(value, {"ok": True, "message": "Vendor created", "vendor": {
            "id": new_id, "vendor_name": " Shop ", "vendor_url": " Shop.Example ", "folder": "Vendors"}})
        self.assertEqual(list(value["vendor"]), ["id", "vendor_name", "vendor_url", "folder"])
        self.assertEqual(self.save(vendor_id=" v2 ", name="bank", url="bank.example",
                                   folder="  Money  ")["vendor"],
                         {"id": "v2", "vendor_name": "bank", "vendor_url": "bank.example", "folder": "Money"})
        self.save(vendor_id="v3", name="Alpha", url="alpha.example", folder=" \u3000 ")
        self.assertEqual([(v["vendor_name"], v["folder"]) for v in self.listed()],
                         [(" Shop ", "Vendors"), ("Alpha", "Vendors"), ("bank", "Money")])
        created, updated, deleted, status, synced, device = query(
            self.db, "SELECT created_at, updated_at, deleted_at, sync_status, last_synced_at, "
                     "last_modified_device_id FROM vendors WHERE id = 'v2'")[0]
        self.assertRegex(created, NOW)
        self.assertEqual((updated, deleted, status, synced, device),
                         (created, None, "pending", None, self.device_id()))

        # Saving under its own id, with its own URL and name, is an update.
        execute(self.db, "UPDATE vendors SET created_at = 'created', last_synced_at = 'synced-at', "
                         "sync_status = 'synced' WHERE id = 'v2'")
        self.assertEqual(self.save(vendor_id="v2", name="BANK", url="bank.example", folder="Bank")["message"],
                         "Vendor updated")
        self.assertEqual(query(self.db, "SELECT vendor_name, folder, created_at, last_synced_at, sync_status "
                                        "FROM vendors WHERE id = 'v2'"),
                         [("BANK", "Bank", "created", "synced-at", "pending")])

        # Soft delete, untrimmed ids, unknown ids; saving a deleted id revives it.
        self.assertEqual(self.d.value("vendorsDelete", {"id": " v2"}), {"ok": True, "message": "Vendor deleted"})
        self.assertEqual(len(self.listed()), 3)
        self.assertEqual(self.d.value("vendorsDelete", {"id": "v2"}), {"ok": True, "message": "Vendor deleted"})
        deleted, updated = query(self.db, "SELECT deleted_at, updated_at FROM vendors WHERE id = 'v2'")[0]
        self.assertRegex(deleted, NOW)
        self.assertEqual(updated, deleted)
        before = query(self.db, "SELECT * FROM vendors ORDER BY id")
        for vendor_id in ("v2", "nope"):
            self.assertEqual(self.d.value("vendorsDelete", {"id": vendor_id}),
                             {"ok": True, "message": "Vendor deleted"})
        self.assertEqual(query(self.db, "SELECT * FROM vendors ORDER BY id"), before)
        self.assertEqual([v["id"] for v in self.listed()], [new_id, "v3"])
        self.assertEqual(self.save(vendor_id="v2", name="Bank again", url="bank.example")["message"],
                         "Vendor updated")
        self.assertEqual(query(self.db, "SELECT deleted_at, created_at FROM vendors WHERE id = 'v2'"),
                         [(None, "created")])

    def test_duplicate_urls_and_names_are_refused_on_the_stored_texts(self):
        self.save(vendor_id="v1", name="Shop", url="shop.example")
        before = query(self.db, "SELECT * FROM vendors ORDER BY id")
        url_taken = {"ok": False, "vendor": None,
                     "message": "A vendor with this URL already exists: 'Shop'. Please use a different URL."}
        name_taken = {"ok": False, "vendor": None,
                      "message": "A vendor with this name already exists (URL: 'shop.example'). "
                                 "Please use a different name."}
        for fields, expected in (
                (dict(name="Other", url="  SHOP.example "), url_taken),
                (dict(name="shop", url="  SHOP.example "), url_taken),   # both: the URL message
                (dict(vendor_id="v9", name=" SHOP ", url="other.example"), name_taken)):
            with self.subTest(fields=fields):
                value = self.d.value("vendorsUpsert", {"vendor": vendor(**fields)})
                self.assertEqual(value, dict(expected, message=expected["message"]))
                self.assertEqual(list(value), ["ok", "message", "vendor"])
        self.assertEqual(query(self.db, "SELECT * FROM vendors ORDER BY id"), before)

        # The stored texts, not the normal form: a scheme makes another URL.
        self.assertTrue(self.save(name="Shop web", url="https://shop.example")["ok"])
        # Empty URLs and names are duplicates of each other as well.
        self.assertTrue(self.save(vendor_id="e1", name="", url="")["ok"])
        self.assertEqual(self.save(name="Named", url="  ")["message"],
                         "A vendor with this URL already exists: ''. Please use a different URL.")
        self.assertEqual(self.save(name=" ", url="x.example")["message"],
                         "A vendor with this name already exists (URL: ''). Please use a different name.")
        # A deleted vendor's URL and name are free again.
        self.d.value("vendorsDelete", {"id": "v1"})
        self.assertEqual(self.save(name="Shop", url="shop.example")["message"], "Vendor created")

    def test_refused_writes_answer_with_their_texts_and_resort_nothing(self):
        self.save(vendor_id="v1", url="old.example")
        seed_message(self.db, "acc1", "INBOX", 1, from_addr="a@shop.example")
        before = query(self.db, "SELECT * FROM vendors ORDER BY id")
        refuse(self.db, "refuse_insert", "INSERT", "vendors")
        refuse(self.db, "refuse_update", "UPDATE", "vendors")
        for cmd, args, text in (
                ("vendorsUpsert", {"vendor": vendor(name="New")}, "Vendor save failed: refused by test"),
                ("vendorsUpsert", {"vendor": vendor(vendor_id="v1")}, "Vendor save failed: refused by test"),
                ("vendorsDelete", {"id": "v1"}, "Vendor delete failed: refused by test")):
            with self.subTest(args=args):
                expected = {"ok": False, "message": text}
                if cmd == "vendorsUpsert":
                    expected["vendor"] = None
                self.assertEqual(self.d.value(cmd, args), expected)
        self.assertEqual(query(self.db, "SELECT * FROM vendors ORDER BY id"), before)
        self.assertEqual(message(self.db, "acc1", "INBOX", 1, "folder, updated_at"), ("INBOX", ""))

    def test_unreadable_rows_are_left_out_of_the_list(self):
        self.save(vendor_id="v1", name="Good", url="good.example")
        self.save(vendor_id="v2", name="Bad", url="bad.example")
        execute(self.db, "UPDATE vendors SET folder = x'00' WHERE id = 'v2'")
        self.assertEqual([v["id"] for v in self.listed()], ["v1"])

    def test_resort_moves_the_vendors_senders_in_every_account_and_mailbox(self):
        rows = {
            ("acc1", "INBOX", 1): ("Shop <orders@shop.example>", "Your order", "AI Pick"),
            ("acc1", "INBOX", 2): ("news@mail.Shop.Example", "Weekly", "INBOX"),
            ("acc1", "Archive", 3): ("billing@shop.example", "Invoice 42", "INBOX"),
            ("acc2", "INBOX", 4): ("ORDERS@SHOP.EXAMPLE", "Hello", "INBOX"),
            # The pre-filter catches these; the domain test refuses them.
            ("acc1", "INBOX", 5): ("x@myshop.example", "Hi", "INBOX"),
            ("acc2", "INBOX", 6): ("shop.example fan <fan@other.test>", "Hi", "INBOX"),
            ("acc1", "INBOX", 7): ("x@shop.example.net", "Hi", "INBOX"),
            ("acc1", "INBOX", 8): ("someone@else.test", "shop.example", "INBOX"),
        }
        for (acc, box, uid), (sender, subject, folder) in rows.items():
            seed_message(self.db, acc, box, uid, from_addr=sender, subject=subject, folder=folder,
                         body_text="plain")
        value = self.save(vendor_id="v1", url="  HTTPS://WWW.Shop.Example/account?x#y", folder="Shopping")
        self.assertEqual(value["message"], "Vendor created")

        def filed(key):
            return message(self.db, *key, "folder, updated_at")

        moved = {key: filed(key) for key in list(rows)[:4]}
        self.assertEqual({key: f for key, (f, _) in moved.items()}, {
            ("acc1", "INBOX", 1): "Shopping",            # the built-in Vendors rule, vendor's folder
            ("acc1", "INBOX", 2): "Shopping",            # a subdomain
            ("acc1", "Archive", 3): "Vendor Due & Pay",  # a higher built-in rule with a keyword
            ("acc2", "INBOX", 4): "Shopping"})
        times = {t for _, t in moved.values()}
        self.assertEqual(len(times), 1, "one re-sort time")
        self.assertRegex(times.pop(), NOW)
        for key in list(rows)[4:]:
            self.assertEqual(filed(key), ("INBOX", ""), key)

        # Saving again re-sorts again: with the vendor rule switched off the
        # plain vendor mail goes back to INBOX; other columns stay.
        self.d.value("sortingRulesToggle", {"id": "system-rule-vendors", "enabled": False})
        execute(self.db, "UPDATE mail_messages SET needs_reclassify = 0")
        self.save(vendor_id="v1", url="shop.example", folder="Shopping")
        self.assertEqual(message(self.db, "acc1", "INBOX", 1, FILED), ("INBOX", None, 0, "none", "", 0))
        self.assertEqual(message(self.db, "acc1", "Archive", 3, "folder"), ("Vendor Due & Pay",))

        # A URL whose normal form is empty saves the vendor and moves nothing.
        self.d.value("sortingRulesToggle", {"id": "system-rule-vendors", "enabled": True})
        seed_message(self.db, "acc1", "INBOX", 9, from_addr="a@https")
        self.assertEqual(self.save(vendor_id="v2", name="Scheme", url="https://")["message"], "Vendor created")
        self.assertEqual(message(self.db, "acc1", "INBOX", 9, "folder, updated_at"), ("INBOX", ""))

    def test_a_move_cancels_the_old_schedule_and_a_resort_never_schedules(self):
        # Mail of a sender blocked before: filed under "Blocked" by the
        # block rule, due for deletion.
        seed_message(self.db, "acc1", "INBOX", 1, from_addr="a@shop.example", folder="Blocked",
                     matched_rule_id="block-rule", auto_delete_days=10, delete_status="pending",
                     delete_after_at="2024-03-11T09:00:00+00:00", date="Fri, 01 Mar 2024 09:00:00 +0000")
        # Already where the re-sort puts it: written as it is, schedule kept.
        seed_message(self.db, "acc1", "INBOX", 2, from_addr="b@shop.example", folder="Vendors",
                     matched_rule_id="system-rule-vendors", auto_delete_days=3, delete_status="pending",
                     delete_after_at="2024-03-04T09:00:00+00:00")
        # A rule with retention days that the re-sort applies.
        self.d.value("sortingRulesUpsert", {"rule": {
            "id": "keep30", "name": "Newsletters", "description": "", "folder": "News",
            "keywords": '["newsletter"]', "match_from": False, "match_subject": True,
            "match_body": False, "require_trusted_vendor": True, "ai_enabled": False, "ai_prompt": "",
            "priority": 60, "enabled": True, "stop_on_match": False, "auto_delete_days": 30}})
        seed_message(self.db, "acc2", "INBOX", 3, from_addr="c@shop.example", subject="Our newsletter",
                     date="Fri, 01 Mar 2024 09:00:00 +0000")
        execute(self.db, "UPDATE mail_messages SET needs_reclassify = 0")

        self.save(vendor_id="v1", url="shop.example")
        self.assertEqual(message(self.db, "acc1", "INBOX", 1, FILED), ("Vendors", None, 0, "none", "", 0))
        self.assertEqual(message(self.db, "acc1", "INBOX", 2, FILED),
                         ("Vendors", "system-rule-vendors", 3, "pending", "2024-03-04T09:00:00+00:00", 0))
        self.assertRegex(message(self.db, "acc1", "INBOX", 2, "updated_at")[0], NOW)
        self.assertEqual(message(self.db, "acc2", "INBOX", 3, FILED), ("News", None, 0, "none", "", 0))


class VendorStores(unittest.TestCase):
    """Stores the commands cannot work on."""

    def test_a_store_that_cannot_open_fails_every_command(self):
        check_store_cannot_open(self, (("vendorsList", {}, {"vendors": []}),
                                       ("vendorsUpsert", {"vendor": vendor()}, {"vendor": None}),
                                       ("vendorsDelete", {"id": "x"}, {})))

    def test_a_list_that_cannot_be_prepared_or_run(self):
        check_list_cannot_prepare_or_run(self, "vendors", "folder", "vendorsList", "vendors")


if __name__ == "__main__":
    unittest.main()
