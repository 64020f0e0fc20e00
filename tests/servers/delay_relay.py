"""A TCP relay on loopback that adds a fixed delay each way, to show what a
user far from the server pays, and counts what crosses it.

Every chunk read from one side is written to the other `delay` seconds
later, in order. A new connection waits one round trip (twice the delay)
before anything goes upstream, as a TCP handshake would cost.

Counted: the connections, and the round trips. A round trip is the client
speaking and the server answering: it begins when client bytes go upstream
and ends when the first server bytes read after that reach the client. So
commands sent together (pipelined) count once, and server bytes that answer
nothing (a greeting, an unsolicited line) count for nothing. The connection
wait counts as one round trip. Each round trip is stamped with the time
its answer reached the client (time.monotonic()), so a test can count those
of one command: the ones done before its answer arrived. The times client
bytes arrive are kept too, so `span` can tell how long the traffic of one
part of a command took (say the IMAP part of a send).

The relay runs an asyncio loop on a thread of its own; every method may be
called from any other thread.

`hold_from_turn` makes the relay stop forwarding the client's bytes from a
given command on (counted as the client's turns to speak), as a client
stopped between two commands would: a test can then kill it, or drop the
connection, at exactly that point."""

import asyncio
import socket
import threading
import time


class _Conn:
    def __init__(self):
        self.awaiting = False  # client bytes went upstream and no answer was read yet
        self.writers = []
        self.server_spoke_last = True  # what the relay read last came from the server


class DelayRelay:
    """Listens on `host` (a loopback address; a free port) and relays to
    `upstream_host`:`upstream_port` with `delay` seconds each way."""

    def __init__(self, upstream_host, upstream_port, delay, host=None):
        self.upstream = (upstream_host, upstream_port)
        self.delay = delay
        self.host = host or upstream_host
        self._lock = threading.Lock()
        self._connections = []  # accept times
        self._trips = []        # answer-arrival times
        self._requests = []     # times client bytes arrived
        self._open = set()
        self._last_traffic = time.monotonic()
        self._turns = 0
        self._hold_at = None
        self._hold_answers = False
        self._kept = []  # (queue, data, answers) held back, in order
        self._held_conn = None
        self.held = threading.Event()
        self._loop = asyncio.new_event_loop()
        ready = threading.Event()
        self._thread = threading.Thread(target=self._run, args=(ready,), daemon=True)
        self._thread.start()
        ready.wait(10)
        if not hasattr(self, "port"):
            raise RuntimeError("the relay did not start")

    # ---- what tests read ---------------------------------------------------

    def connections(self, since=0.0, until=float("inf")):
        """Connections accepted in [since, until)."""
        with self._lock:
            return sum(1 for t in self._connections if since <= t < until)

    def round_trips(self, since=0.0, until=float("inf")):
        """Round trips whose answer reached the client in [since, until)."""
        with self._lock:
            return sum(1 for t in self._trips if since <= t < until)

    def span(self, since=0.0, until=float("inf")):
        """Seconds from the first connection or client bytes in [since,
        until) to the last answer that reached the client in it; 0 when
        nothing crossed."""
        with self._lock:
            starts = [t for t in self._connections + self._requests if since <= t < until]
            ends = [t for t in self._trips if since <= t < until]
        return max(ends) - min(starts) if starts and ends else 0.0

    def hold_from_turn(self, turn, answered=True):
        """From now on counts the client's turns (client bytes read after
        server bytes, on any connection: a command, or a flight of them, sent
        once the answers before it were read) and, from the `turn`-th on,
        forwards nothing more from that client's connection, as a program
        stopped between two commands would send nothing. With `answered`
        false the `turn`-th still goes to the server, but nothing more
        reaches the client on that connection: the program stops before its
        answer. Other connections go on. `held` is set once it holds."""
        with self._lock:
            self._turns = 0
            self._hold_at = turn
            self._hold_answers = not answered

    def release(self, deliver=False):
        """Stops holding and counting; what was held is dropped, or with
        `deliver` sent on as it would have been."""
        with self._lock:
            self._hold_at = None
            self._hold_answers = False
            self.held.clear()
            self._held_conn = None
            kept, self._kept = self._kept, []
        if deliver:
            def send_on():
                for queue, data, answers in kept:
                    queue.put_nowait((self._loop.time() + self.delay, data, answers))
            self._loop.call_soon_threadsafe(send_on)

    def open_connections(self):
        with self._lock:
            return len(self._open)

    def wait_quiet(self, quiet=None, timeout=30):
        """Waits until nothing has crossed the relay for `quiet` seconds
        (by default four delays, at least 0.3 s)."""
        quiet = max(0.3, 4 * self.delay) if quiet is None else quiet
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self._lock:
                idle = time.monotonic() - self._last_traffic
            if idle >= quiet:
                return
            time.sleep(min(0.05, quiet - idle + 0.01))
        raise AssertionError(f"the relay never went quiet for {quiet} s")

    def drop_all(self):
        """Resets every open connection, as a NAT router that forgot them
        would: both sides see the connection end."""
        asyncio.run_coroutine_threadsafe(self._drop_all(), self._loop).result(10)

    def close(self):
        if self._loop.is_closed():
            return
        asyncio.run_coroutine_threadsafe(self._shutdown(), self._loop).result(10)
        self._loop.call_soon_threadsafe(self._loop.stop)
        self._thread.join(10)
        self._loop.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # ---- the loop ------------------------------------------------------------

    def _run(self, ready):
        asyncio.set_event_loop(self._loop)
        self._server = self._loop.run_until_complete(
            asyncio.start_server(self._serve, self.host, 0))
        self.port = self._server.sockets[0].getsockname()[1]
        ready.set()
        self._loop.run_forever()

    def _touch(self):
        with self._lock:
            self._last_traffic = time.monotonic()

    async def _serve(self, client_reader, client_writer):
        conn = _Conn()
        now = time.monotonic()
        with self._lock:
            self._connections.append(now)
            self._open.add(conn)
            self._last_traffic = now
        try:
            await asyncio.sleep(2 * self.delay)
            try:
                up_reader, up_writer = await asyncio.open_connection(*self.upstream)
            except OSError:
                client_writer.close()
                return
            with self._lock:
                self._trips.append(time.monotonic())
            conn.writers = [client_writer, up_writer]
            await asyncio.gather(self._pipe(client_reader, up_writer, conn, upstream=True),
                                 self._pipe(up_reader, client_writer, conn, upstream=False))
        finally:
            with self._lock:
                self._open.discard(conn)
            for w in (client_writer, *conn.writers):
                w.close()

    async def _pipe(self, reader, writer, conn, upstream):
        queue = asyncio.Queue()

        async def deliver():
            while True:
                item = await queue.get()
                if item is None:
                    break
                due, data, answers = item
                wait = due - self._loop.time()
                if wait > 0:
                    await asyncio.sleep(wait)
                # Stamped before the bytes go: the reader may act on them
                # before this thread runs again.
                if answers:
                    with self._lock:
                        self._trips.append(time.monotonic())
                try:
                    writer.write(data)
                    await writer.drain()
                except (ConnectionError, OSError):
                    break
                self._touch()
                if upstream:
                    conn.awaiting = True
            # The other side hears the end only once what came before it
            # has been delivered.
            for w in conn.writers:
                w.close()

        sender = asyncio.ensure_future(deliver())
        try:
            while True:
                try:
                    data = await reader.read(65536)
                except (ConnectionError, OSError):
                    data = b""
                if not data:
                    break
                self._touch()
                answers = False
                if not upstream:
                    answers, conn.awaiting = conn.awaiting, False
                    conn.server_spoke_last = True
                    if self.held.is_set() and self._hold_answers and conn is self._held_conn:
                        with self._lock:
                            self._kept.append((queue, data, answers))
                        continue
                else:
                    last_forwarded = False
                    with self._lock:
                        self._requests.append(time.monotonic())
                        if conn.server_spoke_last and self._hold_at is not None and not self.held.is_set():
                            self._turns += 1
                            if self._turns >= self._hold_at:
                                self.held.set()
                                self._held_conn = conn
                                last_forwarded = self._hold_answers
                    conn.server_spoke_last = False
                    if self.held.is_set() and not last_forwarded and conn is self._held_conn:
                        with self._lock:
                            self._kept.append((queue, data, answers))
                        continue
                queue.put_nowait((self._loop.time() + self.delay, data, answers))
        finally:
            queue.put_nowait(None)
            await sender

    async def _drop_all(self):
        with self._lock:
            conns = list(self._open)
        for conn in conns:
            for w in conn.writers:
                if w.transport.is_closing():
                    continue
                sock = w.get_extra_info("socket")
                try:
                    # SO_LINGER 0: the close sends a reset.
                    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
                except (AttributeError, OSError):
                    pass  # already gone
                w.transport.abort()

    async def _shutdown(self):
        self._server.close()
        await self._drop_all()
        others = [t for t in asyncio.all_tasks() if t is not asyncio.current_task()]
        for task in others:
            task.cancel()
        await asyncio.gather(*others, return_exceptions=True)
