"""A sorting-rule save, toggle or delete killed with SIGKILL at moments
spread over its run, on a store of 200,000 cached rows: the rule change and
its re-classification mark of the cache commit together, so afterwards
either neither is there or both are, and the store is intact."""

import sqlite3
import time
import unittest

from jobs_support import JobsCase  # noqa: E402
from store_seed import seed_rows  # noqa: E402
from support import query  # noqa: E402


class KilledRuleChange(JobsCase):

    def test_rule_changes_and_their_cache_mark(self):
        rows = 200000
        d = self.driver()
        d.value("languageGet")
        d.close()
        seed_rows(self.db, [(uid, {"subject": f"s {uid}", "needs_reclassify": 0}) for uid in range(1, rows + 1)],
                  "acc")
        rule = {"id": "crash-rule", "name": "Crash", "description": "", "folder": "Moved", "keywords": "[]",
                "match_from": True, "match_subject": True, "match_body": False,
                "require_trusted_vendor": False, "ai_enabled": False, "ai_prompt": "", "priority": 5,
                "enabled": True, "stop_on_match": False, "auto_delete_days": 0}
        rule_sql = "SELECT enabled, deleted_at IS NULL FROM sorting_rules WHERE id = 'crash-rule'"
        # (command, arguments, the rule before, the rule once changed)
        changes = [
            ("sortingRulesUpsert", {"rule": rule}, [], [(1, 1)]),
            ("sortingRulesToggle", {"id": "crash-rule", "enabled": False}, [(1, 1)], [(0, 1)]),
            ("sortingRulesDelete", {"id": "crash-rule"}, [(0, 1)], [(0, 0)]),
        ]

        def marked():
            return query(self.db, "SELECT count(*) FROM mail_messages WHERE needs_reclassify = 1")[0][0]

        def restore(state):
            """The rule as in `state` and no row marked. A kill before the
            upsert's commit leaves no rule behind for the next change, so it
            is saved again first."""
            if state and not query(self.db, rule_sql):
                run("sortingRulesUpsert", {"rule": rule})
            conn = sqlite3.connect(self.db, timeout=30)
            if state:
                conn.execute("UPDATE sorting_rules SET enabled = ?, deleted_at = NULL WHERE id = 'crash-rule'",
                             (state[0][0],))
            else:
                conn.execute("DELETE FROM sorting_rules WHERE id = 'crash-rule'")
            conn.execute("UPDATE mail_messages SET needs_reclassify = 0")
            conn.commit()
            conn.close()

        def run(command, args, kill_after=None):
            """The command's time to its answer, or None when it was killed first."""
            d = self.driver()
            d.value("languageGet")
            started = time.monotonic()
            request = d.submit(command, args)
            if kill_after is None:
                status, value = d.wait_for(request, timeout=120)
                self.assertEqual((status, value["ok"]), ("resolved", True), value)
                return time.monotonic() - started
            time.sleep(kill_after)
            self.kill(d)
            return None

        outcomes = []
        for command, args, before, after in changes:
            restore(before)
            # An uncut run gives the span over which the kills are spread.
            span = run(command, args)
            self.assertEqual((query(self.db, rule_sql), marked()), (after, rows))
            for fraction in (0.15, 0.5, 0.85):
                restore(before)
                run(command, args, kill_after=span * fraction)
                self.assert_intact()
                state = (query(self.db, rule_sql), marked())
                self.assertIn(state, [(before, 0), (after, rows)], f"{command} killed at {fraction:.0%}")
                outcomes.append(state == (after, rows))
        self.assertIn(False, outcomes, "some kill came before a change was committed")



if __name__ == "__main__":
    unittest.main()
