-- The title screen: a title and a button, from the template
-- "UI/Title/TitleView.prefab" (the bundle "ui/title").
local Texts = require("game.texts")

local Title = {}

function Title.Open(game)
    local template = AssetManager.Instance:LoadObjectSync("UI/Title/TitleView.prefab")
    game.screen = template:Instantiate(Game.Instance.UIRoot.NormalLayer)
    game.screen:Find("m_BtnStart"):GetComponent("Button").onClick:AddListener(function()
        print("[game] " .. Texts.Get(6004))
    end)
    Title.Refresh(game)
end

function Title.Refresh(game)
    game.screen:Find("m_TxtTitle"):GetComponent("Text").text = Texts.Get(6001, game.settings.name)
    game.screen:Find("m_BtnStart/m_TxtLabel"):GetComponent("Text").text = Texts.Get(6002)
end

-- Once a second of frames (60), a sign of life.
function Title.Update(game)
    if game.frames % 60 == 0 then print("[game] running, frame " .. game.frames) end
end

return Title
