-- Widget helpers as scripts see them.
assert(Ex_String.ToEscapeStr('say "hi"\n') == 'say \\"hi\\"\\n', Ex_String.ToEscapeStr('say "hi"\n'))
assert(Ex_String.ToLiteralStr("a") == "a")
local now = GameUtility.GetTimeStamp()
assert(math.type(now) == "integer" and now > 1600000000, tostring(now))
Application.Quit(0)
