#!/usr/bin/env python3
"""Runs outside_sdk.lua under cove-lua against the outside login SDK and game
data server (outside_sdk.py) and checks, from the server's log and the
console, that every request and every result went as the server contract
says.

    run_outside_sdk.py --lua build/tools/cove_lua/cove-lua --work /tmp/outside-sdk

Exit status 0 when every check holds apart from KNOWN_MISMATCHES (XFAIL);
77 when a needed command line tool is missing.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import outside_content as oc  # noqa: E402
import outside_sdk as osdk  # noqa: E402
from outside_sdk import SdkServer, md5_string  # noqa: E402
import run_outside_party  # noqa: E402
from outside_checks import Checks  # noqa: E402

# Checks that the runtime is known to fail, each with what is to be fixed.
KNOWN_MISMATCHES = {
    "overlapping logins: the first answer goes to the second request's callback":
        "one callback field per request in flight: the first answer to arrive is handed to the latest "
        "callback and the later answer dropped; the runtime drops the replaced request's answer instead "
        "(login/README.md calls this deliberate; the lead decides)",
    "a 'binding' that is not an integer: a warning and no result callback":
        "a failure inside the reply's data is a warning with no result callback; the runtime calls back "
        "(-1, 999, \"json resolve faild\") instead (login/README.md lists it; the lead decides)",
}


def build_package(work, base_url):
    package = os.path.join(work, "package")
    home = os.path.join(work, "home")
    if os.path.exists(work):
        shutil.rmtree(work)
    oc._write(os.path.join(package, "build_settings.json"), json.dumps({
        "first_scene": "Scenes/Boot.scene", "package_identifier": oc.PACKAGE_ID,
        "app_version": oc.APP_VERSION, "platform": oc.PLATFORM}))
    record = oc.record_encrypt(oc.record_json(base_url, oc.Keys.uc_secret), oc.Keys.record_key)
    oc._write(os.path.join(package, "Resources/Config/record_list.bytes"), record)
    oc._write(os.path.join(home, "secrets.json"), json.dumps({"record_key": oc.Keys.record_key}))
    os.chmod(os.path.join(home, "secrets.json"), 0o600)  # hosts refuse one that others may read
    return package, home


def callbacks(out):
    found = {}
    for line in out.splitlines():
        m = re.search(r"CB (\S+) (.*)$", line)
        if m:
            found.setdefault(m.group(1), []).append(dict(re.findall(r"(\w+)=(.*?)(?= \w+=|$)", m.group(2))))
    return found


def info(out, name):
    m = re.search(r"INFO .*?\b%s=(.*?)(?= \w+=|$)" % re.escape(name), out, re.M)
    return m.group(1) if m else None


def sdk_checks(c, server, out):
    cb = callbacks(out)

    def one(label):
        got = cb.get(label, [])
        return got[0] if len(got) == 1 else {"calls": str(len(got))}

    def request(route, n=0):
        got = server.entries(route)
        return got[n] if len(got) > n else {"pairs": [], "verdict": ["not received"], "raw_query": ""}

    def signed(name, entry):
        c.add(name + ": parameters, order and signature", not entry["verdict"], "; ".join(entry["verdict"]))

    reg = request("/register")
    signed("register", reg)
    c.add("register: caller's e-mail and digest sent", dict(reg["pairs"]).get("email") == osdk.ACCOUNT and
          dict(reg["pairs"]).get("pass") == md5_string("first-pass"), str(reg["pairs"]))
    c.add("register: result (0, binding 0, token)", one("register") == {"code": "0", "value": "0", "text": osdk.REGISTER_TOKEN},
          str(one("register")))

    logins = server.entries("/login")
    first = logins[0] if logins else {"pairs": [], "verdict": ["not received"], "raw_query": ""}
    signed("login", first)
    c.add("login: result (0, binding 1, token)", one("login") == {"code": "0", "value": "1", "text": osdk.LOGIN_TOKEN},
          str(one("login")))
    c.add("login: token kept and binding state remembered",
          info(out, "login_token") == osdk.LOGIN_TOKEN and info(out, "isbind") in ("true", "1"),
          "LOGIN_TOKEN=%s isbind=%s" % (info(out, "login_token"), info(out, "isbind")))
    c.add("login: e-mail readable in the query", "%40" in first["raw_query"] or "@" in first["raw_query"],
          first["raw_query"][:80])

    wrong = one("wrong-password")
    c.add("wrong password: result (-1, server's number, its game text)",
          wrong.get("code") == "-1" and wrong.get("value") == str(osdk.WRONG_PASSWORD_RESULT) and
          wrong.get("text") == info(out, "lang1002"), "%s, GetLang=%s" % (wrong, info(out, "lang1002")))
    c.add("a 'binding' that is not an integer: a warning and no result callback",
          not cb.get("binding-not-integer") and "oddbind@example.org" in str(sent_emails(server)),
          str(cb.get("binding-not-integer")))
    c.add("reply not JSON: result (-1, 999, \"json resolve faild\")",
          one("not-json") == {"code": "-1", "value": "999", "text": "json resolve faild"}, str(one("not-json")))

    find = request("/findmypass")
    signed("findmypass", find)
    c.add("findmypass: numeric result 0 with empty data gives (0, 0, empty)",
          one("findmypass") == {"code": "0", "value": "0", "text": ""}, str(one("findmypass")))

    plus = request("/findmypass", 1)
    signed("'+' in a value", plus)
    c.add("'+' in a value: reads back as '+' once the query is decoded",
          dict(plus["pairs"]).get("email") == "find+me@example.org", "raw query %s" % plus.get("raw_query", "")[:60])
    c.add("error status: result (-1, 400, the client's text)",
          one("error-status").get("code") == "-1" and one("error-status").get("value") == "400" and
          one("error-status").get("text") not in (None, "", "<nil>"), str(one("error-status")))

    sent = [dict(e["pairs"]).get("email") for e in logins]
    calls = cb.get("overlap-first", []) + cb.get("overlap-second", [])
    c.add("overlapping logins: both sent, one result", "fast@example.org" in sent and "slow@example.org" in sent and
          len(calls) == 1, "%d results: %s" % (len(calls), calls))
    c.add("overlapping logins: the first answer goes to the second request's callback",
          cb.get("overlap-second", [{}])[0].get("text") == "sdk-token-fast" and not cb.get("overlap-first"),
          "first=%s second=%s" % (cb.get("overlap-first"), cb.get("overlap-second")))

    reset = request("/resetpass")
    signed("resetpass (sent through LoginNet_Http)", reset)
    got = one("resetpass")
    c.add("resetpass: reply handed on with state 200 and the request id",
          got.get("state") == "200" and got.get("pid") == "10002" and '"result"' in got.get("text", ""), str(got))

    bind = request("/binding")
    signed("binding", bind)
    c.add("binding: carries the login token and the caller's value",
          dict(bind["pairs"]).get("token") == osdk.LOGIN_TOKEN and
          dict(bind["pairs"]).get("fb_sign") == md5_string("fb-user-42"), str(bind["pairs"]))
    c.add("binding: result (0, binding 1, empty)", one("binding") == {"code": "0", "value": "1", "text": ""},
          str(one("binding")))

    auto = [e for e in logins if dict(e["pairs"]).get("email") == "auto@example.org"]
    auto = auto[0] if auto else {"pairs": [], "verdict": ["not received"]}
    signed("auto-login, account", auto)
    c.add("auto-login, account: password digest with '?' for a non-ASCII character",
          [k for k, _ in auto["pairs"]][:2] == ["email", "pass"] and
          dict(auto["pairs"]).get("pass") == md5_string("p\u00e4ss") == md5_string("p?ss"), str(auto["pairs"]))
    c.add("auto-login, account: result", one("autologin-account").get("code") == "0", str(one("autologin-account")))

    for label, key, remembered, hashed in (("facebook", "fb_sign", "fb-user-42", True),
                                           ("apple", "ap_sign", "apple-token-9", None)):
        social = [e for e in logins if key in dict(e["pairs"])]
        social = social[0] if social else {"pairs": [], "verdict": ["not received"]}
        signed("auto-login, " + label, social)
        value = dict(social["pairs"]).get(key)
        # The sign-in page sends the digest of the Facebook user id; the
        # remembered value must reach the server in the form it knows.
        wanted = md5_string(remembered) if hashed else value
        c.add("auto-login, %s: %s from the remembered value" % (label, key),
              value in (md5_string(remembered), remembered) and value == wanted, str(social["pairs"]))
        c.add("auto-login, %s: result" % label, one("autologin-" + label).get("code") == "0",
              str(one("autologin-" + label)))

    uid = info(out, "device_uid")
    device = [e for e in logins if "user_sign" in dict(e["pairs"])]
    device = device[0] if device else {"pairs": [], "verdict": ["not received"]}
    signed("auto-login, device", device)
    c.add("auto-login, device: user_sign is the device identifier's digest",
          uid not in (None, "<nil>") and [k for k, _ in device["pairs"]][:1] == ["user_sign"] and
          dict(device["pairs"]).get("user_sign") == md5_string(uid), "uid=%s %s" % (uid, device["pairs"]))
    c.add("auto-login, unknown type: nothing sent, no callback",
          info(out, "bad-type-called") == "false" and bool(logins) and "user_sign" in dict(logins[-1]["pairs"]) and
          "不存在的登录类型" in out, "called=%s, last login %s" % (info(out, "bad-type-called"),
                                                          logins[-1]["pairs"] if logins else None))
    c.add("no request to an unknown route", not server.entries(None) and
          all(e["route"].startswith(("/register", "/login", "/resetpass", "/findmypass", "/binding", "/gs/"))
              for e in server.log), str([e["route"] for e in server.log]))
    sdk_sent = [e for e in server.log if not e["route"].startswith("/gs/")]
    logged = re.findall(r"GetRequest SendToSDK url =>(\S+)", out)
    c.add("every SDK request logged as 'GetRequest SendToSDK url =>' and its URL",
          len(logged) == len(sdk_sent) and all(u.startswith(server.base + "/sdk/") for u in logged),
          "%d lines for %d requests" % (len(logged), len(sdk_sent)))
    c.add("no secret or password digest in the console",
          osdk.SDK_SECRET not in out and md5_string("first-pass") not in out and osdk.LOGIN_TOKEN not in
          out.replace("login_token=" + osdk.LOGIN_TOKEN, "").replace("text=" + osdk.LOGIN_TOKEN, ""), "")


def sent_emails(server):
    return [dict(e["pairs"]).get("email") for e in server.entries("/login")]


def unescape_kept(value):
    table = {"\\\\": "\\", "\\'": "'", '\\"': '"', "\\n": "\n", "\\t": "\t", "\\r": "\r",
             "\\b": "\b", "\\f": "\f", "\\a": "\a", "\\v": "\v", "\\0": "\0"}
    return re.sub(r"\\.", lambda m: table.get(m.group(0), m.group(0)), value)


BAG = "it's \"q\"\n\tend\\\r\b\f\a\v\0!"
BAG_SENT = "it\\'s \\\"q\\\"\\n\\tend\\\\\\r\\b\\f\\a\\v\\0!"


def upload_checks(c, server, out, home):
    uploads = server.entries("/gs/player/updateplayer")
    up = uploads[0] if uploads else {"verdict": ["not received"], "pairs": [], "headers": {}}
    c.add("upload: one request per batch, the failed batch's too", len(uploads) == 2, "%d" % len(uploads))
    c.add("upload: 'zip:' + brotli + NUL body, signed, User-Agent form", not up["verdict"], "; ".join(up["verdict"]))
    params = dict(up["pairs"])
    c.add("upload: saved texts escaped with backslash sequences",
          params.get("bag") == BAG_SENT and
          unescape_kept(params.get("hero", "")) == '{"lv":3,"name":"Ann"}', str(up["pairs"]))
    c.add("upload: reply result \"3\" runs the restart command",
          'CB restart-command cmd=restart a=0 b=0' in out, "")
    c.add("upload: the save reached the slots and the index",
          info(out, "hero_ts") == "1700000000123" and info(out, "hero_last") in ("0", "1") and
          info(out, "hero_data") == '{"lv":3,"name":"Ann"}',
          "ts=%s last=%s data=%s" % (info(out, "hero_ts"), info(out, "hero_last"), info(out, "hero_data")))
    c.add("upload: 'Save Done' logged", "****** Save Done" in out, "")
    failed = uploads[1] if len(uploads) > 1 else {"verdict": ["not received"], "pairs": []}
    c.add("failed writes: the batch is still sent, signed", not failed["verdict"] and
          dict(failed["pairs"]).get("coin") == "12" and dict(failed["pairs"]).get("dataId") == "coin|",
          "; ".join(failed["verdict"]) + str(failed["pairs"]))
    c.add("failed writes: 'Save fail' logged, index reloaded, reply '5' ignored",
          "###### Save fail" in out and info(out, "coin_ts") == "<nil>" and out.count("CB restart-command") == 1,
          "coin_ts=%s, %d restart commands" % (info(out, "coin_ts"), out.count("CB restart-command")))
    data_dir = os.path.join(home, "persistent", "GameData")
    index = decrypted(os.path.join(data_dir, "info.bytes"))
    entries = oc.kv_parse(index[33:]) if index and len(index) > 33 else {}
    c.add("upload: index file is the digest, a line feed and the key-value text",
          index is not None and index[32:33] == "\n" and index[:32] == oc.md5_hex(index[33:].encode("utf-8")) and
          entries.get("hero") == "1700000000123" and entries.get("bag") == "1700000000123", repr(index))
    slot = entries.get("hero_last", "?")
    c.add("upload: slot file holds the saved text",
          decrypted(os.path.join(data_dir, "hero_%s.bytes" % slot)) == '{"lv":3,"name":"Ann"}' and
          decrypted(os.path.join(data_dir, "bag_%s.bytes" % entries.get("bag_last", "?"))) == BAG,
          "slot %s" % slot)


def decrypted(path):
    text = run_outside_party.read(path, "r")
    if text is None:
        return None
    try:
        return oc.record_decrypt(text, oc.Keys.encrypt_key)
    except Exception as e:  # noqa: BLE001 - any failure is a failed check
        return "<undecryptable: %s>" % e


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--lua", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--timeout", type=float, default=60)
    args = p.parse_args()
    for tool in ("openssl", "brotli"):
        if shutil.which(tool) is None:
            print("SKIPPED: the %s command line is needed" % tool)
            return 77

    server = SdkServer()
    server.start()
    try:
        package, home = build_package(args.work, server.base)
        script = os.path.join(HERE, "outside_sdk.lua")
        with open(os.path.join(args.work, "blocked"), "w") as f:
            f.write("a file where the save folder should be\n")
        cmd = [args.lua, "--package", package, "--home", home, script, server.base, args.work]
        try:
            done = subprocess.run(cmd, capture_output=True, timeout=args.timeout, check=False)
            out = done.stdout.decode("utf-8", "replace") + done.stderr.decode("utf-8", "replace")
            code = done.returncode
        except subprocess.TimeoutExpired as e:
            out = (e.stdout or b"").decode("utf-8", "replace") + (e.stderr or b"").decode("utf-8", "replace")
            code = "timeout"
        with open(os.path.join(args.work, "console.log"), "w", encoding="utf-8") as f:
            f.write(out)
        with open(os.path.join(args.work, "server.log"), "w", encoding="utf-8") as f:
            for e in server.log:
                f.write("%s ?%s -> %s %s\n" % (e["route"], e.get("raw_query", e.get("pairs")), e.get("reply"),
                                                e.get("verdict")))
        print("cove-lua: exit %s, console in %s" % (code, os.path.join(args.work, "console.log")))
        c = Checks(KNOWN_MISMATCHES)
        c.add("cove-lua ran every step and quit with 0", code == 0 and "ALL-STEPS-DONE" in out, "exit %s" % code)
        sdk_checks(c, server, out)
        upload_checks(c, server, out, home)
    finally:
        server.stop()
    return 1 if c.report() else 0


if __name__ == "__main__":
    sys.exit(main())
