-- The player's board in the save data: written on the device after every
-- move ("boardlocal") and, every few moves, also uploaded to the game data
-- server ("board"). A resume takes whichever copy has more moves.
local json = require("rapidjson")

local Save = { uploads = 0, locals = 0 }

local function Decode(text)
    if not text or text == "" then return nil end
    local state = json.decode(text)
    return type(state) == "table" and state or nil
end

function Save.Load()
    local storage = StorageManager.Instance
    local uploaded = Decode(storage:LoadGameDataSafe("board"))
    local kept = Decode(storage:LoadGameDataSafe("boardlocal"))
    if uploaded and kept then return kept.moves > uploaded.moves and kept or uploaded end
    return uploaded or kept
end

-- The text of a state as it is saved (sorted keys, so equal states save equal).
function Save.Text(state)
    return json.encode(state, { sort_keys = true })
end

function Save.Store(state, upload)
    StorageManager.Instance:SetStorage({ board = Save.Text(state) }, os.time(), upload)
    if upload then Save.uploads = Save.uploads + 1 else Save.locals = Save.locals + 1 end
end

return Save
