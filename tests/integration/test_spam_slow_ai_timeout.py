"""The unsubscribe analysis against a model that never answers: after its
20 s bound the command still blocks the sender and answers ok."""

import unittest

from ai_support import SilentEndpointTestCase
from spam_support import cache, source, spam


class SilentModel(SilentEndpointTestCase):
    def test_time_out_is_reported_inside_the_answer(self):
        cache(self.d, 1, raw=source())
        got = spam(self.d, 1)
        self.assertTrue(got["ok"])
        self.assertTrue(got["message"].startswith(
            "✅ Blocked domain: news.example\n\n⚠️ AI analysis failed: AI request failed: "),
            got["message"])
        self.assertIn("timed out", got["message"])
        self.assertEqual(len(self.ai.requests), 1)


if __name__ == "__main__":
    unittest.main()
