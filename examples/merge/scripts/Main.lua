-- Merge Market: merge two equal items into the next one of their chain and
-- fill the market's orders. With the "autoplay" setting the game plays a
-- fixed number of moves from a seed, then saves, says goodbye and quits.
-- Lines starting with "[merge]" tell what happened.
local Autoplay = require("merge.autoplay")
local Board = require("merge.board")
local Chat = require("merge.chat")
local Rng = require("merge.rng")
local Rules = require("merge.rules")
local Save = require("merge.save")
local Tables = require("merge.tables")
local Texts = require("merge.texts")
local View = require("merge.view")

-- The longest wait for the chat's own lines to come back. The last upload
-- needs no wait of its own: the quit waits for uploads still in flight.
local CHAT_WAIT_SECONDS = 6

local game = {}

local function Story(line)
    print("[merge] " .. line)
end

local function Move(text)
    Story(string.format("move %d: %s", game.board.moves, text))
end

local function Upload()
    local board = game.board
    Save.Store(board:State(game.rng.state), true)
    game.uploadedAt = board.moves
    Story(Texts.Get(5007, board.moves, board.coins) .. " " .. Texts.Get(5014))
end

local function AfterMove()
    local board = game.board
    View.Refresh(board)
    Save.Store(board:State(game.rng.state), false)
    if board.moves % game.settings.save_every == 0 then Upload() end
end

local handlers = {}

function handlers.OnCell(i)
    local board, from = game.board, game.selected
    game.selected = nil
    if from and board:CanMerge(from, i) then
        local old, new = board:Merge(from, i, Rules.CoinsForMerge)
        game.merges = game.merges + 1
        View.Pop(i)
        Move(Texts.Get(5004, Texts.Get(old.text), Texts.Get(new.text)))
        AfterMove()
    elseif board:ItemAt(i) then
        game.selected = i
    end
end

function handlers.OnSpawn()
    local cell, item = game.board:Spawn(game.rng)
    if not cell then return Story(Texts.Get(5012)) end
    game.spawned = game.spawned + 1
    Move(Texts.Get(5006, Texts.Get(item.text)))
    AfterMove()
end

function handlers.OnDeliver()
    local order, item = game.board:Deliver()
    if not order then return end
    game.delivered = game.delivered + 1
    local line = Texts.Get(5005, Texts.Get(item.text), order.reward)
    Move(line)
    Chat.Say(line)
    AfterMove()
end

local function OnChat(kind, a, b, own)
    if kind == "joined" then
        Story(string.format("chat: joined room %s (%d here)", game.settings.room, a))
    elseif kind == "heard" then
        if own then game.ownHeard = game.ownHeard + 1 else Story("chat: " .. b) end
    elseif kind == "presence" then
        Story("chat: member " .. b .. " " .. (a == "join" and "joined" or "left"))
    elseif kind == "failed" then
        game.chatFailed = true
        Story("chat: no connection (" .. a .. ")")
    end
end

local function Finish()
    if game.uploadedAt ~= game.board.moves then Upload() end
    Chat.Say(Texts.Get(5013))
    game.finishedAt = os.time()
end

local function Summary()
    local board = game.board
    Story(string.format(
        "summary moves=%d played=%d merges=%d delivered=%d spawned=%d coins=%d tweens=%d saves_local=%d saves_uploaded=%d chat_sent=%d chat_heard=%d language=%s",
        board.moves, board.moves - game.startMoves, game.merges, game.delivered, game.spawned, board.coins,
        View.tweensPlayed, Save.locals, Save.uploads, Chat.sent, Chat.heard, LanguageManager.Instance:GetLangName()))
    Story("state " .. Save.Text(board:State(game.rng.state)))
end

-- Quits once the chat's own lines came back (or the wait for them ran out).
local function Linger()
    local waited = os.time() - game.finishedAt
    local chatDone = game.chatFailed or game.ownHeard >= Chat.sent
    if not chatDone and waited < CHAT_WAIT_SECONDS then return end
    Summary()
    Chat.Close()
    Application.Quit(Chat.joined and chatDone and 0 or 3)
    game.quitting = true
end

function Main()
    local shell = Game.Instance
    StorageManager.Instance.OnUploadDone = function(state, result)
        Story(string.format("save upload answered: state %d, result \"%s\"", state, result))
    end
    shell:CloseUIVersionUpdate()
    -- The game data server knows the player by the game token of the login.
    GameHttp.Instance.Token = shell:GetToken()
    GameHttp.Instance.Version = shell.StrVerApp
    local settings = Tables.Settings("game_setting")
    if Texts.UseLanguage(settings.language) then Story("language: " .. LanguageManager.Instance:GetLangName()) end
    local board = Board.New(settings.board_width, settings.board_height, Tables.Load("items"), Tables.Load("orders"))
    local rng = Rng.New(settings.seed)
    local saved = Save.Load()
    if saved and board:Restore(saved) then
        rng.state = saved.rng
        Story(Texts.Get(5008, board.moves))
    else
        Story(Texts.Get(5009))
    end
    if Rules.mergeBonus > 1 then Story(Texts.Get(5011, Rules.mergeBonus)) end
    game = { board = board, rng = rng, settings = settings, startMoves = board.moves,
             target = board.moves + settings.moves, merges = 0, delivered = 0, spawned = 0, ownHeard = 0 }
    View.Open(board, handlers)
    local order, item = board:Order()
    Story(Texts.Get(5003, Texts.Get(item.text), order.reward))
    local net = Tables.Settings("net_setting")
    Chat.Open(net.host, net.port, settings.room, "baker", OnChat)
    Chat.Say(Texts.Get(5010))
end

function Update()
    if game.quitting or not game.board then return end
    if game.finishedAt then return Linger() end
    if View.tweensPlaying > 0 then return end
    if game.board.moves >= game.target then return Finish() end
    if game.settings.autoplay == 1 and not Autoplay.Move(game.board, game.rng) then
        Story(Texts.Get(5012))
        Finish()
    end
end

-- The game data server may ask for a restart; this game has nothing to reload.
function DebugConsole(command)
    Story("console: " .. tostring(command))
end
