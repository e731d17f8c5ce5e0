-- The game's config tables (config/comm/*.json), read from the updated copies.
local json = require("rapidjson")

local Tables = {}

function Tables.Load(name)
    AssetManager.Instance:SetupConfigMap(1)
    local text = AssetManager.Instance:LoadConfigSync("Config/" .. name .. ".bytes")
    if not text then error("no table " .. name) end
    return json.decode(text)
end

-- The first row of a table of settings.
function Tables.Settings(name)
    return Tables.Load(name)[1]
end

return Tables
