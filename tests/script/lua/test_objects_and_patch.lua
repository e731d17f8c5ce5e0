-- Scene objects follow their life in scripts; the hot patch goes in and out.
local node = Node.New("Hero")
local data = node:AddComponent("UserDataComponent")
data.ParamString = "tag"
assert(node:GetComponent("UserDataComponent") == data, "the same object, the same userdata")
assert(data.node == node)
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
