-- A construction patch runs before the component is on a node: using it
-- there is a Lua error, not a crash.
local seen
cove.HotPatch("LuaScript", "New", function(self)
  local ok, err = pcall(function() return self.name end)
  local ok2, err2 = pcall(function() self:Update() end)
  seen = { ok, err, ok2, err2 }
end)
local holder = Node.New("Holder")
local script = holder:AddComponent("LuaScript")
cove.HotPatch("LuaScript", "New", nil)
assert(seen, "the construction patch ran")
assert(not seen[1] and tostring(seen[2]):find("not attached"), tostring(seen[2]))
assert(not seen[3] and tostring(seen[4]):find("not attached"), tostring(seen[4]))
assert(script.node == holder, "once attached, the component is usable")
io.stderr:write("construction patch misuse is an error\n")
Application.Quit(0)
