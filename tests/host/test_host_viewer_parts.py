"""Long message bodies in WebKit, through vantaro-hosttest and the page's
own viewer (the component harness) reading a real store: the beginning of
a long body is drawn before the rest has reached the frame, and what the
rest adds moves nothing already on screen; a second opening of a message
(its prepared body kept) and the next message opened with the keyboard
draw the same as a first opening."""

import json
import os
import shutil
import subprocess
import sys
import unittest

from hostsupport import BUILD_DIR, HARNESS, PATIENCE, HostPageCase, geometry, grab, run, wait_until

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
from viewer_host import newsletter  # noqa: E402  (the benchmark's newsletter bodies)
from support import execute  # noqa: E402

ACCOUNT = "acc-parts"
SCROLL_BAR = 20

# The page laid out as the benchmark lays it out; the frame's rectangle in
# the window, and whether its body is complete.
PAGE = """
while (!window.__harness) await new Promise((r) => setTimeout(r, 20));
document.getElementById('root').style.cssText =
  'position:fixed;left:0;top:0;width:1000px;height:600px;display:flex;flex-direction:column';
window.__frameState = () => {
  const frame = document.querySelector('iframe[title="email_content"]');
  if (!frame) return null;
  const r = frame.getBoundingClientRect();
  return { rect: [r.left, r.top, r.width, r.height], body: frame.getAttribute('data-body'),
           loaded: frame.__loaded === true, srcdoc: frame.srcdoc.length };
};
// Marks each message frame once its first document has loaded and the
// next frame is painted.
new MutationObserver(() => {
  const frame = document.querySelector('iframe[title="email_content"]');
  if (!frame || frame.__watched) return;
  frame.__watched = true;
  frame.addEventListener('load', () => requestAnimationFrame(() => setTimeout(() => {
    frame.__loaded = true;
    frame.__bodyAtLoad = frame.getAttribute('data-body');
  }, 0)), { once: true });
}).observe(document.body, { childList: true, subtree: true });
return true;
"""


class ViewerParts(HostPageCase):

    @classmethod
    def prepare_home(cls):
        cls.long = newsletter(1024 * 1024, 1)
        cls.medium = newsletter(100 * 1024, 2)
        subprocess.run([os.path.join(BUILD_DIR, "vantaro-driver")], input=b'{"id":1,"cmd":"languageGet"}\n',
                       env=cls.home.env, check=True, capture_output=True)
        db = os.path.join(cls.home.data_home, "ostrane-vantaro", "vantaro.db")
        for uid, html in ((1, cls.medium), (2, cls.long)):
            execute(db, "INSERT INTO mail_messages (account_id, mailbox, uid, subject, from_addr, body_html, has_html, "
                        "raw_source, security_level, security_reasons) VALUES (?, 'INBOX', ?, ?, 'a@example.test', ?, 1, "
                        "?, 'safe', '[]')",
                    (ACCOUNT, uid, f"message {uid}", html, "Subject: x\r\n\r\n" + html))

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.host.go_to(HARNESS)
        cls.host.js(PAGE)

    def frame(self):
        return self.host.js("return window.__frameState();")

    def shot(self, state):
        """The frame's region as the window draws it, but for its right
        edge: the scroll bar there grows shorter as the body grows, and
        shows or fades as the web view pleases."""
        wx, wy, _, _ = geometry(self.window)
        left, top, width, height = (int(v) for v in state["rect"])
        return grab(wx + left, wy + top, width - SCROLL_BAR, height)

    def drawn(self, what):
        """The frame once its whole body is in it: its state and region."""
        state = wait_until(lambda: (s := self.frame()) and s["loaded"] and s["body"] == "complete" and s, PATIENCE,
                           what=what)
        # The parts taken in last are painted by the next frame.
        self.host.js("await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))); return 1;")
        return state, self.shot(state)

    def work(self):
        return self.host.js("const w = window.__viewerSteps.viewerWork; return [w.prepared, w.reused];")

    def test_a_long_body_is_drawn_from_its_beginning_and_the_rest_moves_nothing(self):
        self.host.js("window.__viewerSteps.forgetPreparations();"
                     f"window.__harness.mount({{component: 'MessageBodyView',"
                     f" props: {{html: {json.dumps(self.long)}, messageKey: 'a:INBOX:long'}}}}); return 1;")
        first = wait_until(lambda: (s := self.frame()) and s["loaded"] and s, PATIENCE,
                           what="the frame's first document")
        self.assertEqual(self.host.js(
            "return document.querySelector('iframe[title=email_content]').__bodyAtLoad;"), "partial")
        self.assertLess(first["srcdoc"], len(self.long) // 4)
        early = self.shot(first)
        self.assertEqual(self.frame()["body"], "partial", "the whole body was in before the first text was taken")
        self.assertGreater(len(set(early)), 2, "the frame's region shows nothing")
        state, final = self.drawn("the whole long body")
        self.assertEqual(state["rect"], first["rect"])
        self.assertEqual(early, final, "what the rest of the body added moved what was on screen")

    def test_a_second_opening_and_the_next_message_by_keyboard_draw_as_a_first_opening(self):
        headers = [{"uid": uid, "subject": f"message {uid}", "from": "a@example.test", "date": "", "seen": True,
                    "folder": "INBOX"} for uid in (1, 2)]
        self.host.js("window.__viewerSteps.forgetPreparations();"
                     "window.__harness.mount({ component: 'MailDesk', state: %s });"
                     "while (!document.querySelector('tr[role=row]')) await new Promise((r) => setTimeout(r, 20));"
                     "return 1;" % json.dumps({
                         "activeAccountId": ACCOUNT, "selectedMailbox": "INBOX", "selectedFolder": "",
                         "loadedHeaders": headers, "headersAccountId": ACCOUNT}))
        x, y = self.host.js("const r = document.querySelector('tr[role=row]').getBoundingClientRect();"
                            "return [r.left + 80, r.top + r.height / 2];")
        wx, wy, _, _ = geometry(self.window)

        def open_by(*keys, what):
            before = self.host.js("const f = document.querySelector('iframe[title=email_content]');"
                                  "if (f) f.__old = true; return 1;")
            self.assertEqual(before, 1)
            if keys:
                run("xdotool", "key", "--delay", "200", *keys)
            else:
                run("xdotool", "mousemove", "--sync", str(int(wx + x)), str(int(wy + y)), "click", "1")
            wait_until(lambda: self.host.js(
                "const f = document.querySelector('iframe[title=email_content]'); return !!f && !f.__old;"), PATIENCE,
                what=f"the frame of {what}")
            return self.drawn(what)

        _, medium_first = open_by(what="the first message, clicked")
        prepared, reused = self.work()
        _, long_first = open_by("Down", "Return", what="the next message by keyboard")
        self.assertEqual(self.work(), [prepared + 1, reused])
        _, medium_again = open_by("Up", "Return", what="the first message again")
        _, long_again = open_by("Down", "Return", what="the next message again")
        self.assertEqual(self.work(), [prepared + 1, reused + 2], "a second opening prepared the body again")
        self.assertEqual(medium_again, medium_first)
        self.assertEqual(long_again, long_first)
        # Prepared anew, on the way back by keyboard.
        self.host.js("window.__viewerSteps.forgetPreparations(); return 1;")
        _, medium_fresh = open_by("Up", "Return", what="the first message prepared anew")
        self.assertEqual(medium_fresh, medium_first)


if __name__ == "__main__":
    unittest.main()
