"""A remote image whose body trickles past the fetcher's 15 s bound: the
final headers were in, so it rejects as a failure to read the bytes."""

import unittest

from image_support import ImageTestCase, png


class TrickledBody(ImageTestCase):
    def test_body_past_the_total_bound_fails_reading(self):
        url = self.serve("/slow.png", type="image/png", body=png(20, 20) + bytes(100),
                         trickle=0.5)
        status, value = self.fetch(url)
        self.assertEqual(status, "rejected")
        self.assertTrue(value.startswith("Failed reading image bytes: "), value)
        self.assertIn("timed out", value)


if __name__ == "__main__":
    unittest.main()
