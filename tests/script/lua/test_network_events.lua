-- The runner starts the network machinery as a game does: a connection's
-- events reach its callback through the frame loop, just before Update.
local T = NetworkEventMgr.NetworkEventType
local updates = 0
function Update() updates = updates + 1 end
local id
id = NetworkEventMgr.StartConnect("", 80, function(type, cid, proto, text)
  assert(cid == id and proto == 0 and text == nil)
  if type == T.NetworkEvent_ConnectFail then
    io.stderr:write("connect failed after ", updates, " updates\n")
    Application.Quit(tonumber(arg[1]) + 2)
  end
end)
