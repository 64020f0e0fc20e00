"""SMTP test servers on loopback, one process, several aiosmtpd listeners:

  implicit          TLS from the first byte on port 465, AUTH PLAIN/LOGIN
  starttls          plain greeting, STARTTLS required before AUTH and mail
  starttls_465      the same STARTTLS server, but on port 465 (second address)
  no_starttls       no STARTTLS offered at all
  no_auth_mechanism STARTTLS, but only CRAM-MD5 offered (neither PLAIN nor LOGIN)
  noop_refused      STARTTLS and AUTH, but NOOP answered 502
  login_only        STARTTLS, AUTH LOGIN offered but not PLAIN

Every accepted message is recorded in <state>/smtp/spool as one JSON file
with the listener's name, the envelope and the exact bytes received; every
AUTH attempt is appended to <state>/smtp/auth.log as "listener mechanism
user ok|failed".
Run under /usr/bin/python3 (Debian's aiosmtpd):

  smtp_server.py <state>

It reads <state>/endpoints.json and <state>/ca/server.{pem,key}, writes
<state>/smtp/ready when every listener answers, and runs until SIGTERM."""

import base64
import itertools
import json
import os
import signal
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

# "probe" is used only by the connection test, which reads the auth log
# and must not see the lines other tests running beside it write for "sam".
USERS = {"sam": "sam-secret", "probe": "probe-secret"}


def make_authenticator(name, log_path):
    lock = threading.Lock()

    def authenticator(server, session, envelope, mechanism, auth_data):
        user = ""
        ok = False
        if isinstance(auth_data, LoginPassword):
            user = auth_data.login.decode("utf-8", "replace")
            ok = USERS.get(user) == auth_data.password.decode("utf-8", "replace")
        with lock, open(log_path, "a") as f:
            f.write(f"{name} {mechanism} {user} {'ok' if ok else 'failed'}\n")
        return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)

    return authenticator


class Recorder:
    _seq = itertools.count(1)
    _lock = threading.Lock()

    def __init__(self, name, spool):
        self.name = name
        self.spool = spool

    async def handle_DATA(self, server, session, envelope):
        with self._lock:
            n = next(self._seq)
        record = {
            "listener": self.name,
            "mail_from": envelope.mail_from,
            "rcpt_tos": list(envelope.rcpt_tos),
            "login": (session.login_data or b"").decode("utf-8", "replace")
            if isinstance(session.login_data, bytes) else session.login_data,
            "data_b64": base64.b64encode(envelope.original_content or envelope.content).decode(),
        }
        tmp = os.path.join(self.spool, f".{n:06d}.tmp")
        with open(tmp, "w") as f:
            json.dump(record, f)
        os.rename(tmp, os.path.join(self.spool, f"{n:06d}.json"))
        return "250 OK queued"


class NoAuthMechanismRecorder(Recorder):
    # The only mechanism offered; it never succeeds.
    async def auth_CRAM__MD5(self, server, args):
        return AuthResult(success=False, handled=False)


class NoopRefusingRecorder(Recorder):
    async def handle_NOOP(self, server, session, envelope, arg):
        return "502 5.5.1 NOOP not accepted here"


def main():
    state = sys.argv[1]
    with open(os.path.join(state, "endpoints.json")) as f:
        ep = json.load(f)
    spool = os.path.join(state, "smtp", "spool")
    os.makedirs(spool, exist_ok=True)

    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(os.path.join(state, "ca", "server.pem"),
                        os.path.join(state, "ca", "server.key"))

    auth_log = os.path.join(state, "smtp", "auth.log")

    def listener(name, recorder, host, port, **kwargs):
        return Controller(recorder(name, spool), hostname=host, port=port,
                          authenticator=make_authenticator(name, auth_log),
                          server_hostname="smtp.test", ready_timeout=10, **kwargs)

    starttls = dict(tls_context=ctx, require_starttls=True, auth_required=True)
    host = ep["host"]
    listeners = [
        listener("implicit", Recorder, host, ep["smtp_implicit_port"], ssl_context=ctx,
                 auth_require_tls=False, auth_required=True),
        listener("starttls", Recorder, host, ep["smtp_starttls_port"], **starttls),
        listener("starttls_465", Recorder, ep["smtp_starttls_465_host"],
                 ep["smtp_implicit_port"], **starttls),
        listener("no_starttls", Recorder, host, ep["smtp_no_starttls_port"],
                 auth_require_tls=False),
        listener("no_auth_mechanism", NoAuthMechanismRecorder, host,
                 ep["smtp_no_auth_mechanism_port"], auth_exclude_mechanism=["PLAIN", "LOGIN"],
                 **starttls),
        listener("noop_refused", NoopRefusingRecorder, host, ep["smtp_noop_refused_port"],
                 **starttls),
        listener("login_only", Recorder, host, ep["smtp_login_only_port"],
                 auth_exclude_mechanism=["PLAIN"], **starttls),
    ]
    for listener in listeners:
        listener.start()

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    with open(os.path.join(state, "smtp", "ready"), "w") as f:
        f.write(str(os.getpid()))
    stop.wait()
    for listener in listeners:
        listener.stop()


if __name__ == "__main__":
    main()
