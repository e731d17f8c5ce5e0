"""A loopback content server and game user centre, written from the server
contract alone: static files by GET and HEAD (the "?t=" query is ignored), and
the signed "/login" route of the user centre."""

import hashlib
import http.server
import json
import os
import threading
import time
import urllib.parse


def culture_key(name):
    """Key order of the signature: letters alphabetically whatever their case,
    and of two keys equal apart from case the lowercase one first."""
    return (name.lower(), [c.isupper() for c in name])


def expected_sig(params, secret):
    text = "".join("%s=%s" % (k, params[k]) for k in sorted((k for k in params if k != "sig"), key=culture_key))
    return hashlib.md5((text + secret).encode("utf-8")).hexdigest()


class OutsideServer:
    def __init__(self):
        self.root = None
        self.uc_secret = None
        self.uc_channel = None
        self.login_reply = None
        self.log = []          # (method, path, query) of every request
        self.logins = []       # (params, verdict) of every login
        self.lock = threading.Lock()
        self.settings_first = False  # hold the record's answer until the runtime has taken the run settings
        self.settings_sent = threading.Event()
        # Where the runtime stores the run settings. It stores them and runs
        # their handler in one step of its frame loop, so once the file is
        # there the settings have been handled. Answering the record as soon
        # as the settings were sent is not enough: on a busy machine both
        # answers can arrive within one frame, and the frame loop then
        # handles them in the order it asked for them, the record first.
        self.settings_stored = None  # (path, the bytes served)
        self.file_delay = 0.0  # seconds each resource answer waits, so that requests overlap
        self.in_flight = 0
        self.most_in_flight = 0
        handler = self._handler_class()
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def start(self):
        self.thread.start()

    def _settings_stored(self):
        path, expected = self.settings_stored
        try:
            with open(path, "rb") as f:
                return f.read() == expected
        except OSError:
            return False

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()

    def requests(self, method=None, path=None):
        with self.lock:
            return [r for r in self.log if (method is None or r[0] == method) and (path is None or r[1] == path)]

    def _handler_class(self):
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"
            # Kept-alive replies go out at once instead of after the delayed ACK.
            disable_nagle_algorithm = True

            def log_message(self, *args):
                pass

            def _record(self):
                parts = urllib.parse.urlsplit(self.path)
                path = urllib.parse.unquote(parts.path)
                with server.lock:
                    server.log.append((self.command, path, parts.query))
                return path, parts.query

            def _send(self, status, body, content_type="application/octet-stream", head=False):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                if not head:
                    try:
                        self.wfile.write(body)
                    except (BrokenPipeError, ConnectionResetError):
                        pass  # the client gave up on the request: an abort, not a server fault

            def _static(self, path, head):
                if not path.startswith(("/cdn/", "/cdn2/")) or ".." in path.split("/"):
                    return self._send(404, b"not found", "text/plain", head)
                full = os.path.join(server.root, path.lstrip("/"))
                if not os.path.isfile(full):
                    return self._send(404, b"not found", "text/plain", head)
                with open(full, "rb") as f:
                    body = f.read()
                resource = not path.endswith(("/vapp.bytes", "/vres.bytes", "/vcom.bytes")) and path.count("/") > 4
                if resource and not head:
                    with server.lock:
                        server.in_flight += 1
                        server.most_in_flight = max(server.most_in_flight, server.in_flight)
                    time.sleep(server.file_delay)
                try:
                    self._send(200, body, head=head)
                finally:
                    if resource and not head:
                        with server.lock:
                            server.in_flight -= 1

            def _login(self, query):
                # Values are taken as sent; a runtime may percent-encode what
                # could not stand in a URL, so decode such escapes.
                params = {}
                for pair in query.split("&") if query else []:
                    key, _, value = pair.partition("=")
                    params[urllib.parse.unquote(key)] = urllib.parse.unquote(value)
                verdict = self._judge(params)
                with server.lock:
                    server.logins.append((params, verdict))
                if verdict != "ok":
                    reply = {"info": {"result": "1", "msg": verdict}}
                    return self._send(200, json.dumps(reply).encode(), "application/json")
                self._send(200, json.dumps(server.login_reply).encode(), "application/json")

            def _judge(self, params):
                for key in ("uid", "idLogin", "lang", "timestamp", "channel", "sig"):
                    if key not in params:
                        return "missing " + key
                if params["channel"] != server.uc_channel:
                    return "wrong channel"
                if not params["timestamp"].isdigit() or abs(int(params["timestamp"]) - time.time()) > 86400:
                    return "timestamp is not Unix seconds"
                if params["sig"] != expected_sig(params, server.uc_secret):
                    return "bad signature"
                return "ok"

            def do_HEAD(self):
                path, _ = self._record()
                self._static(path, head=True)

            def do_GET(self):
                path, query = self._record()
                if path == "/uc/login":
                    return self._login(query)
                if server.settings_first and path.endswith("/record_list.bytes"):
                    server.settings_sent.wait(30)
                    deadline = time.monotonic() + 30
                    while not server._settings_stored() and time.monotonic() < deadline:
                        time.sleep(0.01)
                self._static(path, head=False)
                if path.endswith("/test_inf.bytes"):
                    server.settings_sent.set()

        return Handler


def self_check():
    """The signing rule's own example, and its key order."""
    params = {"lang": "L", "timestamp": "T", "channel": "C", "sig": "ignored"}
    assert expected_sig(params, "S") == hashlib.md5(b"channel=Clang=Ltimestamp=TS").hexdigest()
    assert sorted(["datab", "dataId", "Zeta", "alpha"], key=culture_key) == ["alpha", "datab", "dataId", "Zeta"]
