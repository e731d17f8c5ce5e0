-- Saves with an upload to the game data server on 127.0.0.1:PORT and quits
-- in the same frame (with "wait": runs on until something ends the run);
-- prints what the upload hook hears.
local port, mode = ...
GameHttp.Instance:AddUrl("4", "http://127.0.0.1:" .. port, "", "", "sign", 1001)
local storage = StorageManager.Instance
storage:Init()
storage.OnUploadDone = function(state, result)
    print(string.format("upload done: state %d, result %s", state, result))
end

function Update()
    if quitting then return end
    quitting = true
    storage:SetStorage({ board = "1,2,3" }, os.time(), true)
    if mode ~= "wait" then Application.Quit(0) end
end
