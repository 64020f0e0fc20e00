"""build/vantaro's start shows no frame of another colour: from the moment
the window is mapped until the page draws, the whole window is the active
theme's page background, the light preset's on a first start and the
stored theme's when a dark one is stored; with a stored dark theme the
page's own first frames are dark too, until its content (the New Message
button) shows. Screenshots are taken one after another from the first
moment the window exists."""

import json
import os
import re
import subprocess
import unittest
from collections import Counter

from hostsupport import (NEW_MESSAGE_REGION, PATIENCE, SOURCE_DIR, WINDOW, Driver, TempHome, find_window,
                         geometry, shows_button_label, start_program)

THEME_SOURCE = os.path.join(SOURCE_DIR, "ui", "src", "theme", "theme.js")


def preset(name):
    """A theme preset of the page, read from its source."""
    with open(THEME_SOURCE, encoding="utf-8") as f:
        source = f.read()
    block = re.search(name + r" = Object\.freeze\(\{(.*?)\}\);", source, re.S).group(1)
    values = {}
    for key, text in re.findall(r"^\s*(\w+): ('[^']*'|\d+),$", block, re.M):
        values[key] = text[1:-1] if text.startswith("'") else int(text)
    return values


def rgb(colour):
    return bytes.fromhex(colour[1:])


def window_frames(proc, done):
    """Screenshots of the whole window (RGB bytes), one after another from
    the first moment it exists, until `done(frame, width)` holds for one.
    Returns them all. The window is named before it is mapped: the first
    screenshot waits for the map, as until then the screen shows what lies
    beneath the window."""
    window = find_window(proc=proc, mapped=True)
    x, y, width, height = geometry(window)
    frames = []
    while proc.poll() is None:
        out = subprocess.run(["import", "-silent", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}",
                              "+repage", "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
        frames.append(out)
        if done(out, width):
            return frames
        if len(frames) > 2000:
            raise AssertionError(f"the awaited frame was never drawn; the last frame shows {seen(out)}")
    raise AssertionError("vantaro ended before the awaited frame was drawn"
                         + (f"; the last frame shows {seen(frames[-1])}" if frames else ""))


def page_drawn(frame, _width):
    """More than two colours: the page has drawn."""
    return len(colours(frame)) > 2


def button_shown(primary):
    """A test of a frame: the New Message button drawn in `primary` with
    its label."""
    def shown(frame, width):
        rx, ry, rw, rh = NEW_MESSAGE_REGION
        region = b"".join(frame[((ry + row) * width + rx) * 3:((ry + row) * width + rx + rw) * 3]
                          for row in range(rh))
        return shows_button_label(region, primary)
    return shown


def samples(frame):
    """The pixels of a frame sampled every 61st (a prime, so every column
    and row is met)."""
    return [frame[i:i + 3] for i in range(0, len(frame) - 2, 3 * 61)]


def colours(frame):
    """The sampled colours of a frame."""
    return set(samples(frame))


def seen(frame):
    """The sampled colours of a frame as text with their counts, the
    commonest first."""
    shown = Counter(samples(frame)).most_common()
    return ", ".join(f"#{colour.hex()} ({count})" for colour, count in shown[:12]) + (
        f" and {len(shown) - 12} more" if len(shown) > 12 else "")


def start_frames(home, done):
    proc = start_program(home)
    try:
        return window_frames(proc, done)
    finally:
        proc.terminate()
        proc.wait(timeout=PATIENCE)


class StartColour(unittest.TestCase):

    def check(self, home, background):
        frames = start_frames(home, page_drawn)
        before = frames[:-1]
        self.assertGreater(len(before), 0, "no screenshot between the window's map and the page's first paint; "
                                           f"the first shows {seen(frames[-1])}")
        expected = rgb(background) * (WINDOW[0] * WINDOW[1])
        for number, frame in enumerate(before):
            if frame != expected:
                self.fail(f"frame {number} of {len(before)} before the page drew shows {seen(frame)} "
                          f"(sampled colours and counts), not only {background}")

    def test_a_first_start_shows_the_light_background_until_the_page_draws(self):
        with TempHome() as home:
            self.check(home, preset("lightThemeDefaults")["bodyBackground"])

    def test_a_stored_dark_theme_shows_its_background_until_the_page_draws(self):
        dark = preset("darkThemeDefaults")
        self.assertEqual(len(dark), 35)
        with TempHome() as home:
            with Driver(data_home=home.data_home) as d:
                self.assertTrue(d.value("themeSetActive", {"themeJson": json.dumps(dark)})["ok"])
            self.check(home, dark["bodyBackground"])

    def test_a_stored_dark_theme_draws_the_page_dark_from_its_first_frame(self):
        dark = preset("darkThemeDefaults")
        light = rgb(preset("lightThemeDefaults")["bodyBackground"])
        with TempHome() as home:
            with Driver(data_home=home.data_home) as d:
                self.assertTrue(d.value("themeSetActive", {"themeJson": json.dumps(dark)})["ok"])
            frames = start_frames(home, button_shown(rgb(dark["primaryButtonBackground"])))
        drawn = [frame for frame in frames if page_drawn(frame, WINDOW[0])]
        self.assertGreater(len(drawn), 0, "no screenshot of the drawn page")
        for number, frame in enumerate(drawn):
            if light in colours(frame):
                self.fail(f"frame {number} of {len(drawn)} from the page's first paint until the "
                          f"New Message button showed has the light background: {seen(frame)}")


if __name__ == "__main__":
    unittest.main()
