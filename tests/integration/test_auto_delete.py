"""The start-up deletion pass through vantaro-driver against the test
Dovecot: the exact commands each session sends (raw logs), one session per
account and mailbox, UID EXPUNGE with UIDPLUS and no plain EXPUNGE without
it (that is left to a prefetch's pass), rows removed only after the server confirmed, attempts and errors kept
otherwise, the 5-attempt and 100-row limits, and an account that failed
once not being tried again in the same pass."""

import os
import socket
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

from fakes import DROP, ScriptedImap  # noqa: E402
from jobs_support import FUTURE, PAST, DovecotUser, JobsCase, due, message_bytes  # noqa: E402
from mailtest import env  # noqa: E402
from store_seed import seed_rows  # noqa: E402
from support import query, try_execute  # noqa: E402

FAILURE = "delete_attempts, last_delete_error"


def after(second):
    """A due time `second` seconds after PAST: the pass takes the earliest first."""
    return f"2020-01-01T00:00:{second:02d}+00:00"


def closed_port():
    with socket.socket() as s:
        s.bind((env("VANTARO_TEST_HOST"), 0))
        return s.getsockname()[1]


class StartUpPass(JobsCase):

    def setUp(self):
        super().setUp()
        self.sweep = DovecotUser("jobs-sweep")
        self.sweep.reset("Archive")
        d = self.driver()
        self.account = self.add_account(d, self.sweep)
        d.close()

    def failures(self):
        """{uid: (delete_attempts, last_delete_error)} of every cached row."""
        return {uid: (n, error) for uid, n, error in query(self.db, f"SELECT uid, {FAILURE} FROM mail_messages")}

    def test_due_messages_go_in_one_session_and_others_stay(self):
        uids = self.sweep.save("INBOX", *(message_bytes(f"m{i}") for i in range(5)))
        self.sweep.flag_deleted("INBOX", uids[4])  # by another client
        seed_rows(self.db, [(uids[0], due(after(2))), (uids[1], due(after(3))), (uids[2], due(after(1))),
                            (uids[3], due(FUTURE)), (uids[4], due(""))], self.account)
        self.start_program()
        deleted = [uids[2], uids[0], uids[1]]
        self.assertEqual(self.sweep.sessions(commands=8), [
            ['SELECT "INBOX"']
            + [c for uid in deleted for c in (f"UID STORE {uid} +FLAGS (\\Deleted)", f"UID EXPUNGE {uid}")]
            + ["UNSELECT"]])
        self.assertEqual(sorted(self.sweep.messages("INBOX")), uids[3:])
        self.assertIn("\\Deleted", self.sweep.messages("INBOX")[uids[4]])
        self.assertEqual(self.rows(), [(uids[3],), (uids[4],)])
        self.assertRegex(query(self.db, "SELECT device_id FROM app_sync_state")[0][0], r"^[0-9a-f-]{36}$")

    def test_without_uidplus_the_message_stays_flagged_until_a_prefetch_pass(self):
        plain = DovecotUser("jobs-plain")
        plain.reset()
        d = self.driver()
        account = self.add_account(d, plain)
        d.close()
        uids = plain.save("INBOX", message_bytes("due"), message_bytes("listed"), message_bytes("theirs"))
        plain.flag_deleted("INBOX", uids[2])  # by another client
        seed_rows(self.db, [(uids[0], due()), (uids[1], {"subject": "listed"})], account)
        # No plain EXPUNGE at start-up: it would take the other client's
        # message too. The due one stays flagged, its row still due.
        self.start_program()
        self.assertEqual(plain.sessions(), [['SELECT "INBOX"', f"UID STORE {uids[0]} +FLAGS (\\Deleted)"]])
        messages = plain.messages("INBOX")
        self.assertEqual(sorted(messages), uids)
        self.assertEqual(["\\Deleted" in messages[uid] for uid in uids], [True, False, True])
        self.assertEqual(self.rows(f"uid, delete_status, {FAILURE}"),
                         [(uids[0], "pending", 0, ""), (uids[1], "none", 0, "")])
        # A prefetch's pass may expunge the whole mailbox, and finishes it.
        d = self.driver()
        result = d.value("imapPrefetchRawSources", {"accountId": account, "mailbox": "INBOX", "uids": [uids[1]]})
        self.assertEqual(result["fetched_count"], 1)
        self.assertEqual(sorted(plain.messages("INBOX")), [uids[1]])
        self.assertEqual(self.rows(), [(uids[1],)])

    def test_failures_keep_the_rows_with_an_attempt_and_the_error(self):
        d = self.driver()
        wrong = self.add_account(d, self.sweep, password="wrong")
        unreachable = self.add_account(d, host=env("VANTARO_TEST_HOST"), port=closed_port())
        d.close()
        seed_rows(self.db, [(1, due(after(1))), (2, due(after(2), delete_attempts=4))], wrong)
        seed_rows(self.db, [(3, due(after(3)))], unreachable)
        seed_rows(self.db, [(4, due(after(4)))], unreachable, "Archive")
        seed_rows(self.db, [(5, due(after(5)))], "no-such-account")
        seed_rows(self.db, [(6, due(after(6)))], self.account, "Gone")
        self.start_program()
        refused = "IMAP login failed: NO [AUTHENTICATIONFAILED] Authentication failed."
        failures = self.failures()
        self.assertEqual(failures[1], (1, refused))
        self.assertEqual(failures[2], (5, refused))
        # Both rows of the unreachable account carry the one connect error.
        self.assertEqual(failures[3], failures[4])
        self.assertEqual(failures[3][0], 1)
        self.assertTrue(failures[3][1].startswith("IMAP connect failed: "), failures[3])
        self.assertEqual(failures[5], (1, "Account not found: Query returned no rows"))
        self.assertEqual(failures[6][0], 1)
        self.assertTrue(failures[6][1].startswith("SELECT 'Gone' failed: NO "), failures[6])
        # Refused, the session is logged out (by the pool's thread) and not kept.
        self.assertEqual(self.sweep.sessions(commands=2), [['SELECT "Gone"', "LOGOUT"]])
        # Five failures: the row is no longer taken; the others are tried again.
        self.start_program()
        failures = self.failures()
        self.assertEqual([failures[uid][0] for uid in range(1, 7)], [2, 5, 2, 2, 2, 2])
        self.assertEqual(len(self.sweep.sessions(2)), 2)

    def test_a_hundred_rows_per_pass_oldest_first_and_no_session_when_none_is_due(self):
        seed_rows(self.db, [(uid, due(f"2020-01-01T00:{uid // 60:02d}:{uid % 60:02d}+00:00"))
                            for uid in range(150, 0, -1)], self.account)
        self.start_program()
        self.assertEqual(self.rows(), [(uid,) for uid in range(101, 151)])
        self.start_program()
        self.assertEqual(self.rows(), [])
        self.start_program()
        # SELECT, a STORE and an EXPUNGE a row, UNSELECT.
        self.assertEqual([len(s) for s in self.sweep.sessions(2, commands=304)], [1 + 200 + 1, 1 + 100 + 1])

    def test_the_store_is_free_while_the_server_answers(self):
        # The server answers STORE only after another connection has
        # written to the store: the work list is read and let go first.
        writes = []

        def write_then_answer():
            writes.append(try_execute(self.db, "UPDATE mail_messages SET subject = 'written meanwhile'", 0.5))
            return b"", "OK done"
        with ScriptedImap(answers={"UID STORE": write_then_answer}) as fake:
            d = self.driver()
            account = self.add_account(d, host=env("VANTARO_TEST_HOST"), port=fake.port)
            d.close()
            seed_rows(self.db, [(1, due(after(1))), (2, due(after(2)))], account)
            self.start_program()
        self.assertEqual(writes, ["ok", "ok"])
        self.assertEqual(self.rows(), [])

    def test_a_server_that_drops_the_connection_is_reached_once(self):
        with ScriptedImap(answers={"SELECT": DROP}) as fake:
            d = self.driver()
            dropping = self.add_account(d, host=env("VANTARO_TEST_HOST"), port=fake.port)
            d.close()
            seed_rows(self.db, [(1, due(after(1))), (2, due(after(2)))], dropping)
            seed_rows(self.db, [(3, due(after(3)))], dropping, "Archive")
            uid = self.sweep.save("INBOX", message_bytes("due"))[0]
            seed_rows(self.db, [(uid, due(after(4)))], self.account)
            self.start_program()
            self.assertEqual(fake.logins, 1)
        failures = query(self.db, f"SELECT uid, {FAILURE} FROM mail_messages ORDER BY uid")
        self.assertEqual(failures, [(n, 1, "SELECT 'INBOX' failed: connection closed by the server")
                                    for n in (1, 2, 3)])
        self.assertEqual(self.sweep.messages("INBOX"), {})


if __name__ == "__main__":
    unittest.main()
