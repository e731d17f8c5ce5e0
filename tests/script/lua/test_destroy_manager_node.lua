-- Destroying the script host's node from a script frees the environment only
-- after the script has returned, at the end of the frame.
local frame = 0
function Update()
  frame = frame + 1
  if frame == 2 then
    LuaManager.Instance.node:DestroyImmediate()
    local t = {}
    for i = 1, 10000 do t[i] = { i, tostring(i) } end
    collectgarbage()
    io.stderr:write("survived the destroyed host with ", #t, " entries\n")
  elseif frame > 2 then
    error("the destroyed host's environment is still being called")
  end
end
