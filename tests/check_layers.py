"""Checks that every module includes only the layers below it.

From the bottom: base; helpers; mime (the MIME engine: reading, decoding
and building messages, header fields, encoded words); security;
platform; db; imap_client and sorting (the IMAP client knows no store);
mail, the mail engine above both (the session pool); app with its commands; the desktop host (src/desktop) on top of them all.

The build keeps the same order at link time: one library per layer, each
linking the layers below it (`vantaro_layer(<layer> BELOW …)` in
CMakeLists.txt; the desktop host's library in src/desktop/CMakeLists.txt).
The layers each library reaches must be the ones this table allows."""

import pathlib
import re
import sys

ALLOWED = {
    "base": {"base"},
    "helpers": {"base", "helpers"},
    "mime": {"base", "helpers", "mime"},
    "security": {"base", "helpers", "mime", "security"},
    "platform": {"base", "helpers", "mime", "security", "platform"},
    "db": {"base", "helpers", "mime", "security", "platform", "db"},
    "imap_client": {"base", "helpers", "mime", "security", "platform", "imap_client"},
    "sorting": {"base", "helpers", "mime", "security", "platform", "db", "sorting"},
    "mail": {"base", "helpers", "mime", "security", "platform", "db", "imap_client", "sorting", "mail"},
    "app": {"base", "helpers", "mime", "security", "platform", "db", "imap_client", "sorting", "mail",
            "app"},
    "desktop": {"base", "helpers", "mime", "security", "platform", "db", "imap_client", "sorting", "mail",
                "app", "desktop"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/', re.M)
LAYER_CALL = re.compile(r'^vantaro_layer\((\w+)((?:[^)]|\n)*)\)', re.M)
DESKTOP_LINK = re.compile(r'target_link_libraries\(vantaro_desktop\s+PUBLIC\s+((?:vantaro_\w+\s*)+)')


def linked_layers(root):
    """Each layer's directly linked layers, read from the build files."""
    below = {}
    for name, args in LAYER_CALL.findall((root / "CMakeLists.txt").read_text(encoding="utf-8")):
        words = args.split()
        listed = []
        if "BELOW" in words:
            for word in words[words.index("BELOW") + 1:]:
                if word.isupper():
                    break
                listed.append(word)
        below[name] = listed
    desktop = DESKTOP_LINK.search((root / "src/desktop/CMakeLists.txt").read_text(encoding="utf-8"))
    if desktop:
        below["desktop"] = [w.removeprefix("vantaro_") for w in desktop.group(1).split()]
    return below


def reached(layer, below):
    seen = {layer}
    todo = [layer]
    while todo:
        for lower in below.get(todo.pop(), []):
            if lower not in seen:
                seen.add(lower)
                todo.append(lower)
    return seen


def library_faults(root):
    below = linked_layers(root)
    faults = []
    for module, allowed in ALLOWED.items():
        if module not in below:
            faults.append(f"no library for {module}/")
        elif reached(module, below) != allowed:
            faults.append(f"library of {module}/ reaches {sorted(reached(module, below))}, "
                          f"its includes may use {sorted(allowed)}")
    return faults


def main(src):
    faults = []
    for module, allowed in ALLOWED.items():
        for path in sorted((src / module).rglob("*")):
            if path.suffix not in (".hpp", ".cpp"):
                continue
            for used in INCLUDE.findall(path.read_text(encoding="utf-8")):
                if used not in allowed:
                    faults.append(f"{path.relative_to(src)} includes {used}/")
    faults += library_faults(src.parent)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1])))
