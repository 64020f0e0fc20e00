"""What the smtpSendEmail tests share: an account whose IMAP login is a full
address (the From address) on the test Dovecot and whose SMTP settings
reach the aiosmtpd listeners, compose arguments, and the spool records of
one send. Each send has a token of its own, written wherever "{token}"
stands in a field (by default in the To address), by which its spool
record is found among those of other tests."""

import base64
import email
import email.policy
import os
import sys
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import mailtest  # noqa: E402
from keyring_session import KeyringTestCase, account_args  # noqa: E402
from mailtest import env  # noqa: E402
from support import query  # noqa: E402

FROM = "carol@example.test"


def parse(raw):
    return email.message_from_bytes(raw, policy=email.policy.default)


def header_lines(raw):
    """The header block of a raw message, one entry per header (folded lines joined)."""
    head = raw.split(b"\r\n\r\n", 1)[0].decode("ascii")
    lines = []
    for line in head.split("\r\n"):
        if line[:1] in (" ", "\t") and lines:
            lines[-1] += line
        else:
            lines.append(line)
    return lines


def crlf_only(raw):
    return raw.count(b"\n") == raw.count(b"\r\n") == raw.count(b"\r")


class SendTestCase(KeyringTestCase):
    @classmethod
    def setUpClass(cls):
        mailtest.require_servers()
        super().setUpClass()
        cls.smtp_host = env("VANTARO_SMTP_HOST")

    def add(self, **overrides):
        args = account_args(host=env("VANTARO_IMAP_HOST"), port=int(env("VANTARO_IMAP_PORT")),
                            username=env("VANTARO_IMAP_ADDRESS_USER"),
                            password=env("VANTARO_IMAP_ADDRESS_PASSWORD"),
                            smtpHost=self.smtp_host, smtpPort=465,
                            smtpUsername=env("VANTARO_SMTP_USER"),
                            smtpPassword=env("VANTARO_SMTP_PASSWORD"), displayName="")
        args.update(overrides)
        self.assertEqual(self.d.value("accountAdd", args), {"ok": True, "message": "Account saved"})
        return query(self.d.db_path, "SELECT id FROM accounts ORDER BY rowid DESC LIMIT 1")[0][0]

    def send(self, account, **fields):
        """Sends with the given compose fields (absent ones take plain
        defaults, None leaves a key out). Returns (result, token)."""
        token = uuid.uuid4().hex
        args = {"accountId": account, "to": "bob+{token}@example.test", "subject": "Test",
                "bodyText": "Hello", "bodyHtml": ""}
        args.update(fields)
        args = {k: v.replace("{token}", token) if isinstance(v, str) else v
                for k, v in args.items() if v is not None}
        return self.d.value("smtpSendEmail", args), token

    @staticmethod
    def spooled(token):
        """(record, raw data) of every spool record with a recipient holding `token`."""
        return [(r, base64.b64decode(r["data_b64"])) for r in mailtest.spool_records()
                if any(token in rcpt for rcpt in r["rcpt_tos"])]

    def only_spooled(self, token):
        records = self.spooled(token)
        self.assertEqual(len(records), 1, "expected exactly one delivered message")
        return records[0]

    @staticmethod
    def attachment(filename, data, mime="application/octet-stream"):
        return {"filename": filename, "mime": mime, "base64": base64.b64encode(data).decode()}
