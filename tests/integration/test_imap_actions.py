"""imapSetFlags, imapMarkAllRead, imapMoveMessages and imapDeleteMessage
through vantaro-driver against the test Dovecot (user `actions`, and
`nomove`, which announces neither MOVE nor UIDPLUS), with a scripted fake
for the refusals Dovecot cannot be made to give. After every action the
flags on the server (doveadm fetch) and in the cache are compared."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import fakes  # noqa: E402
import mailtest  # noqa: E402
from mail_accounts import MailUserTestCase, add_account, cache_row, cached  # noqa: E402
from support import execute, wait_until  # noqa: E402

SEEN, FLAGGED, DELETED = "\\Seen", "\\Flagged", "\\Deleted"
DATE = "Fri, 01 Mar 2024 23:30:00 -0500"


def row(uid, action, detail):
    return {"uid": uid, "action": action, "detail": detail}


def refused_row(uid, command):
    """The error row of a command the fake refused."""
    return row(uid, "error", f"uid_store failed: NO [SERVERBUG] Refused: {command}")


class MailboxActions(MailUserTestCase):
    user = "actions"

    def setUp(self):
        super().setUp()
        self.account = add_account(self.d, self.user, self.password)

    def save(self, count, mailbox="INBOX"):
        if mailbox != "INBOX" and mailbox not in mailtest.doveadm(
                "mailbox", "list", "-u", self.user).split("\n"):
            mailtest.doveadm("mailbox", "create", "-u", self.user, mailbox)
        return [mailtest.save(self.user, mailbox, f"{mailbox} message {i}") for i in range(count)]

    def call(self, cmd, **args):
        return self.d.value(cmd, {"accountId": self.account, **args})

    def server_flags(self, mailbox="INBOX"):
        return mailtest.server_flags(self.user, mailbox)

    def cache_flags(self, mailbox="INBOX"):
        return cached(self.d, self.account, mailbox)

    def assertCacheAgrees(self, mailbox="INBOX"):
        """Every cached row shows the server's \\Seen and \\Flagged."""
        server = self.server_flags(mailbox)
        for uid, (seen, flagged) in self.cache_flags(mailbox).items():
            self.assertIn(uid, server, f"cached UID {uid} is not on the server")
            self.assertEqual((seen, flagged), (int(SEEN in server[uid]), int(FLAGGED in server[uid])),
                             f"UID {uid}")

    def commands_sent(self):
        return mailtest.sent_commands(self.user)


class FlagCommands(MailboxActions):
    def test_each_action_changes_server_and_cache_alike(self):
        uids = self.save(3)
        for uid in uids[:2]:  # the third message has no cached row
            cache_row(self.d, self.account, "INBOX", uid, subject="cached")
        table = [
            ("flag", "flagged", "+FLAGS (\\Flagged)"),
            ("mark_read", "seen", "+FLAGS (\\Seen)"),
            ("unflag", "unflagged", "-FLAGS (\\Flagged)"),
            ("mark_unread", "unseen", "-FLAGS (\\Seen)"),
        ]
        expected_flags = {"flag": {FLAGGED}, "mark_read": {SEEN, FLAGGED}, "unflag": {SEEN},
                          "mark_unread": set()}
        for action, row_action, change in table:
            with self.subTest(action):
                result = self.call("imapSetFlags", mailbox="INBOX", uids=uids, action=action)
                self.assertEqual(result, {
                    "ok": True, "message": "Flags updated", "mailbox": "INBOX",
                    "rows": [{"uid": u, "action": row_action, "detail": change} for u in uids]})
                self.assertEqual(self.server_flags(), {u: expected_flags[action] for u in uids})
                self.assertCacheAgrees()
                self.assertEqual(sorted(self.cache_flags()), uids[:2])  # no row was made

    def test_unknown_actions_and_empty_lists_send_no_store(self):
        uids = self.save(3)
        for action in ("Mark_Read", "MARK_READ", "seen", ""):
            with self.subTest(action):
                result = self.call("imapSetFlags", mailbox="INBOX", uids=uids, action=action)
                self.assertEqual(result, {
                    "ok": False, "message": "Flags update completed with errors", "mailbox": "INBOX",
                    "rows": [{"uid": u, "action": "error", "detail": "unknown action"} for u in uids]})
        self.assertEqual(self.call("imapSetFlags", mailbox="INBOX", uids=[], action="mark_read"), {
            "ok": True, "message": "Flags updated", "mailbox": "INBOX", "rows": []})
        self.assertEqual(self.call("imapMoveMessages", mailbox="INBOX", uids=[],
                                   targetMailbox="Archive"), {
            "ok": True, "message": "Move completed", "mailbox": "INBOX", "rows": []})
        sent = self.commands_sent()
        # Every call opened its session and selected the mailbox, and
        # nothing else was sent: no STORE, no COPY, no expunge.
        self.assertEqual(sent.count('SELECT "INBOX"'), 6)
        self.assertEqual([c for c in sent if c not in ('SELECT "INBOX"', "LOGOUT")], [])
        self.assertEqual(self.server_flags(), {u: set() for u in uids})

    def test_mark_all_read_marks_the_mailbox_on_both_sides(self):
        uids = self.save(3)
        archive = self.save(1, "Archive")
        for uid in uids:
            cache_row(self.d, self.account, "INBOX", uid)
        cache_row(self.d, self.account, "Archive", archive[0])
        cache_row(self.d, "another-account", "INBOX", uids[0])
        self.assertEqual(self.call("imapMarkAllRead", mailbox="INBOX"),
                         {"ok": True, "message": "Marked all as read"})
        self.assertIn("UID STORE 1:* +FLAGS (\\Seen)", self.commands_sent())
        self.assertEqual(self.server_flags(), {u: {SEEN} for u in uids})
        self.assertCacheAgrees()
        self.assertEqual(self.cache_flags(), {u: (1, 0) for u in uids})
        self.assertEqual(self.cache_flags("Archive"), {archive[0]: (0, 0)})
        self.assertEqual(cached(self.d, "another-account", "INBOX"), {uids[0]: (0, 0)})

    def test_failed_opening_answers_with_its_text(self):
        nope = "SELECT 'Nope' failed: NO Mailbox doesn't exist: Nope"
        cases = [
            ("imapSetFlags", {"uids": [1], "action": "mark_read"}, True),
            ("imapMoveMessages", {"uids": [1], "targetMailbox": "INBOX"}, True),
            ("imapMarkAllRead", {}, False),
            ("imapDeleteMessage", {"uid": 1}, False),
        ]
        for cmd, extra, flags_result in cases:
            with self.subTest(cmd):
                for account, text in ((self.account, nope),
                                      ("no-such-id", "Account not found: Query returned no rows")):
                    result = self.d.value(cmd, {"accountId": account, "mailbox": "Nope", **extra})
                    result["message"] = mailtest.without_timing(result["message"])
                    expected = {"ok": False, "message": text}
                    if flags_result:
                        expected.update(mailbox="Nope", rows=[])
                    self.assertEqual(result, expected)


class MoveAndDelete(MailboxActions):
    def test_move_caches_under_the_reported_uid_with_the_folder_retention(self):
        target = "Archive Box"  # a blank: sent as a quoted string
        self.save(5, target)  # so the copies get UIDs 6 and 7 there, not 1 and 2
        uids = self.save(3)
        execute(self.d.db_path,
                "INSERT INTO virtual_folders (id, name, scope, account_id, auto_delete_days, "
                "created_at, updated_at) VALUES ('vf-7', ?1, 'account', 'elsewhere', 7, '', '')",
                (target,))
        mailtest.doveadm("flags", "add", "-u", self.user, SEEN, "mailbox", "INBOX", "uid",
                         str(uids[0]))
        cache_row(self.d, self.account, "INBOX", uids[0], subject="first", date=DATE, seen=1,
                  body_text="cached body", folder="Work")
        cache_row(self.d, self.account, "INBOX", uids[1], subject="second", date="not a date")
        cache_row(self.d, self.account, "INBOX", uids[2], subject="stays")
        # The first UID twice: moved once, its row repeated.
        result = self.call("imapMoveMessages", mailbox="INBOX", uids=[uids[0], uids[1], uids[0]],
                           targetMailbox=target)
        moved = {u: row(u, "move", f"copied to {target}") for u in uids[:2]}
        self.assertEqual(result, {"ok": True, "message": "Move completed", "mailbox": "INBOX",
                                  "rows": [moved[uids[0]], moved[uids[1]], moved[uids[0]]]})
        self.assertEqual(mailtest.server_subjects(self.user, "INBOX"), {uids[2]: "INBOX message 2"})
        moved = mailtest.server_subjects(self.user, target)
        self.assertEqual({u: s for u, s in moved.items() if u > 5},
                         {6: "INBOX message 0", 7: "INBOX message 1"})
        self.assertIn(f'UID MOVE {uids[0]}:{uids[1]} "Archive Box"', self.commands_sent())
        self.assertEqual(sorted(cached(self.d, self.account, "INBOX")), [uids[2]])
        self.assertEqual(cached(self.d, self.account, target,
                                "subject, seen, body_text, folder, auto_delete_days, "
                                "delete_after_at, delete_status"), {
            6: ("first", 1, "", "INBOX", 7, "2024-03-08T23:30:00-05:00", "pending"),
            7: ("second", 0, "", "INBOX", 7, "", "pending"),
        })
        self.assertCacheAgrees(target)

    def test_a_moved_message_opens_as_itself(self):
        self.save(5, "Archive")
        uids = self.save(2)
        for uid in uids:
            cache_row(self.d, self.account, "INBOX", uid, subject=f"cached {uid}", date=DATE)
        self.assertTrue(self.call("imapMoveMessages", mailbox="INBOX", uids=[uids[1]],
                                  targetMailbox="Archive")["ok"])
        opened = self.call("imapFetchMessage", mailbox="Archive", uid=6)
        self.assertTrue(opened["ok"], opened)
        self.assertEqual((opened["uid"], opened["subject"]), (6, "INBOX message 1"))

    def test_unknown_target_gives_the_servers_refusal(self):
        uids = self.save(2)
        cache_row(self.d, self.account, "INBOX", uids[0], subject="stays")
        result = self.call("imapMoveMessages", mailbox="INBOX", uids=uids, targetMailbox="Nowhere")
        for row in result["rows"]:
            row["detail"] = mailtest.without_timing(row["detail"])
        refusal = "uid_copy failed: NO [TRYCREATE] Mailbox doesn't exist: Nowhere"
        self.assertEqual(result, {
            "ok": False, "message": "Move completed with errors", "mailbox": "INBOX",
            "rows": [{"uid": u, "action": "error", "detail": refusal} for u in uids]})
        self.assertEqual(sorted(self.server_flags()), uids)
        self.assertEqual(cached(self.d, self.account, "INBOX", "subject"), {uids[0]: ("stays",)})

    def test_move_and_delete_leave_another_clients_deleted_message_alone(self):
        uids = self.save(4)
        mailtest.doveadm("mailbox", "create", "-u", self.user, "Archive")
        mailtest.doveadm("flags", "add", "-u", self.user, DELETED, "mailbox", "INBOX", "uid",
                         str(uids[3]))
        for uid in uids:
            cache_row(self.d, self.account, "INBOX", uid)
        self.assertTrue(self.call("imapMoveMessages", mailbox="INBOX", uids=[uids[0]],
                                  targetMailbox="Archive")["ok"])
        self.assertEqual(self.d.value("imapDeleteMessage", {
            "accountId": self.account, "mailbox": "INBOX", "uid": uids[1]}),
            {"ok": True, "message": "Message deleted successfully"})
        self.assertEqual(self.server_flags(), {uids[2]: set(), uids[3]: {DELETED}})
        self.assertEqual(sorted(self.cache_flags()), [uids[2], uids[3]])
        self.assertIn(f"UID EXPUNGE {uids[1]}", self.commands_sent())
        self.assertNotIn("EXPUNGE", self.commands_sent())


class WithoutMoveOrUidplus(MailboxActions):
    user = "nomove"

    def test_copy_store_and_plain_expunge(self):
        uids = self.save(3)
        mailtest.doveadm("mailbox", "create", "-u", self.user, "Archive")
        for uid in uids:
            cache_row(self.d, self.account, "INBOX", uid, subject=f"cached {uid}")
        result = self.call("imapMoveMessages", mailbox="INBOX", uids=uids[:2],
                           targetMailbox="Archive")
        self.assertEqual(result["message"], "Move completed")
        self.assertEqual(sorted(self.server_flags()), [uids[2]])
        self.assertEqual(sorted(self.server_flags("Archive")), [1, 2])
        self.assertEqual(self.d.value("imapDeleteMessage", {
            "accountId": self.account, "mailbox": "INBOX", "uid": uids[2]})["message"],
            "Message deleted successfully")
        self.assertEqual(self.server_flags(), {})
        sent = [c for c in self.commands_sent() if c not in ("LOGOUT", 'SELECT "INBOX"')]
        # One COPY of the set, then its STORE with the EXPUNGE behind.
        self.assertEqual(sent, [
            f'UID COPY {uids[0]}:{uids[1]} "Archive"', f"UID STORE {uids[0]}:{uids[1]} +FLAGS.SILENT (\\Deleted)",
            "EXPUNGE",
            f"UID STORE {uids[2]} +FLAGS (\\Deleted)", "EXPUNGE"])
        self.assertEqual(cached(self.d, self.account, "INBOX"), {})
        # Dovecot reports the new UIDs (COPYUID) even without announcing
        # UIDPLUS: the rows went there, not under the source UIDs.
        self.assertEqual(cached(self.d, self.account, "Archive", "subject"),
                         {1: (f"cached {uids[0]}",), 2: (f"cached {uids[1]}",)})
        self.assertCacheAgrees("Archive")


class RefusalsFromAFake(MailUserTestCase):
    """Faults Dovecot does not produce on demand: a STORE refused for one
    message or for the whole mailbox, a refused expunge, no COPYUID."""

    def against(self, fake):
        self.fake = fake
        self.addCleanup(fake.close)
        self.account = add_account(self.d, "anyone", "any-password", host=fake.host, port=fake.port)
        for uid in (5, 6, 7):
            cache_row(self.d, self.account, "INBOX", uid, subject=f"s{uid}", date=DATE)

    def call(self, cmd, **args):
        return self.d.value(cmd, {"accountId": self.account, "mailbox": "INBOX", **args})

    def sent(self):
        return [c.split(" ", 1)[1] for c in self.fake.commands if " " in c]

    def test_one_refused_store_gives_one_error_row(self):
        self.against(fakes.ScriptedImap(refuse=["UID STORE 6 "]))
        result = self.call("imapSetFlags", uids=[5, 6, 7], action="flag")
        flagged = [row(u, "flagged", "+FLAGS (\\Flagged)") for u in (5, 7)]
        self.assertEqual(result, {
            "ok": False, "message": "Flags update completed with errors", "mailbox": "INBOX",
            "rows": [flagged[0], refused_row(6, "UID STORE 6 +FLAGS (\\Flagged)"), flagged[1]]})
        self.assertEqual(cached(self.d, self.account, "INBOX", "flagged"),
                         {5: (1,), 6: (0,), 7: (1,)})

    def test_refused_mark_all_leaves_the_cache(self):
        self.against(fakes.ScriptedImap(refuse=["UID STORE 1:*"]))
        self.assertEqual(self.call("imapMarkAllRead"), {
            "ok": False,
            "message": "Mark all read failed: NO [SERVERBUG] Refused: UID STORE 1:* +FLAGS (\\Seen)"})
        self.assertEqual(cached(self.d, self.account, "INBOX", "seen"), {5: (0,), 6: (0,), 7: (0,)})

    def test_copy_path_with_a_refused_deleted_store(self):
        # UIDPLUS without MOVE: COPY, \Deleted, then UID EXPUNGE of exactly
        # the copied originals, sent behind the STOREs. The set's STORE is
        # refused, so it goes again per UID: the one whose \Deleted was
        # refused does not carry it, so it stays.
        self.against(fakes.ScriptedImap(capabilities="IMAP4rev1 UIDPLUS",
                                        refuse=["UID STORE 5:7 ", "UID STORE 6 "]))
        result = self.call("imapMoveMessages", uids=[5, 6, 7], targetMailbox="Archive")
        moved = [row(u, "move", "copied to Archive") for u in (5, 7)]
        self.assertEqual(result, {
            "ok": False, "message": "Move completed with errors", "mailbox": "INBOX",
            "rows": [moved[0], refused_row(6, "UID STORE 6 +FLAGS (\\Deleted)"), moved[1]]})
        # Refused once, the session is logged out by the pool's thread.
        wait_until(lambda: self.sent()[-1] == "LOGOUT", 10, "the refused session's LOGOUT")
        self.assertEqual(self.sent()[-2:], ["UID EXPUNGE 5:7", "LOGOUT"])
        self.assertEqual(cached(self.d, self.account, "INBOX", "subject"), {6: ("s6",)})
        self.assertEqual(cached(self.d, self.account, "Archive", "subject"),
                         {1005: ("s5",), 1007: ("s7",)})

    def test_move_without_a_reported_uid_caches_no_target_row(self):
        self.against(fakes.ScriptedImap(copyuid=False))
        execute(self.d.db_path,
                "INSERT INTO virtual_folders (id, name, scope, account_id, auto_delete_days, "
                "created_at, updated_at) VALUES ('vf', 'Archive', 'system', '', 7, '', '')")
        cache_row(self.d, self.account, "Archive", 5, subject="another message, same UID")
        result = self.call("imapMoveMessages", uids=[5, 6], targetMailbox="Archive")
        self.assertEqual(result["message"], "Move completed")
        self.assertIn('UID MOVE 5:6 "Archive"', self.sent())
        self.assertEqual(cached(self.d, self.account, "INBOX", "subject"), {7: ("s7",)})
        self.assertEqual(cached(self.d, self.account, "Archive", "subject, delete_status"),
                         {5: ("another message, same UID", "none")})

    def test_a_large_selection_moves_in_sets_of_two_thousand(self):
        self.against(fakes.ScriptedImap())
        result = self.call("imapMoveMessages", uids=list(range(1, 2002)), targetMailbox="Archive")
        self.assertEqual((result["ok"], len(result["rows"])), (True, 2001))
        self.assertEqual([c for c in self.sent() if c.startswith("UID MOVE")],
                         ['UID MOVE 1:2000 "Archive"', 'UID MOVE 2001 "Archive"'])
        self.assertEqual(cached(self.d, self.account, "Archive", "subject"),
                         {1005: ("s5",), 1006: ("s6",), 1007: ("s7",)})

    def test_delete_refusals(self):
        for refused, message, expunge_sent in [
                ("UID STORE 6 ", "Failed to mark as deleted: NO [SERVERBUG] Refused: "
                                 "UID STORE 6 +FLAGS (\\Deleted)", False),
                ("UID EXPUNGE", "Failed to expunge: NO [SERVERBUG] Refused: UID EXPUNGE 6", True)]:
            with self.subTest(refused):
                self.against(fakes.ScriptedImap(refuse=[refused]))
                self.assertEqual(self.call("imapDeleteMessage", uid=6),
                                 {"ok": False, "message": message})
                self.assertEqual(any(c.startswith("UID EXPUNGE") for c in self.sent()),
                                 expunge_sent)
                # A session that had a command refused is not pooled: it is
                # logged out, by the pool's thread once the answer is out.
                wait_until(lambda: self.sent()[-1] == "LOGOUT", 10, "the refused session's LOGOUT")
                self.assertIn(6, cached(self.d, self.account, "INBOX"))
                execute(self.d.db_path, "DELETE FROM mail_messages")


if __name__ == "__main__":
    unittest.main()
