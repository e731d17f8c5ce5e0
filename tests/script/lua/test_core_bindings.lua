-- The core classes as scripts see them: values, or nil and the reason.
assert(MD5Tools.NetMD5("abc") == "900150983cd24fb0d6963f7d28e17f72")
assert(MD5Tools.MD5Bytes("") == "d41d8cd98f00b204e9800998ecf8427e")
assert(LogMan.LogLevel.ERROR == 8 and LogMan.LogLevel.CRITICAL == 32)
assert(LogMan.CurrentLogLevels == 63)
LogMan.CurrentLogLevels = LogMan.LogLevel.ERROR | LogMan.LogLevel.CRITICAL
assert(LogMan.CurrentLogLevels == 40)
LogMan.CurrentLogLevels = 63
local plain, err = AES.Instance:Encrypt("x")
assert(plain == nil and type(err) == "string", "no key installed: a reason, not an error")
assert(XXTEA.IsHasHeader("plain") == false)
local ok, msg = pcall(MD5Tools.NetMD5, {})
assert(not ok and msg:find("string expected, got table"), msg)
local enc, why = Rijndael.EncryptBytes("data", "0123456789abcdef")
assert(enc and #enc == 16, why)
assert(Rijndael.DecryptBytes(enc, "0123456789abcdef") == "data")
Application.Quit(0)
