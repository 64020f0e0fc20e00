"""A scripted image server on a loopback address, for the remote-image
fetcher's tests: GET answers chosen per path, every request recorded with
its header lines in the order received.

A reply is a dict, registered with route(path, reply):
  "status"   code (default 200), "reason" the phrase sent with it
  "type"     the Content-Type value (none sent when absent); "types" a list
             of values, each sent as a header line of its own
  "headers"  further (name, value) pairs, in order
  "body"     the bytes (default b"")
  "size"     a body of this many bytes, made of "fill" (a bytes prefix)
             followed by zero bytes
  "location" a redirect target ("status" defaults to 302 then)
  "declare"  a Content-Length sent instead of the body's length; nothing
             of the body is sent and the connection is held until the
             client closes it
  "hold"     a gate name: the answer waits until release(gate)
  "trickle"  seconds between the body's bytes
An unknown path answers 404.

Served over TLS with the per-run test certificate when tls=True (then the
host must be the certificate's address, VANTARO_TEST_HOST)."""

import os
import sys
import threading
from http.server import BaseHTTPRequestHandler

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from stand_in_http import Gates, StandInServer  # noqa: E402


class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.close_connection = True
        self.server.owner._serve(self)

    def send_response(self, code, message=None):
        # Only the status line and the reply's own headers: no Server or
        # Date lines to compare around.
        self.send_response_only(code, message)


class ImageServer(Gates):
    def __init__(self, host="127.0.0.1", tls=False):
        context = None
        if tls:
            import fakes
            context = fakes.server_context()
        self.host = host
        self.routes = {}
        self.requests = []
        self.closed_early = []  # paths whose held declared-length reply the client closed
        self._lock = threading.Condition()
        self._init_gates()
        self._stopped = threading.Event()
        self._server = StandInServer(self, (host, 0), context, _Handler)
        self.port = self._server.server_address[1]
        self.scheme = "https" if tls else "http"
        netloc = f"[{host}]" if ":" in host else host
        self.base = f"{self.scheme}://{netloc}:{self.port}"
        threading.Thread(target=self._server.serve_forever, args=(0.05,), daemon=True).start()

    def url(self, path):
        return self.base + path

    def route(self, path, reply=None, **kwargs):
        with self._lock:
            self.routes[path] = dict(reply or {}, **kwargs)

    def paths(self):
        with self._lock:
            return [r["path"] for r in self.requests]

    def close(self):
        self._stopped.set()
        self.release_all()
        self._server.shutdown()
        self._server.server_close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _serve(self, handler):
        path = handler.path
        with self._lock:
            self.requests.append({"path": path, "headers": list(handler.headers.items()),
                                  "request_line": handler.requestline})
            reply = self.routes.get(path)
        if reply is None:
            reply = {"status": 404, "body": b"no such image"}
        if reply.get("hold"):
            self._wait_gate(reply["hold"])
        if self._stopped.is_set():
            return
        body = reply.get("body", b"")
        if "size" in reply:
            fill = reply.get("fill", b"")
            body = fill + bytes(reply["size"] - len(fill))
        status = reply.get("status", 302 if "location" in reply else 200)
        handler.send_response(status, reply.get("reason"))
        types = reply.get("types", [reply["type"]] if "type" in reply else [])
        for value in types:
            handler.send_header("Content-Type", value)
        if "location" in reply:
            handler.send_header("Location", reply["location"])
        for name, value in reply.get("headers", []):
            handler.send_header(name, value)
        handler.send_header("Content-Length", str(reply.get("declare", len(body))))
        handler.end_headers()
        try:
            if "declare" in reply:
                handler.wfile.flush()
                # Nothing of the body follows: wait for the client to give up.
                handler.connection.settimeout(60)
                if handler.connection.recv(1) == b"":
                    with self._lock:
                        self.closed_early.append(path)
                return
            if reply.get("trickle"):
                for i in range(len(body)):
                    handler.wfile.write(body[i:i + 1])
                    handler.wfile.flush()
                    if self._stopped.wait(reply["trickle"]):
                        return
                return
            handler.wfile.write(body)
        except OSError:
            pass  # the client stopped reading
