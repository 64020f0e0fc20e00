"""Checks that every module includes only the layers below it.

From the bottom: base; security and helpers (security may use helpers);
platform; db; imap_client and sorting (the IMAP client knows no store);
mail, the mail engine above both (the session pool); app with its commands; the desktop host (src/desktop) on top of them all."""

import pathlib
import re
import sys

ALLOWED = {
    "base": {"base"},
    "helpers": {"base", "helpers"},
    "security": {"base", "helpers", "security"},
    "platform": {"base", "helpers", "security", "platform"},
    "db": {"base", "helpers", "security", "platform", "db"},
    "imap_client": {"base", "helpers", "security", "platform", "imap_client"},
    "sorting": {"base", "helpers", "security", "platform", "db", "sorting"},
    "mail": {"base", "helpers", "security", "platform", "db", "imap_client", "sorting", "mail"},
    "app": {"base", "helpers", "security", "platform", "db", "imap_client", "sorting", "mail",
            "app"},
    "desktop": {"base", "helpers", "security", "platform", "db", "imap_client", "sorting", "mail",
                "app", "desktop"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/', re.M)


def main(src):
    faults = []
    for module, allowed in ALLOWED.items():
        for path in sorted((src / module).rglob("*")):
            if path.suffix not in (".hpp", ".cpp"):
                continue
            for used in INCLUDE.findall(path.read_text(encoding="utf-8")):
                if used not in allowed:
                    faults.append(f"{path.relative_to(src)} includes {used}/")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1])))
