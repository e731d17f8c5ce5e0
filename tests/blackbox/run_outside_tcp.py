#!/usr/bin/env python3
"""Runs cove-lua against loopback game-connection peers (outside_tcp.py) and
checks, from the wire and from the script's printed callbacks, that framed
TCP behaves as the written format and event rules say.

    run_outside_tcp.py --cove-lua build/tools/cove_lua/cove-lua --work /tmp/outside-tcp

Exit status 0 when every check holds, apart from the known mismatches listed
in KNOWN_MISMATCHES, which are reported as XFAIL so that they stay visible.
"""

import argparse
import os
import re
import shutil
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import outside_tcp as ot  # noqa: E402
from outside_checks import Checks, short  # noqa: E402
from outside_tcp import frame  # noqa: E402

SCRIPT = os.path.join(HERE, "outside_tcp.lua")
CONNECT_OK, CONNECT_FAIL, LOST, ERROR, RECEIVED, CLOSED = 4, 5, 6, 7, 8, 9

# Checks that the runtime is known to fail, each with what is to be fixed.
# An entry whose check passes again makes the run fail, so the list stays
# true, unless it is in TIMING_DEPENDENT: whether a send made right after the
# connect request meets the connection before or after its first writable
# poll depends on how the poller's cycles fall, so either outcome may show.
TIMING_DEPENDENT = {"echo.early_send_dropped"}
KNOWN_MISMATCHES = {
    "echo.early_send_dropped":
        "a message sent before ConnectOK must be dropped silently (the connection is not yet connected "
        "until its first writable poll, and data framed before that is dropped); it is queued and "
        "written instead, and the peer's echo of it reaches the script",
    "flood.all_queued_events_in_next_frame":
        "the per-frame event pump takes all passive events and runs each; events queued in one poller "
        "cycle are all run by the next pump. 3000 messages cut from one read reach the script at most "
        "1000 a frame instead",
    "callerror.logged_with_prefix":
        "the event pump and the script's frame function run inside one error guard whose console error "
        "starts \"luaUpdate err : \"; an error raised by a connection callback is printed as "
        "\"lua callback err : ...\" instead (the later events still arrive)",
}


def describe(text):
    """The script's rendering of a callback text (outside_tcp.lua)."""
    if text is None:
        return "nil"
    data = text.encode("utf-8") if isinstance(text, str) else text
    if len(data) <= 512:
        return "len=%d hex=%s" % (len(data), data.hex())
    total = 0
    for b in data:
        total = (total * 31 + b) % 4294967296
    return "len=%d sum=%d" % (len(data), total)


def pattern(n, mul, add):
    return bytes((i * mul + add) % 94 + 33 for i in range(n))


def event(tag, etype, cid, proto=0, text=None):
    return (tag, etype, cid, proto, describe(text))


def decoded(data):
    """A payload as the script should see it: the bytes decoded as UTF-8,
    each invalid sequence one U+FFFD, given back to Lua as UTF-8 bytes."""
    return data.decode("utf-8", "replace")


class Run:
    def __init__(self, code, out, elapsed):
        self.code, self.out, self.elapsed = code, out, elapsed
        self.events, self.ids, self.isconn, self.notes = [], {}, {}, []
        for line in out.splitlines():
            parts = line.split(" ")
            if parts[0] == "EV" and len(parts) >= 6:
                self.events.append((parts[1], int(parts[2]), int(parts[3]), int(parts[4]),
                                    " ".join(parts[5:])))
            elif parts[0] == "ID" and len(parts) == 3:
                self.ids[parts[1]] = int(parts[2])
            elif parts[0] == "ISCONN" and len(parts) == 3:
                self.isconn[parts[1]] = parts[2]
            else:
                self.notes.append(line)

    def of(self, tag):
        return [e for e in self.events if e[0] == tag]

    def note(self, prefix):
        for line in self.notes:
            if line.startswith(prefix):
                return line[len(prefix):].strip()
        return None


def run_lua(args, scenario, *ports):
    cmd = [args.cove_lua, "--seconds", "25", "--home", os.path.join(args.work, "home-" + scenario),
           SCRIPT, scenario] + [str(p) for p in ports]
    started = time.monotonic()
    try:
        done = subprocess.run(cmd, capture_output=True, timeout=args.timeout, check=False)
        out = done.stdout.decode("utf-8", "replace") + done.stderr.decode("utf-8", "replace")
        code = done.returncode
    except subprocess.TimeoutExpired as e:
        out = (e.stdout or b"").decode("utf-8", "replace") + (e.stderr or b"").decode("utf-8", "replace")
        code = "timeout"
    elapsed = time.monotonic() - started
    with open(os.path.join(args.work, "console-%s.log" % scenario), "w", encoding="utf-8") as f:
        f.write(out)
    print("%s: exit %s in %.1f s" % (scenario, code, elapsed))
    return Run(code, out, elapsed)


def common(checks, name, run, peer=None):
    checks.equal(name + ".exit", run.code, 0)
    checks.add(name + ".no_script_error", "SCRIPTERR" not in run.out and "err :" not in run.out,
               short([n for n in run.notes if "err" in n.lower()]))
    if peer is not None:
        checks.equal(name + ".peer_faults", peer.errors + [e for c in peer.connections for e in c.errors], [])


def with_peer(args, checks, name, handler, accept=1):
    peer = ot.Peer(handler, accept=accept)
    run = run_lua(args, name, peer.port)
    peer.finish()
    common(checks, name, run, peer)
    return run, peer


def wire(peer, index=0):
    return bytes(peer.connections[index].wire) if len(peer.connections) > index else None


# --- scenarios ------------------------------------------------------------

def echo_back(conn):
    sent = 0
    while not conn.eof:
        frames = conn.wait_frames(sent + 1, timeout=1.0)
        for proto, payload in frames[sent:]:
            try:
                conn.send(frame(proto, payload))
            except OSError:
                return
        sent = len(frames)


def case_echo(args, checks):
    run, peer = with_peer(args, checks, "echo", echo_back)
    early = frame(1, "early")
    got = wire(peer) or b""
    checks.add("echo.early_send_dropped", early not in got and not [e for e in run.events if e[3] == 1],
               "wire %s" % short(got))
    checks.equal("echo.first_id", run.ids.get("A"), 1)
    checks.equal("echo.events", [e for e in run.events if e[3] != 1], [
        event("A", CONNECT_OK, 1), event("A", RECEIVED, 1, 7, "hello"), event("A", CLOSED, 1)])
    late = frame(10, "after disconnect")
    checks.add("echo.send_after_disconnect_dropped", late not in got, "wire %s" % short(got))
    checks.equal("echo.wire", got.replace(early, b"", 1).replace(late, b"", 1),
                 frame(7, "hello") + frame(9, "last words"))
    checks.add("echo.open_logged", "****** TCPConnect Open" in run.out)
    checks.equal("echo.is_connected", run.isconn, {"start": "false", "ok": "true", "after": "false"})
    checks.add("echo.peer_saw_close", peer.connections and peer.connections[0].eof)


SPLIT_FRAMES = [(10, "one byte at a time, header included"), (11, "three"), (12, "in"), (13, "one write"),
                (14, "whole, then half of the next"), (15, "the rest after a pause"),
                (16, "header cut after three bytes")]


def split_reply(conn):
    if len(conn.wait_frames(1)) < 1:
        return
    data = [frame(p, t) for p, t in SPLIT_FRAMES]
    conn.send_slowly(data[0])
    conn.send(data[1] + data[2] + data[3])
    time.sleep(0.2)
    half = len(data[5]) // 2
    conn.send(data[4] + data[5][:half])
    time.sleep(0.3)
    conn.send(data[5][half:])
    time.sleep(0.2)
    conn.send(data[6][:3])
    time.sleep(0.3)
    conn.send(data[6][3:])


def case_split(args, checks):
    run, peer = with_peer(args, checks, "split", split_reply)
    checks.equal("split.events", run.events,
                 [event("A", CONNECT_OK, 1)] + [event("A", RECEIVED, 1, p, t) for p, t in SPLIT_FRAMES] +
                 [event("A", CLOSED, 1)])
    checks.equal("split.wire", wire(peer), frame(2, "go"))


def empty_reply(conn):
    if conn.wait_frames(1):
        conn.send(frame(4) + frame(5, "after-empty"))


def case_empty(args, checks):
    run, peer = with_peer(args, checks, "empty", empty_reply)
    checks.equal("empty.wire", wire(peer), bytes([4, 0, 3, 0]))
    checks.equal("empty.events", run.events, [
        event("A", CONNECT_OK, 1), event("A", RECEIVED, 1, 4, ""), event("A", RECEIVED, 1, 5, "after-empty"),
        event("A", CLOSED, 1)])


def largest_reply(conn):
    if len(conn.wait_frames(2)) >= 2:
        conn.send(frame(14, pattern(ot.LARGEST_PAYLOAD, 11, 5)) + frame(15, "end"))


def case_largest(args, checks):
    run, peer = with_peer(args, checks, "largest", largest_reply)
    big = pattern(ot.LARGEST_PAYLOAD, 7, 3)
    got = wire(peer) or b""
    checks.equal("largest.wire_length_field", got[:4].hex(), "ffff0b00")
    checks.equal("largest.wire", got, frame(11, big) + frame(13, "small after"))
    checks.add("largest.oversized_warning",
               "TCPConnect AddSendData protoid:12 length:65536 >= 65536" in run.out,
               "console has no warning naming protocol 12 and length 65536")
    checks.equal("largest.events", run.events, [
        event("A", CONNECT_OK, 1), event("A", RECEIVED, 1, 14, pattern(ot.LARGEST_PAYLOAD, 11, 5)),
        event("A", RECEIVED, 1, 15, "end"), event("A", CLOSED, 1)])


UTF8_SENT = "grüße € ✓ 日本 🎉"
UTF8_REPLIES = [(22, "Grüße aus Köln — ✓ 日本語 🎉".encode("utf-8")), (23, b"\xff\xfeA"), (24, b"caf\xc3"),
                (25, b"\xc3\x28ok"), (27, b"nul\x00inside"), (28, b"\xef\xbb\xbfbom kept"),
                (29, b"surrogate \xed\xa0\x80"), (30, b"overlong \xc0\xaf"), (26, b"end")]


def utf8_reply(conn):
    if len(conn.wait_frames(2)) >= 2:
        conn.send(b"".join(frame(p, d) for p, d in UTF8_REPLIES))


def case_utf8(args, checks):
    run, peer = with_peer(args, checks, "utf8", utf8_reply)
    checks.equal("utf8.wire", wire(peer), frame(20, UTF8_SENT) + frame(21, b"\xff\xfe raw"))
    got = {e[3]: e for e in run.of("A") if e[1] == RECEIVED}
    for proto, data in UTF8_REPLIES:
        kind = "valid" if proto in (22, 26, 27, 28) else "invalid"
        checks.equal("utf8.received_%s_%d" % (kind, proto), got.get(proto), event("A", RECEIVED, 1, proto, decoded(data)))
    checks.equal("utf8.event_types", [e[1] for e in run.events],
                 [CONNECT_OK] + [RECEIVED] * len(UTF8_REPLIES) + [CLOSED])


def close_first(conn):
    if conn.wait_frames(1):
        conn.send(frame(31, "last"))  # the close follows at once
        conn.sock.shutdown(socket.SHUT_RDWR)
        conn.close()


def case_closefirst(args, checks):
    run, peer = with_peer(args, checks, "closefirst", close_first)
    checks.equal("closefirst.events", run.events, [
        event("A", CONNECT_OK, 1), event("A", RECEIVED, 1, 31, "last"), event("A", LOST, 1)])
    checks.equal("closefirst.wire", wire(peer), frame(30, "bye?"))
    checks.equal("closefirst.is_connected_after_loss", run.isconn.get("lost"), "false")


def case_timeout(args, checks):
    silent = ot.SilentListener()
    try:
        run = run_lua(args, "timeout", silent.port)
    finally:
        silent.close()
    common(checks, "timeout", run)
    checks.equal("timeout.default_ms", run.note("TIMEOUT default"), "5000")
    checks.equal("timeout.set_ms", run.note("TIMEOUT set"), "1000")
    checks.equal("timeout.events", run.events, [event("A", CONNECT_FAIL, 1)])
    checks.add("timeout.not_before_time_out", run.elapsed >= 1.0, "run took %.2f s" % run.elapsed)
    checks.equal("timeout.is_connected", run.isconn.get("fail"), "false")


def case_refused(args, checks):
    run = run_lua(args, "refused", ot.refused_port())
    common(checks, "refused", run)
    checks.equal("refused.events", run.events, [event("A", CONNECT_FAIL, 1)])
    checks.add("refused.failure_logged", "TCPConnect Open" in run.out, "no console line about the failed open")


def case_protos(args, checks):
    run, peer = with_peer(args, checks, "protos", echo_back)
    sent = [(0, "zero"), (65535, "largest id"), (258, "two bytes")]
    checks.equal("protos.wire", wire(peer), b"".join(frame(p, t) for p, t in sent))
    checks.equal("protos.wire_header_bytes", (wire(peer) or b"")[:4].hex(), "08000000")
    checks.equal("protos.events", run.events, [event("A", CONNECT_OK, 1)] +
                 [event("A", RECEIVED, 1, p, t) for p, t in sent] + [event("A", CLOSED, 1)])


def malformed(conn):
    # the middle frame claims a total length of 2, below its own header
    conn.send(frame(50, "before") + bytes([2, 0, 51, 0]) + frame(52, "after"))
    time.sleep(1.5)
    conn.close()


def case_malformed(args, checks):
    run, peer = with_peer(args, checks, "malformed", malformed)
    checks.equal("malformed.first_events", run.events[:2], [
        event("A", CONNECT_OK, 1), event("A", RECEIVED, 1, 50, "before")])
    # what follows the bad frame is the implementer's choice: nothing, or an error
    # and the loss of the connection; never a message cut from the bytes after it
    checks.add("malformed.no_message_after_bad_frame",
               not [e for e in run.events if e[1] == RECEIVED and e[3] != 50], short(run.events))
    checks.add("malformed.tail", [e[1] for e in run.events[2:]] in ([], [LOST], [ERROR, LOST]),
               short(run.events[2:]))


def slow_reader(conn):
    time.sleep(1.0)  # let the runtime's writes fill the socket buffers first


def case_drain(args, checks):
    run, peer = with_peer(args, checks, "drain", slow_reader)
    want = b"".join(frame(60 + i, pattern(60000, i, i)) for i in range(1, 101))
    got = wire(peer) or b""
    checks.add("drain.all_queued_bytes_written", got == want,
               "peer got %d of %d bytes, same prefix: %s" % (len(got), len(want), want.startswith(got)))
    checks.equal("drain.events", run.events, [event("A", CONNECT_OK, 1), event("A", CLOSED, 1)])
    checks.add("drain.peer_saw_close", peer.connections and peer.connections[0].eof)


def case_quickclose(args, checks):
    run, peer = with_peer(args, checks, "quickclose", lambda conn: None)
    checks.equal("quickclose.events", run.events, [event("A", CLOSED, 1)])
    checks.equal("quickclose.wire", wire(peer), b"")


def reset_after_notice(conn):
    conn.send(frame(70, "notice"))
    time.sleep(0.5)
    conn.reset()


def case_reset(args, checks):
    run, peer = with_peer(args, checks, "reset", reset_after_notice)
    checks.equal("reset.first_events", run.events[:2], [
        event("A", CONNECT_OK, 1), event("A", RECEIVED, 1, 70, "notice")])
    # a failed read: ConnectionError then ConnectionLost; an error flagged by the
    # poll: ConnectionError, then SocketClosed once the script disconnects
    tail = [e[1] for e in run.events[2:]]
    checks.add("reset.error_then_loss_or_close", tail in ([ERROR, LOST], [ERROR, CLOSED]), short(run.events[2:]))


def case_localhost(args, checks):
    try:
        family, address = ot.first_localhost_address()
        peer = ot.Peer(echo_back, family=family, address=address)
    except OSError as e:  # the machine cannot listen where the name points first
        print("localhost: skipped, no listener on the first address of localhost (%s)" % e)
        return
    run = run_lua(args, "localhost", peer.port)
    peer.finish()
    common(checks, "localhost", run, peer)
    checks.equal("localhost.events", run.events, [
        event("A", CONNECT_OK, 1), event("A", RECEIVED, 1, 80, "by name"), event("A", CLOSED, 1)])
    checks.equal("localhost.wire", wire(peer), frame(80, "by name"))


def case_restart(args, checks):
    run, peer = with_peer(args, checks, "restart", echo_back, accept=2)
    checks.equal("restart.events_A", run.of("A"), [event("A", CONNECT_OK, 1), event("A", RECEIVED, 1, 90, "x")])
    checks.equal("restart.id_after_restart", run.ids.get("B"), 2)
    checks.equal("restart.events_B", run.of("B"), [
        event("B", CONNECT_OK, 2), event("B", RECEIVED, 2, 91, "y"), event("B", CLOSED, 2)])
    # IsConnected after Stop is left unchecked: the closed connection's id is
    # never taken out of the connected set by an event, so "true" follows the
    # letter of the rules and "false" their sense
    checks.equal("restart.wires", [bytes(c.wire) for c in peer.connections], [frame(90, "x"), frame(91, "y")])
    checks.add("restart.stop_closed_A", peer.connections and peer.connections[0].eof)


def boom_then_later(conn):
    conn.send(frame(100, "boom"))
    time.sleep(0.3)
    conn.send(frame(101, "later"))


def case_callerror(args, checks):
    peer = ot.Peer(boom_then_later)
    run = run_lua(args, "callerror", peer.port)
    peer.finish()
    checks.equal("callerror.exit", run.code, 0)
    checks.add("callerror.logged_with_prefix",
               re.search(r"luaUpdate err : .*boom in callback", run.out) is not None,
               "no console line 'luaUpdate err : ...boom in callback'")
    checks.equal("callerror.events", run.events, [
        event("A", CONNECT_OK, 1), event("A", RECEIVED, 1, 100, "boom"), event("A", RECEIVED, 1, 101, "later"),
        event("A", CLOSED, 1)])


def case_midbatch(args, checks):
    run, peer = with_peer(args, checks, "midbatch",
                          lambda conn: conn.send(b"".join(frame(120 + i, "m%d" % i) for i in range(5))))
    checks.equal("midbatch.events", run.events, [
        event("A", CONNECT_OK, 1), event("A", RECEIVED, 1, 120, "m0"), event("A", RECEIVED, 1, 121, "m1"),
        event("A", CLOSED, 1)])


def case_noupdate(args, checks):
    run, peer = with_peer(args, checks, "noupdate", echo_back)
    checks.equal("noupdate.no_events", run.events, [])
    checks.equal("noupdate.is_connected", run.isconn.get("unpumped"), "false")
    checks.equal("noupdate.wire", wire(peer), frame(110, "unheard"))


FLOOD = 3000


def flood(conn):
    conn.send(b"".join(frame(400, "f-%d" % i) for i in range(FLOOD)))


def per_frame_counts(run):
    counts, current = [], 0
    for line in run.out.splitlines():
        if line.startswith("EV ") and " 8 " in line:
            current += 1
        elif line.startswith("TICK ") and current:
            counts.append(current)
            current = 0
    return counts + ([current] if current else [])


def case_flood(args, checks):
    run, peer = with_peer(args, checks, "flood", flood)
    checks.equal("flood.events", run.events, [event("A", CONNECT_OK, 1)] +
                 [event("A", RECEIVED, 1, 400, "f-%d" % i) for i in range(FLOOD)] + [event("A", CLOSED, 1)])
    # the peer wrote every frame before the runtime's first read, so one read
    # (two, should the bytes straddle a poll) takes them all, and each frame's
    # event pump hands over everything queued so far
    counts = per_frame_counts(run)
    checks.add("flood.all_queued_events_in_next_frame", 1 <= len(counts) <= 2,
               "messages per frame: %s" % counts)


BULK = 150


def bulk(conn):
    time.sleep(1.0)  # not reading yet: the runtime keeps what the kernel does not take
    if len(conn.wait_frames(BULK + 1, timeout=20.0)) >= BULK + 1:
        conn.send(frame(62, "got all"))


def case_bulk(args, checks):
    run, peer = with_peer(args, checks, "bulk", bulk)
    want = b"".join(frame(60, pattern(60000, i, i)) for i in range(1, BULK + 1)) + frame(61, "end")
    got = wire(peer) or b""
    checks.add("bulk.all_bytes_written", got == want, "peer got %d of %d bytes" % (len(got), len(want)))
    checks.equal("bulk.events", run.events, [
        event("A", CONNECT_OK, 1), event("A", RECEIVED, 1, 62, "got all"), event("A", CLOSED, 1)])


BURST = 500
PEER_BURST = [(200 + i % 50, "p-%d" % i) for i in range(BURST)]
SCRIPT_BURST = [(300 + i % 50, "s-%d" % i) for i in range(BURST)]


def burst(conn):
    conn.send(b"".join(frame(p, t) for p, t in PEER_BURST))
    if len(conn.wait_frames(BURST, timeout=15.0)) >= BURST:
        conn.send(frame(299, "done"))


def case_burst(args, checks):
    run, peer = with_peer(args, checks, "burst", burst)
    checks.equal("burst.events", run.events,
                 [event("A", CONNECT_OK, 1)] + [event("A", RECEIVED, 1, p, t) for p, t in PEER_BURST] +
                 [event("A", RECEIVED, 1, 299, "done"), event("A", CLOSED, 1)])
    checks.equal("burst.wire", wire(peer), b"".join(frame(p, t) for p, t in SCRIPT_BURST))


def echo_prefixed(conn):
    sent = 0
    while not conn.eof:
        frames = conn.wait_frames(sent + 1, timeout=1.0)
        for proto, payload in frames[sent:]:
            try:
                conn.send(frame(proto, b"echo:" + payload))
            except OSError:
                return
        sent = len(frames)


def case_two(args, checks):
    run, peer = with_peer(args, checks, "two", echo_prefixed, accept=2)
    checks.equal("two.ids", (run.ids.get("A"), run.note("UNIQUE"), run.ids.get("B")), (1, "2", 3))
    checks.equal("two.events_A", run.of("A"), [
        event("A", CONNECT_OK, 1), event("A", RECEIVED, 1, 40, "echo:to-A"), event("A", CLOSED, 1)])
    checks.equal("two.events_B", run.of("B"), [
        event("B", CONNECT_OK, 3), event("B", RECEIVED, 3, 41, "echo:to-B"),
        event("B", RECEIVED, 3, 42, "echo:B-again"), event("B", CLOSED, 3)])
    wires = sorted(bytes(c.wire) for c in peer.connections)
    checks.equal("two.wire", wires, sorted([frame(40, "to-A"), frame(41, "to-B") + frame(42, "B-again")]))


CASES = [case_echo, case_split, case_empty, case_largest, case_utf8, case_closefirst, case_timeout,
         case_refused, case_protos, case_malformed, case_drain, case_burst, case_two,
         case_quickclose, case_reset, case_localhost, case_restart, case_callerror, case_midbatch,
         case_noupdate,
         case_flood, case_bulk]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cove-lua", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--timeout", type=float, default=40.0, help="seconds per cove-lua run")
    parser.add_argument("--only", default="", help="run only the scenarios named here, comma-separated")
    args = parser.parse_args()
    if not os.access(args.cove_lua, os.X_OK):
        print("SKIPPED: no cove-lua at %s" % args.cove_lua)
        return 77
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    only = {n for n in args.only.split(",") if n}
    checks = Checks(KNOWN_MISMATCHES, TIMING_DEPENDENT)
    for case in CASES:
        if not only or case.__name__[len("case_"):] in only:
            case(args, checks)
    return 1 if checks.report() else 0


if __name__ == "__main__":
    sys.exit(main())
