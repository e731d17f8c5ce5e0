"""Content written the way an outside content pipeline would write it.

Everything here is derived from the written formats alone: the record and
version-file cipher (AES, ECB, PKCS#7, carried as Base64), the config-table
cipher (AES-128, ECB, zero padding, key text cut or zero-padded to 16 bytes),
the script cipher (XXTEA behind a sign header, with a trailing length word),
key-value text and lowercase hexadecimal MD5 digests. AES itself comes from
the openssl command line; nothing here reads or runs Cove's own tools.
"""

import base64
import hashlib
import io
import json
import os
import shutil
import struct
import subprocess
import zipfile

MASK = 0xFFFFFFFF
DELTA = 0x9E3779B9


# ---------------------------------------------------------------- ciphers

def _openssl(args, data):
    done = subprocess.run(["openssl", "enc"] + args, input=data, capture_output=True, check=False)
    if done.returncode != 0:
        raise RuntimeError("openssl enc failed: " + done.stderr.decode(errors="replace"))
    return done.stdout


def _aes_ecb_name(key):
    bits = {16: 128, 24: 192, 32: 256}.get(len(key))
    if bits is None:
        raise ValueError("an AES key is 16, 24 or 32 bytes")
    return "-aes-%d-ecb" % bits


def record_encrypt(text, key_text):
    """Base64 of AES-ECB with PKCS#7 padding under the key text's UTF-8 bytes."""
    key = key_text.encode("utf-8")
    raw = _openssl([_aes_ecb_name(key), "-K", key.hex(), "-nosalt"], text.encode("utf-8"))
    return base64.b64encode(raw).decode("ascii")


def record_decrypt(b64_text, key_text):
    key = key_text.encode("utf-8")
    raw = base64.b64decode(b64_text.strip())
    return _openssl(["-d", _aes_ecb_name(key), "-K", key.hex(), "-nosalt"], raw).decode("utf-8")


def sixteen_key_bytes(key_text):
    """Key text to 16 bytes: UTF-8, cut to 16 or padded with zero bytes."""
    key = key_text.encode("utf-8")[:16]
    return key + b"\0" * (16 - len(key))


def config_encrypt(data, key_text):
    """AES-128 ECB with zero padding: ceil(len/16) blocks, the last zero-filled."""
    if not data:
        return b""
    padded = data + b"\0" * (-len(data) % 16)
    return _openssl(["-aes-128-ecb", "-K", sixteen_key_bytes(key_text).hex(), "-nosalt", "-nopad"], padded)


def config_decrypt(data, key_text):
    plain = _openssl(["-d", "-aes-128-ecb", "-K", sixteen_key_bytes(key_text).hex(), "-nosalt", "-nopad"],
                     data + b"\0" * (-len(data) % 16))
    tail = plain[-16:]
    zeros = len(tail) - len(tail.rstrip(b"\0"))
    return plain[:len(plain) - zeros]


def _mx(total, y, z, p, e, k):
    left = (((z >> 5) ^ (y << 2) & MASK) + ((y >> 3) ^ (z << 4) & MASK)) & MASK
    right = ((total ^ y) + (k[(p & 3) ^ e] ^ z)) & MASK
    return left ^ right


def _xxtea_encrypt_words(v, k):
    n = len(v)
    if n == 0:
        return v
    z = v[n - 1]
    total = 0
    for _ in range(6 + 52 // n):
        total = (total + DELTA) & MASK
        e = (total >> 2) & 3
        for p in range(n):
            y = v[(p + 1) % n]
            v[p] = (v[p] + _mx(total, y, z, p, e, k)) & MASK
            z = v[p]
    return v


def _xxtea_decrypt_words(v, k):
    n = len(v)
    if n < 2:
        return v
    total = ((6 + 52 // n) * DELTA) & MASK
    y = v[0]
    while total != 0:
        e = (total >> 2) & 3
        for p in range(n - 1, -1, -1):
            z = v[(p - 1) % n]
            v[p] = (v[p] - _mx(total, y, z, p, e, k)) & MASK
            y = v[p]
        total = (total - DELTA) & MASK
    return v


def _words(data):
    data = data + b"\0" * (-len(data) % 4)
    return list(struct.unpack("<%dI" % (len(data) // 4), data))


def xxtea_encrypt(data, sign_text, key_text):
    """Sign header, then XXTEA over the little-endian data words plus a length word."""
    if not data:
        return data
    key = list(struct.unpack("<4I", sixteen_key_bytes(key_text)))
    v = _xxtea_encrypt_words(_words(data) + [len(data)], key)
    return sign_text.encode("utf-8") + struct.pack("<%dI" % len(v), *v)


def xxtea_decrypt(data, sign_text, key_text):
    head = sign_text.encode("utf-8")
    if not data.startswith(head):
        return data
    key = list(struct.unpack("<4I", sixteen_key_bytes(key_text)))
    v = _xxtea_decrypt_words(_words(data[len(head):]), key)
    return struct.pack("<%dI" % len(v), *v)[:v[-1]]


def md5_hex(data):
    return hashlib.md5(data).hexdigest()


def kv_text(pairs):
    """The written key-value form: key " = " value and a line feed per entry."""
    return "".join("%s = %s\n" % (k, v) for k, v in pairs)


def kv_parse(text):
    table = {}
    for line in text.replace("\r\n", "\n").split("\n"):
        if line and "=" in line:
            key, value = line.split("=")[0:2]
            table.setdefault(key.strip(), value.strip())
    return table


def self_check():
    """Known answers for the ciphers, so that a wrong generator cannot pass as a wrong runtime."""
    fips = _openssl(["-aes-128-ecb", "-K", bytes(range(16)).hex(), "-nosalt", "-nopad"],
                    bytes.fromhex("00112233445566778899aabbccddeeff"))
    assert fips.hex() == "69c4e0d86a7b0430d8cdb78070b4c55a", "openssl AES-128 known answer"
    # Published XXTEA vector: zero key, two zero words.
    assert _xxtea_encrypt_words([0, 0], [0, 0, 0, 0]) == [0x053704AB, 0x575D8C80], "XXTEA known answer"
    for sample in (b"x", b"abcd", b"print('hi')\n" * 7):
        sealed = xxtea_encrypt(sample, "SIG", "k")
        assert len(sealed) == 3 + 4 * (-(-len(sample) // 4) + 1)
        assert xxtea_decrypt(sealed, "SIG", "k") == sample
    assert len(config_encrypt(b"a" * 17, "k")) == 32
    assert config_decrypt(config_encrypt(b"ab\0\0\0", "k"), "k") == b"ab"
    assert record_decrypt(record_encrypt("t\u00e9xt", "0123456789abcdef"), "0123456789abcdef") == "t\u00e9xt"


# ---------------------------------------------------------------- the content

class Keys:
    """Every key of this outside build. Odd lengths on purpose: the script key is
    short (zero-padded to 16) and the config key long (cut to 16)."""
    record_key = "outside-party-record-key-32bytes"          # 32 bytes: AES-256 record
    encrypt_key = "vers-file-key-24-bytes!!"                 # 24 bytes: AES-192 version files
    aes_key = "config-table-key-is-long"                     # 24 bytes, used as its first 16
    xxtea_sign = "OUTSIDE#"
    xxtea_key = "lua-key-12by"                               # 12 bytes, padded with zeros
    bundle_key = "bndlkey8"
    uc_channel = "c0ffee00c0ffee00c0ffee00c0ffee00"
    uc_secret_builtin = "1111aaaa1111aaaa1111aaaa1111aaaa"  # in the shipped record only
    uc_secret = "5ec7e75ec7e75ec7e75ec7e75ec7e75e"          # in the record the server hands out


PACKAGE_ID = "org.outside.mergecheck"
APP_VERSION = "3.2.1"
PLATFORM = "Android"
USER_GROUP = "7"
LOGIN_TOKEN = "game-token-from-outside"
MARKER = "OUTSIDE-MAIN-RAN"


def record_json(base_url, uc_secret, content_path="/cdn"):
    def endpoint(path, channel, secret, sign, flag):
        return {"channel": channel, "secret": secret, "url": base_url + path, "sign": sign, "flag": flag}

    def servers(prefix, secret):
        return {
            "1": endpoint(prefix + "/sdk", "0123456789abcdef0123456789abcdef", "fedcba9876543210fedcba9876543210", "", 0),
            "2": endpoint(prefix + "/aux", "", "", "", 1),
            "3": endpoint(prefix + "/uc", Keys.uc_channel, secret, "", 0),
            "4": endpoint(prefix + "/gs", "", "", "gamesign123", 1001),
        }

    section = {
        "ftp": base_url + content_path,
        "encrypt_key_ab": Keys.bundle_key,
        "xxtea_sign": Keys.xxtea_sign,
        "xxtea_key": Keys.xxtea_key,
        "aes_key": Keys.aes_key,
        "encrypt_key": Keys.encrypt_key,
        "ignored_member": {"any": ["thing"]},
        # The run settings pick selector "1"; selector "0" leads nowhere.
        "server_info": {"0": servers("/not-this-one", "x" * 32), "1": servers("", uc_secret)},
    }
    return json.dumps({"com.someone.else": {"ftp": "http://0.0.0.0"}, PACKAGE_ID: section})


def lua_module(source):
    return xxtea_encrypt(source.encode("utf-8"), Keys.xxtea_sign, Keys.xxtea_key)


def config_table(rows):
    return config_encrypt(json.dumps(rows, ensure_ascii=False).encode("utf-8"), Keys.aes_key)


def config_table_exact(rows, size):
    text = json.dumps(rows).encode("utf-8")
    assert len(text) <= size
    return config_encrypt(text + b" " * (size - len(text)), Keys.aes_key)


MAIN_LUA = r'''
local helper = require("lib.helper")
local extra = require("Extra")
local json = require("rapidjson")

local function cell(file, id, column)
  local text = AssetManager.Instance:LoadConfigSync(file)
  if text == nil then return "missing" end
  local rows = json.decode(text)
  for _, row in ipairs(rows) do
    if tostring(row.id) == tostring(id) then return tostring(row[column]) end
  end
  return "no-row"
end

function Main()
  print(helper.tag("MARKER") .. " item=" .. cell("item.bytes", 101, "value")
        .. " shop=" .. cell("shop.bytes", 7, "price")
        .. " extra=" .. extra.word
        .. " builtin=" .. cell("Config/plain_only.bytes", "a", "value")
        .. " token=" .. tostring(Game.Instance:GetToken() == "TOKEN")
        .. " group=" .. tostring(Game.Instance:GetGroup()))
  -- The script-facing digests and text cipher, against values computed outside.
  local ok, err = pcall(function()
    print("OUTSIDE-DIGESTS ascii=" .. MD5Tools.MD5String("h\u{e9}llo")
          .. " utf8=" .. MD5Tools.NetMD5("h\u{e9}llo")
          .. " text=" .. Rijndael.Instance:DecryptBase64("@TEXT@", nil)
          .. " xxtea=" .. tostring(XXTEA.Instance:Decrypt("@XXTEA@"))
          .. " aes=" .. AES.Instance:DecryptToStr("@AES@"))
  end)
  if not ok then print("OUTSIDE-DIGESTS failed: " .. tostring(err)) end
  Application.Quit(0)
end
'''.replace("MARKER", MARKER).replace("TOKEN", LOGIN_TOKEN).replace(
    "@TEXT@", record_encrypt("sealed outside \u00e9", Keys.encrypt_key)).replace(
    "@XXTEA@", "".join("\\x%02x" % b for b in xxtea_encrypt(b"xxtea outside", Keys.xxtea_sign, Keys.xxtea_key))).replace(
    "@AES@", "".join("\\x%02x" % b for b in config_encrypt(b"aes outside", Keys.aes_key)))

HELPER_LUA = '''-- shipped as plain source: loads unchanged
local M = {}
function M.tag(s) return s end
return M
'''

EXTRA_LUA = 'return { word = "downloaded-module" }\n'


def _zip(entries, directories=(), stored=()):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for d in directories:
            z.writestr(zipfile.ZipInfo(d), b"")
        for name, data in entries.items():
            z.writestr(name, data, zipfile.ZIP_STORED if name in stored else zipfile.ZIP_DEFLATED)
    return out.getvalue()


def _write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def vfile(text):
    return record_encrypt(text, Keys.encrypt_key)


def build(work, base_url, base_package):
    """Writes WORK/package, WORK/home and WORK/server. Returns what the checks expect."""
    package = os.path.join(work, "package")
    home = os.path.join(work, "home")
    server = os.path.join(work, "server")

    # The archives' contents: one table (and one stale table) for good, scripts that stay.
    scripts = {
        "LuaScripts/Main.lua.bytes": lua_module(MAIN_LUA),
        # Plain source loads as it is, unless the sign text is empty: then every file counts as sealed.
        "LuaScripts/lib/helper.lua.bytes": lua_module(HELPER_LUA) if not Keys.xxtea_sign else HELPER_LUA.encode("utf-8"),
    }
    configs = {
        # Plaintext of exactly 80 bytes: no padding block, nothing to strip.
        "Config/item.bytes": config_table_exact([{"id": 101, "value": "shipped-item"}, {"id": "102", "value": "x"}], 80),
        "Config/retired.bytes": config_table([{"id": 2}]),
        "Config/shop.bytes": config_table([{"id": 7, "price": "old-price"}]),
        "Config/obsolete.bytes": config_table([{"id": 1}]),
    }
    shipped = dict(scripts)
    shipped.update(configs)

    # What the content server changes: a new script, a new table version, two resources.
    changed = {
        "LuaScripts/Extra.lua.bytes": lua_module(EXTRA_LUA),
        "Config/shop.bytes": config_table([{"id": 7, "price": "\u4ef7-server-price"}]),
        "Sprite/hero.png": b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 3,
        "Sprite/deep/nested/blob.bin": os.urandom(70000),
        "Sprite/h\u00e9ros 2.png": b"a name with a blank and an accent",
    }
    # Enough files that the downloader has to queue them.
    changed.update({"Atlas/tile_%02d.bytes" % i: b"tile %d " % i * (i + 1) for i in range(12)})
    server_files = {k: v for k, v in shipped.items() if k not in ("Config/obsolete.bytes", "Config/retired.bytes")}
    server_files.update(changed)
    server_list = [(name, md5_hex(data)) for name, data in sorted(server_files.items())]
    # Ignored names in a list are never fetched; an empty digest retires a file.
    # Ignored names are matched by how a path ends, so "Sprite/oldvres.bytes" is one too.
    server_list += [("LuaScripts.zip", "0" * 32), ("Config/retired.bytes", ""),
                    ("Sprite/oldvres.bytes", md5_hex(b"never fetched"))]
    shipped_list = [(name, md5_hex(data)) for name, data in sorted(shipped.items())]

    # --- the package (layout: docs/package.md)
    if os.path.exists(work):
        shutil.rmtree(work)
    # Cove's shell templates (UI root, login, update screen, message box) and
    # localisation tables come with its base package; the scene and template
    # file formats are the engine's own, not content formats under test.
    shutil.copytree(os.path.join(base_package, "Resources"), os.path.join(package, "Resources"))
    _write(os.path.join(package, "build_settings.json"), json.dumps({
        "first_scene": "Scenes/Boot.scene", "package_identifier": PACKAGE_ID,
        "app_version": APP_VERSION, "platform": PLATFORM}))
    # The shell hangs its UI root under the scene node "Entity".
    _write(os.path.join(package, "Scenes/Boot.scene"), json.dumps({"nodes": [
        {"name": "Entity"},
        {"name": "Static_Curves", "components": [{"type": "AniCurves", "fields": {
            "m_Curves": [{"keys": [[0, 0, 0, 1], {"time": 1, "value": 1, "inTangent": 1}]}]}}]},
        {"name": "Boot", "components": [{"type": "App", "fields": {
            "m_KeyRecordFile": {"secret": "record_key"}, "m_ResourcesMode": 2, "m_UrlID": 0,
            "m_IsSDK": False, "m_VtResolution": [1080, 1920], "m_IsSDKRelease": False,
            "m_IsSimLocalRes": True}}]}]}))
    builtin_record = record_encrypt(record_json(base_url, Keys.uc_secret_builtin), Keys.record_key)
    # The built-in text resource "Config/record_list" is this file (docs/package.md).
    _write(os.path.join(package, "Resources/Config/record_list.bytes"), builtin_record)
    # A table with no hot-update file falls back to the built-in plain-text copy.
    _write(os.path.join(package, "Resources/Config/plain_only.bytes"), json.dumps([{"id": "a", "value": "builtin-copy"}]))
    hot = os.path.join(package, "StreamingAssets/HotData", PLATFORM)
    _write(os.path.join(hot, "LuaScripts.zip"), _zip(scripts, directories=["LuaScripts/", "LuaScripts/lib/"],
                                                           stored=["LuaScripts/lib/helper.lua.bytes"]))
    _write(os.path.join(hot, "Config.zip"), _zip(configs))
    _write(os.path.join(hot, "vapp.bytes"), vfile(APP_VERSION))
    _write(os.path.join(hot, "vres.bytes"), vfile("1.0.3"))
    # The shipped list in another valid spelling: CR LF line ends, no blanks around "=".
    _write(os.path.join(hot, "vcom.bytes"), vfile("".join("%s=%s\r\n" % kv for kv in shipped_list)))

    # --- the operator's app home: the record key as a secret (docs/package.md)
    _write(os.path.join(home, "secrets.json"), json.dumps({"record_key": Keys.record_key}))
    os.chmod(os.path.join(home, "secrets.json"), 0o600)  # hosts refuse one that others may read

    # --- the content server's tree
    served_record = record_encrypt(record_json(base_url, Keys.uc_secret), Keys.record_key)
    # Observable through the asset manager's start line (the mode named is the
    # one asked for, 0 Local; 2 reads as true, "yes" as 0) and the login's
    # endpoint (selector 1); "is_sdk = -1" changes nothing.
    settings = "res_mode = 0\r\nis_local_config = 2\r\nis_local_res = yes\r\nurl_id = 1\r\nis_sdk = -1\r\n"
    root = os.path.join(server, "cdn", APP_VERSION)
    _write(os.path.join(root, "record_list.bytes"), served_record)
    _write(os.path.join(root, "test_inf.bytes"), settings)
    group_dir = os.path.join(root, USER_GROUP, PLATFORM)
    _write(os.path.join(group_dir, "vapp.bytes"), vfile(APP_VERSION))
    _write(os.path.join(group_dir, "vres.bytes"), vfile("1.0.4"))
    _write(os.path.join(group_dir, "vcom.bytes"), vfile(kv_text(server_list)))
    for name, data in server_files.items():
        _write(os.path.join(group_dir, name), data)
    _write(os.path.join(group_dir, "Sprite/oldvres.bytes"), b"never fetched")

    return {
        "group_dir": group_dir, "app_dir": root,
        "package": package, "home": home, "server_root": server,
        "served_record": served_record, "settings": settings,
        "shipped": shipped, "changed": changed, "server_files": server_files,
        "server_list": dict(server_list), "group_url": "/cdn/%s/%s/%s" % (APP_VERSION, USER_GROUP, PLATFORM),
        "res_version": "1.0.4",
    }


def publish_update(built):
    """A later content update: one resource changes, one leaves the list, and
    the record and run settings are taken off the server."""
    group_dir = built["group_dir"]
    changed = {"Sprite/hero.png": b"\x89PNG\r\n\x1a\n second edition " + os.urandom(300)}
    files = dict(built["server_files"])
    files.update(changed)
    gone = "Sprite/deep/nested/blob.bin"
    del files[gone]
    os.remove(os.path.join(group_dir, gone))
    for name, data in changed.items():
        _write(os.path.join(group_dir, name), data)
    listing = [(name, md5_hex(data)) for name, data in sorted(files.items())]
    _write(os.path.join(group_dir, "vcom.bytes"), vfile(kv_text(listing)))
    _write(os.path.join(group_dir, "vres.bytes"), vfile("1.0.5"))
    for name in ("record_list.bytes", "test_inf.bytes"):
        os.remove(os.path.join(built["app_dir"], name))
    built.update(server_files=files, server_list=dict(listing), changed=changed, gone=gone, res_version="1.0.5")


def rewrite_server_file(built, name, text):
    _write(os.path.join(built["group_dir"], name), text)


def rewrite_server_list(built, digests):
    listing = dict(built["server_list"])
    listing.update(digests)
    rewrite_server_file(built, "vcom.bytes", vfile(kv_text(sorted(listing.items()))))
    built["server_list"] = listing


def rewrite_shipped_file(built, name, text):
    _write(os.path.join(built["package"], "StreamingAssets/HotData", PLATFORM, name), text)


def wrapped(b64_text, width=64):
    """Base64 as line-wrapping encoders write it (openssl base64, MIME)."""
    return "".join(b64_text[i:i + width] + "\n" for i in range(0, len(b64_text), width))


def move_group(built, group):
    """Serves the version files and resources under another user group."""
    old = built["group_dir"]
    new = os.path.join(built["app_dir"], group, PLATFORM)
    os.makedirs(os.path.dirname(new), exist_ok=True)
    shutil.move(old, new)
    built["group_dir"] = new
    built["group_url"] = "/cdn/%s/%s/%s" % (APP_VERSION, group, PLATFORM)


def move_content(built, content_path, app_version):
    """Moves the version files and resources to CONTENT_PATH/APP_VERSION/group/platform."""
    new = os.path.join(built["server_root"], content_path.strip("/"), app_version, USER_GROUP, PLATFORM)
    os.makedirs(os.path.dirname(new), exist_ok=True)
    shutil.move(built["group_dir"], new)
    built["group_dir"] = new
    built["group_url"] = "%s/%s/%s/%s" % (content_path, app_version, USER_GROUP, PLATFORM)


def serve_record(built, base_url, content_path):
    record = record_encrypt(record_json(base_url, Keys.uc_secret, content_path), Keys.record_key)
    _write(os.path.join(built["app_dir"], "record_list.bytes"), record)
    built["served_record"] = record
