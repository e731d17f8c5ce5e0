-- A script (or a test) can send the app to the background and back; the
-- forwarding component hands both to OnApplicationPause.
local seen, frame = {}, 0
function OnApplicationPause(paused) seen[#seen + 1] = tostring(paused) end
function Update()
  frame = frame + 1
  if frame == 1 then
    Application.SendApplicationPause(true)
  elseif frame == 2 then
    Application.SendApplicationPause(false)
  elseif frame == 3 then
    assert(table.concat(seen, ",") == "true,false", table.concat(seen, ","))
    io.stderr:write("paused and resumed\n")
    Application.Quit(0)
  end
end
