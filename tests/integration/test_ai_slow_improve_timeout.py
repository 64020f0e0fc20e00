"""aiImproveText against an endpoint that never answers: the 60-second
bound ends it with its own text. Slow: waits out the bound."""

import unittest

from ai_support import SilentEndpointTestCase


class ImproveTextTimeout(SilentEndpointTestCase):
    def test_an_endpoint_that_never_answers(self):
        self.assertEqual(self.improve(), {"ok": False, "message": "AI request timeout (60s)"})
        self.assertEqual(len(self.ai.requests), 1)


if __name__ == "__main__":
    unittest.main()
