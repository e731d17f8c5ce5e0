-- The game's config tables: rows decoded from the hot-updated copies.
local json = require("rapidjson")

local Tables = {}

-- The game's tables are shared by every server ("Config/comm"); the
-- server's own folder would be "Config/s1".
local SERVER_ID = 1

function Tables.Load(name)
    if not Tables.mapped then
        AssetManager.Instance:SetupConfigMap(SERVER_ID)
        Tables.mapped = true
    end
    local text = AssetManager.Instance:LoadConfigSync("Config/" .. name .. ".bytes")
    if not text then error("no table " .. name) end
    local rows, err = json.decode(text)
    if not rows then error("table " .. name .. ": " .. tostring(err)) end
    return rows
end

-- The first row of a table of settings.
function Tables.Settings(name)
    return Tables.Load(name)[1]
end

return Tables
