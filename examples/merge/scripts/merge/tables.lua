-- The game's config tables: rows decoded from the hot-updated copies.
local json = require("rapidjson")

local Tables = {}

function Tables.Load(name)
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
