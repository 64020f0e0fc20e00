"""The compose window's address suggestions in the program's own web view:
while the list under To is open, a real click where the Cc field is drawn
puts the focus in Cc and leaves To as typed (the list takes its room in
the form, so it never lies over the next field)."""

import json
import unittest

from hostsupport import HARNESS, PATIENCE, WAIT_HARNESS, HostPageCase, geometry, run, wait_until

CONTACTS = [{"id": str(n), "first_name": name, "last_name": "", "business_name": "",
             "email": f"{name.lower()}@example.test", "phone": "", "folder": ""}
            for n, name in enumerate(["Ann", "Bea", "Ned"], start=1)]

# The input labelled `label`.
FIELD = """
const field = (label) => document.getElementById(
  [...document.querySelectorAll('label')].find((l) => l.textContent === label)?.htmlFor);
"""

# Types `text` into To as the keyboard does for React (the value setter,
# then an input event).
TYPE_TO = FIELD + """
const to = field('To:');
to.focus();
Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(to, args.text);
to.dispatchEvent(new Event('input', {bubbles: true}));
"""


# Presses the harness's New Message button once it is there.
START = """
const start = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Start new message');
start?.click();
return !!start;
"""


class ComposeSuggestions(HostPageCase):

    def test_a_click_on_cc_while_to_suggests_reaches_cc(self):
        self.host.go_to(HARNESS)
        mount = {"component": "ComposeBench", "state": {"contacts": CONTACTS}}
        self.host.js(WAIT_HARNESS + f"window.__harness.mount({json.dumps(mount)});")
        wait_until(lambda: self.host.js(START), PATIENCE, what="the new message button")
        wait_until(lambda: self.host.js(FIELD + "return !!field('To:');"),
                   PATIENCE, what="the compose window")
        self.host.js("const args = {text: 'e'};" + TYPE_TO)
        wait_until(lambda: self.host.js("return document.querySelectorAll('[role=option]').length;") == 3,
                   PATIENCE, what="three suggestions")
        left, top, width, height = self.host.js(
            FIELD + "const r = field('Cc:').getBoundingClientRect();"
            "return [r.left, r.top, r.width, r.height];")
        wx, wy, _, _ = geometry(self.window)
        run("xdotool", "mousemove", "--sync", str(int(wx + left + width / 2)), str(int(wy + top + height / 2)),
            "click", "1")
        # The click has landed once the focus is in Cc or To has changed.
        where = FIELD + "return [document.activeElement === field('Cc:'), field('To:').value];"
        wait_until(lambda: self.host.js(where) != [False, "e"], PATIENCE, what="the click to land")
        self.assertEqual(self.host.js(where), [True, "e"])


if __name__ == "__main__":
    unittest.main()
