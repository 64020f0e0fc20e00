"""Small scripted servers for faults Dovecot and aiosmtpd cannot produce:
a server that hangs (before the TLS handshake, after the greeting), one that
refuses or drops LOGOUT, one that offers only TLS 1.1, an SMTP server that
never greets, a listener whose accept queue is full so a connect hangs, and
a scripted IMAP server that refuses chosen commands or logins, or answers
them from a script (answers Dovecot never gives).

Each runs on a loopback address in threads of the test process and is
stopped by close() (or leaving its `with` block). TLS fakes present the
per-run test certificate, so only the fault under test differs from a good
server."""

import os
import socket
import ssl
import threading
import warnings


def server_context(max_tls11=False):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.environ["VANTARO_TEST_SERVER_CERT"],
                        os.environ["VANTARO_TEST_SERVER_KEY"])
    if max_tls11:
        only_tls11(ctx)
    return ctx


def only_tls11(ctx):
    # OpenSSL 3 allows TLS 1.1 only at security level 0.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        ctx.minimum_version = ssl.TLSVersion.TLSv1_1
        ctx.maximum_version = ssl.TLSVersion.TLSv1_1
    ctx.set_ciphers("DEFAULT:@SECLEVEL=0")


def tls11_client_context():
    """A client that allows TLS 1.1 (and trusts the test CA): used to show
    that the TLS 1.1 fake itself works."""
    ctx = ssl.create_default_context(cafile=os.environ["SSL_CERT_FILE"])
    only_tls11(ctx)
    return ctx


class FakeServer:
    """Accepts connections and runs `self.serve(conn)` for each in a thread."""

    def __init__(self, tls_context=None, host=None):
        self.host = host or os.environ["VANTARO_TEST_HOST"]
        self.tls = tls_context
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind((self.host, 0))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]
        self.stopped = threading.Event()
        self.conns = []
        self.commands = []  # lines received, in order
        self._lock = threading.Lock()
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while not self.stopped.is_set():
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with self._lock:
                self.conns.append(conn)
            threading.Thread(target=self._run, args=(conn,), daemon=True).start()

    def _run(self, conn):
        try:
            if self.tls is not None:
                conn = self.tls.wrap_socket(conn, server_side=True)
                with self._lock:
                    self.conns.append(conn)
            self.serve(conn)
        except (OSError, ssl.SSLError):
            pass

    def lines(self, conn):
        """Yields the client's lines (without CRLF) until it closes."""
        buf = b""
        while not self.stopped.is_set():
            while b"\n" in buf:
                line, buf = buf.split(b"\n", 1)
                line = line.rstrip(b"\r").decode("utf-8", "replace")
                with self._lock:
                    self.commands.append(line)
                yield line
            chunk = conn.recv(4096)
            if not chunk:
                return
            buf += chunk

    def hold(self):
        """Keeps the connection open, answering nothing, until close()."""
        self.stopped.wait()

    def serve(self, conn):
        raise NotImplementedError

    def close(self):
        self.stopped.set()
        self.sock.close()
        with self._lock:
            for c in self.conns:
                try:
                    c.close()
                except OSError:
                    pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


GREETING = b"* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] fake ready.\r\n"


class HandshakeHang(FakeServer):
    """Accepts TCP and never speaks TLS."""

    def __init__(self):
        super().__init__(tls_context=None)

    def serve(self, conn):
        self.hold()


class GreetThenHang(FakeServer):
    """TLS and a greeting, then silence: LOGIN is never answered."""

    def __init__(self):
        super().__init__(server_context())

    def serve(self, conn):
        conn.sendall(GREETING)
        for _ in self.lines(conn):
            pass
        self.hold()


class LogoutRefusing(FakeServer):
    """Accepts any LOGIN; answers LOGOUT with `logout` ("bad": a BAD
    answer, "drop": the connection closed without an answer)."""

    def __init__(self, logout="bad", max_tls11=False):
        super().__init__(server_context(max_tls11=max_tls11))
        self.logout = logout

    def serve(self, conn):
        conn.sendall(GREETING)
        for line in self.lines(conn):
            tag, _, rest = line.partition(" ")
            verb = rest.split(" ", 1)[0].upper()
            if verb == "LOGIN":
                conn.sendall(f"{tag} OK [CAPABILITY IMAP4rev1 IDLE] Logged in\r\n".encode())
            elif verb == "CAPABILITY":
                conn.sendall(f"* CAPABILITY IMAP4rev1 IDLE\r\n{tag} OK done\r\n".encode())
            elif verb == "LOGOUT":
                if self.logout == "drop":
                    conn.close()
                    return
                conn.sendall(f"{tag} BAD LOGOUT refused\r\n".encode())
            else:
                conn.sendall(f"{tag} BAD unknown\r\n".encode())


class Tls11Only(LogoutRefusing):
    """A working IMAP fake that speaks TLS 1.1 and nothing newer."""

    def __init__(self):
        super().__init__(logout="bad", max_tls11=True)


class SmtpSilent(FakeServer):
    """Accepts TCP and never sends the SMTP greeting."""

    def __init__(self):
        super().__init__(tls_context=None)

    def serve(self, conn):
        self.hold()


class FullBacklog:
    """A listener with backlog 0 whose queue already holds one connection
    that is never accepted: the next connect to it hangs."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind((os.environ["VANTARO_TEST_HOST"], 0))
        self.sock.listen(0)
        self.port = self.sock.getsockname()[1]
        self.queued = socket.create_connection((os.environ["VANTARO_TEST_HOST"], self.port),
                                               timeout=5)

    def connect_hangs(self, seconds=1.0):
        """True when a further connect does not complete within `seconds`."""
        probe = socket.socket()
        probe.settimeout(seconds)
        try:
            probe.connect((os.environ["VANTARO_TEST_HOST"], self.port))
            return False
        except socket.timeout:
            return True
        finally:
            probe.close()

    def close(self):
        self.queued.close()
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


# An answer of ScriptedImap: the connection is closed without one.
DROP = object()


class Stream:
    """An answer of ScriptedImap that `write(server, conn, tag)` sends itself:
    any bytes at any pace, or none; once it returns, the server reads the
    next command."""

    def __init__(self, write):
        self.write = write


def large_message(size):
    """A message of exactly `size` bytes: a short text part and a Base64
    attachment filling the rest."""
    head = ("From: Big Sender <big@example.test>\r\nTo: bench@example.test\r\nSubject: Very large\r\n"
            "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
            "Content-Type: multipart/mixed; boundary=\"big\"\r\n\r\n"
            "--big\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSee the attached file.\r\n"
            "--big\r\nContent-Type: application/octet-stream; name=\"big.bin\"\r\n"
            "Content-Disposition: attachment; filename=\"big.bin\"\r\n"
            "Content-Transfer-Encoding: base64\r\n\r\n").encode()
    tail = b"\r\n--big--\r\n"
    line = b"QUJD" * 19 + b"\r\n"
    room = size - len(head) - len(tail)
    body = line * (room // len(line))
    body += b"QUJD" * ((room - len(body)) // 4)
    body += b"=" * (room - len(body))
    return head + body + tail


def numbered_uids(*uids):
    """The answer to "FETCH first:last (UID)" that gives the messages
    numbered 1, 2, ... the UIDs `uids` (ScriptedImap's mailboxes hold 3
    messages)."""
    return b"".join(b"* %d FETCH (UID %d)\r\n" % (number, uid) for number, uid in enumerate(uids, 1))


def numbered_set(uid_set):
    """The UIDs a set of numbers and ranges ("5:7,9") names, in order."""
    uids = []
    for part in uid_set.split(","):
        low, _, high = part.partition(":")
        if low.isdigit() and (high.isdigit() or not high):
            uids.extend(range(int(low), int(high or low) + 1))
    return uids


def read_until_closed(server, conn):
    """Reads the client's lines, answering none, until it closes the
    connection (a server silent after a command)."""
    try:
        for _ in server.lines(conn):
            pass
    except OSError:
        pass


def send_whole_message(conn, tag, message):
    """Answers a UID FETCH with `message` as UID 1's BODY[] in one literal,
    sent in pieces of 1 MiB, and the tagged OK."""
    conn.sendall(b"* 1 FETCH (UID 1 FLAGS (\\Seen) BODY[] {%d}\r\n" % len(message))
    view = memoryview(message)
    for at in range(0, len(message), 1 << 20):
        conn.sendall(view[at:at + (1 << 20)])
    conn.sendall(b")\r\n" + f"{tag} OK Fetch completed\r\n".encode())


class ScriptedImap(FakeServer):
    """An IMAP server for the mailbox faults Dovecot cannot produce. It
    answers the n-th LOGIN with the n-th of `login_replies` (e.g. "NO
    [UNAVAILABLE] ..."; None or no more entries: OK), announces `capabilities`, selects any mailbox, refuses every
    command that starts with one of the texts in `refuse` (tag left out, e.g.
    "UID STORE 7 ", "UID STORE 1:*", "EXPUNGE"), answers UID COPY and UID
    MOVE with a COPYUID of each UID + 1000 (none with `copyuid` false), and idles
    until DONE; with
    `drop_on_idle` it closes the connection once IDLE has started. With
    `on_done`, a function of the connection's login name giving bytes, the
    answer to DONE carries those untagged lines before its tagged OK (a
    server that looks at the mailbox only when IDLE ends reports its
    changes there).
    `answers` maps a verb ("UID SEARCH", "UID FETCH", ...) to (untagged
    bytes, tagged status text), or to a function giving that pair when the
    command arrives (it may wait); the bytes may carry literals, and the
    answer DROP closes the connection instead of answering; a Stream
    writes the answer itself.
    `stop_listening()` refuses later connections while open ones go on.
    With `max_connections`, a connection beyond that many open ones is
    refused as busy servers do: `refuse_extra` "greeting" greets it with
    "* BYE Too many connections" and closes it, "login" answers its LOGIN
    with "NO [LIMIT] Too many connections"; `extra_refused` counts them.
    `logins` counts the LOGIN commands received, `idles` the IDLE commands
    per login name."""

    def __init__(self, capabilities="IMAP4rev1 IDLE UIDPLUS MOVE", login_replies=(),
                 refuse=(), copyuid=True, drop_on_idle=False, answers=None, on_done=None,
                 max_connections=None, refuse_extra="greeting"):
        super().__init__(server_context())
        self.max_connections = max_connections
        self.refuse_extra = refuse_extra
        self.open_now = 0
        self.extra_refused = 0
        self.answers = dict(answers or {})
        self.capabilities = capabilities
        self.login_replies = list(login_replies)
        self.refuse = tuple(r.upper() for r in refuse)
        self.copyuid = copyuid
        self.drop_on_idle = drop_on_idle
        self.on_done = on_done
        self.logins = 0
        self.idles = {}

    def stop_listening(self):
        # shutdown() wakes the accept() still waiting on the socket, so the
        # port refuses connections at once.
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()

    def serve(self, conn):
        with self._lock:
            extra = self.max_connections is not None and self.open_now >= self.max_connections
            if extra:
                self.extra_refused += 1
            else:
                self.open_now += 1
        if extra:
            self.refuse_connection(conn)
            return
        try:
            self.serve_open(conn)
        finally:
            with self._lock:
                self.open_now -= 1

    def refuse_connection(self, conn):
        if self.refuse_extra == "greeting":
            conn.sendall(b"* BYE Too many connections\r\n")
            conn.close()
            return
        conn.sendall(GREETING)
        for line in self.lines(conn):
            tag = line.partition(" ")[0]
            conn.sendall(f"{tag} NO [LIMIT] Too many connections\r\n".encode())

    def serve_open(self, conn):
        conn.sendall(GREETING)
        idling = None
        user = None
        for line in self.lines(conn):
            if idling is not None:
                if line.upper() == "DONE":
                    changes = self.on_done(user) if self.on_done else b""
                    conn.sendall(changes + f"{idling} OK Idle completed\r\n".encode())
                    idling = None
                continue
            tag, _, rest = line.partition(" ")
            words = rest.split(" ")
            verb = words[0].upper()
            if verb == "UID" and len(words) > 1:
                verb = "UID " + words[1].upper()
                words = words[1:]
            reply = f"{tag} OK {verb} completed\r\n"
            answer = self.answers.get(verb)
            if isinstance(answer, Stream):
                answer.write(self, conn, tag)
                continue
            if answer is DROP:
                conn.close()
                return
            if answer is not None:
                untagged, status = answer() if callable(answer) else answer
                conn.sendall(untagged + f"{tag} {status}\r\n".encode())
                continue
            if self.refuse and rest.upper().startswith(self.refuse):
                reply = f"{tag} NO [SERVERBUG] Refused: {rest}\r\n"
            elif verb == "LOGIN":
                user = words[1].strip('"') if len(words) > 1 else ""
                with self._lock:
                    self.logins += 1
                    refusal = self.login_replies.pop(0) if self.login_replies else None
                reply = (f"{tag} {refusal}\r\n" if refusal else
                         f"{tag} OK [CAPABILITY {self.capabilities}] Logged in\r\n")
            elif verb == "CAPABILITY":
                reply = f"* CAPABILITY {self.capabilities}\r\n" + reply
            elif verb == "SELECT":
                reply = "* 3 EXISTS\r\n* OK [UIDVALIDITY 7] UIDs valid\r\n" + \
                        f"{tag} OK [READ-WRITE] Select completed\r\n"
            elif verb == "UID STORE":
                uid_set = words[1] if len(words) > 1 else ""
                if uid_set.isdigit():
                    reply = f"* 1 FETCH (UID {uid_set} FLAGS (\\Seen))\r\n" + reply
            elif verb in ("UID COPY", "UID MOVE"):
                uid_set = words[1] if len(words) > 1 else "0"
                target = ",".join(str(uid + 1000) for uid in numbered_set(uid_set))
                code = f"[COPYUID 7 {uid_set} {target}] " if self.copyuid else ""
                if verb == "UID COPY":
                    reply = f"{tag} OK {code}Copy completed\r\n"
                else:
                    reply = f"* OK {code}Moved\r\n* 1 EXPUNGE\r\n" + reply
            elif verb == "IDLE":
                with self._lock:
                    self.idles[user] = self.idles.get(user, 0) + 1
                conn.sendall(b"+ idling\r\n")
                if self.drop_on_idle:
                    conn.close()
                    return
                idling = tag
                continue
            elif verb == "LOGOUT":
                conn.sendall(f"* BYE bye\r\n{tag} OK Logout completed\r\n".encode())
                conn.close()
                return
            conn.sendall(reply.encode())
