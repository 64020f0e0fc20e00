"""A scripted stand-in for the sync service: answers POST
/api/sync/roundtrip over HTTPS on a loopback address and records every
request (path, headers, raw body bytes, parsed JSON).

The certificate is the per-run test CA's server certificate
(VANTARO_TEST_SERVER_CERT / _KEY) unless another pair is given. Replies
are scripted per request; a reply is a dict:
  {"json": value}          200 with exactly this JSON value
  {"accept": True, ...}    200 with a well-formed reply that accepts every
                           row the request carried; "remote" (a dict of
                           remote lists), "cursor" and "ok" may be given
  {"body": bytes|str}      200 (or "status") with this raw body
  {"status": code}         that status, with "body" or "json"
  {"headers": {...}}       further reply headers
  {"delay": seconds}       waits before answering
  {"hold": gate}           waits until the test calls release(gate)
  {"stall_body": True}     the status and headers, part of the body, then
                           nothing more until the client gives up
  {"size": n}              200 with a body of n bytes (a valid reply padded
                           with white space)
The next entry queued by `script(...)` answers; else `default` (accept).
"""

import json
import os
import ssl
import threading
from stand_in_http import RecordingHandler, StandInServer

ACCEPTED_KEYS = [("accounts", "account_ids"), ("contacts", "contact_ids"),
                 ("vendors", "vendor_ids"), ("sorting_rules", "sorting_rule_ids"),
                 ("saved_themes", "saved_theme_ids"), ("virtual_folders", "virtual_folder_ids")]
LISTS = [name for name, _ in ACCEPTED_KEYS]


def reply_body(ok=True, cursor="c1", accepted=None, remote=None):
    """A complete reply as a dict."""
    accepted = accepted or {}
    remote = remote or {}
    return {"ok": ok, "server_cursor": cursor,
            "accepted": {key: list(accepted.get(key, [])) for _, key in ACCEPTED_KEYS},
            "remote_changes": {name: list(remote.get(name, [])) for name in LISTS}}


def accept_all(request_json, remote=None, cursor="c1", ok=True):
    changes = (request_json or {}).get("changes", {})
    accepted = {key: [row["id"] for row in changes.get(name, [])] for name, key in ACCEPTED_KEYS}
    return reply_body(ok, cursor, accepted, remote)


class _Handler(RecordingHandler):
    def do_POST(self):
        service = self.server.owner
        record = self.record_request()
        service._answer(self, service._choose(), record)


class SyncService:
    def __init__(self, host=None, cert=None, key=None):
        self.host = host or os.environ["VANTARO_TEST_HOST"]
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert or os.environ["VANTARO_TEST_SERVER_CERT"],
                                key or os.environ["VANTARO_TEST_SERVER_KEY"])
        self.requests = []
        # Replies whose body has been written out in full.
        self.replies_sent = 0
        self.default = {"accept": True}
        self._queue = []
        self._gates = {}
        self._held = {}
        self._lock = threading.Condition()
        self._stopped = threading.Event()
        self._server = StandInServer(self, (self.host, 0), context, _Handler)
        self.port = self._server.server_address[1]
        self.url = f"https://{self.host}:{self.port}"
        self._thread = threading.Thread(target=self._server.serve_forever, args=(0.05,), daemon=True)
        self._thread.start()

    # ---- scripting ---------------------------------------------------------

    def script(self, *replies):
        with self._lock:
            self._queue.extend(replies)

    def release(self, gate="held"):
        with self._lock:
            self._gate(gate).set()

    def wait_held(self, count=1, gate="held", timeout=30):
        with self._lock:
            return self._lock.wait_for(lambda: self._held.get(gate, 0) >= count, timeout)

    def close(self):
        self._stopped.set()
        with self._lock:
            for gate in self._gates.values():
                gate.set()
        self._server.shutdown()
        self._server.server_close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # ---- internals ---------------------------------------------------------

    def _gate(self, name):
        if name not in self._gates:
            self._gates[name] = threading.Event()
        return self._gates[name]

    def _record(self, path, headers, raw):
        try:
            parsed = json.loads(raw.decode("utf-8"))
        except ValueError:
            parsed = None
        record = {"path": path, "headers": headers, "raw": raw, "json": parsed}
        with self._lock:
            self.requests.append(record)
        return record

    def _choose(self):
        with self._lock:
            return self._queue.pop(0) if self._queue else dict(self.default)

    def _send(self, handler, status, data, headers):
        handler.send_response(status)
        headers = dict(headers)
        headers.setdefault("Content-Type", "application/json")
        for name, value in headers.items():
            handler.send_header(name, value)
        handler.send_header("Content-Length", str(len(data)))
        handler.end_headers()
        try:
            handler.wfile.write(data)
            handler.wfile.flush()
        except OSError:
            return
        with self._lock:
            self.replies_sent += 1

    def _answer(self, handler, reply, record):
        if reply.get("delay"):
            self._stopped.wait(reply["delay"])
        if reply.get("hold"):
            with self._lock:
                event = self._gate(reply["hold"])
                self._held[reply["hold"]] = self._held.get(reply["hold"], 0) + 1
                self._lock.notify_all()
            event.wait()
        status = reply.get("status", 200)
        headers = reply.get("headers", {})
        if reply.get("stall_body"):
            handler.send_response(status)
            handler.send_header("Content-Type", "application/json")
            handler.send_header("Content-Length", "1000")
            handler.end_headers()
            handler.wfile.write(b'{"ok": true, ')
            handler.wfile.flush()
            self._stopped.wait(reply.get("stall_seconds", 60))
            return
        if reply.get("accept"):
            body = accept_all(record["json"], reply.get("remote"), reply.get("cursor", "c1"),
                              reply.get("ok", True))
            data = json.dumps(body).encode()
        elif "size" in reply:
            data = json.dumps(reply_body(cursor="big")).encode()
            data += b" " * (reply["size"] - len(data))
        elif "body" in reply:
            data = reply["body"].encode() if isinstance(reply["body"], str) else reply["body"]
        elif "json" in reply:
            data = json.dumps(reply["json"], ensure_ascii=False).encode()
        else:
            data = b""
        self._send(handler, status, data, headers)


def remote_rows(count):
    """`count` remote rows spread over the six lists, for benchmarks."""
    remote = {name: [] for name in LISTS}
    stamp = "2025-05-01T00:00:00+00:00"
    for i in range(count):
        name = LISTS[i % len(LISTS)]
        row = {"id": f"remote-{i}", "created_at": stamp, "updated_at": stamp, "deleted_at": None,
               "last_modified_device_id": "device-remote"}
        if name == "accounts":
            row.update(label=f"Remote {i}", host="imap.example.test", port=993, username=f"u{i}",
                       use_tls=True, smtp_host="smtp.example.test", smtp_port=465,
                       smtp_username=f"u{i}", smtp_use_tls=True, sort_order=i)
        elif name == "contacts":
            row.update(first_name=f"First {i}", email=f"c{i}@example.test", folder="Contacts")
        elif name == "vendors":
            row.update(vendor_name=f"Vendor {i}", vendor_url=f"https://v{i}.example.test/")
        elif name == "sorting_rules":
            row.update(name=f"Rule {i}", folder="Work", keywords='["k"]', match_from=True,
                       priority=i, enabled=True)
        elif name == "saved_themes":
            row.update(name=f"Theme {i}", theme_json='{"bg":"#123456"}')
        else:
            row.update(name=f"Folder {i}", scope="account", account_id="acc-remote")
        remote[name].append(row)
    return remote


def main(argv):
    """sync_service.py [--remote N]: serves until standard input closes,
    accepting every row and sending N remote rows; prints {"url": U}."""
    count = int(argv[argv.index("--remote") + 1]) if "--remote" in argv else 0
    service = SyncService()
    service.default = {"accept": True, "remote": remote_rows(count), "cursor": "bench"}
    print(json.dumps({"url": service.url}), flush=True)
    try:
        for _ in iter(lambda: os.read(0, 4096), b""):
            pass
    finally:
        service.close()


if __name__ == "__main__":
    import sys
    main(sys.argv[1:])
