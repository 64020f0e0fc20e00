"""build/vantaro as a user starts it: the window, the page's New Message
button in the stored language, the close button, and a start without a
display."""

import os
import subprocess
import unittest

from hostsupport import (CLOSE_HOVER, NEW_MESSAGE_REGION, PATIENCE, SCREEN, TITLE, VANTARO, WINDOW,
                         TempHome, find_window, geometry, grab, run, shows_button_label,
                         start_program, store_language, wait_until, written_by, xprop)


def start_and_close(home, test, other_than=None):
    """Starts vantaro, checks the window, waits until the New Message button
    is drawn (with a label other than `other_than`, a crop of an earlier
    run, when given: the page starts in English and then applies the stored
    language), closes the window with the page's close button and returns
    the crop of the button."""
    proc = start_program(home)
    try:
        window = find_window(proc=proc, mapped=True)
        x, y, width, height = geometry(window)
        test.assertEqual((width, height), WINDOW)
        test.assertEqual((x, y), ((SCREEN[0] - WINDOW[0]) // 2, (SCREEN[1] - WINDOW[1]) // 2))
        # Motif hints: flags 0x2 (decorations given), decorations 0.
        test.assertRegex(xprop(window, "_MOTIF_WM_HINTS"), r"= 0x2, 0x0, 0x0")
        rx, ry, rw, rh = NEW_MESSAGE_REGION
        crop = wait_until(lambda: (lambda p: p if shows_button_label(p) and p != other_than else None)(
            grab(x + rx, y + ry, rw, rh)), PATIENCE, what="the New Message button to be drawn")
        # The close button: the right-most 46×32 of the title bar. It turns
        # red under the pointer once the page follows the mouse.
        bx, by = x + width - 23, y + 16
        run("xdotool", "mousemove", "0", "0", "mousemove", str(bx), str(by))
        wait_until(lambda: grab(bx - 20, by + 10, 1, 1) == bytes(CLOSE_HOVER), PATIENCE,
                   what="the close button's hover colour")
        run("xdotool", "click", "1")
        test.assertEqual(proc.wait(timeout=PATIENCE), 0, written_by(proc))
        return crop
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


class WindowAndPage(unittest.TestCase):

    def test_new_message_follows_the_stored_language_and_the_close_button_ends_the_program(self):
        with TempHome() as home:
            store_language(home.data_home, "en")
            english = start_and_close(home, self)
            store_language(home.data_home, "es")
            spanish = start_and_close(home, self, other_than=english)
            store_language(home.data_home, "en")
            self.assertEqual(start_and_close(home, self), english)
        self.assertNotEqual(english, spanish)

    def test_a_first_start_creates_the_store_and_shows_the_window(self):
        with TempHome() as home:
            proc = start_program(home, "--version", "ignored")
            try:
                window = find_window(proc=proc, mapped=True)
                self.assertIn(TITLE, xprop(window, "WM_NAME"))
                self.assertTrue(os.path.exists(
                    os.path.join(home.data_home, "ostrane-vantaro", "vantaro.db")))
            finally:
                proc.terminate()
                proc.wait(timeout=PATIENCE)


class NoDisplay(unittest.TestCase):

    def test_without_a_display_one_line_and_status_101(self):
        # Arguments never reach GTK: --display would otherwise open one.
        for args in ([], ["--display=" + os.environ.get("DISPLAY", ":0")], ["--help"]):
            with self.subTest(args=args), TempHome() as home:
                env = dict(home.env)
                env.pop("DISPLAY", None)
                env.pop("WAYLAND_DISPLAY", None)
                proc = subprocess.run([VANTARO, *args], env=env, capture_output=True, timeout=60)
                self.assertEqual(proc.returncode, 101)
                lines = proc.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertIn("cannot open display", lines[0])
                self.assertEqual(proc.stdout, b"")


if __name__ == "__main__":
    unittest.main()
