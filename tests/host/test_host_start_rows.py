"""build/vantaro draws the inbox's cached rows from the store at its start,
without waiting for any answer: here the start-up deletion pass holds the
serial command thread on a mail server that never answers LOGIN, so no
command (the account list, the cached headers) is answered while the rows
appear. And the host's bridge hands those rows to the first page that asks,
as data, and to no page after it (a reload starts from its own calls)."""

import os
import sys
import unittest

from hostsupport import (PATIENCE, SOURCE_DIR, HostTest, TempHome, find_window, geometry, grab, start_program,
                         wait_until)

sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "servers"))

import mailtest  # noqa: E402
from fakes import GreetThenHang  # noqa: E402
from jobs_support import due  # noqa: E402
from keyring_session import KeyringSession, account_args  # noqa: E402
from store_seed import seed_rows  # noqa: E402
from support import query  # noqa: E402

# The message list of the 1400×650 window: right of the folder panel, left
# of the reading pane, below the list's own header (x, y, width, height).
LIST_ROWS = (300, 170, 420, 400)


def dark_pixels(pixels):
    """How many pixels of an RGB buffer are dark (text on the light list)."""
    return sum(1 for i in range(1, len(pixels), 3) if pixels[i] < 110)


class StartRows(unittest.TestCase):

    def test_the_cached_inbox_is_drawn_while_no_command_is_answered(self):
        mailtest.require_servers()
        with KeyringSession() as keyring, TempHome() as home, GreetThenHang() as fake:
            with keyring.driver(data_home=home.data_home) as d:
                self.assertTrue(d.value("accountAdd", account_args(
                    host=mailtest.env("VANTARO_TEST_HOST"), port=fake.port))["ok"])
                account = query(d.db_path, "SELECT id FROM accounts")[0][0]
                db_path = d.db_path
            # Eight cached messages, one of them due for deletion: the pass
            # goes to the server for it.
            seed_rows(db_path, [(uid, {"subject": f"Quarterly report number {uid}",
                                       "from_addr": f"Sender Name {uid} <s{uid}@example.test>",
                                       "date": "Mon, 1 Jan 2024 10:00:00 +0000"})
                                for uid in range(1, 8)] + [(8, due(subject="Due for deletion"))], account)
            # The pass reads the account's password from the test's keyring.
            home.env["DBUS_SESSION_BUS_ADDRESS"] = keyring.env()["DBUS_SESSION_BUS_ADDRESS"]
            proc = start_program(home)
            try:
                wait_until(lambda: any(" LOGIN " in c for c in fake.commands), PATIENCE,
                           what="the pass to send LOGIN")
                window = find_window(proc=proc, mapped=True)
                x, y, _, _ = geometry(window)
                lx, ly, lw, lh = LIST_ROWS
                # Eight rows of sender, subject and date lines: far more dark
                # pixels than the empty list's one line of grey text.
                wait_until(lambda: dark_pixels(grab(x + lx, y + ly, lw, lh)) > 2000, PATIENCE,
                           what="the cached rows to be drawn")
                # The pass still waits for LOGIN's answer: it has recorded
                # no attempt, so no command has been answered yet.
                self.assertTrue(any(" LOGIN " in c for c in fake.commands))
                self.assertEqual(query(db_path, "SELECT delete_attempts FROM mail_messages WHERE uid = 8"), [(0,)])
            finally:
                proc.kill()
                proc.wait()


class StartRowsOfTheBridge(unittest.TestCase):

    def test_handed_once_as_data_and_a_reload_starts_without_them(self):
        subject = 'quote " backslash \\ \u2028 </script> ${x} ✉️'
        with KeyringSession() as keyring, TempHome() as home:
            with keyring.driver(data_home=home.data_home) as d:
                self.assertTrue(d.value("accountAdd", account_args(host="127.0.0.1", port=1))["ok"])
                account = query(d.db_path, "SELECT id FROM accounts")[0][0]
                seed_rows(d.db_path, [(4, {"subject": subject}), (5, {"subject": "other"})], account)
            with HostTest(home.env) as host:
                host.wait_loaded("app://localhost/index.html")
                rows = host.js("return await window.__vantaroHost.startRows();")
                self.assertEqual((rows["accountId"], rows["mailbox"], [a["id"] for a in rows["accounts"]]),
                                 (account, "INBOX", [account]))
                self.assertEqual([(h["uid"], h["subject"]) for h in rows["headers"]], [(5, "other"), (4, subject)])
                self.assertIsNone(host.js("return await window.__vantaroHost.startRows();"))
                host.go_to("app://localhost/index.html")
                self.assertIsNone(host.js("return await window.__vantaroHost.startRows();"))


if __name__ == "__main__":
    unittest.main()
