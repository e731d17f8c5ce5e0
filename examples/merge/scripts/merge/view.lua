-- The board screen, built from the "ui/merge" templates: a title, the coins,
-- the current order with its deliver button, the grid of cells and the
-- spawn button. Taps reach the game through the buttons' click events; a
-- merge plays a tween on the cell that receives it.
local Texts = require("merge.texts")

local View = { tweensPlaying = 0, tweensPlayed = 0 }

local CELL, GAP = 200, 20

local function TextOf(root, path)
    return root:Find(path):GetComponent("Text")
end

local function OnClick(node, action)
    node:GetComponent("Button").onClick:AddListener(action)
end

-- handlers: OnCell(i), OnSpawn(), OnDeliver().
function View.Open(board, handlers)
    -- The board replaces the splash screen.
    Game.Instance:CloseUISplashLogo()
    local assets = AssetManager.Instance
    local root = assets:LoadObjectSync("UI/Merge/BoardView.prefab"):Instantiate(Game.Instance.UIRoot.NormalLayer)
    View.root = root
    View.title, View.coins, View.order = TextOf(root, "m_TxtTitle"), TextOf(root, "m_TxtCoins"), TextOf(root, "m_TxtOrder")
    View.deliver, View.spawn = root:Find("m_BtnDeliver"), root:Find("m_BtnSpawn")
    OnClick(View.deliver, handlers.OnDeliver)
    OnClick(View.spawn, handlers.OnSpawn)
    local cellTemplate = assets:LoadObjectSync("UI/Merge/Cell.prefab")
    local grid = root:Find("m_Grid")
    View.cells = {}
    for i = 1, board:Size() do
        local cell = cellTemplate:Instantiate(grid)
        cell.name = "Cell" .. i
        local column, row = (i - 1) % board.width, (i - 1) // board.width
        cell:GetComponent("RectTransform"):SetAnchoredPosition(CELL / 2 + column * (CELL + GAP), -CELL / 2 - row * (CELL + GAP))
        OnClick(cell, function() handlers.OnCell(i) end)
        View.cells[i] = cell
    end
    View.Refresh(board)
end

function View.Refresh(board)
    View.title.text = Texts.Get(5001)
    View.coins.text = Texts.Get(5002, board.coins)
    local order, item = board:Order()
    View.order.text = Texts.Get(5003, Texts.Get(item.text), order.reward)
    for i, cell in ipairs(View.cells) do
        local item = board:ItemAt(i)
        TextOf(cell, "m_TxtItem").text = item and Texts.Get(item.text) or ""
    end
end

-- A short pop of the cell that received a merge.
function View.Pop(i)
    View.tweensPlaying = View.tweensPlaying + 1
    Tweens.Scale(View.cells[i], Vector3.New(1.25, 1.25, 1), 0.1):SetLoops(2, Tween.LoopType.Yoyo)
        :OnComplete(function()
            View.tweensPlaying = View.tweensPlaying - 1
            View.tweensPlayed = View.tweensPlayed + 1
        end)
end

-- Taps through the UI event system, as a player's finger would.
function View.TapCell(i) return EventSystem.Click(View.cells[i]) end
function View.TapSpawn() return EventSystem.Click(View.spawn) end
function View.TapDeliver() return EventSystem.Click(View.deliver) end

return View
