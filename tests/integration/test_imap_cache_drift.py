"""The cached list follows the server: flags changed and messages removed
by another client (another device, a server-side filter, a command of ours
that was cut short) show at the next header fetch, in its answer and in the
cache. Run once as a Dovecot user whose sessions announce CONDSTORE and
QRESYNC (the SELECT names what changed) and once as one whose sessions
announce neither (the fetch compares the listed rows itself)."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

from jobs_support import DovecotUser, JobsCase, message_bytes  # noqa: E402
from support import execute, query  # noqa: E402

OTHER = "Elsewhere"


class Drift:
    USER = ""

    def setUp(self):
        super().setUp()
        self.user = DovecotUser(self.USER)
        self.user.reset(OTHER)
        self.uids = self.user.save("INBOX", *(message_bytes(f"M{n}") for n in range(1, 7)))
        self.user.doveadm("flags add", "\\Seen", "mailbox", "INBOX", "uid", str(self.uids[2]))
        self.d = self.driver()
        self.account = self.add_account(self.d, self.user)
        self.listed = self.fetch()

    def fetch(self, mailbox="INBOX", limit=0):
        result = self.d.value("imapFetchHeaders", {"accountId": self.account, "mailbox": mailbox, "limit": limit})
        self.assertTrue(result["ok"], result)
        return {h["subject"]: (h["seen"], h["flagged"]) for h in result["headers"]}

    def cached(self, mailbox="INBOX"):
        return {s: (bool(seen), bool(flagged)) for s, seen, flagged in query(
            self.db, "SELECT subject, seen, flagged FROM mail_messages WHERE mailbox = ?1", (mailbox,))}

    def elsewhere(self, command, *args):
        self.user.doveadm(command, *args)

    def test_flags_changed_and_messages_removed_elsewhere_show_at_the_next_fetch(self):
        u = self.uids
        self.assertEqual(self.listed, {"M1": (False, False), "M2": (False, False), "M3": (True, False),
                                       "M4": (False, False), "M5": (False, False), "M6": (False, False)})
        self.elsewhere("flags add", "\\Seen", "mailbox", "INBOX", "uid", str(u[0]))
        self.elsewhere("flags add", "\\Flagged", "mailbox", "INBOX", "uid", str(u[1]))
        self.elsewhere("flags remove", "\\Seen", "mailbox", "INBOX", "uid", str(u[2]))
        self.elsewhere("expunge", "mailbox", "INBOX", "uid", str(u[3]))
        self.elsewhere("move", OTHER, "mailbox", "INBOX", "uid", str(u[4]))
        want = {"M1": (True, False), "M2": (False, True), "M3": (False, False), "M6": (False, False)}
        self.assertEqual(self.fetch(), want)
        self.assertEqual(self.cached(), want)
        # The moved message is listed where it went.
        self.assertEqual(self.fetch(OTHER), {"M5": (False, False)})
        # And a fetch after that changes nothing more.
        self.assertEqual(self.fetch(), want)

    def test_what_a_command_cut_short_left_in_the_cache_is_corrected(self):
        u = self.uids
        # A mark-all-read and a move that reached the server but not the
        # cache (the program was killed in between): the server holds them
        # all read and one message moved, the cache as it was.
        self.elsewhere("flags add", "\\Seen", "mailbox", "INBOX", "all")
        self.elsewhere("move", OTHER, "mailbox", "INBOX", "uid", str(u[1]))
        self.assertEqual(self.cached(), self.listed)
        want = {s: (True, False) for s in ("M1", "M3", "M4", "M5", "M6")}
        self.assertEqual(self.fetch(), want)
        self.assertEqual(self.cached(), want)

    def test_rows_older_than_the_list_are_compared_too(self):
        u = self.uids
        # The list shows the newest two; the four older cached rows are
        # compared in the first fetch of the next start of the program.
        self.d.close()
        self.d = self.driver()
        self.elsewhere("flags add", "\\Flagged", "mailbox", "INBOX", "uid", str(u[0]))
        self.elsewhere("expunge", "mailbox", "INBOX", "uid", str(u[1]))
        self.assertEqual(self.fetch(limit=2), {"M5": (False, False), "M6": (False, False)})
        self.assertEqual(self.cached(), {"M1": (False, True), "M3": (True, False), "M4": (False, False),
                                         "M5": (False, False), "M6": (False, False)})

    def test_new_mail_is_listed_after_a_move_into_its_mailbox(self):
        # Another client delivers M7 to INBOX; before the next fetch the user
        # files a message from Elsewhere back into INBOX, whose row the move
        # caches above M7's UID.
        self.user.save(OTHER, message_bytes("Filed"))
        self.assertEqual(self.fetch(OTHER), {"Filed": (False, False)})
        self.user.save("INBOX", message_bytes("M7"))
        [filed] = [h["uid"] for h in self.d.value("imapLoadCachedHeaders", {
            "accountId": self.account, "mailbox": OTHER, "limit": 0})["headers"]]
        moved = self.d.value("imapMoveMessages", {"accountId": self.account, "mailbox": OTHER,
                                                  "uids": [filed], "targetMailbox": "INBOX"})
        self.assertTrue(moved["ok"], moved)
        listed = self.fetch()
        self.assertIn("M7", listed)
        self.assertIn("Filed", listed)
        self.assertEqual(len(listed), len(self.user.messages("INBOX")))
        self.assertEqual(set(self.cached()), set(listed))

    def test_messages_removed_elsewhere_make_room_for_the_next_older_ones(self):
        # A list of the newest three; two of them are expunged on a phone.
        self.d.value("imapClearCache", {"accountId": self.account, "mailbox": "INBOX"})
        self.assertEqual(set(self.fetch(limit=3)), {"M4", "M5", "M6"})
        self.elsewhere("expunge", "mailbox", "INBOX", "uid", f"{self.uids[4]}:{self.uids[5]}")
        self.assertEqual(self.fetch(limit=3), {"M2": (False, False), "M3": (True, False), "M4": (False, False)})

    def test_rows_planted_between_two_runs_are_put_right_by_the_next_run_first_fetch(self):
        # While the program is not running, the store gains a row of a
        # message the server does not have and flags the server does not
        # hold (an edit of the store, a second instance's mistake).
        u = self.uids
        self.d.close()
        execute(self.db, "INSERT INTO mail_messages (account_id, mailbox, uid, subject) "
                         "VALUES (?1, 'INBOX', ?2, 'Planted')", (self.account, u[-1] + 40))
        execute(self.db, "UPDATE mail_messages SET seen = 1 WHERE uid = ?1", (u[0],))
        execute(self.db, "UPDATE mail_messages SET flagged = 1, seen = 0 WHERE uid = ?1", (u[2],))
        self.d = self.driver()
        self.assertEqual(self.fetch(), self.listed)
        self.assertEqual(self.cached(), self.listed)

    def test_a_store_of_an_older_build_keeps_its_rows_and_is_brought_in_line(self):
        # A store written before the mod-sequence and the fetch's own state
        # were kept has no table for either.
        self.d.close()
        execute(self.db, "DROP TABLE mailbox_mod_sequence")
        execute(self.db, "DROP TABLE mailbox_sync_state")
        self.elsewhere("flags add", "\\Flagged", "mailbox", "INBOX", "uid", str(self.uids[5]))
        self.d = self.driver()
        loaded = self.d.value("imapLoadCachedHeaders", {"accountId": self.account, "mailbox": "INBOX", "limit": 0})
        self.assertEqual(len(loaded["headers"]), 6)
        self.assertEqual(self.fetch(), dict(self.listed, M6=(False, True)))

    def test_a_fetch_with_nothing_changed_sends_no_more_commands_than_before(self):
        # Two fetches on the session the first fetch left in the pool; before,
        # each took a SELECT and a FETCH of the newest UIDs.
        sent = []
        for _ in range(2):
            self.user.log.start()
            self.assertEqual(self.fetch(), self.listed)
            [commands] = self.user.sessions(1, commands=1)
            sent.append(commands)
        self.assertEqual(sent, self.no_change_commands())
        # New mail still comes with the next fetch.
        self.user.save("INBOX", message_bytes("M7"))
        self.assertIn("M7", self.fetch())


class WithQresync(Drift, JobsCase):
    USER = "drift-qresync"

    def no_change_commands(self):
        # The SELECT alone says nothing changed since the kept mod-sequence
        # (QRESYNC was enabled in the session by the first fetch).
        [(validity, modseq)] = query(self.db, "SELECT uid_validity, highest_modseq FROM mailbox_mod_sequence "
                                              "WHERE mailbox = 'INBOX'")
        return [[f'SELECT "INBOX" (QRESYNC ({validity} {modseq} {self.uids[0]}:{self.uids[-1]}))']] * 2


class WithoutCondstore(Drift, JobsCase):
    USER = "drift-plain"

    def no_change_commands(self):
        # SELECT and one FETCH, as before; the FETCH now also brings the flags.
        return [['SELECT "INBOX"', "FETCH 1:6 (UID FLAGS)"]] * 2

    def test_nothing_kept_without_mod_sequences(self):
        self.assertEqual(query(self.db, "SELECT COUNT(*) FROM mailbox_mod_sequence"), [(0,)])


if __name__ == "__main__":
    unittest.main()
