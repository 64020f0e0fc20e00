"""The contact commands through the driver on a real store: the list and
its ordering, the upsert that stores what it gets, soft delete, refused
writes, and the re-sort of the cached mail of the contact's address and
domain that follows each save."""

import unittest

from store_seed import (NOW, UUID_V4, StoreCase, check_list_cannot_prepare_or_run,
                        check_store_cannot_open, message, refuse, seed_message)
from support import execute, query

FIELDS = ["id", "first_name", "last_name", "business_name", "email", "phone", "folder"]
FILED = "folder, matched_rule_id, auto_delete_days, delete_status, delete_after_at"


def contact(contact_id="", first="", last="", business="", email="", phone="", folder=""):
    return dict(zip(FIELDS, (contact_id, first, last, business, email, phone, folder)))


class ContactCommands(StoreCase):

    def save(self, **fields):
        return self.d.value("contactsUpsert", {"contact": contact(**fields)})

    def listed(self):
        value = self.d.value("contactsList")
        self.assertTrue(value["ok"], value)
        self.assertEqual(value["message"], f"Loaded {len(value['contacts'])} contacts")
        return value["contacts"]

    def test_save_list_and_delete(self):
        self.assertEqual(self.d.value("contactsList"),
                         {"ok": True, "message": "Loaded 0 contacts", "contacts": []})
        value = self.save()
        self.assertEqual(value["message"], "Contact created")
        self.assertRegex(value["contact"]["id"], UUID_V4)
        self.assertEqual(value["contact"], contact(contact_id=value["contact"]["id"]))
        self.assertEqual(list(value["contact"]), FIELDS)

        # The re-sort uses the address trimmed and lowered; the engine finds
        # no contact stored with surrounding spaces, so the rules decide.
        seed_message(self.db, "acc1", "INBOX", 1, from_addr="ana@example.com", folder="Work")
        exact = contact(contact_id=" c1 ", first=" Ana ", last="Diaz", email=" Ana@Example.COM ",
                        phone="+1 555", folder="  ")
        self.assertEqual(self.d.value("contactsUpsert", {"contact": exact}),
                         {"ok": True, "message": "Contact created", "contact": dict(exact, id="c1")})
        self.assertEqual(query(self.db, "SELECT first_name, email, folder FROM contacts WHERE id = 'c1'"),
                         [(" Ana ", " Ana@Example.COM ", "  ")])
        folder, resorted = message(self.db, "acc1", "INBOX", 1, "folder, updated_at")
        self.assertEqual(folder, "INBOX")
        self.assertRegex(resorted, NOW)
        created, updated, deleted, status, synced, device = query(
            self.db, "SELECT created_at, updated_at, deleted_at, sync_status, last_synced_at, "
                     "last_modified_device_id FROM contacts WHERE id = 'c1'")[0]
        self.assertRegex(created, NOW)
        self.assertEqual((updated, deleted, status, synced, device),
                         (created, None, "pending", None, self.device_id()))

        # Two contacts may share an address.
        self.save(contact_id="c2", first="Ana", email=" Ana@Example.COM ")
        self.save(contact_id="c3", business="  ", last="Zed")
        self.save(contact_id="c4", business="acme", first="b")
        self.save(contact_id="c5", business="ACME", first="a")
        self.save(contact_id="c6", last="bell", first="x")
        # Business names first (one of spaces included), then by last name,
        # first name and e-mail, ASCII case folded.
        self.assertEqual([c["id"] for c in self.listed()],
                         ["c3", "c5", "c4", value["contact"]["id"], "c2", "c6", "c1"])

        # Updates keep created_at and last_synced_at; a deleted contact is
        # revived by saving its id.
        execute(self.db, "UPDATE contacts SET created_at = 'created', last_synced_at = 'synced-at', "
                         "sync_status = 'synced' WHERE id = 'c1'")
        self.assertEqual(self.d.value("contactsDelete", {"id": " c1"}), {"ok": True, "message": "Contact deleted"})
        self.assertIn("c1", [c["id"] for c in self.listed()])
        self.assertEqual(self.d.value("contactsDelete", {"id": "c1"}), {"ok": True, "message": "Contact deleted"})
        self.assertNotIn("c1", [c["id"] for c in self.listed()])
        deleted, updated, status = query(self.db, "SELECT deleted_at, updated_at, sync_status "
                                                  "FROM contacts WHERE id = 'c1'")[0]
        self.assertRegex(deleted, NOW)
        self.assertEqual((updated, status), (deleted, "pending"))
        self.assertEqual(self.d.value("contactsDelete", {"id": "nope"}), {"ok": True, "message": "Contact deleted"})
        self.assertEqual(self.save(contact_id="c1", first="Back")["message"], "Contact updated")
        self.assertEqual(query(self.db, "SELECT first_name, deleted_at, created_at, last_synced_at "
                                        "FROM contacts WHERE id = 'c1'"), [("Back", None, "created", "synced-at")])

    def test_refused_writes_answer_with_their_texts_and_resort_nothing(self):
        self.save(contact_id="c1")
        seed_message(self.db, "acc1", "INBOX", 1, from_addr="ana@example.com")
        before = query(self.db, "SELECT * FROM contacts ORDER BY id")
        refuse(self.db, "refuse_insert", "INSERT", "contacts")
        refuse(self.db, "refuse_update", "UPDATE", "contacts")
        for cmd, args, text in (
                ("contactsUpsert", {"contact": contact(email="ana@example.com", folder="F")},
                 "Contact save failed: refused by test"),
                ("contactsUpsert", {"contact": contact(contact_id="c1", email="ana@example.com", folder="F")},
                 "Contact save failed: refused by test"),
                ("contactsDelete", {"id": "c1"}, "Contact delete failed: refused by test")):
            with self.subTest(args=args):
                expected = {"ok": False, "message": text}
                if cmd == "contactsUpsert":
                    expected["contact"] = None
                self.assertEqual(self.d.value(cmd, args), expected)
        self.assertEqual(query(self.db, "SELECT * FROM contacts ORDER BY id"), before)
        self.assertEqual(message(self.db, "acc1", "INBOX", 1, "folder, updated_at"), ("INBOX", ""))

    def test_unreadable_rows_are_left_out_of_the_list(self):
        self.save(contact_id="c1", first="Good")
        self.save(contact_id="c2", first="Bad")
        execute(self.db, "UPDATE contacts SET phone = x'00' WHERE id = 'c2'")
        self.assertEqual([c["id"] for c in self.listed()], ["c1"])

    def test_resort_takes_the_address_and_every_sender_of_its_domain(self):
        rows = {
            ("acc1", "INBOX", 1): ("Ana <ana@example.com>", "Work"),
            ("acc1", "Archive", 2): ("ANA@EXAMPLE.COM", "INBOX"),
            ("acc2", "INBOX", 3): ("bob@example.com", "Somewhere"),      # same domain: classified anew
            ("acc2", "INBOX", 4): ("carl@mail.example.com", "Elsewhere"),  # subdomain
            # Caught by the pre-filter only.
            ("acc1", "INBOX", 5): ("x@myexample.com", "Kept"),
            ("acc1", "INBOX", 6): ("example.com news <n@news.test>", "Kept"),
            # Carries the address in its sender text, at another address.
            ("acc1", "INBOX", 7): ('"ana@example.com" <list@lists.test>', "Kept"),
        }
        for (acc, box, uid), (sender, folder) in rows.items():
            seed_message(self.db, acc, box, uid, from_addr=sender, folder=folder)
        self.assertEqual(self.save(contact_id="c1", email="Ana@Example.COM", folder="Friends")["message"],
                         "Contact created")
        folders = {key: message(self.db, *key, "folder")[0] for key in rows}
        self.assertEqual(folders, {
            ("acc1", "INBOX", 1): "Friends", ("acc1", "Archive", 2): "Friends",
            ("acc2", "INBOX", 3): "INBOX", ("acc2", "INBOX", 4): "INBOX",
            ("acc1", "INBOX", 5): "Kept", ("acc1", "INBOX", 6): "Kept", ("acc1", "INBOX", 7): "INBOX"})
        times = {message(self.db, *key, "updated_at")[0] for key in list(rows)[:4] + [list(rows)[6]]}
        self.assertEqual(len(times), 1)
        self.assertEqual(message(self.db, "acc1", "INBOX", 5, "updated_at"), ("",))

    def test_addresses_without_at_sign_blank_folders_and_empty_addresses(self):
        seed_message(self.db, "acc1", "INBOX", 1, from_addr="Joanna Smith <js@corp.test>", folder="Old")
        seed_message(self.db, "acc1", "INBOX", 2, from_addr="other@corp.test", folder="Old")
        # No at sign: only senders whose text contains it are re-sorted, and
        # by the rules, as the contact matches no address.
        self.save(contact_id="c1", business="Joanna", email="JOANNA")
        self.assertEqual([message(self.db, "acc1", "INBOX", uid, "folder")[0] for uid in (1, 2)],
                         ["INBOX", "Old"])
        # A blank folder: the contact is saved as it is, its mail goes by the rules.
        execute(self.db, "UPDATE mail_messages SET folder = 'Old'")
        self.assertEqual(self.save(contact_id="c2", email="js@corp.test", folder="  ")["contact"]["folder"], "  ")
        self.assertEqual([message(self.db, "acc1", "INBOX", uid, "folder")[0] for uid in (1, 2)],
                         ["INBOX", "INBOX"])
        # No address at all: nothing is re-sorted.
        execute(self.db, "UPDATE mail_messages SET folder = 'Old', updated_at = ''")
        self.assertEqual(self.save(contact_id="c3", first="Only a name", email=" ")["message"], "Contact created")
        self.assertEqual(query(self.db, "SELECT DISTINCT folder, updated_at FROM mail_messages"), [("Old", "")])

    def test_a_rescued_sender_no_longer_has_mail_pending_deletion(self):
        seed_message(self.db, "acc1", "INBOX", 1, from_addr="friend@shop.example", folder="Blocked",
                     matched_rule_id="block-rule", auto_delete_days=10, delete_status="pending",
                     delete_after_at="2024-03-11T09:00:00+00:00")
        seed_message(self.db, "acc1", "INBOX", 2, from_addr="friend@shop.example", folder="Friends",
                     matched_rule_id=None, auto_delete_days=5, delete_status="pending",
                     delete_after_at="2024-03-06T09:00:00+00:00")
        self.save(contact_id="c1", email="friend@shop.example", folder="Friends")
        self.assertEqual(message(self.db, "acc1", "INBOX", 1, FILED), ("Friends", None, 0, "none", ""))
        self.assertEqual(message(self.db, "acc1", "INBOX", 2, FILED),
                         ("Friends", None, 5, "pending", "2024-03-06T09:00:00+00:00"))


class ContactStores(unittest.TestCase):
    """Stores the commands cannot work on."""

    def test_a_store_that_cannot_open_fails_every_command(self):
        check_store_cannot_open(self, (("contactsList", {}, {"contacts": []}),
                                       ("contactsUpsert", {"contact": contact()}, {"contact": None}),
                                       ("contactsDelete", {"id": "x"}, {})))

    def test_a_list_that_cannot_be_prepared_or_run(self):
        check_list_cannot_prepare_or_run(self, "contacts", "phone", "contactsList", "contacts")


if __name__ == "__main__":
    unittest.main()
