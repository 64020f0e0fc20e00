"""The HTTP(S) server under the scripted stand-ins (AI endpoint, sync
service): one thread per request, TLS on that request's own thread, and a
handler base that reads the request body and has the stand-in record it."""

from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class StandInServer(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 1024
    allow_reuse_address = True

    def __init__(self, owner, address, tls_context, handler):
        self.owner = owner
        self.tls_context = tls_context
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
