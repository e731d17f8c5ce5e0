-- A script may ask for a new environment while its own is running: the old
-- one is retired (its functions stop being called), never freed under it.
local frame = 0
function Update()
  frame = frame + 1
  if frame == 2 then
    LuaManager.Instance:Initialize()
    local t = {}
    for i = 1, 10000 do t[i] = { i, tostring(i) } end
    collectgarbage()
    io.stderr:write("survived the new environment with ", #t, " entries\n")
  elseif frame > 2 then
    error("the retired environment is still being called")
  end
end
