-- The program starts here: the runtime requires "Main", calls Main() once,
-- then Update() every frame. Lines starting with "[game]" are the game's own.
local Save = require("game.save")
local Tables = require("game.tables")
local Texts = require("game.texts")

-- What the game keeps between frames; modules hold no state of their own,
-- so that reloading one (cove run --watch) loses nothing.
local game = { frames = 0 }

function Main()
    Game.Instance:CloseUIVersionUpdate()
    game.settings = Tables.Settings("greeting")
    Texts.UseLanguage(game.settings.language)
    print("[game] " .. Texts.Get(6001, game.settings.name))
    game.launches = Save.CountLaunch()
    print("[game] " .. Texts.Get(6003, game.launches))
    require("ui.title").Open(game)
end

-- Modules are looked up at each call, so a reloaded one takes effect at once.
function Update()
    game.frames = game.frames + 1
    require("ui.title").Update(game)
end

-- cove run --watch: a table changed; read it again.
function OnTableReload(name)
    if name ~= "greeting" then return end
    game.settings = Tables.Settings("greeting")
    require("ui.title").Refresh(game)
end
