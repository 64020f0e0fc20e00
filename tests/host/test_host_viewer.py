"""The message body viewer in WebKit, through vantaro-hosttest: the page's
own viewer (the component harness, built under the page's content policy)
shows a message whose frame runs its script, a real click on a link
reaches the URL opener as written, and the frame cannot be navigated away;
attachments the page saves by a blob link land in the download folder
under their base names, never over an existing file; a body wider than
the frame shows a scrollbar at the frame's bottom edge, on the screen; a
600-px newsletter in the reading pane of the 1400×650 window shows whole,
without one."""

import json
import os
import unittest

from hostsupport import HARNESS, PATIENCE, WAIT_HARNESS, HostPageCase, geometry, grab, run, wait_until
from test_host_bridge import CountingServer, install_url_recorder, read_lines


LINK = "HTTP://Example.TEST/Path?q=1"
BODY = (f'<a href="{LINK}" style="display:block;height:300px;font-size:40px">open the link</a>'
        '<img src="https://img.test/logo.png">')

# Saves `bytes` under `name` as the page saves an attachment: an untyped
# blob, a hidden download link clicked and removed, the address released.
SAVE = """
const blob = new Blob([new Uint8Array(args.bytes)]);
const url = URL.createObjectURL(blob);
const link = document.createElement('a');
link.href = url;
link.download = args.name;
link.style.display = 'none';
document.body.appendChild(link);
link.click();
link.remove();
setTimeout(() => URL.revokeObjectURL(url), 1000);
return url.startsWith('blob:app://localhost/');
"""


class Viewer(HostPageCase):

    @classmethod
    def prepare_home(cls):
        cls.opened = install_url_recorder(cls.home)
        cls.downloads = os.path.join(cls.home.path, "Downloads")
        os.makedirs(cls.downloads)
        with open(os.path.join(cls.home.env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')

    def click_in_frame(self, x, y):
        """A real pointer click at (x, y) of the message frame."""
        left, top = self.host.js(
            "const r = document.querySelector('iframe[title=email_content]').getBoundingClientRect();"
            "return [r.left, r.top];")
        wx, wy, _, _ = geometry(self.window)
        run("xdotool", "mousemove", "--sync", str(int(wx + left + x)), str(int(wy + top + y)),
            "click", "1")

    def test_the_frame_runs_its_script_under_the_page_policy_and_cannot_be_navigated(self):
        self.host.go_to(HARNESS)
        self.host.js(WAIT_HARNESS +
                     "window.__frameMessages = []; window.__violations = [];"
                     "addEventListener('message', (e) => window.__frameMessages.push(e.data));"
                     "document.addEventListener('securitypolicyviolation',"
                     " (e) => window.__violations.push(e.effectiveDirective));"
                     f"window.__harness.mount({{component: 'MessageBodyView',"
                     f" props: {{html: {json.dumps(BODY)}, messageKey: 'a:INBOX:1'}}}});")
        # The policy is the built page's, and it is in force: an inline
        # script of anyone else's does not run.
        policy = self.host.js(
            "return document.querySelector('meta[http-equiv=Content-Security-Policy]').content;")
        self.assertIn("frame-src 'none'", policy)
        self.assertRegex(policy, r"script-src 'self' 'sha256-[A-Za-z0-9+/]+=*'")
        self.assertIsNone(self.host.js(
            "const s = document.createElement('script'); s.textContent = 'window.__inline = 1';"
            "document.body.appendChild(s); await new Promise((r) => setTimeout(r, 50));"
            "return window.__inline ?? null;"))
        self.assertEqual(self.host.js(
            "return document.querySelector('iframe[title=email_content]').getAttribute('sandbox');"),
            "allow-scripts")
        wait_until(lambda: self.host.js(
            "return !!document.querySelector('iframe[title=email_content]').contentWindow;"), PATIENCE,
            what="the message frame")

        self.click_in_frame(100, 80)
        wait_until(lambda: read_lines(self.opened) == [LINK], PATIENCE,
                   what=f"{LINK} opened: {read_lines(self.opened)}")
        messages = self.host.js("return window.__frameMessages;")
        self.assertEqual([(m["type"], m["url"]) for m in messages], [("open-external-url", LINK)])
        self.assertRegex(messages[0]["token"], r"^[0-9a-f]{32}$")

        # Navigating the frame away is refused by the page's policy; the
        # frame stays the message's and still answers clicks.
        with CountingServer() as outside:
            self.host.js("document.querySelector('iframe[title=email_content]').contentWindow"
                         f".location.href = {json.dumps(outside.url + 'away')};")
            wait_until(lambda: "frame-src" in self.host.js("return window.__violations;"), PATIENCE,
                       what="the refused navigation")
            # Elsewhere on the link: xdotool's --sync waits for the pointer
            # to move.
            self.click_in_frame(140, 120)
            wait_until(lambda: len(read_lines(self.opened)) == 2, PATIENCE, what="the second click")
            self.assertEqual(outside.hits, [])

        # Load Images: the frame's script asks for its image, through the
        # page, in WebKit too.
        self.host.js("[...document.querySelectorAll('button')].find((b) => b.textContent === 'Load Images').click();")
        wait_until(lambda: any(m.get("type") == "fetch-remote-image"
                               for m in self.host.js("return window.__frameMessages;")), PATIENCE,
                   what="the frame's image request")

    def test_a_body_wider_than_the_frame_shows_a_scrollbar_at_its_bottom_edge(self):
        self.host.go_to(HARNESS)
        self.addCleanup(lambda: self.host.go_to(HARNESS))
        # A 600 px newsletter table above a long body, in a viewer 420 px wide.
        html = ('<table width="600" style="width:600px" cellpadding="0"><tr><td>' + "wide text " * 40 +
                '</td></tr></table>' + '<p style="height:2000px">the rest</p>')
        self.host.js(WAIT_HARNESS +
                     "const root = document.getElementById('root');"
                     "root.style.cssText = 'width:420px;height:400px;display:flex;flex-direction:column';"
                     f"window.__harness.mount({{component: 'MessageBodyView', props: {json.dumps({'html': html, 'messageKey': 'a:INBOX:9'})}}});")
        left, top, width, height = wait_until(lambda: self.host.js(
            "const f = document.querySelector('iframe[title=email_content]');"
            "if (!f) return null; const r = f.getBoundingClientRect();"
            "return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)];"), PATIENCE,
            what="the message frame")
        self.assertLess(width, 600)
        wx, wy, _, _ = geometry(self.window)

        def thumb():
            # The bottom 12 px of the frame: the scrollbar's grey thumb.
            pixels = grab(wx + left, wy + top + height - 12, width, 12)
            grey = sum(1 for i in range(0, len(pixels), 3)
                       if all(abs(c - 0x9A) <= 8 for c in pixels[i:i + 3]))
            return grey if grey > width else None
        wait_until(thumb, PATIENCE, what="a scrollbar thumb along the frame's bottom edge")

    def test_a_600_px_newsletter_shows_whole_in_the_reading_pane_of_the_default_window(self):
        self.host.go_to(HARNESS)
        self.addCleanup(lambda: self.host.go_to(HARNESS))
        blue = (0x33, 0x66, 0xCC)
        html = ('<table width="600" cellpadding="0" cellspacing="0" style="width:600px;background:#3366cc">'
                '<tr><td style="height:120px;color:#fff">Weekly news</td></tr></table><p>the rest</p>')
        message = {"uid": 1, "subject": "News", "from": "News <n@news.example>", "to": "me@x.example",
                   "date": "Mon, 1 Jun 2026", "body": "", "body_html": html, "has_html": True, "attachments": []}
        self.host.js(WAIT_HARNESS + "window.__harness.mount({component: 'PageFrame', state: "
                     + json.dumps({"openMessage": message, "openMessageKey": "acc:INBOX:1"}) + "});")
        left, top, width, height = wait_until(lambda: self.host.js(
            "const f = document.querySelector('iframe[title=email_content]');"
            "if (!f) return null; const r = f.getBoundingClientRect();"
            "return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)];"), PATIENCE,
            what="the message frame")
        self.assertEqual(geometry(self.window)[2:], (1400, 650))
        self.assertLess(width, 664, "the pane is narrower than the newsletter with the frame's margins")
        wx, wy, _, _ = geometry(self.window)

        def blue_columns():
            # A line across the frame through the newsletter's blue box.
            pixels = grab(wx + left, wy + top + 60, width, 1)
            return [i // 3 for i in range(0, len(pixels), 3)
                    if all(abs(a - b) <= 8 for a, b in zip(pixels[i:i + 3], blue))]

        def whole():
            # The box drawn from its left edge to its right edge, with the
            # frame's white margin after it.
            columns = blue_columns()
            return columns if columns and columns[-1] - columns[0] > width / 2 and columns[-1] < width - 4 else None
        wait_until(whole, PATIENCE, what=f"the whole newsletter in the {width}-px frame")
        pixels = grab(wx + left, wy + top + height - 12, width, 12)
        grey = sum(1 for i in range(0, len(pixels), 3) if all(abs(c - 0x9A) <= 8 for c in pixels[i:i + 3]))
        self.assertLess(grey, width / 4, "no scrollbar along the frame's bottom edge")

    def test_blob_downloads_are_saved_by_base_name_beside_existing_files(self):
        self.host.go_to("app://localhost/index.html")
        with open(os.path.join(self.downloads, "report.pdf"), "wb") as f:
            f.write(b"old report")
        cases = [("report.pdf", b"%PDF new\x00\xff"), ("../x.txt", b"x"), (".hidden", b"h")]
        for name, data in cases:
            self.assertTrue(self.host.js(f"const args = {json.dumps({'name': name, 'bytes': list(data)})};" + SAVE))
            self.host.wait_downloads(cases.index((name, data)) + 1)
        done = self.host.wait_downloads(len(cases))
        expected = ["report (1).pdf", "x.txt", "hidden"]
        self.assertEqual([(os.path.basename(p), ok) for p, ok in done], [(e, True) for e in expected])
        self.assertTrue(all(os.path.dirname(p) == self.downloads for p, _ in done))
        for (_, data), name in zip(cases, expected):
            with open(os.path.join(self.downloads, name), "rb") as f:
                self.assertEqual(f.read(), data, name)
        with open(os.path.join(self.downloads, "report.pdf"), "rb") as f:
            self.assertEqual(f.read(), b"old report")
        self.assertEqual(sorted(os.listdir(self.downloads)), sorted(["report.pdf"] + expected))


if __name__ == "__main__":
    unittest.main()
