"""What the remote-image tests share: image bytes made to measure, the
scripted image server on a loopback address of its own, and a driver that
admits that address for remote images."""

import base64
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "servers"))

from image_server import ImageServer  # noqa: E402,F401
from support import Driver  # noqa: E402

# The image server's own loopback address: not 127.0.0.1, so a redirect
# from it to 127.0.0.1 leaves the admitted address.
IMAGE_HOST = "127.0.0.77"


def png(width, height):
    return (b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 13) + b"IHDR" +
            struct.pack(">II", width, height) + b"\x08\x06\x00\x00\x00" + b"\x00" * 8)


def gif(width, height):
    return b"GIF89a" + struct.pack("<HH", width, height) + b"\x00\x00\x00" + b"\x00" * 8


def jpeg_segment(marker, payload):
    return bytes([0xFF, marker]) + struct.pack(">H", len(payload) + 2) + payload


def jpeg(width, height, before=b""):
    """SOI, APP0, whatever `before` holds, then a baseline frame."""
    frame = jpeg_segment(0xC0, b"\x08" + struct.pack(">HH", height, width) + b"\x03\x01\x22\x00")
    return b"\xFF\xD8" + jpeg_segment(0xE0, b"JFIF\x00\x01\x01") + before + frame + b"\xFF\xD9"


def data_url(mime, body):
    return f"data:{mime};base64," + base64.b64encode(body).decode("ascii")


# The kind of refusal that goes with each reason text.
REASON_KINDS = (
    ("Blocked: address not allowed", "address"),
    ("Remote image too large", "too_large"),
    ("Remote content was not an image", "not_image"),
    ("Image server returned HTTP", "http_status"),
    ("Blocked: likely tracker", "tracker"),
    ("Only http/https remote images are allowed", "scheme"),
)


def reason_kind(reason):
    if reason is None:
        return None
    [kind] = [kind for text, kind in REASON_KINDS if reason.startswith(text)]
    return kind


def result(ok=False, reason=None, mime=None, data=None, final=None, width=None, height=None):
    """A RemoteImageResult with its keys in order, the reason's kind beside it."""
    return {"ok": ok, "blocked": not ok, "reason": reason, "reasonKind": reason_kind(reason), "mimeType": mime,
            "dataUrl": data, "finalUrl": final, "width": width, "height": height}


def blocked_address():
    return result(reason="Blocked: address not allowed")


class ImageTestCase(unittest.TestCase):
    """An image server in `self.images` and a driver in `self.d` that
    admits its address (and `admit`, when a test case adds more)."""

    admit = ()
    driver_timeout = 60

    def setUp(self):
        self.images = ImageServer(IMAGE_HOST)
        self.addCleanup(self.images.close)
        hosts = ",".join((IMAGE_HOST,) + tuple(self.admit))
        self.d = Driver(env={"VANTARO_DRIVER_IMAGE_HOSTS": hosts}, timeout=self.driver_timeout)
        self.addCleanup(self.d.__exit__, None, None, None)

    def fetch(self, url, width=None, height=None, style=None, driver=None):
        args = {"url": url}
        if width is not None:
            args["expectedWidth"] = width
        if height is not None:
            args["expectedHeight"] = height
        if style is not None:
            args["styleHint"] = style
        return (driver or self.d).call("emailFetchRemoteImage", args)

    def image(self, url, **kwargs):
        status, value = self.fetch(url, **kwargs)
        self.assertEqual(status, "resolved", value)
        return value

    def serve(self, path, **reply):
        self.images.route(path, **reply)
        return self.images.url(path)
