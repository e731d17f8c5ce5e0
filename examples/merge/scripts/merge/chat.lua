-- The market's chat room on the game server (TCP): join a room, say lines,
-- hear the others. Protocol ids of the room server: 10 join, 11 leave,
-- 12 say; it answers 10 "room|members|id", 13 "id|text" to every member and
-- 14 "join|id" or "leave|id" about the others.
local Chat = { sent = 0, heard = 0, joined = false, members = 0 }

local JOIN, LEAVE, SAY, JOINED, SAID, PRESENCE = 10, 11, 12, 10, 13, 14

local function Split(text)
    local parts = {}
    for part in (text .. "|"):gmatch("([^|]*)|") do parts[#parts + 1] = part end
    return parts
end

-- onEvent(kind, ...): "joined" (members), "heard" (from id, text, own),
-- "presence" (what, id), "failed" (reason).
function Chat.Open(host, port, room, name, onEvent)
    local T = NetworkEventMgr.NetworkEventType
    Chat.pending = {}
    Chat.id = NetworkEventMgr.StartConnect(host, port, function(kind, _, proto, text)
        if kind == T.NetworkEvent_ConnectOK then
            NetworkEventMgr.SendMessage(Chat.id, JOIN, room)
        elseif kind == T.NetworkEvent_ReceivedMessage then
            Chat.OnFrame(proto, text or "", onEvent)
        elseif kind == T.NetworkEvent_ConnectFail or kind == T.NetworkEvent_ConnectionLost
            or kind == T.NetworkEvent_ConnectionError then
            Chat.joined = false
            onEvent("failed", tostring(kind))
        end
    end)
    Chat.name = name
end

function Chat.OnFrame(proto, text, onEvent)
    local parts = Split(text)
    if proto == JOINED and not Chat.joined then
        Chat.joined, Chat.members, Chat.self = true, tonumber(parts[2]) or 1, parts[3]
        onEvent("joined", Chat.members)
        for _, line in ipairs(Chat.pending) do Chat.Say(line) end
        Chat.pending = {}
    elseif proto == SAID then
        Chat.heard = Chat.heard + 1
        local from = parts[1]
        onEvent("heard", from, text:sub(#from + 2), from == Chat.self)
    elseif proto == PRESENCE then
        onEvent("presence", parts[1], parts[2])
    end
end

-- Says a line now, or once the room is joined.
function Chat.Say(line)
    if not Chat.joined then
        Chat.pending[#Chat.pending + 1] = line
        return
    end
    NetworkEventMgr.SendMessage(Chat.id, SAY, Chat.name .. ": " .. line)
    Chat.sent = Chat.sent + 1
end

function Chat.Close()
    if Chat.id and NetworkEventMgr.IsConnected(Chat.id) then
        NetworkEventMgr.SendMessage(Chat.id, LEAVE, "")
        NetworkEventMgr.Disconnect(Chat.id)
    end
end

return Chat
