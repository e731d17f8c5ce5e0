-- Smaller parts of the script surface: what the log and cipher bindings
-- accept, and how field sets convert and report.
local data = Node.New("Holder"):AddComponent("UserDataComponent")

-- Field sets convert as method arguments do; an error names the field once.
data.ParamInt = "5"
assert(data.ParamInt == 5, tostring(data.ParamInt))
local ok, err = pcall(function() data.ParamInt = "five" end)
assert(not ok, "a non-numeric string is refused")
local _, count = tostring(err):gsub("ParamInt", "")
assert(count == 1 and err:find("integer expected, got string"), err)

-- Level operations log any value as its text form.
for _, value in ipairs({ 12, 1.5, true, {}, setmetatable({}, { __tostring = function() return "custom" end }) }) do
  LogMan.Info(value, false)
end
LogMan.Warning(nil, false)
LogMan.Error(setmetatable({}, { __tostring = function() error("broken") end }), false)
LogMan.LuaError({})
assert(type(LogMan.Release) == "function")

-- The cipher's pure helpers; the installed key stays out of reach.
local key = AES.GetKeyBytes("0123456789abcdefXYZ")
assert(key == "0123456789abcdef", key)
assert(AES.GetKeyBytes("ab") == "ab" .. string.rep("\0", 14))
local aes = AES.Instance
local cipher = assert(aes:AESEncrypt("secret", key, false, true))
assert(#cipher == 16)
assert(aes:AESEncrypt(cipher, key, true, true) == "secret" .. string.rep("\0", 10))
local none, why = aes:AESEncrypt("x", "short", false, true)
assert(none == nil and why:find("16 bytes"), tostring(why))
aes.m_IsMultThread = true
assert(aes.m_IsMultThread == true)
aes.m_IsMultThread = false
assert(not pcall(function() return aes:GetKeyName() end), "the key name is not bound")

io.stderr:write("binding gaps closed\n")
Application.Quit(0)
