"""What the spam-and-unsubscribe tests share: cached messages written into
the store, the command's call, and the texts of its answers."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

from store_seed import seed_message  # noqa: E402

ACCOUNT = "acct-1"
MOVE = "\n\n💡 You can now move this email to spam."


def source(*headers, body="Hello\r\n"):
    """A raw source with CR LF line ends."""
    lines = ["From: News <news@news.example>", "Subject: Weekly", *headers]
    return ("\r\n".join(lines) + "\r\n\r\n" + body).encode("utf-8")


def cache(d, uid, sender="News <news@news.example>", text="", html="", raw=b"", mailbox="INBOX"):
    """A cached message; `raw` is stored as a BLOB when it is bytes."""
    d.value("languageGet")  # the store exists
    seed_message(d.db_path, ACCOUNT, mailbox, uid, from_addr=sender, body_text=text,
                 body_html=html, raw_source=raw, subject="Weekly")


def spam(d, uid, mailbox="INBOX", account=ACCOUNT):
    return d.value("spamAndUnsubscribe", {"accountId": account, "mailbox": mailbox, "uid": uid})


def link_found(block, url, instructions):
    return {"ok": True,
            "message": f"✅ {block}\n\n📧 UNSUBSCRIBE LINK FOUND:\n{url}\n\n{instructions}{MOVE}"}


def email_found(block, address, instructions):
    return {"ok": True, "message": f"✅ {block}\n\n📧 UNSUBSCRIBE EMAIL FOUND:\nSend email to: "
                                   f"{address}\n\nInstructions: {instructions}{MOVE}"}


def no_method(block):
    return {"ok": True, "message": f"✅ {block}\n\n⚠️ No unsubscribe method found.\n"
                                   "You can now move this email to spam."}
