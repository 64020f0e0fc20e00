"""spamAndUnsubscribe through vantaro-driver on cached messages: each
unsubscribe method from a fixture message, the block rule, every answer
text, and the AI analysis against the AI endpoint stand-in."""

import json
import os
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

from ai_support import AiTestCase, settings_args  # noqa: E402
from spam_support import (MOVE, cache, email_found, link_found, no_method, source,  # noqa: E402
                          spam)
from support import Driver, query  # noqa: E402

BLOCKED = "Blocked domain: news.example"
ALREADY = "Domain 'news.example' is already blocked"
HTML = ('<p>Hi</p><a href="https://news.example/prefs?u=1">Manage preferences</a>'
        '<a href="https://news.example/unsub?u=1">Unsubscribe</a>')
ONE_CLICK = ("Header unsubscribe link found. This may be machine-oriented and may not render a "
             "normal page in the browser.")


def block_rules(d):
    return query(d.db_path, "SELECT name, folder, keywords, priority, auto_delete_days "
                            "FROM sorting_rules WHERE name LIKE 'Block:%'")


class Methods(unittest.TestCase):
    def setUp(self):
        self.d = Driver()
        self.addCleanup(self.d.__exit__, None, None, None)

    def test_each_method_and_its_text(self):
        both = ("List-Unsubscribe: <mailto:leave@news.example?subject=stop>, "
                "<https://news.example/list-unsub>")
        # Each case gives its answer for the block text; the first call
        # creates the rule, every later one finds it.
        cases = [
            # The body's link wins over the header's.
            (dict(html=HTML, raw=source(both)),
             lambda b: link_found(b, "https://news.example/prefs?u=1",
                                  "Open the preferences/unsubscribe page.")),
            (dict(text="To unsubscribe visit https://news.example/t.", raw=source()),
             lambda b: link_found(b, "https://news.example/t", "Open the preferences/unsubscribe page.")),
            # The header's web link wins over its mail link.
            (dict(raw=source(both)),
             lambda b: link_found(b, "https://news.example/list-unsub", "Header unsubscribe link found.")),
            (dict(raw=source(both, "List-Unsubscribe-Post: List-Unsubscribe=One-Click")),
             lambda b: link_found(b, "https://news.example/list-unsub", ONE_CLICK)),
            (dict(raw=source("List-Unsubscribe: <https://news.example/1c>",
                             "List-Unsubscribe-Post: LIST-UNSUBSCRIBE=ONE-CLICK")),
             lambda b: link_found(b, "https://news.example/1c", ONE_CLICK)),
            # A folded header value.
            (dict(raw=source("List-Unsubscribe:\r\n <mailto:leave@news.example?subject=x>")),
             lambda b: email_found(b, "leave@news.example", "Send an unsubscribe request to this address.")),
            (dict(raw=source("List-Unsubscribe: <mailto:?subject=unsubscribe>")),
             lambda b: {"ok": True, "message": f"✅ {b}\n\nNo unsubscribe email found{MOVE}"}),
            (dict(raw=source("List-Unsubscribe: <ftp://news.example/x>")), no_method),
            (dict(), no_method),
        ]
        block = BLOCKED
        for uid, (columns, expected) in enumerate(cases, start=1):
            with self.subTest(columns=columns):
                cache(self.d, uid, **columns)
                self.assertEqual(spam(self.d, uid), expected(block))
            block = ALREADY
        self.assertEqual([r[0:2] + r[3:] for r in block_rules(self.d)],
                         [("Block: news.example", "Blocked", 999, 10)])

    def test_source_stored_as_blob_with_invalid_utf8_and_a_forwarded_header(self):
        raw = source("List-Unsubscribe: <https://news.example/own>",
                     body="Subject: caf\xe9\r\n").replace("caf\xc3\xa9".encode(), b"caf\xe9")
        cache(self.d, 1, raw=raw)
        self.assertEqual(spam(self.d, 1), link_found(BLOCKED, "https://news.example/own",
                                                     "Header unsubscribe link found."))
        # A List-Unsubscribe line in the body (a forwarded message) is not
        # the message's own header.
        forwarded = source(body="---------- Forwarded message ----------\r\n"
                                "List-Unsubscribe: <https://elsewhere.example/x>\r\n")
        cache(self.d, 2, raw=forwarded)
        self.assertEqual(spam(self.d, 2), no_method(ALREADY))
        # A source stored as TEXT reads the same.
        cache(self.d, 3, raw=source("List-Unsubscribe: <mailto:a@news.example>").decode())
        self.assertEqual(spam(self.d, 3)["message"].split("\n")[3], "Send email to: a@news.example")

    def test_sender_that_cannot_be_blocked_and_a_missing_message(self):
        cache(self.d, 1, sender="Newsletter Team", raw=source("List-Unsubscribe: <https://x.example/u>"))
        cache(self.d, 2, sender="nobody@", raw=source())
        for uid in (1, 2):
            self.assertEqual(spam(self.d, uid),
                             {"ok": False, "message": "Failed to block sender: Could not extract domain from sender"})
        self.assertEqual(spam(self.d, 99),
                         {"ok": False, "message": "Email not found in cache: Query returned no rows"})
        self.assertEqual(spam(self.d, 1, mailbox="Other"),
                         {"ok": False, "message": "Email not found in cache: Query returned no rows"})
        self.assertEqual(block_rules(self.d), [])

    def test_provider_spelled_with_a_capital_asks_no_model(self):
        cache(self.d, 1, raw=source())
        # An endpoint that nothing listens on: any request would fail the analysis.
        self.d.value("aiSetSettings", settings_args("http://127.0.0.1:1", provider="Ollama"))
        self.assertEqual(spam(self.d, 1), no_method(BLOCKED))


def reply(info, fence=False, **extra):
    text = json.dumps(info)
    if fence:
        text = "```json\n" + text + "\n```"
    return dict({"response": text}, **extra)


LINK = {"method": "link", "url": "https://news.example/ai-unsub", "email": "",
        "instructions": "Click it."}


class AiAnalysis(AiTestCase):
    def setUp(self):
        super().setUp()
        self.configure(url=self.ai.url + "//")
        self.uid = 0

    def ask(self, sender="News <news@news.example>", text="plain body", html="<p>html body</p>"):
        self.uid += 1
        cache(self.d, self.uid, sender=sender, text=text, html=html, raw=source())
        return spam(self.d, self.uid)

    def test_answers_read_from_the_model(self):
        already = ALREADY
        cases = [
            (reply(LINK, fence=True),
             link_found(BLOCKED, "https://news.example/ai-unsub", "Click it.")),
            (reply(dict(LINK, instructions="")),
             link_found(already, "https://news.example/ai-unsub", "Open the link above to unsubscribe.")),
            (reply({"method": "email", "url": "", "email": "out@news.example", "instructions": "",
                    "extra": [1]}),
             email_found(already, "out@news.example", "Just reply with 'unsubscribe'")),
            (reply(dict(LINK, method="Link")),
             {"ok": True, "message": f"✅ {already}\n\n⚠️ No unsubscribe method detected in this email{MOVE}"}),
            (reply({"method": "none", "url": "", "email": "", "instructions": ""}),
             {"ok": True, "message": f"✅ {already}\n\n⚠️ No unsubscribe method detected in this email{MOVE}"}),
            # A non-2xx reply is read all the same.
            (dict(reply(LINK), status=500),
             link_found(already, "https://news.example/ai-unsub", "Click it.")),
        ]
        for answer, expected in cases:
            with self.subTest(answer=answer):
                self.ai.script(answer)
                self.assertEqual(self.ask(), expected)
        self.assertEqual(len(block_rules(self.d)), 1)

    def test_answers_that_fail_the_analysis(self):
        cases = [
            (reply(dict(LINK, url=None)), "Failed to parse AI JSON: "),
            ({"response": '{"method":"link","url":"a","url":"b","email":"","instructions":""}'},
             "Failed to parse AI JSON: duplicate field `url`. Response was: "),
            (reply({"method": "link", "url": "", "email": ""}),
             "Failed to parse AI JSON: missing field `instructions`. Response was: "),
            ({"response": "Sorry, I cannot help."},
             "Failed to parse AI JSON: "),
            ({"body": "<html>not json</html>"}, "Failed to parse response: "),
            ({"status": 404, "body": "404 page not found"}, "Failed to parse response: "),
        ]
        for answer, prefix in cases:
            with self.subTest(answer=answer):
                self.ai.script(answer)
                got = self.ask()
                self.assertTrue(got["ok"])
                self.assertRegex(got["message"], "^✅ (Blocked domain: news.example|" + ALREADY + ")"
                                 "\n\n⚠️ AI analysis failed: ")
                self.assertIn("⚠️ AI analysis failed: " + prefix, got["message"])
                self.assertTrue(got["message"].endswith("\nYou can now move this email to spam."))
        self.assertEqual(len(block_rules(self.d)), 1)

    def test_cleaned_answer_is_reported(self):
        self.ai.script({"response": "  ```json\nSorry, I cannot help.```  "})
        self.assertEqual(self.ask()["message"].split("\n")[2].split(". Response was: ")[1],
                         "Sorry, I cannot help.")

    def test_unreachable_model_with_a_sender_that_cannot_be_blocked(self):
        self.ai.close_port()
        got = self.ask(sender="Newsletter Team")
        self.assertTrue(got["ok"])
        self.assertTrue(got["message"].startswith(
            "✅ Block failed: Could not extract domain from sender\n\n⚠️ AI analysis failed: AI request failed: "),
            got["message"])

    def test_the_request_as_recorded(self):
        text = "a" * 998 + "€" + "tail"
        html = "<p>" + "h" * 990 + "</p>"
        self.ai.script(reply(LINK))
        self.ask(sender='"News" <news@news.example>', text=text, html=html)
        [request] = self.ai.requests
        self.assertEqual(request["path"], "/api/generate")
        body = json.loads(request["body"])
        self.assertEqual(list(body), ["model", "prompt", "stream", "options"])
        self.assertEqual((body["model"], body["stream"], body["options"]), ("llama3", False, {"temperature": 0.1}))
        self.assertEqual(body["prompt"], (
            "You are an email analysis assistant. Find the unsubscribe method in this email.\n\n"
            'FROM: "News" <news@news.example>\n\n'
            "TEXT BODY:\n" + "a" * 998 + "\n\n"
            "HTML BODY (may contain links):\n" + html + "\n\n"
            "TASK: Identify how to unsubscribe from this sender. Look for:\n"
            "1. Unsubscribe links (usually at bottom of email)\n"
            "2. Reply-to address with 'unsubscribe' instructions\n"
            "3. Email addresses to send unsubscribe requests to\n\n"
            "Respond ONLY with valid JSON in this exact format (no markdown, no explanation):\n"
            "{\n"
            '  "method": "link" OR "email" OR "none",\n'
            '  "url": "unsubscribe link if found" OR "",\n'
            '  "email": "unsubscribe email address if found" OR "",\n'
            '  "instructions": "any specific unsubscribe instructions found" OR ""\n'
            "}"))

    def test_store_is_free_while_the_model_thinks(self):
        self.ai.script(dict(reply(LINK), hold="thinking"))
        cache(self.d, 70, raw=source())
        request_id = self.d.submit("spamAndUnsubscribe",
                                   {"accountId": "acct-1", "mailbox": "INBOX", "uid": 70})
        self.assertTrue(self.ai.wait_held(1, gate="thinking"))
        # Another writer gets the write lock at once: no statement or
        # transaction of the command is open across the request.
        conn = sqlite3.connect(self.d.db_path, timeout=0.2)
        try:
            conn.execute("BEGIN IMMEDIATE")
            conn.execute("UPDATE mail_messages SET seen = 1 WHERE uid = 70")
            conn.commit()
        finally:
            conn.close()
        self.ai.release("thinking")
        status, value = self.d.wait_for(request_id)
        self.assertEqual((status, value["ok"]), ("resolved", True))
        self.assertIn("https://news.example/ai-unsub", value["message"])

    def test_own_methods_and_disabled_ai_send_nothing(self):
        cache(self.d, 50, html=HTML, raw=source())
        self.assertTrue(spam(self.d, 50)["ok"])
        self.d.value("aiSetSettings", settings_args(self.ai.url, enabled=False))
        self.assertEqual(self.ask(), no_method(ALREADY))
        self.assertEqual(self.ai.requests, [])


if __name__ == "__main__":
    unittest.main()
