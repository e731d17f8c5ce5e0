-- Scene objects follow their life in scripts; the hot patch goes in and out.
local node = Node.New("Hero")
local data = node:AddComponent("UserDataComponent")
data.ParamString = "tag"
assert(node:GetComponent("UserDataComponent") == data, "the same object, the same userdata")
assert(data.node == node)
-- Every callback component is found by its type name, with its initial values.
local initial = {
  {"ControlExpand", {ParamInt = 0, ParamString = "", ParamString2 = ""}},
  {"UserDataComponent", {ParamInt = 0, ParamDouble = 0, ParamString = "tag"}},
  {"ButtonPressed", {durationThreshold = 0.2, isPointerDown = false, longPressTriggered = false, timePressStarted = 0}},
  {"AnimEvent", {}},
  {"ButtonEx", {}},
}
for _, case in ipairs(initial) do
  local ok, c = pcall(function() return node:GetComponent(case[1]) or node:AddComponent(case[1]) end)
  assert(ok and c, case[1] .. ": " .. tostring(c))
  for field, value in pairs(case[2]) do
    local got = c[field]
    if type(value) == "number" then got = math.floor(got * 1000 + 0.5) / 1000 end
    assert(got == value, case[1] .. "." .. field .. " is " .. tostring(c[field]))
  end
end
local frame = 0
function Update()
  frame = frame + 1
  if frame == 1 then
    node:Destroy()
  elseif frame == 2 then
    assert(cove.IsNull(node) and cove.IsNull(data))
    local ok, err = pcall(function() return node.name end)
    assert(not ok and err:find("destroyed Node"), err)
    cove.HotPatch(LuaScript, "LateUpdate", function(self) patched = (patched or 0) + 1 end)
  elseif frame == 4 then
    assert(patched == 2, tostring(patched))
    cove.HotPatch(LuaScript, "LateUpdate", nil)
  elseif frame == 6 then
    assert(patched == 2)
    Application.Quit(0)
  end
end
