"""The HTTP(S) server under the scripted stand-ins (AI endpoint, sync
service, image server): one thread per request, TLS on that request's own
thread, a handler base that reads the request body and has the stand-in
record it, and named gates that answers wait on until the test releases
them."""

import socket
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class StandInServer(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 1024
    allow_reuse_address = True

    def __init__(self, owner, address, tls_context, handler):
        self.owner = owner
        self.tls_context = tls_context
        self.address_family = socket.AF_INET6 if ":" in address[0] else socket.AF_INET
        super().__init__(address, handler)

    def finish_request(self, request, client_address):
        # The TLS handshake runs on the request's own thread, so a client
        # that stalls in it holds up nobody else.
        if self.tls_context is None:
            super().finish_request(request, client_address)
            return
        try:
            wrapped = self.tls_context.wrap_socket(request, server_side=True)
        except OSError:
            return  # a client that refused the certificate
        try:
            super().finish_request(wrapped, client_address)
        finally:
            wrapped.close()


class RecordingHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record_request(self):
        """Reads the body and returns the stand-in's record of the request."""
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length)
        self.close_connection = True
        return self.server.owner._record(self.path, dict(self.headers.items()), raw)


class Gates:
    """Named gates. The owner sets `self._lock` (a Condition) first."""

    def _init_gates(self):
        self._gates = {}
        self._held = {}

    def release(self, gate="held"):
        with self._lock:
            self._gate(gate).set()

    def wait_held(self, count, gate="held", timeout=30):
        """True once `count` requests wait on `gate` (within `timeout` s)."""
        with self._lock:
            return self._lock.wait_for(lambda: self._held.get(gate, 0) >= count, timeout)

    def held(self, gate="held"):
        with self._lock:
            return self._held.get(gate, 0)

    def release_all(self):
        with self._lock:
            for gate in self._gates.values():
                gate.set()

    def _gate(self, name):
        if name not in self._gates:
            self._gates[name] = threading.Event()
        return self._gates[name]

    def _wait_gate(self, name):
        with self._lock:
            event = self._gate(name)
            self._held[name] = self._held.get(name, 0) + 1
            self._lock.notify_all()
        event.wait()
        with self._lock:
            self._held[name] -= 1
