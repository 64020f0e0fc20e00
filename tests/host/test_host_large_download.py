"""A 25 MiB attachment saved through the desktop host against Dovecot: the
page's message view (the component harness in vantaro-hosttest) opens the
message, a real click on its attachment line downloads the part, and the
file in the download folder holds exactly the attachment's bytes."""

import base64
import os
import random
import unittest

from desksupport import FIND_ATTACHMENT, STATUS, message_desk, with_attachment
from hostsupport import PATIENCE, find_window, geometry, run, wait_until

MAILBOX = "Large"
SIZE = 25 * 1024 * 1024


class LargeDownload(unittest.TestCase):

    def test_a_25_mib_attachment_is_saved_byte_for_byte(self):
        # Every byte value, in no order a shortcut could reproduce.
        attachment = random.Random(33).randbytes(SIZE)
        message = with_attachment("Large attachment", "report.pdf", "application/pdf",
                                  base64.b64encode(attachment).decode())
        with message_desk("host-download", MAILBOX, message, timeout=240) as (host, downloads):
            left, top, label = wait_until(lambda: host.js(FIND_ATTACHMENT), timeout=120,
                                          what="the message's attachment line")
            self.assertEqual(label, f"📎 report.pdf ({SIZE // 1024} KB)")
            wx, wy, _, _ = geometry(find_window())
            run("xdotool", "mousemove", "--sync", str(int(wx + left)), str(int(wy + top)), "click", "1")
            [(path, saved)] = host.wait_downloads(1)
            self.assertEqual((path, saved), (os.path.join(downloads, "report.pdf"), True))
            wait_until(lambda: host.js(STATUS) == f"Downloaded report.pdf to {downloads}", PATIENCE,
                       what="the status naming the saved file and its folder")
            with open(path, "rb") as f:
                saved_bytes = f.read()
        self.assertEqual(len(saved_bytes), SIZE)
        self.assertTrue(saved_bytes == attachment, "the saved file differs from the attachment")


if __name__ == "__main__":
    unittest.main()
