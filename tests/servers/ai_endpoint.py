"""A scripted stand-in for the AI endpoint: answers POST /api/generate on a
loopback address with the JSON reply {"response": ...} and records every
request (path, raw body, model, prompt, options).

What it answers is scripted per request. A reply is a dict:
  {"response": text}       200 with {"response": text, "done": true}
  {"json": value}          200 with exactly this JSON value
  {"body": text}           200 with this raw body (e.g. not JSON)
  {"status": code}         that status (with "body", "json" or "headers")
  {"delay": seconds}       waits before answering (with any other key)
  {"hold": gate}           waits until the test calls release(gate)
  {"never": True}          reads the request and never answers
  {"endless": True}        200 and its headers, then a body that never ends
  {"size": n}              200 with a JSON body of n bytes
The first entry of `on(...)` whose text the prompt contains answers; else
the next entry queued by `script(...)`; else `default`. close_port() stops
listening, so later connects are refused.

Used in the test process (`with AiEndpoint() as ai: ...`) or as a process
of its own for the C++ tests and benchmarks:
  ai_endpoint.py [--host H] [--tls]
prints {"port": N, "url": U} and then answers one JSON line per control
line read on standard input: {"op": "default", "reply": R},
{"op": "script", "replies": [R, ...]}, {"op": "on", "contains": T,
"reply": R}, {"op": "release", "gate": G}, {"op": "wait_held", "count": N,
"gate": G}, {"op": "requests"}, {"op": "clear"}, {"op": "close_port"}.
It stops at the end of its input."""

import json
import os
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from stand_in_http import Gates, RecordingHandler, StandInServer  # noqa: E402


class _Handler(RecordingHandler):
    def do_POST(self):
        ep = self.server.owner
        record = self.record_request()
        ep._answer(self, ep._choose(record))

    do_GET = do_POST


class AiEndpoint(Gates):
    def __init__(self, host="127.0.0.1", tls=False):
        context = None
        if tls:
            import fakes
            context = fakes.server_context()
        self.host = host
        self.requests = []
        self.default = {"response": "OK"}
        self._queue = []
        self._rules = []
        self._lock = threading.Condition()
        self._init_gates()
        self._stopped = threading.Event()
        self._server = StandInServer(self, (host, 0), context, _Handler)
        self.port = self._server.server_address[1]
        self.url = f"{'https' if tls else 'http'}://{host}:{self.port}"
        self._serving = threading.Thread(target=self._server.serve_forever, args=(0.05,),
                                         daemon=True)
        self._serving.start()
        self._port_open = True

    # ---- scripting -------------------------------------------------------

    def script(self, *replies):
        with self._lock:
            self._queue.extend(replies)

    def on(self, contains, reply):
        with self._lock:
            self._rules.append((contains, reply))

    def clear(self):
        with self._lock:
            self.requests = []

    def close_port(self):
        if self._port_open:
            self._port_open = False
            self._server.shutdown()
            self._server.socket.close()

    def close(self):
        self._stopped.set()
        self.release_all()
        self.close_port()
        self._server.server_close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # ---- what the requests saw --------------------------------------------

    def prompts(self):
        with self._lock:
            return [r["prompt"] for r in self.requests]

    def _record(self, path, headers, raw):
        text = raw.decode("utf-8", "replace")
        try:
            body = json.loads(text)
        except ValueError:
            body = None
        fields = body if isinstance(body, dict) else {}
        record = {"path": path, "headers": headers, "body": text,
                  "json": body, "model": fields.get("model"), "prompt": fields.get("prompt"),
                  "stream": fields.get("stream"), "options": fields.get("options")}
        with self._lock:
            self.requests.append(record)
        return record

    def _choose(self, record):
        prompt = record["prompt"] if isinstance(record["prompt"], str) else ""
        with self._lock:
            for contains, reply in self._rules:
                if contains in prompt:
                    return reply
            if self._queue:
                return self._queue.pop(0)
            return self.default

    # ---- answering --------------------------------------------------------

    def _answer(self, handler, reply):
        if reply.get("delay"):
            self._stopped.wait(reply["delay"])
        if reply.get("hold"):
            self._wait_gate(reply["hold"])
        if self._stopped.is_set() or reply.get("never"):
            self._stopped.wait()
            return
        status = reply.get("status", 200)
        headers = dict(reply.get("headers", {}))
        if reply.get("endless"):
            handler.send_response(status)
            handler.send_header("Content-Type", "application/json")
            handler.send_header("Content-Length", str(1 << 30))
            handler.end_headers()
            handler.wfile.write(b'{"response": "')
            handler.wfile.flush()
            self._stopped.wait()
            return
        if "size" in reply:
            n = reply["size"]
            head, tail = b'{"response": "', b'"}'
            handler.send_response(status)
            handler.send_header("Content-Type", "application/json")
            handler.send_header("Content-Length", str(n))
            handler.end_headers()
            handler.wfile.write(head)
            left = n - len(head) - len(tail)
            chunk = b"x" * (1 << 20)
            try:
                while left > 0:
                    piece = chunk[:min(left, len(chunk))]
                    handler.wfile.write(piece)
                    left -= len(piece)
                handler.wfile.write(tail)
            except OSError:
                pass  # the client stopped reading
            return
        if "body" in reply:
            data = reply["body"].encode("utf-8") if isinstance(reply["body"], str) else reply["body"]
        elif "json" in reply:
            data = json.dumps(reply["json"]).encode("utf-8")
        elif "response" in reply:
            data = json.dumps({"model": "stand-in", "response": reply["response"],
                               "done": True}).encode("utf-8")
        else:
            data = b""
        handler.send_response(status)
        headers.setdefault("Content-Type", "application/json")
        for key, value in headers.items():
            handler.send_header(key, value)
        handler.send_header("Content-Length", str(len(data)))
        handler.end_headers()
        try:
            handler.wfile.write(data)
        except OSError:
            pass


def _control(endpoint, line):
    msg = json.loads(line)
    op = msg.get("op")
    if op == "default":
        endpoint.default = msg["reply"]
    elif op == "script":
        endpoint.script(*msg["replies"])
    elif op == "on":
        endpoint.on(msg["contains"], msg["reply"])
    elif op == "release":
        endpoint.release(msg.get("gate", "held"))
    elif op == "wait_held":
        gate = msg.get("gate", "held")
        ok = endpoint.wait_held(msg["count"], gate, msg.get("timeout", 30))
        return {"held": endpoint.held(gate), "ok": ok}
    elif op == "requests":
        with endpoint._lock:
            return {"requests": [{k: r[k] for k in ("path", "body", "model", "prompt", "options")}
                                 for r in endpoint.requests]}
    elif op == "clear":
        endpoint.clear()
    elif op == "close_port":
        endpoint.close_port()
    else:
        return {"error": f"unknown op {op!r}"}
    return {"ok": True}


def main(argv):
    host, tls = "127.0.0.1", False
    args = list(argv)
    while args:
        arg = args.pop(0)
        if arg == "--host":
            host = args.pop(0)
        elif arg == "--tls":
            tls = True
        else:
            sys.exit(f"unknown argument {arg}")
    endpoint = AiEndpoint(host, tls)
    print(json.dumps({"port": endpoint.port, "url": endpoint.url}), flush=True)
    try:
        for line in sys.stdin:
            if line.strip():
                print(json.dumps(_control(endpoint, line)), flush=True)
    finally:
        endpoint.close()


if __name__ == "__main__":
    main(sys.argv[1:])
