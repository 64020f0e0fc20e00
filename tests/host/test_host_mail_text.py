"""Right-to-left mail and saved attachments in the program's own web view
(WebKitGTK draws the text and runs the downloads itself), through
vantaro-hosttest and the page's component harness.

- A plain Arabic body reads right to left (its full stop left of its first
  letter, as WebKit lays the text out); an HTML body whose body element is
  marked rtl is drawn against the frame's right edge, read off the screen
  (the sandboxed frame is not reachable from the page), beside the same
  body without the mark drawn against the left edge.
- An attachment saved twice from the message view against Dovecot lands as
  "chart.png" and "chart (1).png", and the status line names each file as
  saved and the folder it went to."""

import json
import os
import unittest

from desksupport import FIND_ATTACHMENT, STATUS, message_desk, with_attachment
from hostsupport import (HARNESS, PATIENCE, WAIT_HARNESS, HostPageCase, find_window, geometry, grab, run,
                         wait_until)

ARABIC = "مرحبا بكم، هذا نص."

# The left and right edges of the characters at `indexes` of the first text
# node holding `text`, and the computed direction of its element.
PLACES = """
const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
for (let node = walker.nextNode(); node; node = walker.nextNode()) {
  const at = node.data.indexOf(args.text);
  if (at === -1) continue;
  const edges = args.indexes.map((index) => {
    const range = document.createRange();
    range.setStart(node, at + index);
    range.setEnd(node, at + index + 1);
    const box = range.getBoundingClientRect();
    return [box.left, box.right];
  });
  return {direction: getComputedStyle(node.parentElement).direction, edges};
}
return null;
"""

# A big dark line of Arabic text in the message frame.
LINE = f'<p style="font-size:48px;color:#000;margin:0">{ARABIC}</p>'


def dark_columns(pixels, width):
    """The x positions (within the grabbed width) of the dark pixels."""
    columns = set()
    for i in range(0, len(pixels), 3):
        if max(pixels[i:i + 3]) < 100:
            columns.add((i // 3) % width)
    return columns


class TextDirection(HostPageCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.host.go_to(HARNESS)
        cls.host.js(WAIT_HARNESS)

    def mount(self, component, props):
        self.host.js(f"window.__harness.mount({{component: 'PlainBodyView', props: {{text: ''}}}});"
                     f"window.__harness.mount({{component: {json.dumps(component)}, props: {json.dumps(props)}}});")

    def places(self, text, indexes):
        return self.host.js(f"const args = {json.dumps({'text': text, 'indexes': indexes})};" + PLACES)

    def test_a_plain_arabic_body_reads_right_to_left(self):
        self.mount("PlainBodyView", {"text": f"{ARABIC}\nHello there."})
        arabic = wait_until(lambda: self.places(ARABIC, [0, len(ARABIC) - 1]), PATIENCE, what="the plain body")
        self.assertEqual(arabic["direction"], "rtl")
        first, stop = arabic["edges"]
        self.assertLessEqual(stop[1], first[0], f"the full stop {stop} stands left of the first letter {first}")
        # From the second letter: a range at the start of a line also
        # covers the line break before it.
        latin = self.places("Hello there.", [1, 11])
        self.assertLessEqual(latin["edges"][0][1], latin["edges"][1][0], "the Latin line reads left to right")

    def ink_in_frame(self, html, key):
        """The dark columns of the message frame once it shows `html`, as
        fractions of the frame's width (0 the left edge, 1 the right)."""
        self.mount("MessageBodyView", {"html": html, "messageKey": key})
        left, top, width, height = wait_until(lambda: self.host.js(
            "const f = document.querySelector('iframe[title=email_content]');"
            "if (!f) return null; const r = f.getBoundingClientRect();"
            "return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)];"), PATIENCE,
            what="the message frame")
        wx, wy, _, _ = geometry(self.window)
        band = min(height, 160)

        def ink():
            columns = dark_columns(grab(wx + left, wy + top, width, band), width)
            return sorted(columns) if len(columns) > 20 else None
        columns = wait_until(ink, PATIENCE, what="the frame's text on the screen")
        return columns[0] / width, columns[-1] / width

    def test_an_html_body_marked_rtl_is_drawn_against_the_frames_right_edge(self):
        start, end = self.ink_in_frame(f'<html><body dir="rtl">{LINE}</body></html>', "a:INBOX:1")
        self.assertGreater(start, 0.5, f"rtl body: ink from {start:.2f} to {end:.2f} of the frame")
        self.assertGreater(end, 0.9)
        start, end = self.ink_in_frame(f"<html><body>{LINE}</body></html>", "a:INBOX:2")
        self.assertLess(end, 0.5, f"body without a direction: ink from {start:.2f} to {end:.2f}")


class SavedAttachment(unittest.TestCase):

    def test_a_second_save_is_named_as_saved_with_its_folder(self):
        message = with_attachment("Chart", "chart.png", "image/png", "iVBORw0KGgo=")
        with message_desk("host-saves", "Charts", message) as (host, downloads):
            left, top, _ = wait_until(lambda: host.js(FIND_ATTACHMENT), PATIENCE, what="the attachment line")
            wx, wy, _, _ = geometry(find_window())
            for count, name in ((1, "chart.png"), (2, "chart (1).png")):
                # A pixel lower the second time: xdotool's --sync waits for
                # the pointer to move.
                run("xdotool", "mousemove", "--sync", str(int(wx + left)), str(int(wy + top + count - 1)),
                    "click", "1")
                done = host.wait_downloads(count)
                self.assertEqual(done[-1], (os.path.join(downloads, name), True))
                wait_until(lambda: host.js(STATUS) == f"Downloaded {name} to {downloads}", PATIENCE,
                           what=f"the status for {name}: {host.js(STATUS)!r}")
            self.assertEqual(sorted(os.listdir(downloads)), ["chart (1).png", "chart.png"])


if __name__ == "__main__":
    unittest.main()
