#!/usr/bin/python3
"""100 sorting-rule saves through the test command driver, one by one: each
`sortingRulesUpsert` (a new rule) is sent when the one before it has
answered, as a user saving rules in turn would, on a store with 5,000
cached messages (the first save marks them all for re-classification).
The time runs from the first request to the last answer; the driver is
started and its start-up pass done before it.

    /usr/bin/python3 bench/rule_saves.py [--build-dir build] [--baseline-build-dir DIR] [--runs 5]

With --baseline-build-dir the same runs are made with that build's driver,
alternating with this one, so both figures come from one run of the
benchmark. Each run has a store of its own in a temporary XDG_DATA_HOME."""

import argparse
import os
import shutil
import sqlite3
import statistics
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "integration"))

import support  # noqa: E402

SAVES, CACHED = 100, 5000


def rule(i):
    return {"id": "", "name": f"Rule {i}", "description": "", "folder": f"Folder {i % 10}",
            "keywords": f'["word {i}", "topic {i}"]', "match_from": True, "match_subject": True,
            "match_body": False, "require_trusted_vendor": False, "ai_enabled": False, "ai_prompt": "",
            "priority": i, "enabled": True, "stop_on_match": False, "auto_delete_days": 0}


def one_run(driver_path):
    home = tempfile.mkdtemp(prefix="vantaro-bench-saves.")
    try:
        support.DRIVER = driver_path
        d = support.Driver(data_home=home, timeout=300)
        try:
            d.value("languageGet")
            conn = sqlite3.connect(d.db_path)
            conn.executemany("INSERT INTO mail_messages (account_id, mailbox, uid, subject, from_addr, body_text) "
                             "VALUES ('acc', 'INBOX', ?, ?, ?, ?)",
                             [(uid, f"Subject {uid}", f"s{uid}@example.org", "A short body. " * 20)
                              for uid in range(1, CACHED + 1)])
            conn.commit()
            conn.close()
            start = time.perf_counter()
            for i in range(SAVES):
                answer = d.value("sortingRulesUpsert", {"rule": rule(i)})
                if not answer["ok"]:
                    raise SystemExit(f"save {i} failed: {answer}")
            elapsed = time.perf_counter() - start
        finally:
            d.close()
        return elapsed
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    parser.add_argument("--baseline-build-dir")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    builds = [("this build", args.build_dir)]
    if args.baseline_build_dir:
        builds.append(("baseline", args.baseline_build_dir))
    times = {label: [] for label, _ in builds}
    for _ in range(args.runs):
        for label, build in builds:
            times[label].append(one_run(os.path.join(build, "vantaro-driver")))
    print(f"{SAVES} sortingRulesUpsert one by one through the driver, {CACHED} cached messages, "
          f"median of {args.runs} (min-max):")
    for label, build in builds:
        runs = times[label]
        print(f"  {label:<10} {statistics.median(runs) * 1000:8.0f} ms  ({min(runs) * 1000:.0f}-{max(runs) * 1000:.0f})"
              f"  {os.path.join(build, 'vantaro-driver')}")


if __name__ == "__main__":
    sys.exit(main())
