#!/usr/bin/env python3
"""Boots cove-host against content and servers built from the written formats
alone (outside_content.py, outside_server.py), then checks from the console
and the files left in the app home that every start-up step did its part.

    run_outside_party.py --host build/tools/cove_host/cove-host \
        --base-package startup/base_package --work /tmp/outside

Exit status 0 when every check holds, apart from the known mismatches listed
in KNOWN_MISMATCHES, which are reported as XFAIL so that they stay visible.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import outside_content as oc  # noqa: E402
from outside_checks import Checks  # noqa: E402
import outside_server  # noqa: E402
from outside_server import OutsideServer  # noqa: E402

# Checks that the runtime is known to fail, each with what is to be fixed.
# An entry whose check passes again makes the run fail, so the list stays true.
KNOWN_MISMATCHES = {}


def read(path, mode="rb"):
    try:
        with open(path, mode) as f:
            return f.read()
    except OSError:
        return None


def run_host(args, built, label, clicks=("btn_login",)):
    cmd = [args.host, "--app-home", built["home"], "--package", built["package"],
           "--frames", str(args.frames), "--fast"]
    for name in clicks:
        cmd += ["--click", name]
    try:
        done = subprocess.run(cmd, capture_output=True, timeout=args.timeout, check=False)
        out = done.stdout.decode("utf-8", "replace") + done.stderr.decode("utf-8", "replace")
        code = done.returncode
    except subprocess.TimeoutExpired as e:
        out = (e.stdout or b"").decode("utf-8", "replace") + (e.stderr or b"").decode("utf-8", "replace")
        code = "timeout"
    log_path = os.path.join(args.work, "console-%s.log" % label)
    with open(log_path, "w", encoding="utf-8") as f:
        f.write(out)
    print("%s: exit %s, console in %s" % (label, code, log_path))
    return code, out


QUIT = "Application quit requested, exit code 0"


def six_digit_t(query):
    return re.fullmatch(r"t=\d{6}", query) is not None and 100000 <= int(query[2:]) <= 999999


def check_boot_files(c, server, built, persistent):
    app = "/cdn/" + oc.APP_VERSION
    for name, expected in (("record_list.bytes", built["served_record"]), ("test_inf.bytes", built["settings"])):
        asked = [(m, q) for m, p, q in server.requests(path=app + "/" + name)]
        c.add("boot asks HEAD then GET of " + name, asked[:2] == [("HEAD", ""), ("GET", "")], repr(asked))
        c.add("boot stores " + name, read(os.path.join(persistent, name)) == expected.encode("utf-8"))


def check_login(c, server, home, out):
    accepted = [p for p, verdict in server.logins if verdict == "ok"]
    refused = [verdict for p, verdict in server.logins if verdict != "ok"]
    c.add("login signed with the downloaded record's secret is accepted", len(accepted) == 1 and not refused,
          "accepted %d, refused %r" % (len(accepted), refused))
    if accepted:
        p = accepted[0]
        device = (read(os.path.join(home, "device_id"), "r") or "").strip()
        c.add("login carries uid = device id, idLogin 0, lang zh",
              p.get("idLogin") == "0" and p.get("lang") == "zh" and p.get("uid") and
              (not device or p.get("uid") == device), repr({k: v for k, v in p.items() if k != "uid"}))
    queries = [q for m, path, q in server.requests("GET", "/uc/login")]
    order = [pair.partition("=")[0] for pair in queries[0].split("&")] if queries else []
    c.add("login query lists uid, idLogin, lang, timestamp, channel, sig in that order",
          order == ["uid", "idLogin", "lang", "timestamp", "channel", "sig"], repr(order))
    c.add("login token is not printed", oc.LOGIN_TOKEN not in out)


def check_update(c, server, built, hot, out):
    base = built["group_url"]
    for name in ("vapp.bytes", "vres.bytes"):
        got = [q for m, p, q in server.requests("GET", base + "/" + name)]
        c.add("update fetches %s with a six-digit ?t=" % name, len(got) == 1 and six_digit_t(got[0]), repr(got))
    got = [q for m, p, q in server.requests("GET", base + "/vcom.bytes")]
    c.add("update fetches vcom.bytes once, without a query", got == [""], repr(got))

    for name, data in built["changed"].items():
        got = [q for m, p, q in server.requests("GET", base + "/" + name)]
        c.add("download fetches changed %s once with ?t=" % name, len(got) == 1 and six_digit_t(got[0]), repr(got))
    unchanged = [n for n in built["shipped"] if n not in built["changed"]] + ["LuaScripts.zip", "Sprite/oldvres.bytes"]
    for name in unchanged:
        got = server.requests("GET", base + "/" + name)
        c.add("download leaves unchanged or ignored %s alone" % name, not got, repr(got))

    for name, data in built["server_files"].items():
        c.add("hot data holds the server's %s" % name, read(os.path.join(hot, name)) == data)
    # An upper bound only: a slow machine can only lower the overlap.
    c.add("download keeps at most 5 requests in flight", 1 <= server.most_in_flight <= 5,
          "%d at once" % server.most_in_flight)
    c.add("file the server no longer lists is deleted", not os.path.exists(os.path.join(hot, "Config/obsolete.bytes")))
    c.add("file the server lists with an empty digest is deleted",
          not os.path.exists(os.path.join(hot, "Config/retired.bytes")))

    for name in ("LuaScripts/Main.lua.bytes", "LuaScripts/lib/helper.lua.bytes"):
        c.add("script archive entry %s is reported while unpacking" % name, "UNZIP_0:" + name in out)
    for name in ("Config/item.bytes", "Config/shop.bytes"):
        c.add("config archive entry %s is reported while unpacking" % name, "UNZIP_1:" + name in out)


def check_markers(c, built, persistent, hot):
    for n in (2, 4):
        c.add("flag_process_%d.bytes reads done" % n, read(os.path.join(persistent, "flag_process_%d.bytes" % n)) == b"done")
    c.add("test_ver.bytes holds the app version", read(os.path.join(persistent, "test_ver.bytes")) == oc.APP_VERSION.encode())

    vcom = read(os.path.join(hot, "vcom.bytes"), "r")
    try:
        table = oc.kv_parse(oc.record_decrypt(vcom, oc.Keys.encrypt_key)) if vcom else None
    except RuntimeError as e:
        table = "undecryptable: %s" % e
    want = {k: v for k, v in built["server_list"].items() if v and not k.endswith((".zip", "vres.bytes"))}
    c.add("stored vcom.bytes lists every server file with its digest", table == want, repr(table))
    if isinstance(table, dict):
        plain = oc.record_decrypt(vcom, oc.Keys.encrypt_key)
        c.add("stored vcom.bytes is in the written form (key = value, LF after each)",
              plain.endswith("\n") and all(re.fullmatch(r"[^=\s]([^=]*[^=\s])? = [^=\s]*", l) for l in plain[:-1].split("\n")),
              repr(plain[:80]))
    vres = read(os.path.join(hot, "vres.bytes"), "r")
    try:
        version = oc.record_decrypt(vres, oc.Keys.encrypt_key) if vres else None
    except RuntimeError as e:
        version = "undecryptable: %s" % e
    c.add("stored vres.bytes holds the server's resource version", version == built["res_version"], repr(version))


def marker_line(group=oc.USER_GROUP, token=True):
    return "%s item=shipped-item shop=\u4ef7-server-price extra=downloaded-module builtin=builtin-copy token=%s group=%s" % (
        oc.MARKER, "true" if token else "false", group)


def check_first_run(c, server, built, code, out):
    home = built["home"]
    persistent = os.path.join(home, "persistent")
    hot = os.path.join(persistent, "HotData", oc.PLATFORM)
    c.add("first run ends by the script's Application.Quit(0)", code == 0 and QUIT in out, "exit %s" % code)
    check_boot_files(c, server, built, persistent)
    check_login(c, server, home, out)
    check_update(c, server, built, hot, out)
    check_markers(c, built, persistent, hot)
    c.add("downloaded run settings reach the asset manager (mode 0 named, 2 true, yes false)",
          "****** InitManager:Local LocalConfig : True LocalRes :False" in out,
          next((l for l in out.splitlines() if "InitManager" in l), "no InitManager line"))
    c.add("first run wipes the hot data (no test_ver.bytes yet)", "****** Version Test: Clear" in out)
    c.add("console shows the Lua start", "------ Lua Start" in out)
    c.add("Main printed the marker with the config values", marker_line() in out,
          next((l for l in out.splitlines() if oc.MARKER in l), "no marker line"))
    # MD5String takes the text as ASCII, one "?" per character outside it; NetMD5 takes UTF-8.
    want = "OUTSIDE-DIGESTS ascii=%s utf8=%s text=sealed outside \u00e9 xxtea=xxtea outside aes=aes outside" % (
        oc.md5_hex(b"h?llo"), oc.md5_hex("h\u00e9llo".encode("utf-8")))
    c.add("script-facing MD5Tools, Rijndael, XXTEA and AES agree with outside values", want in out,
          next((l for l in out.splitlines() if "OUTSIDE-DIGESTS" in l), "no digest line"))
    secrets = [s for s in (oc.Keys.record_key, oc.Keys.encrypt_key, oc.Keys.aes_key, oc.Keys.xxtea_key,
                           oc.Keys.uc_secret, oc.Keys.uc_secret_builtin, oc.Keys.bundle_key) if s in out]
    c.add("no key or secret appears on the console", not secrets, "%d leaked" % len(secrets))


def check_second_run(c, server, built, code, out, before):
    fresh = server.log[before:]
    base = built["group_url"]
    c.add("second run ends by Application.Quit(0)", code == 0 and QUIT in out, "exit %s" % code)
    c.add("second run keeps the hot data of the same app version", "****** Version Test: Ignore" in out)
    c.add("second run unpacks nothing", "UNZIP_" not in out)
    fetched = [p for m, p, q in fresh if m == "GET" and p.startswith(base + "/")
               and not p.endswith(("/vapp.bytes", "/vres.bytes"))]
    c.add("second run, equal resource versions: no list and no file fetched", not fetched, repr(fetched))
    c.add("second run logs in again; a numeric result 0 is success",
          len([v for p, v in server.logins if v == "ok"]) == 2 and "------ Lua Start" in out)
    c.add("second run: Main printed the marker again", marker_line() in out)


def check_third_run(c, server, built, code, out, before):
    fresh = server.log[before:]
    app = "/cdn/" + oc.APP_VERSION
    base = built["group_url"]
    hot = os.path.join(built["home"], "persistent", "HotData", oc.PLATFORM)
    c.add("third run ends by Application.Quit(0)", code == 0 and QUIT in out, "exit %s" % code)
    for name in ("record_list.bytes", "test_inf.bytes"):
        asked = [m for m, p, q in fresh if p == app + "/" + name]
        c.add("absent %s: HEAD only, no GET" % name, asked == ["HEAD"], repr(asked))
    c.add("absent record: the stored record stays in force (its secret signs the login)",
          len([v for p, v in server.logins if v == "ok"]) == 3,
          repr([v for p, v in server.logins]))
    c.add("absent run settings: the stored settings stay in force",
          "****** InitManager:Local LocalConfig : True LocalRes :False" in out)
    fetched = sorted(p[len(base) + 1:] for m, p, q in fresh if m == "GET" and p.startswith(base + "/")
                     and not p.endswith(("/vapp.bytes", "/vres.bytes", "/vcom.bytes")))
    c.add("update fetches exactly the one changed file", fetched == sorted(built["changed"]), repr(fetched))
    for name, data in built["changed"].items():
        c.add("hot data holds the new %s" % name, read(os.path.join(hot, name)) == data)
    c.add("a file dropped from the list is deleted", not os.path.exists(os.path.join(hot, built["gone"])))
    check_markers(c, built, os.path.join(built["home"], "persistent"), hot)
    c.add("third run: Main printed the marker again", marker_line() in out)


def scenario(args, server, c, name, mutate, check, secret=oc.Keys.uc_secret, settings_first=False, reply=None):
    """One more first start in a home of its own, against content changed by
    `mutate`. A start that stops at a notice is ended by its quit button."""
    built = oc.build(os.path.join(args.work, name), "http://127.0.0.1:%d" % server.port, args.base_package)
    mutate(built)
    server.root = built["server_root"]
    server.uc_secret, server.settings_first = secret, settings_first
    server.settings_sent.clear()
    server.settings_stored = (os.path.join(built["home"], "persistent", "test_inf.bytes"),
                              built["settings"].encode("utf-8"))
    usual_reply = server.login_reply
    server.login_reply = reply or usual_reply
    before = len(server.log)
    try:
        code, out = run_host(args, built, name, clicks=("btn_login", "btn_left"))
    finally:
        server.uc_secret, server.settings_first, server.login_reply = oc.Keys.uc_secret, False, usual_reply
    c.add("%s: the run ends without a crash" % name, code == 0,
          "exit %s, last line %r" % (code, out.rstrip().splitlines()[-1] if out.strip() else ""))
    check(c, built, server.log[before:], code, out)


def digest_is_only_compared(built):
    # The list's digest is any text the pipeline chose; here a 32-digit hex
    # value that is not the MD5 of the file's bytes (it is the digest of its name).
    oc.rewrite_server_list(built, {"Sprite/hero.png": oc.md5_hex(b"Sprite/hero.png")})


def check_digest_is_only_compared(c, built, log, code, out):
    hot = os.path.join(built["home"], "persistent", "HotData", oc.PLATFORM)
    c.add("digest: a 32-hex digest that is not the bytes' MD5 is still installed",
          read(os.path.join(hot, "Sprite/hero.png")) == built["server_files"]["Sprite/hero.png"]
          and marker_line() in out,
          next((l for l in out.splitlines() if "hero.png" in l and ("#" in l or "error" in l)), "no error line"))


def file_missing_on_server(built):
    os.remove(os.path.join(built["group_dir"], "Sprite/hero.png"))


def check_file_missing_on_server(c, built, log, code, out):
    persistent = os.path.join(built["home"], "persistent")
    hot = os.path.join(persistent, "HotData", oc.PLATFORM)
    c.add("missing file: the download failure is reported", "###### Downloading Failed" in out)
    c.add("missing file: the resource version is not saved", not os.path.exists(os.path.join(hot, "vres.bytes")))
    c.add("missing file: the script program does not start", oc.MARKER not in out and "------ Lua Start" not in out)
    vcom = read(os.path.join(hot, "vcom.bytes"), "r")
    table = oc.kv_parse(oc.record_decrypt(vcom, oc.Keys.encrypt_key)) if vcom else {}
    c.add("missing file: the stored list does not claim the missing file",
          table.get("Sprite/hero.png") != built["server_list"]["Sprite/hero.png"], repr(table.get("Sprite/hero.png")))
    c.add("missing file: the quit button ends the run", QUIT.split(",")[0] in out)


def app_moved(built):
    oc.rewrite_server_file(built, "vapp.bytes", oc.vfile("OpenUrl:http://127.0.0.1:9/store"))


def check_app_moved(c, built, log, code, out):
    asked = [p for m, p, q in log if p.endswith("/vres.bytes") or p.endswith("/vcom.bytes")]
    c.add("OpenUrl: the update stops before the resource version", not asked, repr(asked))
    c.add("OpenUrl: the script program does not start", "------ Lua Start" not in out)
    c.add("OpenUrl: the quit button ends the run", QUIT.split(",")[0] in out)


def version_pair(local, server_version):
    def mutate(built):
        oc.rewrite_shipped_file(built, "vres.bytes", oc.vfile(local))
        oc.rewrite_server_file(built, "vres.bytes", oc.vfile(server_version))
    return mutate


def check_updates(label):
    def check(c, built, log, code, out):
        fetched = [p for m, p, q in log if p == built["group_url"] + "/vcom.bytes"]
        c.add("%s: the update runs and the program starts" % label, fetched and marker_line() in out,
              "list fetched %d time(s)" % len(fetched))
    return check


def wrapped_version_files(built):
    for name in ("vapp.bytes", "vres.bytes", "vcom.bytes"):
        path = os.path.join(built["group_dir"], name)
        oc.rewrite_server_file(built, name, oc.wrapped(read(path, "r")))


def run_until(args, built, label, done, grace=1.0):
    """Runs cove-host until `done()` holds (bounded by the time-out), lets it
    go on for `grace` seconds to show what it does next, then stops it."""
    cmd = [args.host, "--app-home", built["home"], "--package", built["package"],
           "--frames", str(args.frames), "--fast", "--click", "btn_login"]
    log_path = os.path.join(args.work, "console-%s.log" % label)
    with open(log_path, "wb") as log:
        proc = subprocess.Popen(cmd, stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + args.timeout
        while not done() and proc.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(grace)
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
    print("%s: stopped, console in %s" % (label, log_path))


def check_bad_signature(args, server, c):
    """The record the server hands out names a secret the user centre does not
    accept: the login must be refused and the update must not start."""
    built = oc.build(os.path.join(args.work, "bad-signature"), "http://127.0.0.1:%d" % server.port, args.base_package)
    server.root = built["server_root"]
    before_logins, before = len(server.logins), len(server.log)
    server.uc_secret = "another-secret-than-the-records"
    try:
        run_until(args, built, "bad-signature", lambda: len(server.logins) > before_logins)
    finally:
        server.uc_secret = oc.Keys.uc_secret
    verdicts = [v for p, v in server.logins[before_logins:]]
    c.add("bad signature: the user centre refuses the login", verdicts and set(verdicts) == {"bad signature"},
          repr(verdicts))
    asked = [p for m, p, q in server.log[before:] if p.startswith(built["group_url"])]
    c.add("bad signature: a refused login starts no update", not asked, repr(asked))


def unreadable_stored_record(built):
    # A stored record under another key, and none on the server to replace it.
    stale = oc.record_encrypt(oc.record_json("http://127.0.0.1:9", "x" * 32), "another-key-of-sixteen-or-more!!")
    os.makedirs(os.path.join(built["home"], "persistent"), exist_ok=True)
    with open(os.path.join(built["home"], "persistent", "record_list.bytes"), "w") as f:
        f.write(stale)
    os.remove(os.path.join(built["app_dir"], "record_list.bytes"))


def check_unreadable_stored_record(c, built, log, code, out):
    c.add("stored record under another key: the error names the stored copy (state 1)", "record_list error :1" in out,
          next((l for l in out.splitlines() if "record_list error" in l), "no record_list error line"))
    c.add("stored record under another key: it is deleted",
          not os.path.exists(os.path.join(built["home"], "persistent", "record_list.bytes")))
    c.add("stored record under another key: the built-in record's keys and secret carry the start",
          marker_line() in out)


def odd_but_valid_list(built):
    # Key-value text as a careless tool writes it: blanks around keys, text
    # after a second "=", an empty line, a line without "=", and a repeated
    # key (the first one counts).
    lines = ["  %s   =   %s  " % kv for kv in sorted(built["server_list"].items())]
    lines[0] += "= whatever follows a second equals sign"
    lines[1:1] = ["", "this line has no equals sign", "Sprite/hero.png = " + "f" * 32]
    lines.insert(0, "Sprite/hero.png=" + built["server_list"]["Sprite/hero.png"])
    oc.rewrite_server_file(built, "vcom.bytes", oc.vfile("\r\n".join(lines)))


def check_odd_but_valid_list(c, built, log, code, out):
    check_updates("list with blanks, a bad line and a repeated key")(c, built, log, code, out)
    c.add("odd list: the bad line and the repeat are reported",
          "###### KVTextData Err KV in line : 3 str : this line has no equals sign" in out
          and "###### KVTextData Same KV in line : 4 str : Sprite/hero.png = " + "f" * 32 in out)
    hot = os.path.join(built["home"], "persistent", "HotData", oc.PLATFORM)
    vcom = read(os.path.join(hot, "vcom.bytes"), "r")
    table = oc.kv_parse(oc.record_decrypt(vcom, oc.Keys.encrypt_key)) if vcom else {}
    first = sorted(built["server_list"])[0]
    c.add("odd list: a value ends at the second equals sign", table.get(first) == built["server_list"][first],
          repr(table.get(first)))


def check_settings_first(c, built, log, code, out):
    c.add("settings answered first: the boot counts 1 first", "****** DoStartGame:1\n" in out.replace("\r", "")
          and "****** DoStartGame:1000" not in out)
    c.add("settings answered first: the record that arrives later is in force", marker_line() in out)


def check_content_moved(label):
    def check(c, built, log, code, out):
        asked = {p for m, p, q in log if p.startswith(built["group_url"] + "/")}
        c.add("%s: version files and resources come from there" % label,
              built["group_url"] + "/vcom.bytes" in asked and marker_line() in out, repr(sorted(asked)[:3]))
    return check


def check_no_group(c, built, log, code, out):
    c.add("reply without token or group: the update reads group 0's directory", marker_line("0", False) in out,
          next((l for l in out.splitlines() if oc.MARKER in l), "no marker line"))


def check_empty_sign(c, built, log, code, out):
    c.add("empty script sign text: every module counts as sealed and loads", marker_line() in out,
          next((l for l in out.splitlines() if "error" in l.lower() and "lua" in l.lower()), "no marker line"))


def empty_sign_scenario(args, server, c):
    usual = oc.Keys.xxtea_sign
    oc.Keys.xxtea_sign = ""
    try:
        scenario(args, server, c, "empty-sign", lambda built: None, check_empty_sign)
    finally:
        oc.Keys.xxtea_sign = usual


def check_close_notice(args, server, c):
    built = oc.build(os.path.join(args.work, "close-notice"), "http://127.0.0.1:%d" % server.port, args.base_package)
    oc.rewrite_server_file(built, "vapp.bytes", oc.vfile("CloseNotice:Closed for a while"))
    server.root = built["server_root"]
    before = len(server.log)
    vapp = built["group_url"] + "/vapp.bytes"
    run_until(args, built, "close-notice", lambda: any(p == vapp for m, p, q in server.log[before:]))
    asked = [p for m, p, q in server.log[before:] if p.startswith(built["group_url"]) and p != vapp]
    c.add("CloseNotice: the update stops after the app version", not asked, repr(asked))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--host", required=True)
    ap.add_argument("--base-package", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--frames", type=int, default=200000000)
    ap.add_argument("--timeout", type=float, default=60.0)
    args = ap.parse_args()
    for tool in ("openssl",):
        if shutil.which(tool) is None:
            print("SKIPPED: the %s command line is needed (scripts/install-deps)" % tool)
            return 77
    oc.self_check()
    outside_server.self_check()

    server = OutsideServer()
    server.start()
    try:
        built = oc.build(args.work, "http://127.0.0.1:%d" % server.port, args.base_package)
        server.root = built["server_root"]
        server.uc_secret = oc.Keys.uc_secret
        server.uc_channel = oc.Keys.uc_channel
        server.file_delay = 0.05
        server.login_reply = {"info": {"result": "0"}, "data": {"token": oc.LOGIN_TOKEN, "userGroup": oc.USER_GROUP}}

        c = Checks(KNOWN_MISMATCHES)
        code, out = run_host(args, built, "first-run")
        # Later logins answer with the number 0, which counts as success too.
        server.login_reply = {"info": {"result": 0}, "data": {"token": oc.LOGIN_TOKEN, "userGroup": oc.USER_GROUP}}
        check_first_run(c, server, built, code, out)
        before = len(server.log)
        code, out = run_host(args, built, "second-run")
        check_second_run(c, server, built, code, out, before)

        oc.publish_update(built)
        before = len(server.log)
        code, out = run_host(args, built, "third-run")
        check_third_run(c, server, built, code, out, before)

        scenario(args, server, c, "digest", digest_is_only_compared, check_digest_is_only_compared)
        scenario(args, server, c, "missing-file", file_missing_on_server, check_file_missing_on_server)
        scenario(args, server, c, "open-url", app_moved, check_app_moved)
        # Resource versions: integers compare as numbers, dotted ones place by place.
        scenario(args, server, c, "version-9-12", version_pair("9", "12"), check_updates("local 9, server 12"))
        scenario(args, server, c, "version-places", version_pair("2.1.0", "1.2.0"),
                 check_updates("local 2.1.0, server 1.2.0 (second place lower locally)"))
        scenario(args, server, c, "wrapped-base64", wrapped_version_files,
                 check_updates("version files in line-wrapped Base64"))
        scenario(args, server, c, "stale-record", unreadable_stored_record, check_unreadable_stored_record,
                 secret=oc.Keys.uc_secret_builtin)
        scenario(args, server, c, "odd-list", odd_but_valid_list, check_odd_but_valid_list)
        scenario(args, server, c, "settings-first", lambda built: None, check_settings_first, settings_first=True)
        base_url = "http://127.0.0.1:%d" % server.port

        def moved_ftp(built):
            oc.serve_record(built, base_url, "/cdn2")
            oc.move_content(built, "/cdn2", oc.APP_VERSION)
        scenario(args, server, c, "moved-ftp", moved_ftp, check_content_moved("the downloaded record moves \"ftp\""))

        def content_version(built):
            # The content directory is named by the local vapp.bytes, not by the app's version.
            oc.rewrite_shipped_file(built, "vapp.bytes", oc.vfile("3.2.0"))
            oc.move_content(built, "/cdn", "3.2.0")
        scenario(args, server, c, "content-version", content_version,
                 check_content_moved("shipped vapp.bytes names 3.2.0"))
        scenario(args, server, c, "no-group", lambda built: oc.move_group(built, "0"), check_no_group,
                 reply={"info": {"result": "0"}, "data": {}})
        empty_sign_scenario(args, server, c)
        check_close_notice(args, server, c)
        check_bad_signature(args, server, c)
    finally:
        server.stop()
    bad = c.report()
    print("outside party: %s" % ("all checks hold" if bad == 0 else "%d check(s) failed" % bad))
    return 0 if bad == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
