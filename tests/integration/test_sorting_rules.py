"""The sorting-rule commands through the driver on a real store: the rule
record and list order, upsert by id (trimmed, new, revived), built-in rule
protection, the keyword rewrite, refused writes, and the re-classification
mark set exactly where a rule changed."""

import unittest

from store_seed import (NOW, UUID_V4, StoreCase, check_store_cannot_open, fresh_schema,
                        prepared_store, refuse, seed_message)
from support import Driver, execute, query

KEYS = ["id", "name", "description", "folder", "keywords", "match_from", "match_subject",
        "match_body", "require_trusted_vendor", "ai_enabled", "ai_prompt", "priority", "enabled",
        "stop_on_match", "auto_delete_days", "is_system"]

DUE_PAY_KEYWORDS = ('["bill","payment due","payment has been","payment is on","payment reminder",'
                    '"invoice due","invoice","balance owed","balance due","account statement",'
                    '"amount owed","outstanding balance"]')


def rule_input(**overrides):
    """A SortingRuleInput as the page sends it (is_system included; ignored)."""
    rule = {"id": "", "name": "Receipts", "description": "shop mail", "folder": "Receipts",
            "keywords": '["receipt","order"]', "match_from": True, "match_subject": True,
            "match_body": False, "require_trusted_vendor": False, "ai_enabled": False,
            "ai_prompt": "", "priority": 10, "enabled": True, "stop_on_match": False,
            "auto_delete_days": 0, "is_system": True}
    rule.update(overrides)
    return rule


def returned(rule, rule_id):
    """The rule a successful upsert answers with: the input, the final id,
    is_system false."""
    return dict(rule, id=rule_id, is_system=False)


class SortingRuleCommands(StoreCase):

    def rules(self):
        value = self.d.value("sortingRulesList")
        self.assertTrue(value["ok"], value)
        self.assertEqual(value["message"], f"Loaded {len(value['rules'])} sorting rules")
        return value["rules"]

    def upsert(self, rule):
        return self.d.value("sortingRulesUpsert", {"rule": rule})

    def marks(self):
        return [m for (m,) in query(self.db, "SELECT needs_reclassify FROM mail_messages "
                                             "ORDER BY account_id, mailbox, uid")]

    def seed_cache(self):
        seed_message(self.db, "acc1", "INBOX", 1)
        seed_message(self.db, "acc1", "Archive", 2, needs_reclassify=1)
        seed_message(self.db, "acc2", "INBOX", 3)

    def unmark(self):
        execute(self.db, "UPDATE mail_messages SET needs_reclassify = 0")

    def test_built_in_rules_are_listed_as_records(self):
        rules = self.rules()
        self.assertEqual(len(rules), 3)
        self.assertEqual(list(rules[0]), KEYS)
        self.assertEqual(rules[0], {
            "id": "system-rule-vendor-due-pay", "name": "Vendor Due and Pay",
            "description": "Finds bills, payment reminders, and due notices",
            "folder": "Vendor Due & Pay", "keywords": DUE_PAY_KEYWORDS, "match_from": True,
            "match_subject": True, "match_body": True, "require_trusted_vendor": True,
            "ai_enabled": False, "ai_prompt": "", "priority": 50, "enabled": True,
            "stop_on_match": False, "auto_delete_days": 0, "is_system": True})
        self.assertEqual([(r["id"], r["priority"], r["ai_enabled"], r["match_body"]) for r in rules], [
            ("system-rule-vendor-due-pay", 50, False, True),
            ("system-rule-vendor-promotions", 49, True, True),
            ("system-rule-vendors", 48, False, False)])
        self.assertEqual(len(rules[1]["ai_prompt"]), 220)
        self.assertEqual(rules[2]["keywords"], "[]")

    def test_list_order_narrowed_priority_and_unreadable_rows(self):
        for name, priority in (("alpha", 48), ("Zeta", 48), ("beta", 49), ("low", -5)):
            self.upsert(rule_input(name=name, priority=priority))
        listed = [(r["name"], r["priority"]) for r in self.rules()]
        self.assertEqual(listed, [("Vendor Due and Pay", 50), ("Vendor Promotions", 49),
                                  ("beta", 49), ("Vendors", 48), ("Zeta", 48), ("alpha", 48),
                                  ("low", -5)])

        # A stored priority beyond 32 bits is shown by its low 32 bits; a
        # row whose values do not convert is left out without an error.
        execute(self.db, "UPDATE sorting_rules SET priority = 4294967297 WHERE name = 'low'")
        execute(self.db, "UPDATE sorting_rules SET match_body = 'yes' WHERE name = 'alpha'")
        execute(self.db, "UPDATE sorting_rules SET deleted_at = 'x' WHERE name = 'beta'")
        listed = [(r["name"], r["priority"]) for r in self.rules()]
        self.assertEqual(listed[0], ("low", 1), "ordered by the stored value")
        self.assertNotIn("alpha", [n for n, _ in listed])
        self.assertNotIn("beta", [n for n, _ in listed])

    def test_upsert_creates_updates_and_revives_by_trimmed_id(self):
        device = self.device_id()
        new = rule_input(id="  \t ", keywords="receipt, order,", priority=-3, auto_delete_days=-1)
        value = self.upsert(new)
        self.assertEqual(value["message"], "Rule created")
        self.assertTrue(value["ok"])
        rule_id = value["rule"]["id"]
        self.assertRegex(rule_id, UUID_V4)
        self.assertEqual(value["rule"], returned(new, rule_id))
        self.assertEqual(list(value["rule"]), KEYS)
        stored = query(self.db, "SELECT keywords, priority, auto_delete_days, is_system, created_at, "
                                "updated_at, deleted_at, sync_status, last_synced_at, "
                                "last_modified_device_id FROM sorting_rules WHERE id = ?1", (rule_id,))[0]
        self.assertEqual(stored[:4], ("receipt, order,", -3, -1, 0))
        self.assertRegex(stored[4], NOW)
        self.assertEqual(stored[5:], (stored[4], None, "pending", None, device))

        # A chosen id is used trimmed, also when no row has it yet.
        padded = rule_input(id="  r1 ", name="First")
        self.assertEqual(self.upsert(padded), {"ok": True, "message": "Rule created",
                                               "rule": returned(padded, "r1")})
        execute(self.db, "UPDATE sorting_rules SET sync_status = 'synced', "
                         "last_synced_at = 'sync-time', created_at = 'created' WHERE id = 'r1'")
        changed = rule_input(id="r1", name="Second", match_from=False, enabled=False)
        self.assertEqual(self.upsert(changed), {"ok": True, "message": "Rule updated",
                                                "rule": returned(changed, "r1")})
        self.assertEqual([r for r in self.rules() if r["id"] == "r1"], [returned(changed, "r1")])

        # Saving the id of a deleted rule brings it back and keeps what the
        # update does not set.
        self.assertEqual(self.d.value("sortingRulesDelete", {"id": "r1"}),
                         {"ok": True, "message": "Rule deleted"})
        self.assertNotIn("r1", [r["id"] for r in self.rules()])
        self.assertEqual(self.upsert(rule_input(id="r1", name="Third"))["message"], "Rule updated")
        self.assertEqual(query(self.db, "SELECT name, deleted_at, created_at, last_synced_at, "
                                        "sync_status, is_system FROM sorting_rules WHERE id = 'r1'"),
                         [("Third", None, "created", "sync-time", "pending", 0)])

    def test_built_in_rules_can_be_edited_only_until_the_next_open_and_never_deleted(self):
        edit = rule_input(id="system-rule-vendors", name="Mine", folder="Elsewhere", priority=1,
                          enabled=False)
        value = self.upsert(edit)
        self.assertEqual(value, {"ok": True, "message": "Rule updated",
                                 "rule": returned(edit, "system-rule-vendors")})
        vendors_rule = [r for r in self.rules() if r["id"] == "system-rule-vendors"][0]
        self.assertEqual((vendors_rule["name"], vendors_rule["folder"], vendors_rule["priority"],
                          vendors_rule["enabled"], vendors_rule["is_system"]),
                         ("Vendors", "Vendors", 48, False, True))
        self.assertEqual(query(self.db, "SELECT sync_status FROM sorting_rules "
                                        "WHERE id = 'system-rule-vendors'"), [("pending",)])

        self.assertEqual(self.d.value("sortingRulesToggle",
                                      {"id": "system-rule-vendor-due-pay", "enabled": False}),
                         {"ok": True, "message": "Rule disabled"})
        self.assertFalse(self.rules()[0]["enabled"], "the built-in rows keep the user's switch")

        before = query(self.db, "SELECT * FROM sorting_rules ORDER BY id")
        # Also a deleted built-in rule stays protected.
        execute(self.db, "UPDATE sorting_rules SET deleted_at = 'gone' WHERE id = 'system-rule-vendors'")
        for rule_id in ("system-rule-vendor-due-pay", "system-rule-vendors"):
            self.assertEqual(self.d.value("sortingRulesDelete", {"id": rule_id}), {
                "ok": False, "message": "Cannot delete system rules. Disable them instead."})
        execute(self.db, "UPDATE sorting_rules SET deleted_at = NULL WHERE id = 'system-rule-vendors'")
        self.assertEqual(query(self.db, "SELECT * FROM sorting_rules ORDER BY id"), before)

    def test_toggle_delete_and_keyword_rewrite(self):
        self.upsert(rule_input(id="r1"))
        execute(self.db, "UPDATE sorting_rules SET sync_status = 'synced', updated_at = 'old', "
                         "last_modified_device_id = 'other'")
        for enabled, message in ((False, "Rule disabled"), (True, "Rule enabled")):
            self.assertEqual(self.d.value("sortingRulesToggle", {"id": "r1", "enabled": enabled}),
                             {"ok": True, "message": message})
            self.assertEqual(query(self.db, "SELECT enabled FROM sorting_rules WHERE id = 'r1'"),
                             [(int(enabled),)])
        status, updated, device = query(self.db, "SELECT sync_status, updated_at, "
                                                 "last_modified_device_id FROM sorting_rules "
                                                 "WHERE id = 'r1'")[0]
        self.assertEqual((status, device), ("pending", self.device_id()))
        self.assertRegex(updated, NOW)

        for keywords, text in ((["a", "b"], '["a","b"]'), ([], "[]"),
                               (['say "hi"', "back\\slash", "tab\t", "Ünï"],
                                '["say \\"hi\\"","back\\\\slash","tab\\t","Ünï"]')):
            self.assertEqual(self.d.value("sortingRulesFixKeywords", {"id": "r1", "keywords": keywords}),
                             {"ok": True, "message": "Fixed keywords: " + text})
            self.assertEqual(query(self.db, "SELECT keywords FROM sorting_rules WHERE id = 'r1'"),
                             [(text,)])
        self.assertEqual(len('["a","b"]'), 9)

        # Ids are used untrimmed: " r1" is another id and changes nothing.
        before = query(self.db, "SELECT * FROM sorting_rules ORDER BY id")
        self.assertEqual(self.d.value("sortingRulesToggle", {"id": " r1", "enabled": False}),
                         {"ok": True, "message": "Rule disabled"})
        self.assertEqual(self.d.value("sortingRulesFixKeywords", {"id": " r1", "keywords": ["x"]}),
                         {"ok": True, "message": 'Fixed keywords: ["x"]'})
        self.assertEqual(self.d.value("sortingRulesDelete", {"id": " r1"}),
                         {"ok": True, "message": "Rule deleted"})
        self.assertEqual(query(self.db, "SELECT * FROM sorting_rules ORDER BY id"), before)

        self.assertEqual(self.d.value("sortingRulesDelete", {"id": "r1"}),
                         {"ok": True, "message": "Rule deleted"})
        enabled, deleted, updated = query(self.db, "SELECT enabled, deleted_at, updated_at "
                                                   "FROM sorting_rules WHERE id = 'r1'")[0]
        self.assertEqual((enabled, deleted), (1, updated))
        # A deleted rule is neither switched nor rewritten.
        deleted_row = query(self.db, "SELECT * FROM sorting_rules WHERE id = 'r1'")
        self.d.value("sortingRulesToggle", {"id": "r1", "enabled": False})
        self.d.value("sortingRulesFixKeywords", {"id": "r1", "keywords": ["z"]})
        self.assertEqual(query(self.db, "SELECT * FROM sorting_rules WHERE id = 'r1'"), deleted_row)

    def test_every_rule_change_and_nothing_else_marks_the_cache(self):
        self.seed_cache()
        self.upsert(rule_input(id="r1"))
        self.assertEqual(self.marks(), [1, 1, 1])

        cases = [
            ("update", "sortingRulesUpsert", {"rule": rule_input(id="r1", name="N")}, True),
            ("toggle", "sortingRulesToggle", {"id": "r1", "enabled": False}, True),
            ("toggle of an unknown id", "sortingRulesToggle", {"id": "nope", "enabled": True}, True),
            ("delete of an unknown id", "sortingRulesDelete", {"id": "nope"}, True),
            ("keyword rewrite", "sortingRulesFixKeywords", {"id": "r1", "keywords": ["a"]}, False),
            ("list", "sortingRulesList", {}, False),
            ("refused delete", "sortingRulesDelete", {"id": "system-rule-vendors"}, False),
            ("delete", "sortingRulesDelete", {"id": "r1"}, True),
        ]
        for label, cmd, args, marks in cases:
            with self.subTest(label):
                self.unmark()
                self.assertTrue(self.d.call(cmd, args)[0] == "resolved")
                self.assertEqual(self.marks(), [1, 1, 1] if marks else [0, 0, 0])

        # Refused arguments write and mark nothing.
        self.unmark()
        before = query(self.db, "SELECT * FROM sorting_rules ORDER BY id")
        incomplete = rule_input(id="r9")
        del incomplete["folder"]
        for bad in (incomplete, rule_input(id="r9", priority=1.5), rule_input(id="r9", priority=2**31),
                    rule_input(id="r9", enabled=None)):
            status, value = self.d.call("sortingRulesUpsert", {"rule": bad})
            self.assertEqual(status, "rejected")
            self.assertTrue(value.startswith("invalid args `rule` for command `sortingRulesUpsert`: "), value)
        self.assertIn("missing field `folder`", self.d.call("sortingRulesUpsert", {"rule": incomplete})[1])
        self.assertEqual(query(self.db, "SELECT * FROM sorting_rules ORDER BY id"), before)
        self.assertEqual(self.marks(), [0, 0, 0])

        # A mark that cannot be written undoes the change with it: a rule
        # changed without its mark would never re-sort the cached mail.
        refuse(self.db, "refuse_mark", "UPDATE OF needs_reclassify", "mail_messages")
        rule_sql = "SELECT * FROM sorting_rules WHERE id = 'system-rule-vendors'"
        before = query(self.db, rule_sql)
        self.assertEqual(self.d.value("sortingRulesToggle", {"id": "system-rule-vendors", "enabled": False}),
                         {"ok": False, "message": "Failed to toggle rule: refused by test"})
        self.assertEqual(query(self.db, rule_sql), before)
        self.assertEqual(self.marks(), [0, 0, 0])

    def test_refused_writes_answer_with_their_texts_and_mark_nothing(self):
        self.seed_cache()
        self.upsert(rule_input(id="r1"))
        self.unmark()
        before = query(self.db, "SELECT * FROM sorting_rules ORDER BY id")
        # The built-in rows the next open writes are let through.
        user_rows = "NEW.id NOT LIKE 'system-rule-%'"
        refuse(self.db, "refuse_insert", "INSERT", "sorting_rules", user_rows)
        refuse(self.db, "refuse_update", "UPDATE", "sorting_rules", user_rows)
        for cmd, args, text in (
                ("sortingRulesUpsert", {"rule": rule_input()}, "Failed to save rule: refused by test"),
                ("sortingRulesUpsert", {"rule": rule_input(id="r1")}, "Failed to save rule: refused by test"),
                ("sortingRulesToggle", {"id": "r1", "enabled": False}, "Failed to toggle rule: refused by test"),
                ("sortingRulesDelete", {"id": "r1"}, "Failed to delete rule: refused by test"),
                ("sortingRulesFixKeywords", {"id": "r1", "keywords": []}, "Failed: refused by test")):
            with self.subTest(cmd=cmd, args=args):
                expected = {"ok": False, "message": text}
                if cmd == "sortingRulesUpsert":
                    expected["rule"] = None
                self.assertEqual(self.d.value(cmd, args), expected)
        self.assertEqual(query(self.db, "SELECT * FROM sorting_rules ORDER BY id"), before)
        self.assertEqual(self.marks(), [0, 0, 0])


class SortingRuleStores(unittest.TestCase):
    """Stores the commands cannot work on."""

    def test_a_store_that_cannot_open_fails_every_command(self):
        check_store_cannot_open(self, (
            ("sortingRulesList", {}, {"rules": []}),
            ("sortingRulesUpsert", {"rule": rule_input()}, {"rule": None}),
            ("sortingRulesToggle", {"id": "x", "enabled": True}, {}),
            ("sortingRulesDelete", {"id": "x"}, {}),
            ("sortingRulesFixKeywords", {"id": "x", "keywords": []}, {})))

    def test_a_list_that_cannot_be_prepared(self):
        # Rule names under a collation this program does not have: the
        # store opens, but the list's ORDER BY name cannot be prepared.
        table = fresh_schema()["sorting_rules"].replace("name TEXT NOT NULL",
                                                        "name TEXT NOT NULL COLLATE test_order")
        self.assertIn("COLLATE test_order", table)
        with Driver(data_home=prepared_store(self, table, collation="test_order")) as d:
            self.assertEqual(d.value("sortingRulesList"), {
                "ok": False, "message": "Failed to prepare query: no such collation sequence: test_order",
                "rules": []})


if __name__ == "__main__":
    unittest.main()
