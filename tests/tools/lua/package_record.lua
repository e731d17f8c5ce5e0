-- Run by cove-lua --package: the package's record has installed its keys
-- before this file runs. Arguments: the plain text of the config table
-- "item.bytes" (encrypted with the record's config key in the hot-data
-- folder), a version text under the record's text key and its plain text,
-- and the record's script-file sign.
local tablePlain, versionCipher, versionPlain, scriptSign = arg[1], arg[2], arg[3], arg[4]

-- A config table decrypts through the asset manager with the record's key.
local assets = AssetManager.Instance
assets:Init(AssetManager.ResourceMode.Internet, false, false, true, false, true, false)
local text = assets:LoadConfigSync("item.bytes")
assert(text == tablePlain, "config table: " .. tostring(text))

-- The text cipher and the script cipher carry the record's keys too.
local version, why = Rijndael.Instance:DecryptBase64(versionCipher)
assert(version == versionPlain, why)
local sealed = XXTEA.Encrypt("return 1")
assert(sealed:sub(1, #scriptSign) == scriptSign, "the record's script sign")

-- Keys are not readable from scripts.
assert(AES.Instance.GetKeyName == nil and Rijndael.Instance.GetKeyName == nil)

-- A script installs a key of its own and uses it.
local ok, err = AES.Instance:SetEncryptKey("game-own-key-16b")
assert(ok == true and err == nil, err)
local mine = assert(AES.Instance:Encrypt("saved by the game"))
assert(AES.Instance:DecryptToStr(mine) == "saved by the game")
assert(assets:LoadConfigSync("item.bytes") ~= tablePlain, "the table no longer reads under the game's key")
assert(AES.Instance:SetEncryptKey(nil) == false, "none is refused")

assert(XXTEA.SetEncryptKey("MYSIGN", "my-script-key-16") == true)
assert(XXTEA.Encrypt("x"):sub(1, 6) == "MYSIGN")
assert(Rijndael.Instance:SetEncryptKey("my-text-key-16by") == true)
assert(Rijndael.Instance:DecryptBase64(Rijndael.Instance:EncryptBase64("round")) == "round")
assert(Rijndael.Instance:DecryptBase64(versionCipher) ~= versionPlain)

Application.Quit(0)
