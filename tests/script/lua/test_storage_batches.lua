-- A batch that cannot be saved whole (a key that is not a string or cannot
-- name a save file, a value that is not text) is an error before anything
-- is written.
local storage = StorageManager.Instance
storage:Init()

local ok, err = pcall(function() storage:SetStorage({ quest = "q1", pet = { level = 3 } }, 2, false) end)
assert(not ok and tostring(err):find("'pet' is a table, not text"), tostring(err))
ok, err = pcall(function() storage:SetStorage({ "first", quest = "q1" }, 2, false) end)
assert(not ok and tostring(err):find("a data key must be a string"), tostring(err))
ok, err = pcall(function() storage:SetStorage({ quest = "q1", ["../hero"] = "x" }, 2, false) end)
assert(not ok and tostring(err):find("'../hero' cannot be a data key"), tostring(err))
local ordered = OrderedMap()
ordered:Set("quest", "q1")
ordered:Set("pet", false)
ok, err = pcall(function() storage:SetStorage(ordered, 2, true) end)
assert(not ok and tostring(err):find("'pet' is a boolean, not text"), tostring(err))
assert(storage:GetStringF("questlocal") == nil and storage:GetStringF("quest") == nil,
       "nothing of a refused batch is written")
io.stderr:write("refused batches write nothing\n")
Application.Quit(0)
