"""AI commands run beside everything else: one whose answer the stand-in
holds neither holds up the synchronous commands after it nor keeps the
store locked, and two held connection tests are in flight at once. The
stand-in releases the answers when the test says so; nothing sleeps."""

import sqlite3
import unittest

from ai_support import AiTestCase, improve_args


class HeldAnswersTest(AiTestCase):
    def test_a_held_command_holds_up_no_synchronous_command(self):
        self.ai.default = {"hold": "held", "response": "Improved"}
        improve = self.d.submit("aiImproveText", improve_args())
        self.assertTrue(self.ai.wait_held(1))
        self.assertEqual(self.d.value("languageGet"), "en")
        # No statement or transaction of the waiting command holds the
        # store: a writer that does not wait at all gets through.
        conn = sqlite3.connect(self.d.db_path, timeout=0)
        try:
            conn.execute("UPDATE ai_settings SET ollama_model = 'other' WHERE id = 1")
            conn.commit()
        finally:
            conn.close()
        self.assertEqual(self.ai.held(), 1)
        self.ai.release()
        self.assertEqual(self.d.wait_for(improve), ("resolved", {"ok": True, "message": "Improved"}))

    def test_two_held_connection_tests_are_in_flight_together(self):
        self.ai.default = {"hold": "held"}
        first = self.d.submit("aiTestConnection", {"ollamaUrl": self.ai.url, "model": "a"})
        second = self.d.submit("aiTestConnection", {"ollamaUrl": self.ai.url, "model": "b"})
        self.assertTrue(self.ai.wait_held(2), "both requests reach the endpoint before either ends")
        self.ai.release()
        self.assertEqual(self.d.wait_for(first),
                         ("resolved", {"ok": True, "message": "✅ Connected to Ollama (a)"}))
        self.assertEqual(self.d.wait_for(second),
                         ("resolved", {"ok": True, "message": "✅ Connected to Ollama (b)"}))


if __name__ == "__main__":
    unittest.main()
