-- One value in the save data: how often the game was started. Written on
-- the device only (SetStorage without upload stores under key .. "local").
local Save = {}

function Save.CountLaunch()
    local storage = StorageManager.Instance
    local launches = tonumber(storage:LoadGameDataSafe("launcheslocal") or "0") + 1
    storage:SetStorage({ launches = tostring(launches) }, os.time(), false)
    return tonumber(storage:LoadGameDataSafe("launcheslocal"))
end

return Save
