"""A loopback game-connection peer written from the wire format alone.

Frames, both directions: a 2-byte little-endian total length (the 4 header
bytes included), a 2-byte little-endian protocol id, then the payload. The
largest frame is 65,535 bytes.

`Peer` listens on 127.0.0.1 (an ephemeral port) and runs one handler thread
per accepted connection. Each handler gets a `PeerConnection`, which keeps
every byte the runtime wrote, so the driver can compare the wire with what the
script asked to send. Every wait is bounded.
"""

import socket
import struct
import threading
import time

HEADER = 4
LARGEST_FRAME = 65535
LARGEST_PAYLOAD = LARGEST_FRAME - HEADER


def frame(proto, payload=b""):
    if isinstance(payload, str):
        payload = payload.encode("utf-8")
    length = len(payload) + HEADER
    if length > LARGEST_FRAME:
        raise ValueError("frame of %d bytes does not fit the length field" % length)
    return struct.pack("<HH", length, proto) + payload


def cut_frames(data):
    """Every complete frame of `data` as (proto, payload), and the bytes left."""
    frames, pos = [], 0
    while len(data) - pos >= HEADER:
        length, proto = struct.unpack_from("<HH", data, pos)
        if length < HEADER:
            raise ValueError("frame length %d below the header size at offset %d" % (length, pos))
        if len(data) - pos < length:
            break
        frames.append((proto, bytes(data[pos + HEADER:pos + length])))
        pos += length
    return frames, bytes(data[pos:])


class PeerConnection:
    def __init__(self, sock, index):
        self.sock = sock
        self.index = index
        self.wire = bytearray()  # every byte received from the runtime
        self.frames = []         # the frames cut from `wire`, in order
        self.eof = False         # the runtime closed its side
        self.errors = []
        self.reset_by_runtime = False
        self._rest = b""
        sock.settimeout(0.2)

    def _read_some(self):
        try:
            chunk = self.sock.recv(65536)
        except socket.timeout:
            return
        except ConnectionResetError:
            # The runtime closed while bytes the peer sent (an echo, say)
            # were still unread on its side: TCP ends such a connection with
            # a reset instead of a FIN. That is the runtime's close, not a
            # fault of the peer; whatever the runtime sent before it is in
            # `wire` and the checks look at that.
            self.reset_by_runtime = True
            self.eof = True
            return
        except OSError as e:
            self.errors.append("recv: %s" % e)
            self.eof = True
            return
        if not chunk:
            self.eof = True
            return
        self.wire += chunk
        try:
            got, self._rest = cut_frames(self._rest + chunk)
        except ValueError as e:
            self.errors.append(str(e))
            self.eof = True
            return
        self.frames += got

    def wait_frames(self, count, timeout=10.0):
        """Read until `count` frames in all have arrived; returns them all."""
        deadline = time.monotonic() + timeout
        while len(self.frames) < count and not self.eof and time.monotonic() < deadline:
            self._read_some()
        return self.frames

    def drain(self, timeout=5.0):
        """Read until the runtime closes its side, at most `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while not self.eof and time.monotonic() < deadline:
            self._read_some()
        return self.eof

    def send(self, data):
        self.sock.sendall(data)

    def send_slowly(self, data, piece=1, pause=0.002):
        for i in range(0, len(data), piece):
            self.sock.sendall(data[i:i + piece])
            time.sleep(pause)

    def reset(self):
        """Close with a reset instead of an orderly shutdown."""
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.close()

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


class Peer:
    """Accepts up to `accept` connections; `handler(conn)` runs on each, then
    the peer reads until the runtime closes (unless the handler closed)."""

    def __init__(self, handler, accept=1, accept_timeout=10.0, family=socket.AF_INET, address="127.0.0.1"):
        self.handler = handler
        self.connections = []
        self.errors = []
        self._accept = accept
        self._accept_timeout = accept_timeout
        self._listener = socket.socket(family, socket.SOCK_STREAM)
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind((address, 0))
        self._listener.listen(8)
        self.port = self._listener.getsockname()[1]
        self._threads = []
        self._acceptor = threading.Thread(target=self._accept_loop, daemon=True)
        self._acceptor.start()

    def _accept_loop(self):
        self._listener.settimeout(self._accept_timeout)
        for index in range(self._accept):
            try:
                sock, _ = self._listener.accept()
            except OSError as e:
                self.errors.append("accept %d: %s" % (index, e))
                return
            conn = PeerConnection(sock, index)
            self.connections.append(conn)
            t = threading.Thread(target=self._serve, args=(conn,), daemon=True)
            t.start()
            self._threads.append(t)

    def _serve(self, conn):
        try:
            self.handler(conn)
            if conn.sock.fileno() != -1:
                conn.drain()
        except Exception as e:  # a handler fault is a finding, not a crash
            self.errors.append("handler %d: %r" % (conn.index, e))
        finally:
            conn.close()

    def finish(self, timeout=10.0):
        self._acceptor.join(timeout)
        for t in self._threads:
            t.join(timeout)
        self._listener.close()


class SilentListener:
    """A port whose accept queue is full: connects to it stay pending."""

    def __init__(self):
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(0)
        self.port = self._listener.getsockname()[1]
        self._fillers = []
        for _ in range(4):
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.setblocking(False)
            try:
                s.connect(("127.0.0.1", self.port))
            except BlockingIOError:
                pass
            self._fillers.append(s)
        time.sleep(0.2)

    def close(self):
        for s in self._fillers:
            s.close()
        self._listener.close()


def first_localhost_address():
    """The first stream address "localhost" resolves to, as (family, address)."""
    infos = socket.getaddrinfo("localhost", None, type=socket.SOCK_STREAM)
    return infos[0][0], infos[0][4][0]


def refused_port():
    """A loopback port nothing listens on."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port
