"""build/vantaro imports an address-book CSV file chosen in the desktop's
open dialog: a file with a byte-order mark, CRLF line ends and a quoted line
feed. The window is driven as a user drives it (pointer, keyboard and the
GTK file chooser); the stored contacts are read back through the driver."""

import os
import subprocess
import unittest

from hostsupport import (NEW_MESSAGE_REGION, PATIENCE, Driver, Openbox, TempHome, VANTARO, find_window,
                         geometry, grab, run, shows_button_label, wait_until)

# The Address Book button: the first control of the header bar's second
# column (16 px padding, the 260 px folder column and a 10 px gap), 40 px
# square, on the New Message button's row.
ADDRESS_BOOK_BUTTON = (16 + 260 + 10 + 20, NEW_MESSAGE_REGION[1] + NEW_MESSAGE_REGION[3] // 2)

CSV = ("\ufeffbusiness_name,first_name,last_name,email,phone,folder\r\n"
       '"","Ann","Two\nLines","ann@example.test","",""\r\n'
       '"Shop, ""The"" Ltd","","","shop@example.test","555","Vendors"\r\n'
       "\r\n")


def dialog_open():
    return run("xdotool", "search", "--name", "^Open File$", check=False).stdout.strip() != ""


def stored_contacts(data_home):
    with Driver(data_home=data_home) as d:
        return d.value("contactsList", {})["contacts"]


class ImportChosenFile(unittest.TestCase):

    def test_a_file_chosen_in_the_open_dialog_is_imported(self):
        with TempHome() as home, Openbox():
            path = os.path.join(home.path, "book.csv")
            with open(path, "w", encoding="utf-8", newline="") as f:
                f.write(CSV)
            proc = subprocess.Popen([VANTARO], env=home.env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            try:
                window = find_window()
                x, y, _, _ = geometry(window)
                rx, ry, rw, rh = NEW_MESSAGE_REGION
                wait_until(lambda: shows_button_label(grab(x + rx, y + ry, rw, rh)), PATIENCE,
                           what="the page to be drawn")
                # The address book opens over a dimmed page, with the focus
                # in its search field; three steps back reach Import.
                corner = (x + 4, y + 600)
                before = grab(*corner, 1, 1)
                run("xdotool", "mousemove", str(x + ADDRESS_BOOK_BUTTON[0]), str(y + ADDRESS_BOOK_BUTTON[1]),
                    "click", "1")
                wait_until(lambda: grab(*corner, 1, 1) != before, PATIENCE, what="the address book to open")
                run("xdotool", "key", "--delay", "50", "shift+Tab", "shift+Tab", "shift+Tab", "Return")
                chooser = find_window("Open File")
                run("xdotool", "windowactivate", "--sync", chooser, check=False)
                wait_until(lambda: run("xdotool", "getactivewindow", check=False).stdout.strip() == chooser, PATIENCE,
                           what="the open dialog to take the keyboard")
                # The chooser may still be setting up its location entry when
                # it first takes the keyboard: the path is typed again until
                # the dialog has closed on it.
                for _ in range(5):
                    run("xdotool", "key", "ctrl+l", "ctrl+a")
                    run("xdotool", "type", "--delay", "20", path)
                    run("xdotool", "key", "Return")
                    try:
                        wait_until(lambda: not dialog_open(), timeout=5, what="the open dialog to close")
                        break
                    except AssertionError:
                        continue
                contacts = wait_until(lambda: (lambda c: c if len(c) == 2 else None)(stored_contacts(home.data_home)),
                                      PATIENCE, what="the imported contacts")
            finally:
                proc.terminate()
                proc.wait(timeout=PATIENCE)
        fields = ("business_name", "first_name", "last_name", "email", "phone", "folder")
        self.assertEqual(
            [tuple(c[k] for k in fields) for c in contacts],
            [('Shop, "The" Ltd', "", "", "shop@example.test", "555", "Vendors"),
             ("", "Ann", "Two\nLines", "ann@example.test", "", "")])


if __name__ == "__main__":
    unittest.main()
