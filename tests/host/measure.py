"""Start-up time, memory and size of build/vantaro (a measurement, not a
test). Run under a display:

    xvfb-run -a -s "-screen 0 1920x1080x24" /usr/bin/python3 tests/host/measure.py [runs]

For each run on a fresh data folder: the time from starting the process
until its window exists, until the page has painted (the title bar shows
the page's background) and until the New Message button is drawn; then the
resident memory (RSS and PSS) of the three processes (vantaro and its
WebKit web and network processes). Screenshots are polled, so times are
good to about 0.05 s.

The default start runs with no WebKit variable set, as a user starts the
program, so the host picks the rendering path itself. For comparison the
same start follows with WEBKIT_DISABLE_DMABUF_RENDERER=0, which keeps the
GPU-buffer path even without a usable render node."""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from hostsupport import (BACKGROUND, NEW_MESSAGE_REGION, PATIENCE, TITLE, VANTARO, TempHome, geometry, grab,
                         run, shows_button_label, wait_until)


def memory(pid):
    rss = pss = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Pss:"):
                pss = int(line.split()[1])
    return rss / 1024, pss / 1024


def processes(root):
    """The pid and command name of `root` and all its descendants."""
    out = run("ps", "-e", "-o", "pid=,ppid=,comm=").stdout.splitlines()
    children = {}
    names = {}
    for line in out:
        pid, ppid, comm = line.split(None, 2)
        children.setdefault(int(ppid), []).append(int(pid))
        names[int(pid)] = comm
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append((pid, names.get(pid, "?")))
        todo.extend(children.get(pid, []))
    return found


def one_run(extra_env):
    with TempHome() as home:
        env = dict(home.env)
        env.pop("WEBKIT_DISABLE_DMABUF_RENDERER", None)
        env.update(extra_env)
        start = time.monotonic()
        proc = subprocess.Popen([VANTARO], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            def window():
                ids = run("xdotool", "search", "--name", f"^{TITLE}$", check=False).stdout.split()
                return ids[0] if ids else None
            win = wait_until(window, PATIENCE, "the window", interval=0.01)
            shown = time.monotonic() - start
            x, y, _, _ = geometry(win)
            wait_until(lambda: grab(x + 700, y + 16, 1, 1) == bytes(BACKGROUND), PATIENCE, "the background",
                       interval=0.01)
            painted = time.monotonic() - start
            rx, ry, rw, rh = NEW_MESSAGE_REGION
            wait_until(lambda: shows_button_label(grab(x + rx, y + ry, rw, rh)), PATIENCE, "the button label",
                       interval=0.01)
            answered = time.monotonic() - start
            mem = {name: memory(pid) for pid, name in processes(proc.pid)
                   if name.startswith(("vantaro", "WebKit"))}
            return shown, painted, answered, mem
        finally:
            proc.terminate()
            proc.wait(timeout=30)


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    size = os.path.getsize(VANTARO)
    with tempfile.TemporaryDirectory() as tmp:
        stripped = os.path.join(tmp, "vantaro")
        shutil.copy(VANTARO, stripped)
        run("strip", stripped)
        stripped_size = os.path.getsize(stripped)
    print(f"executable: {size / 2**20:.1f} MiB as built, {stripped_size / 2**20:.1f} MiB stripped")
    for label, extra in (("default", {}), ("WEBKIT_DISABLE_DMABUF_RENDERER=0",
                                           {"WEBKIT_DISABLE_DMABUF_RENDERER": "0"})):
        results = [one_run(extra) for _ in range(runs)]
        med = lambda i: statistics.median(r[i] for r in results)  # noqa: E731
        print(f"[{label}] {runs} runs, medians: window shown {med(0):.2f} s, first paint "
              f"{med(1):.2f} s, New Message drawn {med(2):.2f} s")
        print("    first paint of each run: " + ", ".join(f"{r[1]:.2f}" for r in results) + " s")
        # Memory: each process's median, and the median of the three's sum.
        names = sorted({name for r in results for name in r[3]})
        for name in names:
            rss = statistics.median(r[3][name][0] for r in results if name in r[3])
            pss = statistics.median(r[3][name][1] for r in results if name in r[3])
            print(f"    {name:24} RSS {rss:6.1f} MiB  PSS {pss:6.1f} MiB")
        total_rss = statistics.median(sum(v[0] for v in r[3].values()) for r in results)
        total_pss = statistics.median(sum(v[1] for v in r[3].values()) for r in results)
        print(f"    {'all three':24} RSS {total_rss:6.1f} MiB  PSS {total_pss:6.1f} MiB")


if __name__ == "__main__":
    main()
