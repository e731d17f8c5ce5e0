"""A loopback login SDK server and game data server, written from the server
contract alone: the signed GET routes "/register", "/login", "/resetpass",
"/findmypass" and "/binding" under "/sdk", and the compressed, signed POST
"/player/updateplayer" under "/gs".

The query is decoded as a standard server does (percent escapes, "+" as a
blank): the runtime percent-encodes some characters, which reads the same."""

import http.server
import json
import os
import subprocess
import tempfile
import threading
import time
import urllib.parse

from outside_server import expected_sig

SDK_CHANNEL = "0123456789abcdef0123456789abcdef"
SDK_SECRET = "fedcba9876543210fedcba9876543210"
GS_SIGN = "gamesign123"
ACCOUNT = "new.player@example.org"
LOGIN_TOKEN = "sdk-token-T1"
REGISTER_TOKEN = "sdk-token-reg"
WRONG_PASSWORD_RESULT = 1002
ERROR_STATUS = "<error status>"  # answered with HTTP 500


def unbrotli(data):
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "body.br")
        with open(src, "wb") as f:
            f.write(data)
        done = subprocess.run(["brotli", "-d", "-c", src], capture_output=True, check=False)
        if done.returncode != 0:
            raise ValueError("brotli: " + done.stderr.decode("utf-8", "replace").strip())
        return done.stdout


def parse_post_object(text):
    """The POST form: {"k":"v",...} with values written as they are (backslash
    sequences kept raw). Returns the (key, raw value) pairs in order."""
    if not (text.startswith("{") and text.endswith("}")):
        raise ValueError("not an object: %r" % text[:40])
    pairs, i, body = [], 1, text
    while i < len(body) - 1:
        if body[i] != '"':
            raise ValueError("key expected at %d" % i)
        j = body.index('"', i + 1)
        key = body[i + 1:j]
        if body[j + 1:j + 3] != ':"':
            raise ValueError("quoted value expected after %r" % key)
        k = j + 3
        value = []
        while body[k] != '"':
            if body[k] == "\\":
                value.append(body[k:k + 2])
                k += 2
            else:
                value.append(body[k])
                k += 1
        pairs.append((key, "".join(value)))
        i = k + 1
        if body[i] == ",":
            i += 1
    return pairs


class SdkServer:
    def __init__(self):
        self.log = []  # dicts: route, pairs, verdict, reply (and headers for the upload)
        self.lock = threading.Lock()
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), self._handler_class())
        self.port = self.httpd.server_address[1]
        self.base = "http://127.0.0.1:%d" % self.port
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def start(self):
        self.thread.start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()

    def entries(self, route):
        with self.lock:
            return [e for e in self.log if e["route"] == route]

    # ------------------------------------------------------------ the SDK routes

    @staticmethod
    def check_sdk(route, pairs):
        """Problems with a request's parameters: the added ones at the end in
        their order, the signature over every other one."""
        keys = [k for k, _ in pairs]
        params = dict(pairs)
        problems = []
        if len(set(keys)) != len(keys):
            problems.append("repeated key")
        tail = ["version", "channel", "timestamp"] + (["lang"] if route == "/register" else []) + ["sig"]
        if keys[-len(tail):] != tail:
            problems.append("added keys %s, expected at the end %s" % (keys, tail))
        if route != "/register" and "lang" in params:
            problems.append("lang sent on %s" % route)
        if route == "/register" and params.get("lang") != "":
            problems.append("lang not empty: %r" % params.get("lang"))
        if params.get("version") != "1.0":
            problems.append("version %r" % params.get("version"))
        if params.get("channel") != SDK_CHANNEL:
            problems.append("channel %r" % params.get("channel"))
        ts = params.get("timestamp", "")
        if not ts.isdigit() or abs(int(ts) - time.time()) > 300:
            problems.append("timestamp %r" % ts)
        if params.get("sig") != expected_sig(params, SDK_SECRET):
            problems.append("bad sig")
        return problems

    def sdk_reply(self, route, params):
        ok = lambda data=None: {"info": {"result": "0"}, **({"data": data} if data is not None else {})}
        if route == "/register":
            return json.dumps(ok({"token": REGISTER_TOKEN, "binding": 0}))
        if route == "/login":
            if params.get("email") == "slow@example.org":
                time.sleep(1.0)
                return json.dumps(ok({"token": "sdk-token-slow", "binding": 0}))
            if params.get("email") == "fast@example.org":
                return json.dumps(ok({"token": "sdk-token-fast", "binding": 0}))
            if params.get("email") == "error@example.org":
                return ERROR_STATUS
            if params.get("email") == "oddbind@example.org":
                return json.dumps(ok({"token": "sdk-token-odd", "binding": "yes"}))
            if params.get("email") == "garbled@example.org":
                return "<html>not json</html>"
            if "email" in params and params.get("pass") != _md5("first-pass") and params.get("email") == ACCOUNT:
                return json.dumps({"info": {"result": str(WRONG_PASSWORD_RESULT)}})
            return json.dumps(ok({"token": LOGIN_TOKEN, "binding": 1}))
        if route == "/findmypass":
            return json.dumps({"info": {"result": 0}, "data": {}})
        if route == "/resetpass":
            return json.dumps({"info": {"result": "0"}})
        if route == "/binding":
            if params.get("token") != LOGIN_TOKEN:
                return json.dumps({"info": {"result": "1005"}})
            return json.dumps(ok({"binding": 1}))
        return None

    # ------------------------------------------------------------ the upload

    @staticmethod
    def check_upload(body, user_agent):
        problems = []
        if not (body.startswith(b"zip:") and body.endswith(b"\x00")):
            return ["body not 'zip:' + data + NUL: %r" % body[:8]], []
        text = unbrotli(body[4:-1]).decode("utf-8")
        pairs = parse_post_object(text)
        keys = [k for k, _ in pairs]
        params = dict(pairs)
        if keys[0] != "opt" or params.get("opt") != "3":
            problems.append("opt first and '3': %s" % keys)
        if params.get("lang") != "en":
            problems.append("lang %r, not GameHttp's Lang" % params.get("lang"))
        if keys[-3:] != ["timestamp", "lang", "sig"]:
            problems.append("added keys at the end: %s" % keys)
        if "channel" in params:
            problems.append("channel on a POST-signed entry")
        data_keys = keys[1:keys.index("dataId")] if "dataId" in keys else []
        if params.get("dataId") != "".join(k + "|" for k in data_keys):
            problems.append("dataId %r for keys %s" % (params.get("dataId"), data_keys))
        if params.get("sig") != expected_sig(params, GS_SIGN):
            problems.append("bad sig")
        ts = params.get("timestamp", "")
        if user_agent != "3.2.1|game-token-77|" + ts:
            problems.append("User-Agent %r (timestamp %r)" % (user_agent, ts))
        return problems, pairs

    def _handler_class(self):
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"
            # Kept-alive replies go out at once instead of after the delayed ACK.
            disable_nagle_algorithm = True

            def log_message(self, *args):
                pass

            def _answer(self, status, text):
                data = text.encode("utf-8")
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def do_GET(self):
                url = urllib.parse.urlsplit(self.path)
                route = url.path[len("/sdk"):] if url.path.startswith("/sdk/") else None
                pairs = urllib.parse.parse_qsl(url.query, keep_blank_values=True)
                reply = server.sdk_reply(route, dict(pairs)) if route else None
                entry = {"route": route or url.path, "pairs": pairs, "raw_query": url.query}
                if reply is None:
                    entry.update(verdict=["unknown route"], reply=None)
                    with server.lock:
                        server.log.append(entry)
                    return self._answer(404, "{}")
                problems = server.check_sdk(route, pairs)
                if problems:
                    reply = json.dumps({"info": {"result": "1"}})
                entry.update(verdict=problems, reply=reply)
                with server.lock:
                    server.log.append(entry)
                if reply == ERROR_STATUS:
                    return self._answer(500, '{"error":"internal"}')
                self._answer(200, reply)

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length)
                entry = {"route": self.path, "headers": dict(self.headers), "body": body}
                if self.path != "/gs/player/updateplayer":
                    entry.update(verdict=["unknown route"], pairs=[])
                    with server.lock:
                        server.log.append(entry)
                    return self._answer(404, "{}")
                try:
                    problems, pairs = server.check_upload(body, self.headers.get("User-Agent"))
                except (ValueError, IndexError, UnicodeDecodeError) as e:
                    problems, pairs = ["unreadable body: %s" % e], []
                # The first good upload orders the restart; later ones get "5", which is ignored.
                with server.lock:
                    first = not any(e["route"] == self.path for e in server.log)
                reply = json.dumps({"info": {"result": ("3" if first else "5") if not problems else "1"}})
                entry.update(verdict=problems, pairs=pairs, reply=reply)
                with server.lock:
                    server.log.append(entry)
                self._answer(200, reply)

        return Handler


def _md5(text):
    import hashlib
    return hashlib.md5(text.encode("ascii", "replace")).hexdigest()


def md5_string(text):
    """The login SDK's digest: characters outside ASCII count as "?"."""
    return _md5(text)
