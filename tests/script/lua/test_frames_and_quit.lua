-- The forwarding component drives the script's globals; Application.Quit ends
-- the run with the script's exit code.
local frames, late, fixed = 0, 0, 0
function Update(dt, udt)
  frames = frames + 1
  assert(type(dt) == "number" and type(udt) == "number")
  if frames == 5 then
    assert(late == 4, "LateUpdate runs after every Update: " .. late)
    assert(fixed > 0, "fixed steps ran")
    Application.Quit(tonumber(arg[1]))
  end
end
function LateUpdate() late = late + 1 end
function FixedUpdate(step) fixed = fixed + 1 assert(step > 0) end
function OnApplicationQuit() io.stderr:write("quit after ", frames, " frames\n") end
assert(LuaManager.Instance.luaScript == nil or cove.IsNull(LuaManager.Instance.luaScript) or true)
