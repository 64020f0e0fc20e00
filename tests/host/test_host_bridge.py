"""The command bridge, the embedded files, navigation and the URL opener,
through vantaro-hosttest (the product's host serving the test pages)."""

import base64
import http.server
import json
import os
import stat
import threading
import unittest

from hostsupport import PATIENCE, Driver, HostPageCase, HostTest, TempHome, wait_until
from store_seed import seed_message

ORIGIN = "app://localhost/"


def install_url_recorder(home):
    """Makes a stand-in the desktop's only handler of http and https links:
    it appends every URL it is given to a file. XDG_DATA_DIRS and
    XDG_CONFIG_DIRS point into the test's own folder, so no system handler
    (a browser) can be chosen."""
    log = os.path.join(home.path, "opened-urls")
    script = os.path.join(home.path, "record-url")
    with open(script, "w") as f:
        f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{log}"\n')
    os.chmod(script, stat.S_IRWXU)
    apps = os.path.join(home.env["XDG_DATA_HOME"], "applications")
    os.makedirs(apps)
    with open(os.path.join(apps, "url-recorder.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=URL recorder\n"
                f"Exec={script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
    with open(os.path.join(home.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\nx-scheme-handler/http=url-recorder.desktop\n"
                "x-scheme-handler/https=url-recorder.desktop\n")
    for name in ("XDG_DATA_DIRS", "XDG_CONFIG_DIRS"):
        folder = os.path.join(home.path, name.lower())
        os.makedirs(folder)
        home.env[name] = folder
    return log


def read_lines(path):
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return f.read().splitlines()


class CountingServer:
    """A loopback HTTP server that counts the requests it gets."""

    def __enter__(self):
        hits = self.hits = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                hits.append(self.path)
                self.send_response(200)
                self.end_headers()
                self.wfile.write(b"outside")

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()


class Bridge(HostPageCase):

    @classmethod
    def prepare_home(cls):
        cls.opened = install_url_recorder(cls.home)

    def load(self, page):
        self.host.go_to(ORIGIN + page)

    def test_only_the_top_frame_holds_the_token(self):
        self.load("token.html")
        report = self.host.js("return await window.tokenTest;")
        self.assertIsNone(report["setAnswer"])
        # The sandboxed frame reaches the message handler, but not the
        # top frame's bridge, and has no bridge of its own.
        self.assertEqual(report["frame"]["channel"], True)
        self.assertEqual(report["frame"]["posted"], 2)
        self.assertEqual(report["frame"]["ownBridge"], "undefined")
        self.assertEqual(report["frame"]["topBridge"], "unreachable")
        self.assertEqual(report["after"], "top")
        with Driver(data_home=self.home.data_home) as d:
            self.assertEqual(d.value("languageGet"), "top")

    def test_commands_and_operations_outside_the_grants_are_rejected(self):
        self.load("index.html")
        for kind, name, expected in [
            ("command", "nope", "Command nope not found"),
            ("command", "LanguageGet", "Command LanguageGet not found"),
            ("operation", "shell.execute", "operation not allowed: shell.execute"),
            ("operation", "opener.openUrl", "operation not allowed: opener.openUrl"),
            ("operation", "window.isMaximized", "operation not allowed: window.isMaximized"),
            ("operation", "window.setTitle", "operation not allowed: window.setTitle"),
            ("operation", "fs.readFile", "operation not allowed: fs.readFile"),
            ("operation", "languageGet", "operation not allowed: languageGet"),
        ]:
            with self.subTest(name=name):
                self.assertEqual(self.host.call(kind, name), ["rejected", expected])
        status, value = self.host.call("command", "languageSet", {})
        self.assertEqual(status, "rejected")
        self.assertIn("languageSet", value)

    def test_results_and_rejections_arrive_unchanged(self):
        self.load("index.html")
        text = 'quote " backslash \\ line\nbreak ✉️ ü \u2028\u2029 \x01 </script> ${x} `'
        self.assertEqual(self.host.call("command", "languageSet", {"lang": text}), ["resolved", None])
        self.assertEqual(self.host.call("command", "languageGet"), ["resolved", text])

    def test_long_results_and_rejections_arrive_unchanged(self):
        # Answers of megabytes (a message record) are handed over whole.
        self.load("index.html")
        text = 'quote " backslash \\ line\nbreak ✉️ ü \u2028\u2029 \x01 </script> ${x} `' * 3000
        self.assertEqual(self.host.call("command", "languageSet", {"lang": text}), ["resolved", None])
        self.assertEqual(self.host.call("command", "languageGet"), ["resolved", text])
        name = "x" * 70000
        self.assertEqual(self.host.call("command", name), ["rejected", f"Command {name} not found"])

    def test_the_stored_active_theme_reaches_the_page_as_its_text(self):
        self.load("index.html")
        self.assertIsNone(self.host.js("return window.__vantaroHost.startTheme;"))
        text = json.dumps({"bodyBackground": "#1a1a1a", "note": 'quote " backslash \\ ✉️ \u2028 </script> ${x} `'},
                          ensure_ascii=False)
        with TempHome() as home:
            with Driver(data_home=home.data_home) as d:
                self.assertTrue(d.value("themeSetActive", {"themeJson": text})["ok"])
            with HostTest(home.env) as host:
                host.wait_loaded(ORIGIN + "index.html")
                self.assertEqual(host.js("const h = window.__vantaroHost; return [h.startTheme, Object.isFrozen(h)];"),
                                 [text, True])

    def test_byte_results_arrive_as_bytes(self):
        self.load("index.html")
        data = bytes(range(256)) * 3 + b"\r\n"
        source = ("From: a@example.test\r\nSubject: bytes\r\nMIME-Version: 1.0\r\n"
                  "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nhi\r\n"
                  "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                  + base64.b64encode(data).decode() + "\r\n--b--\r\n")
        with Driver(data_home=self.home.data_home) as d:
            seed_message(d.db_path, "acc", "INBOX", 5, raw_source=source)
        args = {"accountId": "acc", "mailbox": "INBOX", "uid": 5}
        got = self.host.js(f"""
            const bytes = await window.__vantaroHost.invoke('imapDownloadAttachment', {json.dumps(dict(args, partIndex="2"))});
            return {{ kind: Object.prototype.toString.call(bytes), values: [...bytes] }};""")
        self.assertEqual(got, {"kind": "[object Uint8Array]", "values": list(data)})
        # Only the address the host handed over serves the answer.
        served = self.host.js("""
            const out = [];
            for (const key of ['0123456789abcdef0123456789abcdef', '']) {
              out.push((await fetch('/.result/' + key)).status);
            }
            return out;""")
        self.assertEqual(served, [404, 404])
        self.assertEqual(self.host.call("command", "imapDownloadAttachment", dict(args, partIndex="9")),
                         ["rejected", "Attachment part '9' not found"])

    def test_files_are_served_with_their_types(self):
        self.load("index.html")
        answers = self.host.js("""
            const out = {};
            for (const path of ['/', '/index.html', '/style.css', '/token.js', '/pixel.svg', '/missing.js']) {
              const r = await fetch(path);
              out[path] = [r.status, r.headers.get('content-type'), (await r.text()).length];
            }
            return out;""")
        for path, mime in [("/", "text/html"), ("/index.html", "text/html"),
                           ("/style.css", "text/css"), ("/token.js", "text/javascript"),
                           ("/pixel.svg", "image/svg+xml")]:
            with self.subTest(path=path):
                status, content_type, length = answers[path]
                self.assertEqual(status, 200)
                self.assertTrue(content_type.startswith(mime), content_type)
                with open(os.path.join(os.path.dirname(__file__), "pages",
                                       "index.html" if path == "/" else path[1:]), "rb") as f:
                    self.assertEqual(length, len(f.read().decode("utf-8")))
        self.assertEqual(answers["/missing.js"][0], 404)

    def test_the_page_cannot_leave_its_origin(self):
        opened_before = read_lines(self.opened)
        with CountingServer() as outside:
            # file: URLs WebKit itself keeps from an app page; the others
            # reach the host, which refuses the new window (the link), the
            # frame's navigation and the top frame's own.
            self.load("nav.html")
            for target, reaches_host in ((outside.url, True), ("data:text/html,<p>x</p>", True),
                                         ("file:///etc/hostname", False)):
                with self.subTest(target=target):
                    self.host.refused.clear()
                    answer = self.host.js(f"return window.tryToLeave({json.dumps(target)});")
                    self.assertEqual(answer, {"opened": False})
                    if reaches_host:
                        expected = sorted([("refused-window", target)] + [("refused-navigation", target)] * 2)
                        wait_until(lambda: sorted(self.host.refused) == expected, PATIENCE,
                                   what=f"the refusals of {target}: {self.host.refused}")
                    self.assertEqual(self.host.js("return location.href;"), ORIGIN + "nav.html")
            self.assertEqual(outside.hits, [])
        # A refused navigation is dropped, never handed to the URL opener.
        self.assertEqual(read_lines(self.opened), opened_before)

    def test_events_reach_the_pages_own_listeners(self):
        self.load("index.html")
        got = self.host.js("""
            const host = window.__vantaroHost;
            const seen = [];
            window.addEventListener('ping', (e) => seen.push(e.detail));
            const id = await host.operation('event.listen', { event: 'ping' });
            await host.operation('event.emit', { event: 'ping', payload: { n: 1 } });
            await host.operation('event.emitTo', { target: 'main', event: 'ping', payload: 'two' });
            await host.operation('event.emitTo', { target: 'elsewhere', event: 'ping', payload: 3 });
            await host.operation('event.unlisten', { event: 'ping', id });
            let bad;
            try { await host.operation('event.emit', { event: 'bad name' }); } catch (e) { bad = e; }
            await new Promise((resolve) => setTimeout(resolve, 0));
            return { id, seen, bad };""")
        self.assertIsInstance(got["id"], int)
        self.assertEqual(got["seen"], [{"n": 1}, "two"])
        self.assertEqual(got["bad"], "invalid event name: bad name")

    def test_back_end_events_reach_the_page_from_any_thread(self):
        self.load("index.html")
        self.host.js("window.seen = []; window.addEventListener('imap_idle', (e) => seen.push(e.detail));")
        payload = {"accountId": "a1", "mailbox": "INBOX", "text": 'quote " ✉️'}
        self.assertIs(self.host.emit("imap_idle", payload), True)
        self.assertEqual(wait_until(lambda: self.host.js("return seen;"), PATIENCE, what="the event"), [payload])

    def test_events_before_the_page_has_loaded_are_not_sent(self):
        with TempHome() as home, HostTest(home.env) as host:
            # The control line is read on the first turns of the event loop,
            # long before the web process has loaded the page.
            self.assertIs(host.emit("imap_idle", {"early": True}), False)
            host.wait_loaded(ORIGIN + "index.html")
            self.assertIs(host.emit("imap_idle", {"early": False}), True)

    def test_links_reach_the_desktops_handler_through_open_external_url(self):
        self.load("index.html")
        url = "https://127.0.0.1:9/x?q=1&r=ü"
        self.assertEqual(self.host.call("command", "open_external_url", {"url": url}),
                         ["resolved", {"ok": True, "message": "Opened URL"}])
        wait_until(lambda: url in read_lines(self.opened), PATIENCE, what="the stand-in handler to record the URL")
        self.assertEqual(read_lines(self.opened)[-1:], [url])
        count = len(read_lines(self.opened))
        for refused in ("javascript:alert(1)", "file:///etc/hostname"):
            with self.subTest(url=refused):
                status, value = self.host.call("command", "open_external_url", {"url": refused})
                self.assertEqual(status, "resolved")
                self.assertFalse(value["ok"])
                self.assertTrue(value["message"].startswith("Failed to open url: "), value)
        self.assertEqual(len(read_lines(self.opened)), count)


if __name__ == "__main__":
    unittest.main()
