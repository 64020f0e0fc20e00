#!/usr/bin/python3
"""The message body viewer in the program's own web view (vantaro-hosttest,
WebKitGTK, under Xvfb), on the component harness built into it:

- for a small text message, a newsletter of 100 KB and one of 1 MB: the
  viewer opening the body (first openings: nothing prepared before; and a
  second opening of the same body) beside the floor, the same web view
  loading the same body, already sanitised, as a plain frame (parse, layout
  and paint only); openings alternate with the floor's. Each figure is from
  handing the body over until the frame has drawn it all ("drawn": the
  frame document loaded and, for a body sent on in parts, every part taken
  in, then the next frame painted); "first text" until the frame's first
  document is drawn (for a body shown whole, the same);
- the bridge's cost of the message record: imapFetchMessage of the same
  cached messages from the page through window.__vantaroHost, asked for as
  the page asks (without the source: a build that does not know
  `withSource` answers the whole record), beside vantaro-driver's answer to
  the same request (write to read of its line); and the source read alone
  (imapReadRawSource), as the raw-source window and a reply ask for it;
- a walk down the message list with the keyboard (Down, a pause, Enter),
  each cached message opened until drawn and until its first text, timed
  in the page from the key press of Enter;
- the first visit of a 1 MB newsletter: the list beside the message view
  mounted anew with the newsletter unread in its first row (and nothing
  prepared in the page), a pause of FIRST_VISIT_PAUSE s as a user makes
  before a click, then a click on that row (xdotool), timed from the
  button press to the first text and to drawn; with the page's preparing
  ahead (MailDeskAhead) and without it (MailDesk; an older build has only
  this), a fresh newsletter each time.

Medians of --runs (9), each beside its largest. With --baseline-build-dir,
another build's figures in the same run, after this one's. Run by hand
after a build (it needs build/vantaro-hosttest and build/vantaro-driver):

    /usr/bin/python3 bench/viewer_host.py [--build-dir build] [--baseline-build-dir DIR] [--runs N]

Everything stays on the machine: the store is a real SQLite file seeded
with cached messages, and the host and the driver read it."""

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
sys.path.insert(0, os.path.join(ROOT, "bench"))
sys.path.insert(0, os.path.join(ROOT, "tests", "integration"))
sys.path.insert(0, os.path.join(ROOT, "tests", "host"))

ACCOUNT = "bench-account"
MAILBOX = "INBOX"
# A walk: this many messages of each kind, in list order.
WALK = 12
PAUSE = 0.2
# The first visit: from UID 300 on, one 1 MB newsletter per run; the pause
# between the list being shown and the click.
FIRST_VISIT_UID = 300
FIRST_VISIT_PAUSE = 2.0


def newsletter(size, seed=0):
    """Blocks of a typical newsletter (as the page's viewer benchmark makes
    them): a table row with styled cells, a remote image, links and a
    paragraph, repeated to the wanted size."""
    parts = ["<html><head><style>td{font-family:Arial}</style></head><body><center>"]
    total = len(parts[0])
    i = 0
    while total < size:
        n = f"{seed}-{i}"
        block = (
            '<table width="600" cellpadding="0" cellspacing="0" border="0" align="center"><tr>'
            f"<td style=\"padding:12px 16px;background:url('https://img.test/bg{n}.png') no-repeat #ffffff;font-size:14px\">"
            f'<img src="https://img.test/pic{n}.png" width="120" height="80" alt="Picture {n}" style="display:block;border:0">'
            f'<h2 style="margin:0;color:#222">Headline number {n}</h2>'
            '<p style="color:#555;line-height:1.5">Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod '
            "tempor incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation.</p>"
            f'<a href="https://news.test/article/{n}?utm_source=mail&amp;utm_medium=news" style="color:#0b57d0">Read more</a> · '
            f'<a href="mailto:editor@news.test?subject=About%20{n}">Write to us</a>'
            "</td></tr></table>")
        parts.append(block)
        total += len(block)
        i += 1
    parts.append("</center></body></html>")
    return "".join(parts)


def small_message(seed=0):
    """A short personal message in HTML, some 3 KB."""
    paragraph = (f"<p>Hello, here is the note about item {seed}. The meeting moved to Thursday at ten; "
                 "bring the figures from last week and the draft of the letter. Thanks, and see you then.</p>")
    return f"<div dir=\"ltr\">{paragraph * 12}<p>-- <br>Someone</p></div>"


BODIES = [
    ("small text message", small_message),
    ("newsletter 100 KB", lambda seed: newsletter(100 * 1024, seed)),
    ("newsletter 1 MB", lambda seed: newsletter(1024 * 1024, seed)),
]


def source_of(html, subject):
    return ("From: News <news@example.test>\r\nTo: reader@example.test\r\n"
            f"Subject: {subject}\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
            "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + html + "\r\n")


def seed_store(driver_path, data_home, visits=0):
    """A store made by the driver, then cached messages written into it:
    UID 1-3 the bodies of BODIES; from UID 100 on, WALK messages of each
    kind for the walk (small ones, then newsletters of 100 KB); from
    FIRST_VISIT_UID on, `visits` newsletters of 1 MB."""
    from support import execute
    env = dict(os.environ, XDG_DATA_HOME=data_home)
    subprocess.run([driver_path], input=b'{"id":1,"cmd":"languageGet"}\n', env=env, check=True,
                   capture_output=True)
    db = os.path.join(data_home, "ostrane-vantaro", "vantaro.db")
    rows = [(uid, label, make(uid)) for uid, (label, make) in enumerate(BODIES, start=1)]
    walk = [(100 + i, f"small {i}", small_message(100 + i)) for i in range(WALK)]
    walk += [(200 + i, f"newsletter {i}", newsletter(100 * 1024, 200 + i)) for i in range(WALK)]
    visits = [(FIRST_VISIT_UID + i, f"first visit {i}", newsletter(1024 * 1024, FIRST_VISIT_UID + i))
              for i in range(visits)]
    for uid, subject, html in rows + walk + visits:
        source = source_of(html, subject)
        execute(db, "INSERT INTO mail_messages (account_id, mailbox, uid, subject, from_addr, to_addr, date, "
                    "body_text, body_html, has_html, raw_source, size_bytes, security_level, security_reasons) "
                    "VALUES (?, ?, ?, ?, 'News <news@example.test>', 'reader@example.test', "
                    "'Mon, 1 Jan 2024 10:00:00 +0000', '', ?, 1, ?, ?, 'safe', '[]')",
                (ACCOUNT, MAILBOX, uid, subject, html, source, len(source.encode())))
    return db, [uid for uid, _, _ in walk]


# The record as the page asks for it.
def record_args(uid):
    return {"accountId": ACCOUNT, "mailbox": MAILBOX, "uid": uid, "withSource": False}


def driver_figures(build_dir, data_home, runs):
    from large_message import RawDriver
    from support import loopback_env
    out = {}
    with RawDriver(build_dir, data_home, loopback_env({})) as d:
        for uid, (label, _) in enumerate(BODIES, start=1):
            times = []
            for _ in range(runs + 1):
                seconds, answer = d.call("imapFetchMessage", record_args(uid))
                times.append(seconds * 1000)
            out[label] = {"ms": times[1:], "bytes": len(answer)}
    return out


PAGE = r"""
while (!window.__harness) await new Promise((r) => setTimeout(r, 20));
const settle = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
const BOX = 'position:fixed;left:0;top:0;width:1000px;height:600px;display:flex;flex-direction:column';
document.getElementById('root').style.cssText = BOX;
// Resolves once the frame has drawn its first document, and once it has
// drawn the whole body: {first, drawn} in ms from `start`.
function watchFrame(frame, start, resolve) {
  frame.addEventListener('load', async () => {
    await settle();
    const first = performance.now() - start;
    const done = async () => {
      await settle();
      resolve({ first, drawn: performance.now() - start });
    };
    if (frame.getAttribute('data-body') !== 'partial') return done();
    const watch = new MutationObserver(() => {
      if (frame.getAttribute('data-body') === 'partial') return;
      watch.disconnect();
      done();
    });
    watch.observe(frame, { attributes: true });
  }, { once: true });
}
window.__bench = {
  settle,
  watchFrame,
  // The steps begun by Enter or a button press, each with the message
  // frames shown after it and their times from it (recorded from the first
  // call on).
  steps() {
    if (window.__steps) return window.__steps;
    const steps = (window.__steps = []);
    const begin = () => steps.push({ key: performance.now(), frames: [] });
    addEventListener('keydown', (event) => event.key === 'Enter' && begin(), true);
    addEventListener('mousedown', begin, true);
    new MutationObserver(() => {
      const step = steps[steps.length - 1];
      const frame = document.querySelector('iframe[title="email_content"]');
      if (!step || !frame || frame.__watched) return;
      frame.__watched = true;
      const record = { srcdoc: frame.srcdoc };
      step.frames.push(record);
      watchFrame(frame, step.key, (times) => Object.assign(record, times, { done: true }));
    }).observe(document.body, { childList: true, subtree: true });
    return steps;
  },
  async floor(doc) {
    window.__harness.mount({ component: 'PlainBodyView', props: { text: '' } });
    await settle();
    const holder = document.createElement('div');
    holder.style.cssText = BOX;
    const frame = document.createElement('iframe');
    frame.setAttribute('sandbox', 'allow-scripts');
    frame.style.cssText = 'flex:1;width:100%;border:none;background:#fff;min-height:0';
    const result = await new Promise((resolve) => {
      const start = performance.now();
      watchFrame(frame, start, resolve);
      frame.srcdoc = doc;
      holder.append(frame);
      document.body.append(holder);
    });
    holder.remove();
    return result;
  },
  async viewer(html, key, fresh) {
    window.__harness.mount({ component: 'PlainBodyView', props: { text: '' } });
    await settle();
    if (fresh) window.__viewerSteps.forgetPreparations?.();
    return new Promise((resolve) => {
      const root = document.getElementById('root');
      let start = 0;
      const observer = new MutationObserver(() => {
        const frame = root.querySelector('iframe[title="email_content"]');
        if (!frame) return;
        observer.disconnect();
        watchFrame(frame, start, resolve);
      });
      observer.observe(root, { childList: true, subtree: true });
      start = performance.now();
      window.__harness.mount({ component: 'MessageBodyView', props: { html, messageKey: key } });
    });
  },
  async bridge(command, args, runs) {
    const times = [];
    let length = 0;
    for (let i = 0; i <= runs; i += 1) {
      const start = performance.now();
      let value;
      try {
        value = await window.__vantaroHost.invoke(command, args);
      } catch {
        return null;  // a build without the command
      }
      if (i > 0) times.push(performance.now() - start);
      length = JSON.stringify(value).length;
    }
    return { ms: times, bytes: length };
  },
};
return true;
"""

# One body: openings alternating with the floor's; the floor's document is
# made beforehand from the same body sanitised.
BODY_RUNS = r"""
const { html, runs, label } = ARGS;
const steps = window.__viewerSteps;
const doc = steps.frameDocument(steps.prepareBodyHtml(html, 'blocked'), { token: steps.newFrameToken() });
const out = { floor: [], first: [], second: [] };
await window.__bench.floor(doc);
await window.__bench.viewer(html, 'warm:' + label, true);
for (let i = 0; i < runs; i += 1) {
  out.floor.push(await window.__bench.floor(doc));
  out.first.push(await window.__bench.viewer(html, `a:${label}:${i}`, true));
  out.floor.push(await window.__bench.floor(doc));
  out.second.push(await window.__bench.viewer(html, `b:${label}:${i}`, false));
}
return out;
"""

# The walk's page: the list beside the message view; each Enter starts a
# step, and each message frame shown after it is timed from that key.
WALK_PAGE = r"""
window.__harness.mount({ component: 'MailDesk', state: ARGS });
while (!document.querySelector('table[role="grid"]')) await window.__bench.settle();
window.__walk = window.__bench.steps();
const row = document.querySelector('tr[role="row"]').getBoundingClientRect();
return [row.left + 80, row.top + row.height / 2];
"""

# The times of the frame of the message opened last (known by a text of
# its own) once it is drawn.
WALK_STEP = r"""
const marker = ARGS;
for (;;) {
  const step = window.__walk[window.__walk.length - 1];
  const record = step?.frames.find((f) => f.done && f.srcdoc.includes(marker));
  if (record) return { first: record.first, drawn: record.drawn };
  await new Promise((r) => setTimeout(r, 5));
}
"""


def host_part(build_dir, store, runs, walk_uids):
    """Runs under xvfb-run with this build's vantaro-hosttest."""
    from hostsupport import HostTest, TempHome, find_window, geometry, run
    result = {"bodies": {}, "bridge": {}, "walk": {}}
    with TempHome() as home:
        folder = os.path.join(home.data_home, "ostrane-vantaro")
        os.makedirs(folder, mode=0o700)
        shutil.copy(store, os.path.join(folder, "vantaro.db"))
        with HostTest(home.env, timeout=900) as host:
            host.wait_loaded("app://localhost/index.html")
            host.send('location.href = "app://localhost/harness.html";')
            host.wait_loaded("app://localhost/harness.html")
            host.js(PAGE)
            for seed, (label, make) in enumerate(BODIES, start=1):
                html = make(seed)
                result["bodies"][label] = host.js(
                    BODY_RUNS.replace("ARGS", json.dumps({"html": html, "runs": runs, "label": label})),
                    timeout=900)
            bridge = "return window.__bench.bridge(COMMAND, ARGS, RUNS);"
            for uid, (label, _) in enumerate(BODIES, start=1):
                result["bridge"][label] = host.js(
                    bridge.replace("COMMAND", '"imapFetchMessage"').replace("ARGS", json.dumps(record_args(uid)))
                    .replace("RUNS", str(runs)), timeout=900)
            result["source"] = host.js(
                bridge.replace("COMMAND", '"imapReadRawSource"').replace(
                    "ARGS", json.dumps({"accountId": ACCOUNT, "mailbox": MAILBOX, "uid": len(BODIES)}))
                .replace("RUNS", str(runs)), timeout=900)
            # A harness without the list beside the message view (an older
            # build's) has no walk.
            if host.js("try { window.__harness.mount({ component: 'MailDesk' }); return true; }"
                       " catch { return false; }"):
                result["walk"] = walk(host, find_window(), walk_uids, run, geometry)
                result["visit"] = first_visits(host, find_window(), runs, run, geometry)
    return result


# The first visit's page: the list (its state ARGS.state) beside the message
# view, the component ARGS.component; the row's place is answered. The
# button press on the row starts the step.
VISIT_PAGE = r"""
const { component, state, subject } = ARGS;
// Mounted anew, not over the list shown before.
window.__harness.mount({ component: 'PlainBodyView', props: { text: '' } });
await window.__bench.settle();
window.__viewerSteps.forgetPreparations();
window.__harness.mount({ component, state });
const shown = () => document.querySelector('tr[role="row"]')?.textContent.includes(subject);
while (!shown()) await window.__bench.settle();
window.__visit = { steps: window.__bench.steps() };
const row = document.querySelector('tr[role="row"]').getBoundingClientRect();
return [row.left + 80, row.top + row.height / 2];
"""

VISIT_STEP = r"""
const marker = ARGS;
for (;;) {
  const step = window.__visit.steps[window.__visit.steps.length - 1];
  const record = step?.frames.find((f) => f.done && f.srcdoc.includes(marker));
  if (record) return { first: record.first, drawn: record.drawn, ...window.__viewerSteps.viewerWork };
  await new Promise((r) => setTimeout(r, 5));
}
"""


def first_visits(host, window, runs, run, geometry):
    """{component: [{first, drawn, prepared}]}: each newsletter opened by
    a click on the first row of a list mounted anew, FIRST_VISIT_PAUSE s
    after it is shown; with preparing ahead (where the harness has it) and
    without, taking turns."""
    components = ["MailDesk"]
    if host.js("try { window.__harness.mount({ component: 'MailDeskAhead' }); return true; }"
               " catch { return false; }"):
        components.insert(0, "MailDeskAhead")
    wx, wy, _, _ = geometry(window)
    out = {component: [] for component in components}
    uid = FIRST_VISIT_UID
    for _ in range(runs):
        for component in components:
            # Read rows below the unread newsletter, as in an inbox.
            headers = [{"uid": uid, "subject": f"first visit {uid}", "from": "News <news@example.test>",
                        "date": "Mon, 1 Jan 2024 10:00:00 +0000", "seen": False, "folder": "INBOX"}]
            headers += [{"uid": 100 + i, "subject": f"message {100 + i}", "from": "News <news@example.test>",
                         "date": "Mon, 1 Jan 2024 09:00:00 +0000", "seen": True, "folder": "INBOX"}
                        for i in range(WALK)]
            state = {"activeAccountId": ACCOUNT, "selectedMailbox": MAILBOX, "selectedFolder": "",
                     "loadedHeaders": headers, "headersAccountId": ACCOUNT}
            x, y = host.js(VISIT_PAGE.replace("ARGS", json.dumps({"component": component, "state": state,
                                                                   "subject": f"first visit {uid}"})))
            before = host.js("return window.__viewerSteps.viewerWork.prepared;")
            time.sleep(FIRST_VISIT_PAUSE)
            run("xdotool", "mousemove", "--sync", str(int(wx + x)), str(int(wy + y)), "click", "1")
            got = host.js(VISIT_STEP.replace("ARGS", json.dumps(f"number {uid}-0<")), timeout=300)
            out[component].append({"first": got["first"], "drawn": got["drawn"],
                                   "prepared": got["prepared"] - before})
            uid += 1
    return out


def walk(host, window, uids, run, geometry):
    """Down, a pause, Enter over the list, as a user walks it; the list is
    the walk's messages, the first one opened before the walk starts."""
    headers = [{"uid": uid, "subject": f"message {uid}", "from": "News <news@example.test>",
                "date": "Mon, 1 Jan 2024 10:00:00 +0000", "seen": False, "folder": "INBOX"} for uid in uids]
    state = {"activeAccountId": ACCOUNT, "selectedMailbox": MAILBOX, "selectedFolder": "",
             "loadedHeaders": headers, "headersAccountId": ACCOUNT}
    x, y = host.js(WALK_PAGE.replace("ARGS", json.dumps(state)))
    wx, wy, _, _ = geometry(window)
    times = {}
    for index, uid in enumerate(uids):
        if index == 0:
            # A click on the first row opens it and puts the list in focus.
            run("xdotool", "mousemove", "--sync", str(int(wx + x)), str(int(wy + y)), "click", "1")
        else:
            run("xdotool", "key", "Down")
            time.sleep(PAUSE)
            run("xdotool", "key", "Return")
        marker = f"item {uid}." if uid < 200 else f"number {uid}-0<"
        got = host.js(WALK_STEP.replace("ARGS", json.dumps(marker)), timeout=300)
        if index > 0:
            times.setdefault("small" if uid < 200 else "newsletter 100 KB", []).append(got)
    return times


def median(values):
    return statistics.median(values)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    parser.add_argument("--baseline-build-dir")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--host-part", nargs=2, metavar=("STORE", "UIDS"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.host_part:
        print(json.dumps(host_part(args.build_dir, args.host_part[0], args.runs,
                                   json.loads(args.host_part[1]))))
        return 0
    builds = [("this build", os.path.abspath(args.build_dir))]
    if args.baseline_build_dir:
        builds.append(("baseline", os.path.abspath(args.baseline_build_dir)))
    data_home = tempfile.mkdtemp(prefix="vantaro-bench-viewer.")
    try:
        store, walk_uids = seed_store(os.path.join(builds[0][1], "vantaro-driver"), data_home, 2 * args.runs)
        figures = {}
        for name, build in builds:
            copy = tempfile.mkdtemp(prefix="vantaro-bench-viewer-data.")
            try:
                shutil.copytree(os.path.join(data_home, "ostrane-vantaro"), os.path.join(copy, "ostrane-vantaro"))
                driver = driver_figures(build, copy, args.runs)
            finally:
                shutil.rmtree(copy, ignore_errors=True)
            out = subprocess.run(
                ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", sys.executable, __file__, "--build-dir", build,
                 "--runs", str(args.runs), "--host-part", store, json.dumps(walk_uids)],
                capture_output=True, env=dict(os.environ, VANTARO_BUILD_DIR=build))
            if out.returncode != 0:
                print(out.stderr.decode()[-4000:], file=sys.stderr)
                raise SystemExit(f"the host part of {name} failed")
            figures[name] = {"driver": driver, **json.loads(out.stdout.decode().strip().splitlines()[-1])}
    finally:
        shutil.rmtree(data_home, ignore_errors=True)
    report(figures, args.runs)
    return 0


def report(figures, runs):
    with open("/proc/loadavg") as f:
        print(f"load average at the end: {f.read().strip()}")

    def fig(values):
        return f"{median(values):7.0f} ms (largest {max(values):.0f})"

    for name, f in figures.items():
        print(f"== {name}: medians of {runs}")
        for label, b in f["bodies"].items():
            floor = median([r["drawn"] for r in b["floor"]])
            print(f"{label}:")
            print(f"  floor (plain frame, sanitised body) drawn {fig([r['drawn'] for r in b['floor']])}")
            for kind in ("first", "second"):
                drawn = [r["drawn"] for r in b[kind]]
                first = [r["first"] for r in b[kind]]
                print(f"  viewer, {kind} opening: drawn {fig(drawn)} = {median(drawn) / floor:.2f}x the floor;"
                      f" first text {median(first):.0f} ms = {median(first) / floor:.2f}x")
        for label, bridge in f["bridge"].items():
            driver = f["driver"][label]
            print(f"record of the {label} ({bridge['bytes'] / 1e6:.2f} MB of JSON): bridge {fig(bridge['ms'])},"
                  f" driver {fig(driver['ms'])} = {median(bridge['ms']) / median(driver['ms']):.2f}x the driver")
        if f.get("source"):
            print(f"source of the {BODIES[-1][0]} read alone ({f['source']['bytes'] / 1e6:.2f} MB of JSON):"
                  f" bridge {fig(f['source']['ms'])}")
        if not f["walk"]:
            print("walk: not measured (this build's harness has no list beside the message view)")
        for label, steps in f["walk"].items():
            drawn = [s["drawn"] for s in steps]
            first = [s["first"] for s in steps]
            print(f"walk, {label} ({len(steps)} steps, Enter to drawn): median {median(drawn):.0f} ms,"
                  f" largest {max(drawn):.0f} ms; first text median {median(first):.0f} ms")
        for component, visits in f.get("visit", {}).items():
            drawn = [v["drawn"] for v in visits]
            first = [v["first"] for v in visits]
            how = "with preparing ahead" if component == "MailDeskAhead" else "without preparing ahead"
            prepared = sum(1 for v in visits if v["prepared"] == 0)
            print(f"first visit of a 1 MB newsletter, {how} ({len(visits)} visits, click"
                  f" {FIRST_VISIT_PAUSE:.0f} s after the list, to drawn): median {median(drawn):.0f} ms,"
                  f" largest {max(drawn):.0f} ms; first text median {median(first):.0f} ms"
                  f" (largest {max(first):.0f}); found prepared {prepared} of {len(visits)}")


if __name__ == "__main__":
    sys.exit(main())
