-- Drives the login SDK and the save upload against the outside server.
-- arg 1: the server's base URL. Every callback prints one "CB" line that the
-- driver reads; the run ends with Application.Quit.
local base = arg and arg[1] or ...
local work = arg and arg[2] or select(2, ...)
local SDK_CHANNEL = "0123456789abcdef0123456789abcdef"
local SDK_SECRET = "fedcba9876543210fedcba9876543210"
local GS_SIGN = "gamesign123"

local function say(...)
    print(table.concat({...}, " "))
end

local function show(v)
    if v == nil then return "<nil>" end
    return tostring(v)
end

local function lang_text(n)
    local ok, text = pcall(function() return LanguageManager.Instance:GetLang(n) end)
    return ok and show(text) or "<GetLang failed>"
end

local steps = {}
local current = 0
local last_progress = os.time()
local finished = false
local resume_at = nil

local function next_step()
    current = current + 1
    last_progress = os.time()
    local step = steps[current]
    if step == nil then
        finished = true
        say("ALL-STEPS-DONE")
        Application.Quit(0)
        return
    end
    say("STEP", current, step.name)
    step.run()
end

local function result(label)
    return function(code, value, text)
        say("CB", label, "code=" .. show(code), "value=" .. show(value), "text=" .. show(text))
        next_step()
    end
end

local sdk = LoginSDKManager.Instance

steps[#steps + 1] = { name = "setup", run = function()
    -- The per-frame component that hands finished game requests to the main thread.
    say("INFO httpmono=" .. show(HttpMono.Instance ~= nil))
    GameHttp.Instance:AddUrl("1", base .. "/sdk", SDK_CHANNEL, SDK_SECRET, "", 0)
    GameHttp.Instance:AddUrl("4", base .. "/gs", "", "", GS_SIGN, 1001)
    GameHttp.Instance.Version = "3.2.1"
    GameHttp.Instance.Token = "game-token-77"
    say("INFO url_head=" .. show(sdk.URL_HEAD), "channel=" .. show(sdk.SDK_Channel), "version=" .. show(sdk.SDK_VERSION))
    say("INFO device_uid=" .. show(LoginUtility.GetDeviceUID()))
    say("INFO lang1002=" .. lang_text(1002))
    next_step()
end }

steps[#steps + 1] = { name = "register", run = function()
    sdk:RegisterWithParams({ email = "new.player@example.org", pass = LoginUtility.MD5String("first-pass") }, result("register"))
end }

steps[#steps + 1] = { name = "login", run = function()
    sdk:LoginWithParams({ email = "new.player@example.org", pass = LoginUtility.MD5String("first-pass") }, result("login"))
end }

steps[#steps + 1] = { name = "after-login", run = function()
    say("INFO login_token=" .. show(sdk.LOGIN_TOKEN), "isbind=" .. show(sdk:IsBind()))
    next_step()
end }

steps[#steps + 1] = { name = "wrong-password", run = function()
    sdk:LoginWithParams({ email = "new.player@example.org", pass = LoginUtility.MD5String("not-the-pass") }, result("wrong-password"))
end }

steps[#steps + 1] = { name = "not-json", run = function()
    sdk:LoginWithParams({ email = "garbled@example.org", pass = LoginUtility.MD5String("x") }, result("not-json"))
end }

steps[#steps + 1] = { name = "findmypass", run = function()
    sdk:FindPassWithParams({ email = "new.player@example.org" }, result("findmypass"))
end }

steps[#steps + 1] = { name = "plus-in-value", run = function()
    sdk:FindPassWithParams({ email = "find+me@example.org" }, result("plus-in-value"))
end }

steps[#steps + 1] = { name = "error-status", run = function()
    sdk:LoginWithParams({ email = "error@example.org", pass = LoginUtility.MD5String("x") }, result("error-status"))
end }

steps[#steps + 1] = { name = "resetpass", run = function()
    -- No operation sends it; the request table still carries the route.
    LoginNet_Http.Instance:SendToSDK(10002, { email = "new.player@example.org", code = "123456",
        pass = LoginUtility.MD5String("second-pass") }, function(state, pid, text, ext)
        say("CB resetpass state=" .. show(state), "pid=" .. show(pid), "text=" .. show(text))
        next_step()
    end, 5)
end }

steps[#steps + 1] = { name = "binding", run = function()
    sdk:BindAccountWithParams({ fb_sign = LoginUtility.MD5String("fb-user-42") }, result("binding"))
end }

-- A step whose callback may not come: the run goes on after a pause.
local function wait_then_next(seconds)
    resume_at = os.time() + seconds
end

steps[#steps + 1] = { name = "binding-not-integer", run = function()
    sdk:LoginWithParams({ email = "oddbind@example.org", pass = LoginUtility.MD5String("x") }, function(code, value, text)
        say("CB binding-not-integer", "code=" .. show(code), "value=" .. show(value), "text=" .. show(text))
    end)
    wait_then_next(3)
end }

-- A second login before the first answered: one callback, then a pause long
-- enough for the other answer to arrive and be dropped.
steps[#steps + 1] = { name = "overlap", run = function()
    local function once(label)
        return function(code, value, text)
            say("CB " .. label, "code=" .. show(code), "value=" .. show(value), "text=" .. show(text))
            if resume_at == nil then resume_at = os.time() + 3 end
        end
    end
    sdk:LoginWithParams({ email = "fast@example.org", pass = LoginUtility.MD5String("x") }, once("overlap-first"))
    sdk:LoginWithParams({ email = "slow@example.org", pass = LoginUtility.MD5String("x") }, once("overlap-second"))
end }

steps[#steps + 1] = { name = "autologin-account", run = function()
    sdk:SetLastLoginType(5)
    sdk:SetAccountEmail("auto@example.org")
    sdk:SetAccountPassWord("p\u{e4}ss")
    sdk:AutoLogin(result("autologin-account"))
end }

steps[#steps + 1] = { name = "autologin-facebook", run = function()
    sdk:SetLastToken("fb-user-42")
    sdk:SetLastLoginType(3)
    sdk:AutoLogin(result("autologin-facebook"))
end }

steps[#steps + 1] = { name = "autologin-apple", run = function()
    sdk:SetLastToken("apple-token-9")
    sdk:SetLastLoginType(4)
    sdk:AutoLogin(result("autologin-apple"))
end }

steps[#steps + 1] = { name = "autologin-device", run = function()
    sdk:SetLastLoginType(0)
    sdk:AutoLogin(result("autologin-device"))
end }

steps[#steps + 1] = { name = "autologin-bad-type", run = function()
    sdk:SetLastLoginType(6)
    local called = false
    sdk:AutoLogin(function() called = true end)
    say("INFO bad-type-called=" .. tostring(called))
    next_step()
end }

-- The restart command the upload's reply may order.
function DebugConsole(cmd, a, b)
    say("CB restart-command cmd=" .. show(cmd), "a=" .. show(a), "b=" .. show(b))
    if steps[current] and steps[current].name == "upload" then next_step() end
end

steps[#steps + 1] = { name = "upload", run = function()
    local storage = StorageManager.Instance
    storage:Init()
    say("INFO path=" .. show(storage.Path_GameData))
    GameHttp.Instance.Lang = "en"
    storage:SetStorage({ hero = '{"lv":3,"name":"Ann"}', bag = "it's \"q\"\n\tend\\\r\b\f\a\v\0!" }, 1700000000123, true)
end }

steps[#steps + 1] = { name = "after-upload", run = function()
    local storage = StorageManager.Instance
    say("INFO hero_ts=" .. show(storage:GetStringF("hero")), "hero_last=" .. show(storage:GetStringF("hero_last")))
    say("INFO hero_data=" .. show(storage:LoadGameDataSafe("hero")))
    next_step()
end }

steps[#steps + 1] = { name = "upload-write-fails", run = function()
    local storage = StorageManager.Instance
    -- A regular file where the save folder should be: every write fails.
    storage.Path_GameData = work .. "/blocked/GameData/"
    storage:SetStorage({ coin = "12" }, 1700000000999, true)
    wait_then_next(4)
end }

steps[#steps + 1] = { name = "after-failed-upload", run = function()
    local storage = StorageManager.Instance
    say("INFO coin_ts=" .. show(storage:GetStringF("coin")), "hero_ts_after=" .. show(storage:GetStringF("hero")))
    next_step()
end }

function Update()
    if resume_at ~= nil and os.time() >= resume_at then
        resume_at = nil
        next_step()
    end
    if not finished and os.time() - last_progress > 12 then
        say("STALL at step", current, steps[current] and steps[current].name or "?")
        finished = true
        Application.Quit(3)
    end
end

next_step()
