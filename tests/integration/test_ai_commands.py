"""aiImproveText, aiTestConnection and aiSearchEmails through the driver
against the AI endpoint stand-in: the settings gates, the exact requests
(URL forms, bodies, prompts), the failure texts of every class and the
reading of the search answer."""

import json
import os
import tempfile
import unittest

from ai_support import AiEndpoint, AiTestCase, improve_args, item, settings_args
from support import Driver, execute

IMPROVE_PROMPT = ("Task: Fix the spelling\n\nOriginal text:\nhello wrld\n\n"
                  "Improved text (output ONLY the improved text, no explanations):")


def search_prompt(query, emails):
    """The search prompt, row by row; the item lines stand where row 31 is."""
    item_rows = [f"{n}. Mailbox: {e['mailbox']} | From: {e['from']} | Subject: {e['subject']} "
                 f"| Preview: {e['body_preview']}" for n, e in enumerate(emails, 1)]
    rows = [
        "You are an expert email search assistant specializing in semantic search. Your job is to "
        "understand the INTENT of the query and find matching emails even if they don't use exact "
        "keywords.",
        "",
        f'USER QUERY: "{query}"',
        "",
        "SEARCH INTELLIGENCE:",
        "",
        "1. UNDERSTAND INTENT:",
        "- If query mentions 'coupon' or 'deal': Find promotional emails even without those exact "
        "words",
        "- If query mentions company name: Match variations (Harbor Lane = harborlane.example = "
        "HarborLane = orders@harborlane.example)",
        "- If query has exact word: Also look for that exact word in subject",
        "",
        "2. COUPON/DEAL INDICATORS (find these even if 'coupon' not mentioned):",
        "- Percentages: 20% off, 50% savings, 15% discount",
        "- Dollar amounts: $10 off, save $25, $5 reward",
        "- Keywords: sale, offer, deal, promo, discount, code, clearance, exclusive, limited time, "
        "flash sale",
        "- Phrases: 'just for you', 'member exclusive', 'special offer', 'today only', 'don't miss'",
        "- Reward programs: points, rewards, cashback, earn, redeem",
        "",
        "3. OTHER PATTERNS:",
        "- Receipts: order, receipt, purchase, confirmation, invoice, thanks for your order",
        "- Shipping: shipped, delivered, tracking, out for delivery, on its way",
        "- Bills: bill, payment, statement, due, balance, amount owed",
        "",
        "4. MATCHING RULES:",
        "- Match sender domain flexibly (harborlane.example matches orders@harborlane.example)",
        "- Match subject semantically (understand meaning, not just keywords)",
        "- If query has specific word like 'Protagonist', match it exactly in subject",
        "- Use context clues (retail emails more likely to have coupons)",
        "",
        "EMAILS TO SEARCH:",
        *item_rows,
        "",
        "",
        "INSTRUCTIONS:",
        "- Return ONLY the line numbers of emails that match the query intent",
        "- One number per line (e.g. 1, 5, 12)",
        '- If no emails match, return "NONE"',
        "- Do not include explanations, reasoning, or any other text",
    ]
    return "\n".join(rows)


def body(model, prompt):
    return json.dumps({"model": model, "prompt": prompt, "stream": False},
                      separators=(",", ":"), ensure_ascii=False)


def ok(message):
    return {"ok": True, "message": message}


def failed(message):
    return {"ok": False, "message": message}


def search_failed(message):
    return {"ok": False, "message": message, "matches": []}


class GateTest(AiTestCase):
    def test_settings_gates(self):
        # (settings, SQL applied after them, improve's text, search's text)
        cases = [
            (dict(enabled=False), [], "AI is not enabled", "AI is not enabled"),
            (dict(provider="none"), [], "AI is not enabled", "Only Ollama is currently supported"),
            (dict(provider="Ollama"), [], "Only Ollama is currently supported",
             "Only Ollama is currently supported"),
            (dict(provider="openai"), [], "Only Ollama is currently supported",
             "Only Ollama is currently supported"),
            (dict(), ["UPDATE ai_settings SET ollama_model = X'6d'"],
             "Failed to load AI settings: Invalid column type Blob at index: 1, name: ollama_model",
             "Failed to load AI settings"),
            (dict(), ["UPDATE ai_settings SET enabled = 'on'"],
             "Failed to load AI settings: Invalid column type Text at index: 3, name: enabled",
             "Failed to load AI settings"),
            # Row 1 gone, and kept from coming back when the store opens.
            (dict(), ["DELETE FROM ai_settings",
                      "CREATE TRIGGER keep_out BEFORE INSERT ON ai_settings "
                      "BEGIN SELECT RAISE(IGNORE); END"],
             "Failed to load AI settings: Query returned no rows", "Failed to load AI settings"),
        ]
        for settings, statements, improve_text, search_text in cases:
            with self.subTest(settings=settings, sql=statements):
                self.configure(**settings)
                for statement in statements:
                    execute(self.d.db_path, statement)
                self.assertEqual(self.improve(), failed(improve_text))
                self.assertEqual(self.search("q", [item(1)]), search_failed(search_text))
                self.assertEqual(self.ai.requests, [])
                # The connection test reads no settings and has no gate.
                self.assertEqual(self.connection_test(), ok("✅ Connected to Ollama (llama3)"))
                self.ai.clear()
                execute(self.d.db_path, "DROP TRIGGER IF EXISTS keep_out")

    def test_any_non_zero_enabled_is_on_and_the_key_column_is_not_read(self):
        self.ai.default = {"response": "Better"}
        execute(self.d.db_path, "UPDATE ai_settings SET enabled = 2, openai_key = X'00'")
        self.assertEqual(self.improve(), ok("Better"))
        self.assertEqual(self.search("q", []), {"ok": True, "message": "Found 0 matching emails",
                                                "matches": []})
        self.assertEqual(len(self.ai.requests), 2)

    def test_a_store_that_cannot_open(self):
        with tempfile.NamedTemporaryFile() as not_a_dir, Driver(data_home=not_a_dir.name) as d:
            text = "DB error: Could not create app data dir: Not a directory"
            self.assertEqual(d.value("aiImproveText", improve_args()), failed(text))
            self.assertEqual(d.value("aiSearchEmails", {"query": "q", "emails": []}),
                             search_failed(text))
            self.assertEqual(d.value("aiTestConnection", {"ollamaUrl": self.ai.url, "model": "m"}),
                             ok("✅ Connected to Ollama (m)"))


class RequestTest(AiTestCase):
    def test_improve_text_request_and_answer(self):
        self.ai.script({"response": " \n\tHello world.\r\n "}, {"response": " \u3000\n"},
                       {"response": "Same"})
        self.assertEqual(self.improve(), ok("Hello world."))
        self.assertEqual(self.improve(), failed("AI returned empty response"))
        # An empty text is sent all the same.
        self.assertEqual(self.improve(text="", instruction=""), ok("Same"))
        first, _, empty = self.ai.requests
        self.assertEqual(first["path"], "/api/generate")
        self.assertEqual(first["headers"]["Content-Type"], "application/json")
        self.assertEqual(first["body"], body("llama3", IMPROVE_PROMPT))
        self.assertEqual(empty["prompt"], "Task: \n\nOriginal text:\n\n\nImproved text (output ONLY "
                                          "the improved text, no explanations):")

    def test_connection_request(self):
        self.assertEqual(self.connection_test(model="mistral:7b"),
                         ok("✅ Connected to Ollama (mistral:7b)"))
        (request,) = self.ai.requests
        self.assertEqual(request["body"], body("mistral:7b", "Say 'Hello'"))
        # Only the status counts: a body that is not JSON, or never ends.
        self.ai.script({"body": "<html>"}, {"endless": True}, {"status": 204})
        for _ in range(3):
            self.assertEqual(self.connection_test(), ok("✅ Connected to Ollama (llama3)"))

    def test_search_request_and_prompt(self):
        emails = [item(41, "50% off everything", "Harbor Lane <orders@harborlane.example>", "INBOX",
                       "Today only"),
                  [42, "Your bill", "Power Co <bills@power.example>", "Archive/2024", "Amount due"],
                  item(7, "Dinner?", "Ann <ann@example.org>", "INBOX", "Line one\nline two")]
        self.ai.default = {"response": "1\n2"}
        result = self.search('coupons "today"', emails)
        self.assertEqual(result, {"ok": True, "message": "Found 2 matching emails",
                                  "matches": [{"uid": 41, "mailbox": "INBOX"},
                                              {"uid": 42, "mailbox": "Archive/2024"}]})
        self.assertEqual(list(result), ["ok", "message", "matches"])
        self.assertEqual(list(result["matches"][0]), ["uid", "mailbox"])
        as_objects = [emails[0], item(42, "Your bill", "Power Co <bills@power.example>",
                                      "Archive/2024", "Amount due"), emails[2]]
        expected = search_prompt('coupons "today"', as_objects)
        (request,) = self.ai.requests
        self.assertEqual(request["prompt"], expected)
        self.assertEqual(request["body"], body("llama3", expected))
        self.assertEqual(len(expected.split("\n")), 38 + 2 + 1)  # 3 items, one with a line break

        # No items: the request still goes out, and every number is out of range.
        self.ai.clear()
        self.assertEqual(self.search("", []), {"ok": True, "message": "Found 0 matching emails",
                                               "matches": []})
        self.assertEqual(self.ai.requests[0]["prompt"], search_prompt("", []))

    def test_url_forms(self):
        base = self.ai.url
        cases = [  # (stored URL, path asked by improve, path asked by search)
            (base + "/", "/api/generate", "/api/generate"),
            (base + "///", "/api/generate", "/api/generate"),
            (base + "/api/generate", "/api/generate/api/generate", "/api/generate"),
            (base + "/api/generate//", "/api/generate/api/generate", "/api/generate"),
            ("  " + base + "/api/generate/ ", None, "/api/generate"),
        ]
        for url, improve_path, search_path in cases:
            with self.subTest(url=url):
                self.configure(url=url)
                self.ai.clear()
                self.improve()
                self.search("q", [])
                self.connection_test(url=url)
                paths = [r["path"] for r in self.ai.requests]
                if improve_path is None:
                    # The strict form keeps the spaces: the text before
                    # "/api/generate" ends in a space and is no URL.
                    self.assertEqual(paths, [search_path])
                else:
                    self.assertEqual(paths, [improve_path, search_path, improve_path])

    def test_an_empty_url_fails_at_sending(self):
        self.configure(url="")
        improve = self.improve()["message"]
        search = self.search("q", [])["message"]
        connection = self.connection_test(url=" ")["message"]
        self.assertRegex(improve, r"^AI request failed: invalid URL '/api/generate': .+")
        self.assertRegex(search, r"^Ollama request failed: invalid URL '/api/generate': .+")
        self.assertRegex(connection, r"^❌ Connection failed: invalid URL ' /api/generate': .+")


class FailureTest(AiTestCase):
    def expect(self, reply, improve, connection, search):
        """Runs the three commands against one scripted reply; each
        expected text is exact, or a regular expression when it starts
        with ^."""
        for command, expected in (("improve", improve), ("connection", connection),
                                  ("search", search)):
            self.ai.script(dict(reply))
            result = {"improve": self.improve, "connection": self.connection_test,
                      "search": lambda: self.search("q", [item(1)])}[command]()
            with self.subTest(reply=reply, command=command):
                if expected.startswith("^"):
                    self.assertFalse(result["ok"])
                    self.assertRegex(result["message"], expected)
                else:
                    self.assertEqual(result["message"], expected)
                    self.assertEqual(result["ok"], expected.startswith(("✅", "Found", "Better")))

    def test_status_outside_200_to_299(self):
        for status, text in ((404, "404 Not Found"), (500, "500 Internal Server Error"),
                             (503, "503 Service Unavailable"), (599, "599 <unknown status code>"),
                             (301, "301 Moved Permanently"), (302, "302 Found"),
                             (307, "307 Temporary Redirect"), (308, "308 Permanent Redirect")):
            reply = {"status": status, "response": "Better",
                     "headers": {"Location": self.ai.url + "/api/generate"}}
            self.expect(reply, f"AI returned error: {text}", f"❌ Ollama returned error: {text}",
                        f"Ollama returned error: {text}")
        # A redirect is never followed: one request per command.
        self.assertEqual(len(self.ai.requests), 8 * 3)

    def test_unreadable_replies(self):
        for reply, detail in (({"body": "not json"}, r"\[json\.exception\.parse_error\.101\] .+"),
                              ({"size": (16 << 20) + 1},
                               r"reply body larger than 16777216 bytes$")):
            self.expect(reply, "^Failed to parse AI response: " + detail, "✅ Connected to Ollama (llama3)",
                        "^Failed to parse Ollama response: " + detail)

    def test_answers_without_text(self):
        for reply in ({"response": ""}, {"json": {"response": 3}}, {"json": {"done": True}},
                      {"json": None}):
            self.expect(reply, "AI returned empty response", "✅ Connected to Ollama (llama3)",
                        "Found 0 matching emails")

    def test_connection_refused(self):
        self.ai.close_port()
        self.assertEqual(self.improve(), failed("Cannot connect to Ollama. Is it running?"))
        self.assertEqual(self.connection_test(),
                         failed("❌ Cannot connect. Is Ollama installed and running?"))
        result = self.search("q", [item(1)])
        self.assertEqual(result["matches"], [])
        self.assertRegex(result["message"],
                         rf"^Ollama request failed: Failed to connect to 127\.0\.0\.1 port "
                         rf"{self.ai.port} .*Couldn't connect to server$")

    def test_https_endpoint_with_the_test_ca(self):
        from mailtest import env, require_servers
        require_servers()
        with AiEndpoint(host=env("VANTARO_TEST_HOST"), tls=True) as tls:
            tls.default = {"response": "Secure"}
            self.configure(url=tls.url)
            self.assertEqual(self.improve(), ok("Secure"))
            self.assertEqual(self.connection_test(url=tls.url + "/"),
                             ok("✅ Connected to Ollama (llama3)"))
            self.assertEqual(len(tls.requests), 2)
            # Without SSL_CERT_FILE the test CA is not trusted.
            with Driver(env={"SSL_CERT_FILE": ""}) as d:
                d.value("aiSetSettings", settings_args(tls.url))
                self.assertRegex(d.value("aiImproveText", improve_args())["message"],
                                 r"^AI request failed: .*(certificate|SSL)")
            self.assertEqual(len(tls.requests), 2)


class SearchAnswerTest(AiTestCase):
    def test_answer_parsing(self):
        emails = [item(10, mailbox="INBOX"), item(20, mailbox="Work"), item(30, mailbox="INBOX")]
        m = {1: {"uid": 10, "mailbox": "INBOX"}, 2: {"uid": 20, "mailbox": "Work"},
             3: {"uid": 30, "mailbox": "INBOX"}}
        cases = [
            ("2\n2\n7\nabc\n0", [m[2], m[2]]),
            ("  none \n", []),
            ("NONE", []),
            ("None.", []),
            ("+3", [m[3]]),
            ("1, 3", []),
            ("1.\n3)", []),
            ("3\r\n1\r\n", [m[3], m[1]]),
            ("  2  \n\n  -1\n18446744073709551617", [m[2]]),
            ("", []),
        ]
        for answer, matches in cases:
            with self.subTest(answer=answer):
                self.ai.script({"response": answer})
                self.assertEqual(self.search("q", emails), {
                    "ok": True, "message": f"Found {len(matches)} matching emails",
                    "matches": matches})


if __name__ == "__main__":
    unittest.main()
