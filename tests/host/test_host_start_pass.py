"""The start-up deletion pass in the desktop host: it runs as the first job
of the serial command thread, so a mail server that holds its answer keeps
neither the window nor the page from appearing, while a command sent
meanwhile answers only once the pass is over."""

import os
import socket
import sys
import time
import unittest

from hostsupport import PATIENCE, SOURCE_DIR, HostTest, TempHome, find_window, wait_until

sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "servers"))

import mailtest  # noqa: E402
from fakes import GreetThenHang  # noqa: E402
from jobs_support import due  # noqa: E402
from keyring_session import KeyringSession, account_args  # noqa: E402
from store_seed import seed_rows  # noqa: E402
from support import query  # noqa: E402

ORIGIN = "app://localhost/"


def drop_connections(fake):
    """Ends the fake's connections at once (a plain close would wait for
    the thread still reading from them)."""
    for conn in list(fake.conns):
        try:
            conn.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
    fake.close()


class StartUpPassInTheHost(unittest.TestCase):

    def test_a_held_pass_delays_no_first_paint_and_commands_wait_for_it(self):
        mailtest.require_servers()
        with KeyringSession() as keyring, TempHome() as home, GreetThenHang() as fake:
            bus = keyring.env()["DBUS_SESSION_BUS_ADDRESS"]
            with keyring.driver(data_home=home.data_home) as d:
                self.assertTrue(d.value("accountAdd", account_args(
                    host=mailtest.env("VANTARO_TEST_HOST"), port=fake.port))["ok"])
                account = query(d.db_path, "SELECT id FROM accounts")[0][0]
                seed_rows(d.db_path, [(7, due())], account)
                db_path = d.db_path
            with HostTest(dict(home.env, DBUS_SESSION_BUS_ADDRESS=bus)) as host:
                # The pass waits on the fake for LOGIN's answer; the window
                # and the page come all the same.
                wait_until(lambda: any(" LOGIN " in c for c in fake.commands), PATIENCE,
                           what="the pass to send LOGIN")
                find_window()
                host.wait_loaded(ORIGIN + "index.html")
                call = host.send("return await window.__vantaroHost.invoke('languageGet', {});")
                time.sleep(0.5)
                self.assertEqual(query(db_path, "SELECT delete_attempts FROM mail_messages"), [(0,)])
                with self.assertRaises(AssertionError):
                    host.answer(call, timeout=0.1)
                drop_connections(fake)  # the pass ends
                self.assertEqual(host.answer(call), "en")
                self.assertEqual(query(db_path, "SELECT delete_attempts, last_delete_error FROM mail_messages"),
                                 [(1, "IMAP login failed: connection closed by the server")])


if __name__ == "__main__":
    unittest.main()
