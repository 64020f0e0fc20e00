"""The classification report (debugClassifyEmail) through the driver on
seeded rows: the text byte for byte, without evidence, with rule blocks,
with vendor and contact evidence, and for a message that is not cached."""

import unittest

from store_seed import StoreCase, seed_message


def rule(rule_id, name, folder, keywords, priority, match=(True, True, False), **extra):
    fields = {"id": rule_id, "name": name, "description": "", "folder": folder, "keywords": keywords,
              "match_from": match[0], "match_subject": match[1], "match_body": match[2],
              "require_trusted_vendor": False, "ai_enabled": False, "ai_prompt": "",
              "priority": priority, "enabled": True, "stop_on_match": False, "auto_delete_days": 0}
    fields.update(extra)
    return fields


def report(uid, sender, email, domain, subject, length, current, computed, contact="None",
           vendors="None", blocks=("None",)):
    return ("=== EMAIL DEBUG INFO ===\n"
            f"UID: {uid}\nFrom: {sender}\nSender Email: {email}\nSender Domain: {domain}\n"
            f"Subject: {subject}\nBody Length: {length} chars\nCurrent Folder: {current}\n"
            f"Computed Folder: {computed}\n\nContact Match: {contact}\n\nVendor Matches: {vendors}\n\n"
            "Rule Matches:\n" + "\n\n".join("  " + b for b in blocks) + "\n")


class ClassificationReport(StoreCase):

    def debug(self, uid, account="acc1", mailbox="INBOX"):
        return self.d.value("debugClassifyEmail", {"accountId": account, "mailbox": mailbox, "uid": uid})

    def add_rule(self, **fields):
        self.assertTrue(self.d.value("sortingRulesUpsert", {"rule": rule(**fields)})["ok"])

    def add_vendor(self, vendor_id, name, url, folder=""):
        self.assertTrue(self.d.value("vendorsUpsert", {"vendor": {
            "id": vendor_id, "vendor_name": name, "vendor_url": url, "folder": folder}})["ok"])

    def test_a_message_that_is_not_cached(self):
        seed_message(self.db, "acc1", "INBOX", 5, from_addr="a@b.test")
        for uid, account, mailbox in ((6, "acc1", "INBOX"), (5, "acc2", "INBOX"), (5, "acc1", "Archive")):
            self.assertEqual(self.debug(uid, account, mailbox),
                             {"ok": False, "message": "Email not found in cache: Query returned no rows"})

    def test_no_evidence(self):
        seed_message(self.db, "acc1", "INBOX", 4294967295, from_addr="Nobody <Nobody@Nowhere.Test>",
                     subject="hello", folder="Old")
        self.assertEqual(self.debug(4294967295), {"ok": True, "message": report(
            4294967295, "Nobody <Nobody@Nowhere.Test>", "Nobody@Nowhere.Test", "nowhere.test", "hello",
            0, "Old", "INBOX")})

    def test_rule_blocks_for_every_enabled_rule_with_a_keyword_found(self):
        self.add_vendor("v1", "Shop", " https://www.shop.example/x")
        self.add_vendor("v2", "Gone", "shop.example", "Elsewhere")
        self.add_vendor("v3", "Caps", "HTTPS://shop.example")  # its report form is "https:"
        self.add_vendor("v4", "Other", "other.test")
        self.d.value("vendorsDelete", {"id": "v2"})
        self.add_rule(rule_id="r1", name="Orders", folder="Orders", priority=70,
                      keywords='["order","Order","zzz"]')
        self.add_rule(rule_id="r2", name="Comma list", folder="C", priority=60, keywords="order, invoice")
        self.add_rule(rule_id="r3", name="Off", folder="Off", priority=65, keywords='["order"]', enabled=False)
        self.add_rule(rule_id="r4", name="Deleted", folder="D", priority=66, keywords='["order"]')
        self.d.value("sortingRulesDelete", {"id": "r4"})
        self.add_rule(rule_id="r5", name="Greeting", folder="Mail", priority=10, match=(False, False, True),
                      keywords='["GR\u00dcSSE","gr\u00fc\u00dfe"]', require_trusted_vendor=True)
        seed_message(self.db, "acc1", "INBOX", 9, from_addr="Shop Orders <Orders@Mail.Shop.Example>",
                     subject="Your ORDER and invoice", body_text="Gr\u00fc\u00dfe \u2013 5% off", folder="Old")

        blocks = [
            "Rule 'Orders' \u2192 'Orders'\n  Matched: order in From, Order in From\n"
            "  Fields: From=\u2713, Subject=\u2713, Body=\u2717\n  Requires Vendor: false, Has Vendor: true",
            "Rule 'Vendor Due and Pay' \u2192 'Vendor Due & Pay'\n  Matched: invoice in Subject\n"
            "  Fields: From=\u2713, Subject=\u2713, Body=\u2713\n  Requires Vendor: true, Has Vendor: true",
            "Rule 'Vendor Promotions' \u2192 'Vendor Promos'\n  Matched: % off in Body\n"
            "  Fields: From=\u2713, Subject=\u2713, Body=\u2713\n  Requires Vendor: true, Has Vendor: true",
            "Rule 'Greeting' \u2192 'Mail'\n  Matched: gr\u00fc\u00dfe in Body\n"
            "  Fields: From=\u2717, Subject=\u2717, Body=\u2713\n  Requires Vendor: true, Has Vendor: true",
        ]
        self.assertEqual(self.debug(9), {"ok": True, "message": report(
            9, "Shop Orders <Orders@Mail.Shop.Example>", "Orders@Mail.Shop.Example", "mail.shop.example",
            "Your ORDER and invoice", 14, "Old", "Orders", vendors="Shop", blocks=blocks)})

        # An empty keyword is found in every text that is tested.
        self.add_rule(rule_id="r6", name="Empty", folder="E", priority=5, match=(False, True, False),
                      keywords='[""]')
        self.assertTrue(self.debug(9)["message"].endswith(
            "\n\n  Rule 'Empty' \u2192 'E'\n  Matched:  in Subject\n"
            "  Fields: From=\u2717, Subject=\u2713, Body=\u2717\n  Requires Vendor: false, Has Vendor: true\n"))

    def test_vendor_folder_and_contact_evidence(self):
        self.add_vendor("v1", "Shop", "shop.example", "Shopping")
        self.add_vendor("v2", "Shop mail", "mail.shop.example")
        self.assertTrue(self.d.value("contactsUpsert", {"contact": {
            "id": "c1", "first_name": "", "last_name": "", "business_name": "", "email": "FRIEND@pals.test",
            "phone": "", "folder": " Pals "}})["ok"])
        seed_message(self.db, "acc2", "Archive", 1, from_addr="news@mail.shop.example", subject="Hello")
        seed_message(self.db, "acc2", "Archive", 2, from_addr="friend@pals.test", subject="Hi",
                     body_text="\u00e9\u00e9\u00e9", folder="Vendors")
        # The built-in Vendors rule (no keywords) is not listed, though it
        # decides: the first trusted vendor's folder.
        self.assertEqual(self.debug(1, "acc2", "Archive")["message"], report(
            1, "news@mail.shop.example", "news@mail.shop.example", "mail.shop.example", "Hello", 0,
            "INBOX", "Shopping", vendors="Shop, Shop mail"))
        self.assertEqual(self.debug(2, "acc2", "Archive")["message"], report(
            2, "friend@pals.test", "friend@pals.test", "pals.test", "Hi", 3, "Vendors", " Pals ",
            contact=" Pals "))

    def test_a_block_rule_outranks_the_contact_folder_and_says_so(self):
        self.assertTrue(self.d.value("contactsUpsert", {"contact": {
            "id": "c1", "first_name": "", "last_name": "", "business_name": "", "email": "ann@spam.test",
            "phone": "", "folder": "Pals"}})["ok"])
        self.add_rule(rule_id="b1", name="Block: spam.test", folder="Blocked", priority=999,
                      match=(True, False, False), keywords='["@spam.test", ".spam.test"]')
        seed_message(self.db, "acc1", "INBOX", 3, from_addr="Ann <ann@spam.test>", subject="Hi", folder="Pals")
        block = ("Rule 'Block: spam.test' \u2192 'Blocked'\n  Matched: @spam.test in From\n"
                 "  Fields: From=\u2713, Subject=\u2717, Body=\u2717\n  Requires Vendor: false, Has Vendor: false")
        self.assertEqual(self.debug(3)["message"], report(
            3, "Ann <ann@spam.test>", "ann@spam.test", "spam.test", "Hi", 0, "Pals", "Blocked",
            contact="Pals (outranked by rule 'Block: spam.test')", blocks=(block,)))


if __name__ == "__main__":
    unittest.main()
