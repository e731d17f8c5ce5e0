-- A run ended by the frame limit tells the script it quits exactly once.
local quits = 0
function Update() end
function OnApplicationQuit()
  quits = quits + 1
  assert(quits == 1, "OnApplicationQuit ran " .. quits .. " times")
  io.stderr:write("quit once\n")
end
