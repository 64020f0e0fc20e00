"""aiTestConnection against an endpoint that never answers: the 30-second
bound ends it with its own text. Slow: waits out the bound."""

import unittest

from ai_support import SilentEndpointTestCase


class ConnectionTestTimeout(SilentEndpointTestCase):
    def test_an_endpoint_that_never_answers(self):
        self.assertEqual(self.connection_test(),
                         {"ok": False, "message": "❌ Connection timeout. Is Ollama running?"})


if __name__ == "__main__":
    unittest.main()
