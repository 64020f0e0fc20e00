"""A mailbox deleted and created again on the test Dovecot holds other
messages under the same UIDs (a new UIDVALIDITY). The cached rows and the
deletion schedule made under the old value must go: the next header fetch
lists the new messages only, and neither the deletion pass (at start-up or
at the end of a prefetch) nor a prefetch of the mailbox deletes any of the
new messages."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

from jobs_support import PAST, DovecotUser, JobsCase, message_bytes  # noqa: E402
from support import execute  # noqa: E402

BOX = "Replaced"


class MailboxReplaced(JobsCase):

    def setUp(self):
        super().setUp()
        self.user = DovecotUser("mailbox-identity")
        self.user.reset()
        self.replace_box("Old 1", "Old 2", "Old 3")
        self.d = self.driver()
        self.account = self.add_account(self.d, self.user)
        self.assertEqual(self.subjects(), ["Old 3", "Old 2", "Old 1"])
        # UIDs 1 and 2 are due for deletion, as the old messages they named.
        execute(self.db, "UPDATE mail_messages SET delete_status = 'pending', delete_after_at = ?1, "
                         "auto_delete_days = 1 WHERE uid IN (1, 2)", (PAST,))
        before = self.uid_validity()
        self.new_uids = self.replace_box("New 1", "New 2")
        self.assertEqual(self.new_uids, [1, 2])
        self.assertNotEqual(self.uid_validity(), before)
        self.user.log.start()

    def replace_box(self, *subjects):
        try:
            self.user.doveadm("mailbox delete", BOX)
        except AssertionError:
            pass  # not there yet
        self.user.doveadm("mailbox create", BOX)
        return self.user.save(BOX, *(message_bytes(s) for s in subjects))

    def uid_validity(self):
        out = self.user.doveadm("mailbox status", "uidvalidity", BOX)
        return out.strip().partition("=")[2]

    def subjects(self, d=None):
        result = (d or self.d).value("imapFetchHeaders", {"accountId": self.account, "mailbox": BOX, "limit": 0})
        self.assertTrue(result["ok"], result)
        return [h["subject"] for h in result["headers"]]

    def assert_new_messages_kept(self):
        self.assertEqual(sorted(self.user.messages(BOX)), self.new_uids)
        for session in self.user.log.sessions(0):
            self.assertFalse([c for c in session if c.startswith(("UID STORE", "UID EXPUNGE", "EXPUNGE"))],
                             session)

    def test_start_up_pass_deletes_nothing_and_the_list_shows_the_new_messages(self):
        self.d.close()
        d = self.start_program()
        self.assert_new_messages_kept()
        self.assertEqual(self.rows(where=f"mailbox = '{BOX}'"), [])
        self.assertEqual(self.subjects(d), ["New 2", "New 1"])

    def test_prefetch_of_the_replaced_mailbox_fetches_and_deletes_nothing(self):
        result = self.d.value("imapPrefetchRawSources", {"accountId": self.account, "mailbox": BOX,
                                                         "uids": [1, 2, 3]})
        self.assertEqual((result["ok"], result["fetched_count"]), (False, 0))
        self.assertEqual(result["message"],
                         f"Mailbox '{BOX}' was replaced on the server (new UIDVALIDITY): its cached messages "
                         "were dropped and none was changed; fetch the headers again")
        self.assert_new_messages_kept()
        self.assertEqual(self.subjects(), ["New 2", "New 1"])

    def test_pass_after_a_prefetch_elsewhere_deletes_nothing(self):
        [uid] = self.user.save("INBOX", message_bytes("Elsewhere"))
        self.assertEqual(self.d.value("imapFetchHeaders", {"accountId": self.account, "mailbox": "INBOX",
                                                           "limit": 0})["ok"], True)
        result = self.d.value("imapPrefetchRawSources", {"accountId": self.account, "mailbox": "INBOX",
                                                         "uids": [uid]})
        self.assertEqual((result["ok"], result["fetched_count"]), (True, 1), result)
        self.assert_new_messages_kept()
        self.assertEqual(self.rows(where=f"mailbox = '{BOX}'"), [])
        self.assertEqual(self.subjects(), ["New 2", "New 1"])


if __name__ == "__main__":
    unittest.main()
