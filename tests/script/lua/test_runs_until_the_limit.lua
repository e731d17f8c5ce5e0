-- Without Application.Quit the run ends at the limit (half a second of game
-- time: about 30 frames at 60 per second in fast mode), and the app's quit is sent.
local frames = 0
function Update() frames = frames + 1 end
function OnApplicationQuit() io.stderr:write("quit at frame ", frames, "\n") end
