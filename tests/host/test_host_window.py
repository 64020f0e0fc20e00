"""Window operations, file dialogs and text files of the page, through
vantaro-hosttest under a real window manager (openbox)."""

import json
import os
import unittest

from hostsupport import PATIENCE, HostPageCase, Openbox, find_window, geometry, run, wait_until, xprop

MAXIMIZED = ("_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ")
HIDDEN = "_NET_WM_STATE_HIDDEN"


class Window(HostPageCase):

    @classmethod
    def setUpClass(cls):
        cls.openbox = Openbox().__enter__()
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.openbox.__exit__(None, None, None)

    def operation(self, name, args=None):
        status, value = self.host.call("operation", name, args)
        if status != "resolved":
            raise AssertionError(f"{name} rejected: {value}")
        return value

    def state(self):
        return xprop(self.window, "_NET_WM_STATE")

    def wait_state(self, present=(), absent=()):
        wait_until(lambda: all(a in self.state() for a in present) and
                   not any(a in self.state() for a in absent), PATIENCE,
                   what=f"_NET_WM_STATE with {present} and without {absent}: {self.state()}")

    def test_maximize_unmaximize_and_toggle(self):
        self.assertRegex(xprop(self.window, "_MOTIF_WM_HINTS"), r"= 0x2, 0x0, 0x0")
        self.operation("window.maximize")
        self.wait_state(present=MAXIMIZED)
        self.operation("window.unmaximize")
        self.wait_state(absent=MAXIMIZED)
        self.operation("window.toggleMaximize")
        self.wait_state(present=MAXIMIZED)
        self.operation("window.toggleMaximize")
        self.wait_state(absent=MAXIMIZED)

    def test_minimize_hides_the_window(self):
        self.operation("window.minimize")
        self.wait_state(present=(HIDDEN,))
        run("xdotool", "windowactivate", "--sync", self.window)
        self.wait_state(absent=(HIDDEN,))

    def test_start_dragging_moves_the_window_with_the_pointer(self):
        x, y, _, _ = geometry(self.window)
        tx, ty = x + 520, y + 390
        self.host.js("window.__pressed = false;"
                     " addEventListener('mousedown', () => { window.__pressed = true; }, { once: true });")
        run("xdotool", "mousemove", "--sync", str(x + 400), str(y + 300), "mousedown", "1")
        try:
            # As in the page, the drag starts once the press has reached it.
            # The window manager handles a press on the window first and
            # replays it to the window afterwards; a drag requested before
            # that replay is lost, as the replayed press gives the window the
            # pointer grab the window manager needs for the drag.
            wait_until(lambda: self.host.js("return window.__pressed;"), PATIENCE, what="the page to receive the press")
            self.operation("window.startDragging")
            # The window manager takes the drag over only once it has read
            # the host's request; motion before that moves nothing. So the
            # pointer, button held, keeps arriving at the target until the
            # window has followed it there.
            def followed():
                run("xdotool", "mousemove", "--sync", str(tx - 1), str(ty), "mousemove", "--sync", str(tx), str(ty))
                return geometry(self.window)[:2] == (x + 120, y + 90)
            wait_until(followed, PATIENCE, interval=0.2,
                       what=f"the window to follow the pointer from {(x, y)}: {geometry(self.window)}")
        finally:
            run("xdotool", "mouseup", "1")

    def dialog(self, name, options, typed=None, key="Return"):
        """Opens a file dialog, types `typed` into its location entry (when
        given) and presses `key`."""
        call = self.host.send(
            f"return await window.__vantaroHost.operation({json.dumps(name)}, {json.dumps(options)});")
        dialog = find_window(options["title"])
        run("xdotool", "windowactivate", "--sync", dialog)
        if typed is not None:
            run("xdotool", "key", "ctrl+l", "type", "--delay", "20", typed)
        run("xdotool", "key", key)
        return self.host.answer(call)

    def test_text_files_only_at_paths_a_dialog_returned(self):
        folder = os.path.join(self.home.path, "files")
        os.makedirs(folder)
        chosen = os.path.join(folder, "contacts.csv")
        other = os.path.join(folder, "other.csv")
        for path in (chosen, other):
            with open(path, "w") as f:
                f.write("name,email\nÜma,u@example.com\n")

        self.assertIsNone(self.dialog("dialog.open", {"title": "Cancel me"}, key="Escape"))
        self.assertEqual(self.dialog("dialog.open", {"title": "Choose a test file", "defaultPath": folder},
                                     typed=chosen), chosen)
        self.assertEqual(self.host.call("operation", "fs.readTextFile", {"path": chosen}),
                         ["resolved", "name,email\nÜma,u@example.com\n"])
        saved = os.path.join(folder, "export.csv")
        # The suggested name fills the save dialog; Return accepts it.
        self.assertEqual(self.dialog("dialog.save", {"title": "Save a test file", "defaultPath": saved}),
                         saved)
        self.assertEqual(self.host.call("operation", "fs.writeTextFile",
                                        {"path": saved, "contents": "a,b\n✓\n"}),
                         ["resolved", None])
        with open(saved, encoding="utf-8") as f:
            self.assertEqual(f.read(), "a,b\n✓\n")
        # A path counts as returned only as the exact text, and only for
        # what its dialog was for.
        for name, path in [("fs.readTextFile", other), ("fs.readTextFile", saved),
                           ("fs.readTextFile", folder + "/./contacts.csv"),
                           ("fs.readTextFile", "/etc/passwd"),
                           ("fs.writeTextFile", chosen), ("fs.writeTextFile", other)]:
            with self.subTest(name=name, path=path):
                self.assertEqual(self.host.call("operation", name, {"path": path, "contents": "x"}),
                                 ["rejected", f"forbidden path: {path}"])
        with open(chosen) as f:
            self.assertEqual(f.read(), "name,email\nÜma,u@example.com\n")


if __name__ == "__main__":
    unittest.main()
