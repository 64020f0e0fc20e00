"""aiTestConnection against an endpoint that accepts the request and never
answers: the 30-second bound ends it with its own text. Slow: waits out
the bound."""

import unittest

from ai_support import AiTestCase


class ConnectionTestTimeout(AiTestCase):
    driver_timeout = 150

    def test_an_endpoint_that_never_answers(self):
        self.ai.default = {"never": True}
        self.assertEqual(self.test_connection(),
                         {"ok": False, "message": "❌ Connection timeout. Is Ollama running?"})


if __name__ == "__main__":
    unittest.main()
