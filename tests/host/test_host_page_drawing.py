"""The page as the program's own web view draws it, through vantaro-hosttest
showing the page's application root (the component harness) against the
real back end: the selects of the settings view and its editors (the
Language select above every tab among them) are drawn in the theme's
colours, their text read at 3:1 or better off a screenshot of the window
under both presets (the web view draws native controls with the desktop's
theme unless the page draws them itself); under the dark preset the tick
boxes, ticked and not, stand out from the panel and show their state at
3:1 or better, off the screen too; and the page fits its
window at 1400x650, larger and in the narrow layout, so a wheel turned over
the message list or over a settings form scrolls nothing of the page and
leaves the title bar where it was."""

import json
import unittest
from collections import Counter

from hostsupport import HARNESS, PATIENCE, WAIT_HARNESS, HostPageCase, geometry, grab, run, wait_until

MINIMUM = 3.0

# The element of the page a check concerns, by what the user sees of it.
TITLE_BAR = "document.querySelector('[data-drag-region]')"
BUTTON = "((text) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === text))"

# The settings screens with native selects: the tab, and the button that
# opens an editor beside it. The Language select stands above every tab.
SELECT_SCREENS = (
    ("settings view", "accounts", None),
    ("account editor", "accounts", "Add Email Account"),
    ("AI tab", "ai", None),
    ("theme editor", "theme", "New Light Theme"),
    ("vendor editor", "vendors", "Add Vendor"),
)
EDITOR_OPEN = "return document.querySelector('[data-testid=\"details-panel\"]') === null;"
# The selects shown (a tab's or an editor's), and one of them scrolled into
# view: its label (the Language select by its options) and its rectangle in
# whole CSS pixels inside its border box.
SELECTS = "return [...document.querySelectorAll('select')].filter((s) => s.checkVisibility()).length;"
SELECT_AT = """
const select = [...document.querySelectorAll('select')].filter((s) => s.checkVisibility())[args.index];
select.scrollIntoView({ block: 'center' });
await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
const r = select.getBoundingClientRect();
const language = [...select.options].some((o) => o.value === 'es');
const label = select.labels?.[0]?.firstChild?.textContent.trim() || select.getAttribute('aria-label') || select.id;
return [language ? 'Language' : label, [Math.ceil(r.left), Math.ceil(r.top), Math.floor(r.width), Math.floor(r.height)]];
"""

# What the page reports of its fit: the document's size and scroll, where
# the title bar and the grid of panes stand, and every block of the layout
# (the grid and its columns; the narrow layout and its parts) whose bottom
# lies below the window's.
FIT = f"""
const bar = {TITLE_BAR};
const grid = document.querySelector('[data-testid="main-grid"]');
const narrow = document.querySelector('[data-narrow]');
const blocks = [];
const add = (name, element) => blocks.push([name, element.getBoundingClientRect().bottom]);
if (grid) {{
  add('the main grid', grid);
  [...grid.children].forEach((column, index) => add(`grid column ${{index + 1}}`, column));
}}
if (narrow) {{
  add('the narrow layout', narrow);
  for (const part of narrow.querySelectorAll(':scope > *, :scope > * > *')) add(part.dataset.testid ?? part.tagName, part);
}}
return {{
  scrollHeight: document.scrollingElement.scrollHeight,
  scrollWidth: document.scrollingElement.scrollWidth,
  innerHeight: window.innerHeight,
  innerWidth: window.innerWidth,
  scrollTop: document.scrollingElement.scrollTop,
  barTop: bar ? bar.getBoundingClientRect().top : null,
  gridTop: grid ? grid.getBoundingClientRect().top : null,
  below: blocks.filter(([, bottom]) => bottom > window.innerHeight + 0.5).map(([name, bottom]) => `${{name}} to ${{bottom}}`),
  narrow: narrow !== null,
}};
"""

# Turns of the wheel, down and up (X buttons 5 and 4), and a count of those
# that reach the page and of the document's own scrolls.
WHEEL = ("5", "5", "5", "4", "5", "5")
WATCH_WHEEL = """
window.__wheels = 0;
window.__documentScrolls = 0;
if (!window.__watching) {
  window.__watching = true;
  addEventListener('wheel', () => { window.__wheels += 1; }, { capture: true, passive: true });
  document.addEventListener('scroll', (event) => {
    if (event.target === document) window.__documentScrolls += 1;
  }, { capture: true, passive: true });
}
"""


def luminance(rgb):
    def channel(value):
        c = value / 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(v) for v in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    light, dark = sorted((luminance(a), luminance(b)), reverse=True)
    return (light + 0.05) / (dark + 0.05)


def hex_colour(rgb):
    return "#" + bytes(rgb).hex()


def text_on_field(pixels, width, height, inset, arrow_room):
    """(field, text, ratio) of a control's screenshot: the field is the
    commonest colour inside its border, the text the colour there that
    stands out most from it (the core of the glyphs); the border and the
    arrow at the right end are left out."""
    inside = [tuple(pixels[(row * width + col) * 3:(row * width + col) * 3 + 3])
              for row in range(inset, height - inset) for col in range(inset, width - arrow_room)]
    field = Counter(inside).most_common(1)[0][0]
    text = max(inside, key=lambda colour: contrast(colour, field))
    return field, text, contrast(field, text)


class PageInItsWindow(HostPageCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.host.go_to(HARNESS)
        cls.host.js(WAIT_HARNESS + "window.__harness.mount({});")
        wait_until(lambda: cls.host.js(f"return {TITLE_BAR} !== null;"), PATIENCE, what="the page frame")

    def setUp(self):
        self.resize(1400, 650)
        self.show("light", {"activeView": "email"})

    def resize(self, width, height):
        run("xdotool", "windowsize", self.window, str(width), str(height))
        wait_until(lambda: self.host.js("return [innerWidth, innerHeight];") == [width, height], PATIENCE,
                   what=f"the page to be {width}x{height}: {self.host.js('return [innerWidth, innerHeight];')}")

    def show(self, preset, state):
        self.host.js(f"window.__harness.setState({{activeTheme: window.__harness.presets.{preset}, "
                     f"...{json.dumps(state)}}});"
                     "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));")

    def settled_grab(self, rect):
        """A screenshot of a rectangle of the page (CSS pixels from the
        window's corner), once two in a row are alike."""
        x, y, _, _ = geometry(self.window)
        left, top, width, height = rect
        last = [None]

        def same():
            now = grab(x + left, y + top, width, height)
            alike = now == last[0]
            last[0] = now
            return now if alike else None
        return wait_until(same, PATIENCE, interval=0.1, what="the drawing to settle")

    def rect(self, element):
        return self.host.js(f"const r = ({element}).getBoundingClientRect();"
                            "return [Math.ceil(r.left), Math.ceil(r.top), Math.floor(r.width), Math.floor(r.height)];")

    def test_every_select_reads_on_what_is_drawn_behind_it_in_both_presets(self):
        faults = []
        for preset in ("light", "dark"):
            for screen, tab, button in SELECT_SCREENS:
                self.show(preset, {"activeView": "settings", "settingsTab": tab, "editorModal": "none"})
                if button is not None:
                    self.host.js(f"{BUTTON}({json.dumps(button)}).click();")
                    wait_until(lambda: self.host.js(EDITOR_OPEN), PATIENCE, what=f"the {screen}")
                names = []
                for index in range(self.host.js(SELECTS)):
                    name, rect = self.host.js(f"const args = {{index: {index}}};" + SELECT_AT)
                    names.append(name)
                    field, text, ratio = text_on_field(self.settled_grab(rect), rect[2], rect[3], inset=3,
                                                       arrow_room=30)
                    if ratio < MINIMUM:
                        faults.append(f"{preset} preset, {screen}, {name} select: text {hex_colour(text)} on "
                                      f"{hex_colour(field)} ({ratio:.2f}:1)")
                self.assertIn("Language", names, screen)
        self.assertEqual(faults, [], "selects drawn below 3:1")

    def test_tick_boxes_read_on_the_dark_preset(self):
        # The message list's "select all" box (not ticked), and the account
        # editor's TLS boxes (ticked).
        screens = (
            ("message list", {"activeView": "email"}, None, False),
            ("account editor", {"activeView": "settings", "settingsTab": "accounts", "editorModal": "none"},
             "Add Email Account", True),
        )
        faults = []
        for screen, state, button, ticked in screens:
            self.show("dark", state)
            if button is not None:
                self.host.js(f"{BUTTON}({json.dumps(button)}).click();")
                wait_until(lambda: self.host.js(EDITOR_OPEN), PATIENCE, what=f"the {screen}")
            box = ("[...document.querySelectorAll('input[type=checkbox]')]"
                   f".filter((b) => b.checkVisibility() && b.checked === {'true' if ticked else 'false'})[0]")
            wait_until(lambda: self.host.js(f"return !!{box};"), PATIENCE, what=f"a tick box in the {screen}")
            self.host.js(f"{box}.scrollIntoView({{block: 'center'}});"
                         "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));")
            left, top, width, height = self.rect(box)
            # The box with 4 px of the panel around it.
            pixels = self.settled_grab((left - 4, top - 4, width + 8, height + 8))
            size = width + 8
            at = lambda col, row: tuple(pixels[(row * size + col) * 3:(row * size + col) * 3 + 3])  # noqa: E731
            panel = at(0, 0)
            centre = [at(col, row) for row in range(4 + height // 4, 4 + 3 * height // 4)
                      for col in range(4 + width // 4, 4 + 3 * width // 4)]
            fill = Counter(centre).most_common(1)[0][0]
            inside = [at(col, row) for row in range(4, 4 + height) for col in range(4, 4 + width)]
            outline = max(inside, key=lambda colour: contrast(colour, panel))
            if contrast(outline, panel) < MINIMUM:
                faults.append(f"{screen}: the box {hex_colour(outline)} on the panel {hex_colour(panel)}")
            if ticked:
                tick = max(centre, key=lambda colour: contrast(colour, fill))
                if contrast(tick, fill) < MINIMUM:
                    faults.append(f"{screen}: the tick {hex_colour(tick)} on {hex_colour(fill)}")
            elif luminance(fill) > 0.5:
                faults.append(f"{screen}: an unticked box filled with {hex_colour(fill)} on {hex_colour(panel)}")
        self.assertEqual(faults, [], "tick boxes that do not read on the dark preset")

    def test_the_page_fits_its_window_and_a_wheel_over_a_pane_scrolls_no_page(self):
        faults = []
        for size in ((1400, 650), (1600, 900), (600, 800)):
            self.resize(*size)
            for view, state in (("mail view", {"activeView": "email"}),
                                ("settings view", {"activeView": "settings", "settingsTab": "accounts"})):
                self.show("light", state)
                fit = wait_until(lambda: self.host.js(FIT), PATIENCE, what="the page's measures")
                self.assertEqual(fit["narrow"], size[0] < 768, f"{size} {view}: {fit}")
                if (fit["scrollHeight"], fit["scrollWidth"]) != (fit["innerHeight"], fit["innerWidth"]) or fit["below"]:
                    faults.append(f"{size} {view}: the page is {fit['scrollWidth']}x{fit['scrollHeight']} "
                                  f"in a window of {fit['innerWidth']}x{fit['innerHeight']}, "
                                  f"below its bottom: {fit['below']}")
        self.assertEqual(faults, [], "the page reaches beyond its window")

        self.resize(1400, 650)
        self.show("light", {"activeView": "email"})
        list_pane = self.rect("document.querySelector('[data-testid=\"list-pane\"]')")
        self.show("light", {"activeView": "settings", "settingsTab": "accounts", "editorModal": "none"})
        self.host.js(f"{BUTTON}('Add Email Account').click();")
        wait_until(lambda: self.host.js("return document.querySelector('form') !== null;"), PATIENCE,
                   what="the account editor")
        form = self.rect("document.querySelector('form')")
        x, y, _, _ = geometry(self.window)
        for where, view, (left, top, width, height) in (("the message list", {"activeView": "email"}, list_pane),
                                                       ("the account form", {}, form)):
            self.show("light", view)
            before = self.host.js(FIT)
            self.host.js(WATCH_WHEEL)
            run("xdotool", "mousemove", "--sync", str(x + left + width // 2), str(y + top + height // 2))
            for button in WHEEL:
                run("xdotool", "click", button)
            wait_until(lambda: self.host.js("return window.__wheels;") >= len(WHEEL), PATIENCE,
                       what=f"the wheel's turns over {where} to reach the page")
            # A scroll that a turn starts moves the document in the next
            # frames: three more are drawn before the page is read.
            self.host.js("for (let i = 0; i < 3; i += 1) await new Promise((r) => requestAnimationFrame(r));")
            fit = self.host.js(FIT)
            moved = self.host.js("return window.__documentScrolls;")
            self.assertEqual((fit["scrollTop"], fit["barTop"], fit["gridTop"], moved), (0, 0, before["gridTop"], 0),
                             f"after a wheel over {where}: {fit}")


if __name__ == "__main__":
    unittest.main()
