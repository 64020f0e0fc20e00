"""A 25 MiB attachment saved through the desktop host against Dovecot: the
page's message view (the component harness in vantaro-hosttest) opens the
message, a real click on its attachment line downloads the part, and the
file in the download folder holds exactly the attachment's bytes."""

import base64
import json
import os
import random
import sys
import unittest

from hostsupport import SOURCE_DIR, HostTest, TempHome, find_window, geometry, run, wait_until

sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "servers"))

import mailtest  # noqa: E402
from keyring_session import KeyringSession, account_args  # noqa: E402
from support import query  # noqa: E402

MAILBOX = "Large"
SIZE = 25 * 1024 * 1024


def message_with(attachment, filename):
    text = base64.b64encode(attachment).decode()
    lines = "\r\n".join(text[i:i + 76] for i in range(0, len(text), 76))
    return ("From: Big Sender <big@example.test>\r\nTo: reader@example.test\r\nSubject: Large attachment\r\n"
            "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
            "Content-Type: multipart/mixed; boundary=\"big\"\r\n\r\n"
            "--big\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSee the attached file.\r\n"
            f"--big\r\nContent-Type: application/pdf; name=\"{filename}\"\r\n"
            f"Content-Disposition: attachment; filename=\"{filename}\"\r\n"
            "Content-Transfer-Encoding: base64\r\n\r\n" + lines + "\r\n--big--\r\n").encode()


class LargeDownload(unittest.TestCase):

    def test_a_25_mib_attachment_is_saved_byte_for_byte(self):
        mailtest.require_servers()
        user, password = mailtest.extra_user("host-download")
        mailtest.reset_mail(user)
        mailtest.doveadm("mailbox", "create", "-u", user, MAILBOX)
        # Every byte value, in no order a shortcut could reproduce.
        attachment = random.Random(33).randbytes(SIZE)
        mailtest.multiappend(user, password, MAILBOX, [message_with(attachment, "report.pdf")])
        with KeyringSession() as keyring, TempHome() as home:
            downloads = os.path.join(home.path, "Downloads")
            os.makedirs(downloads)
            with open(os.path.join(home.env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as f:
                f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
            with keyring.driver(data_home=home.data_home) as d:
                self.assertTrue(d.value("accountAdd", account_args(
                    host=mailtest.env("VANTARO_IMAP_HOST"), port=int(mailtest.env("VANTARO_IMAP_PORT")),
                    username=user, password=password))["ok"])
                account = query(d.db_path, "SELECT id FROM accounts")[0][0]
            env = dict(home.env, DBUS_SESSION_BUS_ADDRESS=keyring.env()["DBUS_SESSION_BUS_ADDRESS"])
            with HostTest(env, timeout=240) as host:
                host.wait_loaded("app://localhost/index.html")
                host.send('location.href = "app://localhost/harness.html";')
                host.wait_loaded("app://localhost/harness.html")
                state = {"activeAccountId": account, "selectedMailbox": MAILBOX}
                host.js("while (!window.__harness) await new Promise((r) => setTimeout(r, 20));"
                        f"window.__harness.mount({{component: 'MessageDesk', state: {json.dumps(state)}}});"
                        "while (!window.__messageDesk) await new Promise((r) => setTimeout(r, 20));"
                        f"window.__messageDesk.open(1, {json.dumps(MAILBOX)});")
                find_attachment = ("const b = document.querySelector('[data-testid=attachments] button');"
                                   "if (!b) return null; const r = b.getBoundingClientRect();"
                                   "return [r.left + 20, r.top + r.height / 2, b.textContent];")
                left, top, label = wait_until(lambda: host.js(find_attachment), timeout=120,
                                              what="the message's attachment line")
                self.assertEqual(label, f"📎 report.pdf ({SIZE // 1024} KB)")
                wx, wy, _, _ = geometry(find_window())
                run("xdotool", "mousemove", "--sync", str(int(wx + left)), str(int(wy + top)), "click", "1")
                [(path, saved)] = host.wait_downloads(1)
                self.assertEqual((path, saved), (os.path.join(downloads, "report.pdf"), True))
                self.assertEqual(host.js("return window.__harness.state().statusText;"), "Downloaded report.pdf")
            with open(path, "rb") as f:
                saved_bytes = f.read()
            self.assertEqual(len(saved_bytes), SIZE)
            self.assertTrue(saved_bytes == attachment, "the saved file differs from the attachment")


if __name__ == "__main__":
    unittest.main()
