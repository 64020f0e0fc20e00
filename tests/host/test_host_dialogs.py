"""The page's dialogs and the keyboard in the program's own web view
(WebKitGTK gives Shift+Tab as ISO_Left_Tab, and draws the focus rings and
the text itself), through vantaro-hosttest and the component harness, with
real key presses and clicks from xdotool:

- Tab and Shift+Tab go round every dialog and window and never leave it;
  every Tab stop of the compose window, its editor included, shows a ring
  on the screen.
- A deletion asks in the page's own dialog, in Spanish on a Spanish
  screen, with Cancel focused, so Enter cancels; the web view's own script
  boxes are never shown (the host answers a confirmation false, a prompt
  null).
- Escape answers Cancel in every dialog and closes the compose window; a
  compose window holding typed text asks first (Cancel the default),
  whether closed by Escape, Cancel or a click outside it, and a click
  outside never closes it by itself.
- The quoted original of a reply keeps right-to-left lines right to left,
  read off the screen."""

import json
import unittest

from hostsupport import (HARNESS, PATIENCE, WAIT_HARNESS, HostPageCase, Openbox, geometry, grab, run,
                         wait_until)

ARABIC = "مرحبا بكم، هذا نص عربي."

# Every focus change from now on, as [inside the dialog, a short name].
WATCH_FOCUS = """
window.__focus = [];
document.addEventListener('focusin', (event) => {
  const dialog = document.querySelectorAll('[role=dialog]');
  const box = dialog[dialog.length - 1];
  const t = event.target;
  window.__focus.push([!!box && box.contains(t), t.tagName + ':' + (t.getAttribute('aria-label') || t.getAttribute('title')
    || t.getAttribute('placeholder') || t.textContent || '').slice(0, 30)]);
});
"""

# Every key the page is given from now on, as [key, code, keyCode].
WATCH_KEYS = ("window.__keys = []; document.addEventListener('keydown', (e) => "
              "window.__keys.push([e.key, e.code, e.keyCode]), true);")

# The title of the dialog drawn last.
LAST_TITLE = ("(() => { const d = [...document.querySelectorAll('[role=dialog]')].at(-1);"
              " return d && document.getElementById(d.getAttribute('aria-labelledby')); })()")

DELETE_RULE = "document.querySelector('button[aria-label=\"Eliminar regla: Recibos\"]')"
DIALOG_SHOWN = "return document.querySelectorAll('[role=dialog]').length > 0;"


def dark_columns(pixels, width):
    """The x positions (within the grabbed width) of the dark pixels."""
    return {(i // 3) % width for i in range(0, len(pixels), 3) if max(pixels[i:i + 3]) < 110}


class Dialogs(HostPageCase):

    @classmethod
    def setUpClass(cls):
        cls.openbox = Openbox().__enter__()
        super().setUpClass()
        cls.host.go_to(HARNESS)
        cls.host.js(WAIT_HARNESS)
        run("xdotool", "windowactivate", "--sync", cls.window)

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.openbox.__exit__(None, None, None)

    def setUp(self):
        self.host.js("window.__harness.setLanguage('en');"
                     "window.__harness.mount({component: 'Blank'});")

    def mount(self, component, props=None, state=None, then=""):
        self.host.js(f"window.__harness.mount({{component: {json.dumps(component)}, "
                     f"props: {json.dumps(props or {})}, state: {json.dumps(state or {})}}});"
                     "await new Promise((r) => setTimeout(r, 50));" + then)

    def click(self, selector_js):
        """A real click in the middle of the element `selector_js` finds."""
        x, y = wait_until(lambda: self.host.js(
            f"const e = {selector_js}; if (!e) return null; const r = e.getBoundingClientRect();"
            "return [r.left + r.width / 2, r.top + r.height / 2];"), PATIENCE, what=selector_js)
        wx, wy, _, _ = geometry(self.window)
        run("xdotool", "mousemove", "--sync", str(int(wx + x)), str(int(wy + y)), "click", "1")

    def keys(self, *keys):
        run("xdotool", "key", "--delay", "40", *keys)

    def focus_trail(self):
        return self.host.js("return window.__focus;")

    def test_tab_and_shift_tab_go_round_each_dialog(self):
        cases = [
            ("compose", "ComposeBench", {}, {},
             "[...document.querySelectorAll('button')].find((b) => b.textContent === 'Start new message').click();"),
            ("address book", "ComposeBench", {}, {"addressBookOpen": True}, ""),
            ("trash", "MessageDeleteConfirm", {"messageSubject": "Hello", "messageFrom": "a@b.test"}, {}, ""),
            ("block and unsubscribe", "BlockAndUnsubscribeConfirm", {"from": "a@b.test", "subject": "Hi"}, {}, ""),
            ("account deletion", "AccountDeleteConfirm", {}, {}, ""),
            ("raw source", "RawSourceWindow", {"rawSource": "Subject: x\r\n\r\nbody"}, {}, ""),
        ]
        for label, component, props, state, then in cases:
            with self.subTest(label):
                self.mount(component, props, state, then)
                wait_until(lambda: self.host.js(DIALOG_SHOWN), PATIENCE, what=f"the {label} dialog")
                self.keys("shift")
                self.host.js(WATCH_FOCUS)
                self.keys(*["shift+Tab"] * 20, *["Tab"] * 20)
                trail = wait_until(lambda: (lambda t: t if len(t) >= 40 else None)(self.focus_trail()),
                                   PATIENCE, what=f"40 focus moves in the {label} dialog: {self.focus_trail()}")
                outside = [name for inside, name in trail if not inside]
                self.assertEqual(outside, [], f"{label}: the focus left the dialog")
                backwards = [name for _, name in trail[:20]]
                # A whole round: some stop is reached twice going backwards.
                self.assertLess(len(set(backwards)), 20, f"{label}: Shift+Tab never went round: {backwards}")

    def test_every_tab_stop_of_the_compose_window_shows_its_focus(self):
        self.mount("ComposeBench", {}, {},
                   "[...document.querySelectorAll('button')].find((b) => b.textContent === 'Start new message').click();")
        wait_until(lambda: self.host.js(DIALOG_SHOWN), PATIENCE, what="the compose window")
        # A click into the To field, so that the web view has the keyboard.
        self.click("document.querySelector('[role=dialog] input')")
        wx, wy, _, _ = geometry(self.window)
        # Every control of the window that can take the focus, and the
        # region around it, drawn while another one has the focus.
        controls = self.host.js(
            "const d = document.querySelector('[role=dialog]');"
            "return [...d.querySelectorAll('a[href], button, input, select, textarea, [contenteditable]')]"
            ".filter((e) => e.getClientRects().length && !e.disabled && getComputedStyle(e).visibility !== 'hidden'"
            " && e.type !== 'file').map((e, i) => { e.dataset.stop = i; const r = e.getBoundingClientRect();"
            " return [e.tagName + ':' + (e.getAttribute('placeholder') || e.getAttribute('title') || e.textContent).slice(0, 20),"
            " e.isContentEditable, Math.round(r.left) - 4, Math.round(r.top) - 4, Math.round(r.width) + 8, Math.round(r.height) + 8]; });")
        stop_now = "const s = document.activeElement.dataset.stop; return s === undefined ? null : Number(s);"
        first = self.host.js(stop_now)
        region = lambda i: (wx + controls[i][2], wy + controls[i][3], controls[i][4], controls[i][5])  # noqa: E731
        plain = {i: grab(*region(i)) for i in range(len(controls)) if i != first}

        def shows_ring(index):
            now = grab(*region(index))
            changed = sum(1 for k in range(0, len(now), 3) if now[k:k + 3] != plain[index][k:k + 3])
            return changed if changed > controls[index][4] + controls[index][5] else None
        reached = [first]
        for _ in range(len(controls) + 2):
            self.keys("Tab")
            # (A list, as the index may be 0.)
            [index] = wait_until(lambda: (lambda s: [s] if s is not None and s != reached[-1] else None)(
                self.host.js(stop_now)), PATIENCE, what=f"Tab to leave {controls[reached[-1]][0]}")
            if first not in plain:
                plain[first] = grab(*region(first))
            wait_until(lambda: shows_ring(index), 10, what=f"a focus ring around {controls[index][0]}")
            if index == first:
                break
            reached.append(index)
        self.assertEqual(sorted(reached), list(range(len(controls))),
                         f"Tab reaches every control: {[controls[i][0] for i in reached]}")

    def test_a_deletion_asks_in_the_pages_own_words_with_cancel_the_default(self):
        self.host.js("window.__harness.setLanguage('es');")
        rule = {"id": "r1", "name": "Recibos", "description": "", "folder": "Recibos", "keywords": '["recibo"]',
                "match_from": True, "match_subject": True, "match_body": True, "require_trusted_vendor": False,
                "ai_enabled": False, "ai_prompt": "", "priority": 1, "enabled": True, "stop_on_match": False,
                "is_system": False, "auto_delete_days": 0}
        self.mount("SortingTab", {}, {"sortingRules": [rule]})
        self.click(DELETE_RULE)
        dialog = wait_until(lambda: self.host.js(
            "const d = document.querySelector('[data-page-dialog=confirm]'); if (!d) return null;"
            "return {title: d.querySelector('h3').textContent,"
            " buttons: [...d.querySelectorAll('button')].map((b) => b.textContent),"
            " focused: document.activeElement.textContent};"), PATIENCE, what="the page's confirmation")
        self.assertEqual(dialog, {"title": "¿Eliminar esta regla de clasificación?",
                                  "buttons": ["Cancelar", "Eliminar"], "focused": "Cancelar"})
        self.keys("Return")
        wait_until(lambda: not self.host.js(DIALOG_SHOWN), PATIENCE, what="Enter to close the confirmation")
        self.assertTrue(self.host.js("return document.body.textContent.includes('Recibos');"), "the rule stays")

        # Asked again: Shift+Tab goes round its two buttons; Escape cancels.
        self.click(DELETE_RULE)
        wait_until(lambda: self.host.js(DIALOG_SHOWN), PATIENCE, what="the confirmation again")
        self.host.js(WATCH_FOCUS)
        self.keys(*["shift+Tab"] * 5)
        trail = wait_until(lambda: (lambda t: t if len(t) >= 5 else None)(self.focus_trail()), PATIENCE,
                           what=f"five focus moves: {self.focus_trail()}")
        self.assertEqual(trail, [[True, "BUTTON:Eliminar"], [True, "BUTTON:Cancelar"]] * 2 + [[True, "BUTTON:Eliminar"]])
        self.keys("Escape")
        wait_until(lambda: not self.host.js(DIALOG_SHOWN), PATIENCE, what="Escape to close the confirmation")
        self.assertTrue(self.host.js("return document.body.textContent.includes('Recibos');"), "the rule stays")
        self.assertEqual(self.host.script_dialogs, [])

        # A script box the page would ask for is answered as cancelled and
        # never drawn.
        answers = self.host.js("return [window.confirm('Delete everything?'), window.prompt('Name:'), window.alert('Hi')];")
        self.assertEqual(answers, [False, None, None])
        self.assertEqual(self.host.script_dialogs,
                         [("confirm", "Delete everything?"), ("prompt", "Name:"), ("alert", "Hi")])
        shown = run("xdotool", "search", "--onlyvisible", "--name", "JavaScript|localhost", check=False).stdout.split()
        self.assertEqual(shown, [], "no script box is on the screen")

    def test_escape_answers_cancel_in_every_dialog(self):
        cases = [
            ("trash", "MessageDeleteConfirm", {"messageSubject": "Hello", "messageFrom": "a@b.test"}, "onCancel"),
            ("permanent deletion", "BulkPermanentDeleteConfirm", {"messageCount": 3}, "onCancel"),
            ("account deletion", "AccountDeleteConfirm", {}, "onClose"),
            ("block and unsubscribe", "BlockAndUnsubscribeConfirm", {"from": "a@b.test", "subject": "Hi"}, "onCancel"),
            ("unsubscribe result", "UnsubscribeResult", {"message": "Done", "unsubscribeUrl": ""}, "onClose"),
            ("raw source", "RawSourceWindow", {"rawSource": "Subject: x\r\n\r\nbody"}, "onClose"),
        ]
        for label, component, props, callback in cases:
            with self.subTest(label):
                self.mount(component, props, {}, "window.__dialogCalls = [];" + WATCH_KEYS)
                wait_until(lambda: self.host.js(DIALOG_SHOWN), PATIENCE, what=f"the {label} dialog")
                # A real click inside the dialog, so that the web view has the keyboard.
                self.click(LAST_TITLE)
                self.keys("Escape")
                try:
                    wait_until(lambda: not self.host.js(DIALOG_SHOWN), PATIENCE, what=f"Escape to close the {label} dialog")
                except AssertionError as error:
                    raise AssertionError(f"{error}; the keys the page got: {self.host.js('return window.__keys;')}")
                self.assertEqual(self.host.js("return window.__dialogCalls.map((c) => c.name);"), [callback])
        # Of two dialogs shown one over the other, Escape closes the upper only.
        self.mount("DialogStack", {}, {}, "window.__dialogCalls = [];")
        wait_until(lambda: self.host.js("return document.querySelectorAll('[role=dialog]').length === 3;"), PATIENCE,
                   what="three dialogs")
        self.click(LAST_TITLE)
        self.keys("Escape")
        wait_until(lambda: self.host.js("return document.querySelectorAll('[role=dialog]').length === 2;"), PATIENCE,
                   what="Escape to close one dialog")
        self.assertEqual(self.host.js("return window.__dialogCalls.map((c) => c.name);"), ["onClose"])

    def test_the_compose_window_closes_on_escape_and_asks_before_dropping_typed_text(self):
        compose_shown = "return !!document.querySelector('[data-testid=compose-editor]');"
        question = ("const d = document.querySelector('[data-page-dialog=confirm]');"
                    "return d ? [d.querySelector('h3').textContent, document.activeElement.textContent] : null;")
        start = "[...document.querySelectorAll('button')].find((b) => b.textContent === 'Start new message').click();"
        boxes = len(self.host.script_dialogs)
        self.mount("ComposeBench", {}, {}, start)
        wait_until(lambda: self.host.js(compose_shown), PATIENCE, what="the compose window")
        self.click("document.querySelector('[role=dialog] input')")
        self.keys("Escape")
        wait_until(lambda: not self.host.js(compose_shown), PATIENCE, what="Escape to close the empty compose window")

        self.host.js(start)
        wait_until(lambda: self.host.js(compose_shown), PATIENCE, what="the compose window again")
        self.click("document.querySelector('[role=dialog] input')")
        run("xdotool", "type", "--delay", "40", "ann@example.test")
        wait_until(lambda: self.host.js("return window.__harness.state().composeTo === 'ann@example.test';"),
                   PATIENCE, what="the typed address")
        # Escape asks; Escape again answers Cancel and keeps the window.
        self.keys("Escape")
        self.assertEqual(wait_until(lambda: self.host.js(question), PATIENCE, what="the question on Escape"),
                         ["Discard this message?", "Cancel"])
        self.keys("Escape")
        wait_until(lambda: not self.host.js(question), PATIENCE, what="Escape to answer the question")
        self.assertTrue(self.host.js(compose_shown), "the window stays open")
        # A click outside asks too; Enter answers Cancel, the default.
        wx, wy, _, _ = geometry(self.window)
        run("xdotool", "mousemove", "--sync", str(wx + 4), str(wy + 300), "click", "1")
        wait_until(lambda: self.host.js(question), PATIENCE, what="the question on a click outside")
        self.keys("Return")
        wait_until(lambda: not self.host.js(question), PATIENCE, what="Enter to answer the question")
        self.assertTrue(self.host.js(compose_shown), "the window stays open")
        # Cancel asks; Discard closes.
        self.click("[...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent === 'Cancel')")
        wait_until(lambda: self.host.js(question), PATIENCE, what="the question on Cancel")
        self.click("[...document.querySelectorAll('[data-page-dialog] button')].find((b) => b.textContent === 'Discard')")
        wait_until(lambda: not self.host.js(compose_shown), PATIENCE, what="Discard to close the window")
        self.assertEqual(self.host.script_dialogs[boxes:], [], "no script box was asked for")

    def test_an_arabic_reply_quotes_its_lines_right_to_left(self):
        message = {"from": "Sender <s@example.test>", "date": "Mon, 1 Jan 2024 10:00:00 +0000",
                   "subject": "Test", "body": f"{ARABIC}\nHello there, this is English.", "has_html": False,
                   "to": "me@example.test", "cc": "", "raw_source": ""}
        self.mount("ComposeBench", {}, {"openMessage": message},
                   "[...document.querySelectorAll('button')].find((b) => b.textContent === 'Start reply').click();")
        # The editor's box and, for each quoted line, its text's box.
        lines = wait_until(lambda: self.host.js(
            "const e = document.querySelector('[role=dialog] [contenteditable]'); if (!e) return null;"
            "const q = e.querySelector('blockquote'); if (!q) return null;"
            "const boxes = (text) => { for (const d of q.querySelectorAll('div')) {"
            "  if (d.children.length || !d.textContent.includes(text)) continue;"
            "  const r = document.createRange(); r.selectNodeContents(d); const b = r.getBoundingClientRect();"
            "  return [b.left, b.top, b.right, b.bottom]; } return null; };"
            "const q2 = q.getBoundingClientRect();"
            f"return {{quote: [q2.left, q2.top, q2.right, q2.bottom], arabic: boxes({json.dumps(ARABIC[:5])}),"
            " english: boxes('Hello there')};"), PATIENCE, what="the quoted lines")
        wx, wy, _, _ = geometry(self.window)
        qleft, _, qright, _ = lines["quote"]
        width = int(qright - qleft)

        def ink(box):
            _, top, _, bottom = box
            columns = dark_columns(grab(int(wx + qleft), int(wy + top + 2), width, max(4, int(bottom - top) - 4)), width)
            return sorted(columns) if len(columns) > 10 else None
        arabic = wait_until(lambda: ink(lines["arabic"]), PATIENCE, what="the Arabic line on the screen")
        english = wait_until(lambda: ink(lines["english"]), PATIENCE, what="the English line on the screen")
        self.assertGreater(arabic[-1], width * 0.9, f"the Arabic line ends at the quote's right: {arabic[0]}..{arabic[-1]} of {width}")
        self.assertGreater(arabic[0], width * 0.4, f"the Arabic line starts right: {arabic[0]} of {width}")
        self.assertLess(english[0], width * 0.1, f"the English line stays left: {english[0]} of {width}")


if __name__ == "__main__":
    unittest.main()
