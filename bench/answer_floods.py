#!/usr/bin/python3
"""Peak memory (VmHWM) of the driver under floods of a million short answer
lines from a scripted IMAP server on loopback: in the listing of the newest
messages, the header FETCH and the message FETCH (the cases of
tests/integration/test_imap_answer_floods.py, measured unchecked). Given
--baseline-driver (a vantaro-driver built from another commit), both
drivers are measured in the same run:

    /usr/bin/python3 bench/answer_floods.py [--build-dir build] \\
        [--baseline-driver /path/to/old/vantaro-driver]

Needs the test servers' environment (scripts/test-servers.sh start DIR &&
source DIR/env.sh) and a Secret Service (a private keyring session is
started). Loopback only."""

import argparse
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TESTS = os.path.join(ROOT, "tests", "integration")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    parser.add_argument("--baseline-driver")
    args = parser.parse_args()
    drivers = [("after", os.path.join(os.path.abspath(args.build_dir), "vantaro-driver"))]
    if args.baseline_driver:
        drivers.insert(0, ("before", os.path.abspath(args.baseline_driver)))
    status = 0
    for name, path in drivers:
        print(f"== {name}: {path}", flush=True)
        status |= subprocess.run([sys.executable, "test_imap_answer_floods.py", "--measure"], cwd=TESTS,
                                 env=dict(os.environ, VANTARO_DRIVER=path)).returncode
    return status


if __name__ == "__main__":
    sys.exit(main())
