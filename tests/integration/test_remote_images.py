"""emailFetchRemoteImage through vantaro-driver against the scripted image
server on a loopback address the driver admits: the URL rule, sizes and the
tracker rule, the 8 MiB cap, content types, statuses, redirects, the exact
request headers, the address policy, and the image lane beside the other
commands."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

import mailtest  # noqa: E402
from image_support import (IMAGE_HOST, ImageServer, ImageTestCase, blocked_address,  # noqa: E402
                           data_url, gif, jpeg, jpeg_segment, png, result)
from support import Driver  # noqa: E402

CAP = 8 * 1024 * 1024
ONLY_HTTP = result(reason="Only http/https remote images are allowed")


class UrlRule(ImageTestCase):
    def test_blanks_trimmed_and_declared_one_by_one_fetches_nothing(self):
        url = self.serve("/logo.png", type="image/png", body=png(40, 30))
        got = self.image(f"  {url}\t\n")
        self.assertEqual(got, result(True, mime="image/png", data=data_url("image/png", png(40, 30)),
                                     final=url, width=40, height=30))
        self.images.requests.clear()
        self.assertEqual(self.image(f" {url} ", width=1, height=1),
                         result(reason="Blocked: likely tracker", final=url, width=1, height=1))
        self.assertEqual(self.images.requests, [])

    def test_only_lower_case_http_and_https_schemes(self):
        url = self.serve("/a.png", type="image/png", body=png(5, 5))
        for bad in (url.replace("http://", "HTTP://"), url.replace("http:", ""),
                    "ftp://" + IMAGE_HOST + "/a.png", "data:image/png;base64,AAAA", ""):
            with self.subTest(url=bad):
                self.assertEqual(self.image(bad, width=1, height=1), ONLY_HTTP)
        self.assertEqual(self.images.requests, [])

    def test_one_declared_side_of_one_is_fetched(self):
        url = self.serve("/b.png", type="image/png", body=png(6, 7))
        for width, height in ((1, None), (1, 2), (None, 1), (0, 0)):
            with self.subTest(width=width, height=height):
                self.assertTrue(self.image(url, width=width, height=height)["ok"])
        self.assertEqual(len(self.images.requests), 4)

    def test_style_hint_decides_nothing(self):
        url = self.serve("/c.png", type="image/png", body=png(3, 3))
        self.assertTrue(self.image(url, style="display:none; width:1px")["ok"])


class SizesAndTrackers(ImageTestCase):
    def test_png_gif_jpeg_sizes_and_the_tracker_rule(self):
        body_3x1 = png(1, 3)
        cases = [
            # path, content type, body, expected (ok, width, height)
            ("/img/photo.png", "image/png", png(300, 200), (True, 300, 200)),
            ("/img/anim.gif", "image/gif", gif(64, 48), (True, 64, 48)),
            ("/img/pic.jpg", "image/jpeg", jpeg(640, 480), (True, 640, 480)),
            # A 1x1 image is a tracker from any URL.
            ("/img/spacer.gif", "image/gif", gif(1, 1), (False, 1, 1)),
            # 2x2 only from a tracking URL; 1x3 never.
            ("/img/small.png", "image/png", png(2, 2), (True, 2, 2)),
            ("/track/small.png", "image/png", png(2, 2), (False, 2, 2)),
            ("/opensource/small.png", "image/png", png(2, 1), (False, 2, 1)),
            ("/track/tall.png", "image/png", body_3x1, (True, 1, 3)),
            # A SOF segment of length 6 or less is skipped for the next one.
            ("/img/odd.jpg", "image/jpeg",
             jpeg(12, 34, before=jpeg_segment(0xC0, b"abcd")), (True, 12, 34)),
            # DHT and DAC segments before the frame are not frames.
            ("/img/dht.jpg", "image/jpeg",
             jpeg(8, 9, before=jpeg_segment(0xC4, b"h" * 20) + jpeg_segment(0xCC, b"dd")),
             (True, 8, 9)),
        ]
        for path, mime, body, (ok, width, height) in cases:
            with self.subTest(path=path):
                url = self.serve(path, type=mime, body=body)
                if ok:
                    expected = result(True, mime=mime, data=data_url(mime, body), final=url,
                                      width=width, height=height)
                else:
                    expected = result(reason="Blocked: likely tracker", mime=mime, final=url,
                                      width=width, height=height)
                self.assertEqual(self.image(url), expected)

    def test_unread_size_takes_the_declared_one(self):
        body = jpeg(1, 1)
        url = self.serve("/img/mislabelled.png", type="image/png", body=body)
        # JPEG bytes under image/png: no size read, so even a 1x1 JPEG passes.
        self.assertEqual(self.image(url, width=20, height=10),
                         result(True, mime="image/png", data=data_url("image/png", body),
                                final=url, width=20, height=10))
        self.assertEqual(self.image(url)["width"], None)
        # From a tracking URL too: an unknown size never blocks.
        track = self.serve("/pixel/unknown.webp", type="image/webp", body=b"RIFF....WEBPVP8 ")
        got = self.image(track, width=1)
        self.assertEqual((got["ok"], got["width"], got["height"]), (True, 1, None))


class SizeCap(ImageTestCase):
    def test_exactly_the_cap_passes_and_one_byte_more_does_not(self):
        fill = png(1000, 1000)
        url = self.serve("/big.png", type="image/png", size=CAP, fill=fill)
        got = self.image(url)
        self.assertTrue(got["ok"], got["reason"])
        prefix = "data:image/png;base64,"
        self.assertEqual(len(got["dataUrl"]), len(prefix) + 11184812)
        self.assertTrue(got["dataUrl"].startswith(prefix + "iVBORw0KGgo"))
        over = self.serve("/bigger.png", type="image/png", size=CAP + 1, fill=fill)
        self.assertEqual(self.image(over), result(reason="Remote image too large", mime="image/png",
                                                  final=over))

    def test_declared_length_above_the_cap_reads_no_body(self):
        # The server sends the headers and then nothing: reading any body
        # would wait out the 15 s bound instead of answering at once.
        url = self.serve("/declared.png", type="image/png", declare=CAP + 1)
        self.assertEqual(self.image(url), result(reason="Remote image too large", mime="image/png",
                                                 final=url))
        at_cap = self.serve("/declared-ok.png", type="image/png", size=CAP,
                            headers=[("X-Note", "exactly the cap")])
        self.assertTrue(self.image(at_cap)["ok"])


class ContentTypes(ImageTestCase):
    def test_missing_wrong_upper_case_and_malformed(self):
        body = png(10, 10)
        not_image = "Remote content was not an image ({})"
        cases = [
            # reply, expected mimeType, delivered
            ({}, "application/octet-stream", False),
            ({"type": "text/html; charset=utf-8"}, "text/html", False),
            ({"type": "IMAGE/PNG; charset=utf-8"}, "IMAGE/PNG", True),
            ({"type": "  image/png  ;q=1"}, "image/png", True),
            # Only the first Content-Type counts.
            ({"types": ["text/plain", "image/png"]}, "text/plain", False),
            ({"types": ["image/png", "text/plain"]}, "image/png", True),
            # Not a type/subtype token of image/.
            ({"type": "image/"}, "image/", False),
            ({"type": "image/png x"}, "image/png x", False),
            ({"type": "image/png,text/html"}, "image/png,text/html", False),
            ({"type": "image"}, "image", False),
            # Bytes outside visible ASCII make the header unusable.
            ({"type": "image/p\u00e9ng"}, "application/octet-stream", False),
        ]
        for i, (reply, mime, delivered) in enumerate(cases):
            with self.subTest(reply=reply):
                url = self.serve(f"/t{i}", body=body, **reply)
                if delivered:
                    expected = result(True, mime=mime, data=data_url(mime, body), final=url,
                                      width=10, height=10)
                else:
                    expected = result(reason=not_image.format(mime), mime=mime, final=url)
                self.assertEqual(self.image(url), expected)


class StatusesAndRedirects(ImageTestCase):
    def test_status_phrase_comes_from_the_table(self):
        for status, reason, text in ((404, "Nope Not Here", "404 Not Found"),
                                     (500, "Oops", "500 Internal Server Error"),
                                     (302, "Found", "302 Found"),  # no Location: final
                                     (599, "Odd", "599 <unknown status code>")):
            with self.subTest(status=status):
                url = self.serve(f"/s{status}", status=status, reason=reason, type="image/png",
                                 body=png(5, 5))
                self.assertEqual(self.image(url),
                                 result(reason=f"Image server returned HTTP {text}", final=url))

    def chain(self, hops):
        for i in range(hops):
            self.serve(f"/hop{i}", location=self.images.url(f"/hop{i + 1}"),
                       status=(301, 302, 303, 307, 308)[i % 5])
        return self.serve(f"/hop{hops}", type="image/png", body=png(4, 5))

    def test_five_redirects_followed_six_refused(self):
        last = self.chain(5)
        got = self.image(self.images.url("/hop0"))
        self.assertEqual((got["ok"], got["finalUrl"], got["width"]), (True, last, 4))
        self.chain(6)
        status, value = self.fetch(self.images.url("/hop0"))
        self.assertEqual(status, "rejected")
        self.assertTrue(value.startswith("Image fetch failed: "), value)
        self.assertIn("redirect", value.lower())
        # The sixth redirect's target was never asked for.
        self.assertNotIn("/hop6", self.images.paths())

    def test_redirect_to_a_relative_location_and_a_redirect_body_is_not_the_image(self):
        self.serve("/rel", location="/img/final.gif", body=b"GIF89a\x01\x00\x01\x00" + b"\x00" * 8)
        url = self.serve("/img/final.gif", type="image/gif", body=gif(9, 9))
        got = self.image(self.images.url("/rel"))
        self.assertEqual((got["ok"], got["finalUrl"], got["width"]), (True, url, 9))

    def test_unreachable_server_rejects(self):
        # The admitted address, on a port nobody listens on.
        status, value = self.fetch(f"http://{IMAGE_HOST}:1/x.png")
        self.assertEqual(status, "rejected")
        self.assertTrue(value.startswith("Image fetch failed: "), value)


class RequestHeaders(ImageTestCase):
    def test_exact_headers_in_order(self):
        url = self.serve("/h.png", type="image/png", body=png(3, 3))
        self.image(url)
        [request] = self.images.requests
        self.assertEqual(request["request_line"], "GET /h.png HTTP/1.1")
        self.assertEqual(request["headers"], [
            ("Host", f"{IMAGE_HOST}:{self.images.port}"),
            ("User-Agent", "Mozilla/5.0 (compatible; KestovaImageProxy/1.0)"),
            ("Accept", "image/avif,image/webp,image/apng,image/*,*/*;q=0.8"),
            ("Cache-Control", "no-cache"),
            ("Pragma", "no-cache"),
            ("Referer", ""),
        ])


class Https(ImageTestCase):
    """An https image server with the per-run test CA's certificate."""

    @classmethod
    def setUpClass(cls):
        mailtest.require_servers()
        cls.admit = (os.environ["VANTARO_TEST_HOST"],)

    def setUp(self):
        super().setUp()
        self.secure = ImageServer(os.environ["VANTARO_TEST_HOST"], tls=True)
        self.addCleanup(self.secure.close)

    def test_https_image_and_redirect_to_http(self):
        self.secure.route("/s.png", type="image/png", body=png(7, 8))
        got = self.image(self.secure.url("/s.png"))
        self.assertEqual((got["ok"], got["finalUrl"], got["width"]), (True, self.secure.url("/s.png"), 7))
        plain = self.serve("/plain.gif", type="image/gif", body=gif(3, 4))
        self.secure.route("/down", location=plain)
        got = self.image(self.secure.url("/down"))
        self.assertEqual((got["ok"], got["finalUrl"], got["height"]), (True, plain, 4))


class AddressPolicy(unittest.TestCase):
    """Loopback addresses never admitted: each one refused before any
    connection, directly and as the target of a redirect from an admitted
    server."""

    def setUp(self):
        self.victim4 = ImageServer("127.0.0.1")
        self.victim6 = ImageServer("::1")
        for server in (self.victim4, self.victim6):
            self.addCleanup(server.close)
            server.route("/x.png", type="image/png", body=png(50, 50))
        p4, p6 = self.victim4.port, self.victim6.port
        self.targets = [f"http://127.0.0.1:{p4}/x.png", f"http://[::1]:{p6}/x.png",
                        f"http://[::ffff:127.0.0.1]:{p4}/x.png", f"http://localhost:{p4}/x.png",
                        f"http://2130706433:{p4}/x.png", f"http://0x7f.1:{p4}/x.png"]

    def victims_untouched(self):
        self.assertEqual(self.victim4.requests + self.victim6.requests, [])

    def test_refused_without_admission(self):
        with Driver() as d:
            for url in self.targets:
                with self.subTest(url=url):
                    self.assertEqual(d.call("emailFetchRemoteImage", {"url": url}),
                                     ("resolved", blocked_address()))
        self.victims_untouched()

    def test_redirect_from_an_admitted_server_refused(self):
        with ImageServer(IMAGE_HOST) as images, \
                Driver(env={"VANTARO_DRIVER_IMAGE_HOSTS": IMAGE_HOST}) as d:
            for i, target in enumerate(self.targets):
                images.route(f"/r{i}", location=target)
                with self.subTest(target=target):
                    self.assertEqual(
                        d.call("emailFetchRemoteImage", {"url": images.url(f"/r{i}")}),
                        ("resolved", blocked_address()))
            self.assertEqual(len(images.requests), len(self.targets))
        self.victims_untouched()

    def test_admission_is_by_exact_address(self):
        # 127.0.0.1 admitted does not admit ::1, nor 127.0.0.2.
        with Driver(env={"VANTARO_DRIVER_IMAGE_HOSTS": "127.0.0.1"}) as d:
            self.assertTrue(d.value("emailFetchRemoteImage", {"url": self.targets[0]})["ok"])
            self.assertEqual(d.value("emailFetchRemoteImage", {"url": self.targets[1]}),
                             blocked_address())
            self.assertEqual(d.value("emailFetchRemoteImage",
                                     {"url": f"http://127.0.0.2:{self.victim4.port}/x.png"}),
                             blocked_address())
        self.assertEqual(len(self.victim4.requests), 1)
        self.assertEqual(self.victim6.requests, [])


class ImageLane(ImageTestCase):
    def test_held_images_hold_no_command_thread(self):
        self.serve("/held.png", type="image/png", body=png(5, 5), hold="held")
        ids = [self.d.submit("emailFetchRemoteImage", {"url": self.images.url("/held.png")})
               for _ in range(100)]
        # Six fetches reach the server at once; the rest wait in the lane.
        self.assertTrue(self.images.wait_held(6))
        status, value = self.d.call("imapFetchHeaders",
                                    {"accountId": "no-such-account", "mailbox": "INBOX", "limit": 10})
        # Answered (with the cached list, here empty) while every image waits.
        self.assertEqual((status, value["headers"]), ("resolved", []))
        self.assertEqual(self.images.held(), 6)
        self.images.release()
        for request_id in ids:
            status, value = self.d.wait_for(request_id)
            self.assertEqual((status, value["ok"], value["width"]), ("resolved", True, 5))
        self.assertEqual(len(self.images.requests), 100)


if __name__ == "__main__":
    unittest.main()
