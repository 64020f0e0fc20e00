"""Copy in the page's text windows, in the desktop web view: a real click
on a button that runs the page's own clipboard function puts the whole text
on the CLIPBOARD selection, read back with xclip. The web view hands plain
text to the desktop with the platform's line ends, so CRLF arrives as LF."""

import json
import os
import re
import unittest

from hostsupport import PATIENCE, SOURCE_DIR, HostTest, TempHome, find_window, geometry, run, wait_until

CLIPBOARD_JS = os.path.join(SOURCE_DIR, "ui", "src", "dialogs", "clipboard.js")


def page_function():
    """The page's copyToClipboard as a plain function (the module's only
    export)."""
    with open(CLIPBOARD_JS, encoding="utf-8") as f:
        source = f.read()
    assert "import " not in source, "clipboard.js must stay free of imports"
    return re.sub(r"^export ", "", source, flags=re.M)


# More than a window shows: a raw source with CRLF line ends and text
# outside ASCII.
TEXT = "Subject: Grüße ✓\r\n\r\n" + "".join(f"line {i}: ünïcødé — 😀\r\n" for i in range(20000)) + "END"
ON_THE_DESKTOP = TEXT.replace("\r\n", "\n")


def clipboard():
    result = run("xclip", "-o", "-selection", "clipboard", check=False)
    return result.stdout if result.returncode == 0 else None


class Clipboard(unittest.TestCase):

    def test_copy_puts_the_whole_text_on_the_clipboard_selection(self):
        with TempHome() as home, HostTest(home.env) as host:
            host.wait_loaded("app://localhost/index.html")
            window = find_window()
            rect = host.js(page_function() + f"""
                const text = {json.dumps(TEXT)};
                const button = document.createElement('button');
                button.textContent = 'Copy';
                button.style.cssText = 'position: fixed; left: 100px; top: 100px; width: 200px; height: 60px';
                button.addEventListener('click', () => copyToClipboard(text));
                document.body.append(button);
                const r = button.getBoundingClientRect();
                return [r.x, r.y, r.width, r.height];
            """)
            x, y, _, _ = geometry(window)
            run("xdotool", "mousemove", "--sync", str(x + int(rect[0] + rect[2] / 2)),
                str(y + int(rect[1] + rect[3] / 2)), "click", "1")
            wait_until(lambda: clipboard() == ON_THE_DESKTOP, PATIENCE,
                       what="the whole text on the CLIPBOARD selection")


if __name__ == "__main__":
    unittest.main()
