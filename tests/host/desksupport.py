"""The page's message view in vantaro-hosttest against the test Dovecot:
a message with one attachment in a mailbox made afresh, an account for it
stored through the driver under a Secret Service of the test's own, and the
harness's MessageDesk showing the message, with a download folder."""

import contextlib
import json
import os
import sys

from hostsupport import HARNESS, PATIENCE, SOURCE_DIR, WAIT_HARNESS, HostTest, TempHome

sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "servers"))

import mailtest  # noqa: E402
from keyring_session import KeyringSession, account_args  # noqa: E402
from support import query  # noqa: E402

def with_attachment(subject, filename, content_type, base64_text):
    """A message of a text part and one Base64 attachment."""
    lines = "\r\n".join(base64_text[i:i + 76] for i in range(0, len(base64_text), 76))
    return (f"From: Sender <sender@example.test>\r\nTo: reader@example.test\r\nSubject: {subject}\r\n"
            "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
            "Content-Type: multipart/mixed; boundary=\"part\"\r\n\r\n"
            "--part\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSee the attached file.\r\n"
            f"--part\r\nContent-Type: {content_type}; name=\"{filename}\"\r\n"
            f"Content-Disposition: attachment; filename=\"{filename}\"\r\n"
            "Content-Transfer-Encoding: base64\r\n\r\n" + lines + "\r\n--part--\r\n").encode()


@contextlib.contextmanager
def message_desk(user_name, mailbox, message, timeout=PATIENCE):
    """Yields (host, download folder) once MessageDesk opens `message`,
    stored as UID 1 of `mailbox` of the test user `user_name`."""
    mailtest.require_servers()
    user, password = mailtest.extra_user(user_name)
    mailtest.reset_mail(user)
    mailtest.doveadm("mailbox", "create", "-u", user, mailbox)
    mailtest.multiappend(user, password, mailbox, [message])
    with KeyringSession() as keyring, TempHome() as home:
        downloads = os.path.join(home.path, "Downloads")
        os.makedirs(downloads)
        with open(os.path.join(home.env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        with keyring.driver(data_home=home.data_home) as d:
            assert d.value("accountAdd", account_args(
                host=mailtest.env("VANTARO_IMAP_HOST"), port=int(mailtest.env("VANTARO_IMAP_PORT")),
                username=user, password=password))["ok"]
            account = query(d.db_path, "SELECT id FROM accounts")[0][0]
        env = dict(home.env, DBUS_SESSION_BUS_ADDRESS=keyring.env()["DBUS_SESSION_BUS_ADDRESS"])
        with HostTest(env, timeout=timeout) as host:
            host.wait_loaded("app://localhost/index.html")
            host.go_to(HARNESS)
            state = {"activeAccountId": account, "selectedMailbox": mailbox}
            host.js(WAIT_HARNESS +
                    f"window.__harness.mount({{component: 'MessageDesk', state: {json.dumps(state)}}});"
                    "while (!window.__messageDesk) await new Promise((r) => setTimeout(r, 20));"
                    f"window.__messageDesk.open(1, {json.dumps(mailbox)});")
            yield host, downloads


# Where the first attachment line of the message view is, and its text.
FIND_ATTACHMENT = ("const b = document.querySelector('[data-testid=attachments] button');"
                   "if (!b) return null; const r = b.getBoundingClientRect();"
                   "return [r.left + 20, r.top + r.height / 2, b.textContent];")

STATUS = "return window.__harness.state().statusText;"
