#!/usr/bin/python3
"""What one command costs through the test command driver: one driver
process answering 1 `languageGet` against one answering 100, on the same
existing store, in one run. Each request opens the store, so the difference
per request is mostly one open; the single request also carries the process
start and the start-up maintenance pass.

    /usr/bin/python3 bench/driver_requests.py [--build-dir build] [--count 100] [--runs 5]

The requests are written to the driver's input at once and the time is
taken from the start of the process to its exit; the two sizes alternate,
and the medians of the runs are reported. The store lives in a temporary
XDG_DATA_HOME, made by one warm-up run and removed at the end."""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run_driver(driver, env, count):
    lines = "".join(json.dumps({"id": i, "cmd": "languageGet"}) + "\n" for i in range(1, count + 1))
    start = time.perf_counter()
    proc = subprocess.run([driver], input=lines.encode(), capture_output=True, env=env, timeout=300)
    elapsed = time.perf_counter() - start
    answers = [json.loads(l) for l in proc.stdout.decode().splitlines()]
    if proc.returncode != 0 or len(answers) != count or any(a.get("status") != "resolved" for a in answers):
        raise SystemExit(f"driver failed (rc {proc.returncode}): {proc.stdout[:300]!r} {proc.stderr[:300]!r}")
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    parser.add_argument("--count", type=int, default=100)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    driver = os.path.join(args.build_dir, "vantaro-driver")
    home = tempfile.mkdtemp(prefix="vantaro-bench-driver.")
    try:
        env = dict(os.environ, XDG_DATA_HOME=home)
        run_driver(driver, env, 1)  # makes the store
        one, many = [], []
        for _ in range(args.runs):
            one.append(run_driver(driver, env, 1))
            many.append(run_driver(driver, env, args.count))
    finally:
        shutil.rmtree(home, ignore_errors=True)
    t1, tn = statistics.median(one), statistics.median(many)
    print(f"languageGet through {driver}, existing store, median of {args.runs}:")
    print(f"  1 request     {t1 * 1000:8.1f} ms")
    print(f"  {args.count} requests {tn * 1000:8.1f} ms")
    print(f"  per request beyond the first: {(tn - t1) / (args.count - 1) * 1000:.2f} ms")


if __name__ == "__main__":
    sys.exit(main())
