-- Game-connection scenarios for run_outside_tcp.py, run by cove-lua:
--   cove-lua outside_tcp.lua SCENARIO PORT [PORT2]
-- Every callback is printed as "EV tag type id proto text", where text is
-- "nil" or "len=N hex=..." (payloads above 512 bytes: "len=N sum=...").
-- Ends with Application.Quit(0); 3 when the watchdog fires first.

local scenario, port = arg[1], tonumber(arg[2])
local HOST = "127.0.0.1"
local CONNECT_OK, CONNECT_FAIL, LOST, ERROR, RECEIVED, CLOSED = 4, 5, 6, 7, 8, 9

local function hex(s)
  return (s:gsub(".", function(c) return string.format("%02x", c:byte()) end))
end

local function describe(text)
  if text == nil then return "nil" end
  if type(text) ~= "string" then return "type=" .. type(text) end
  if #text <= 512 then return "len=" .. #text .. " hex=" .. hex(text) end
  local sum = 0
  for i = 1, #text do sum = (sum * 31 + text:byte(i)) % 4294967296 end
  return "len=" .. #text .. " sum=" .. string.format("%d", sum)
end

local function note(...)
  print(table.concat({...}, " "))
end

-- Quitting a few frames after the last expected event catches stray ones.
local quit_in = nil
local function finish_after(frames) quit_in = quit_in or frames end

local S = {}
local on

local function callback(tag)
  return function(t, id, proto, text)
    note("EV", tag, tostring(t), tostring(id), tostring(proto), describe(text))
    if S.raw_errors then return on(tag, t, id, proto, text) end
    local ok, err = pcall(on, tag, t, id, proto, text)
    if not ok then note("SCRIPTERR", tostring(err)) end
  end
end

local function connect(tag, p, host)
  local id = NetworkEventMgr.StartConnect(host or HOST, p or port, callback(tag))
  note("ID", tag, tostring(id))
  return id
end

local function isconn(label, id)
  note("ISCONN", label, tostring(NetworkEventMgr.IsConnected(id)))
end

local function pattern(n, mul, add)
  local parts = {}
  for i = 0, n - 1 do parts[#parts + 1] = string.char((i * mul + add) % 94 + 33) end
  return table.concat(parts)
end

function S.echo()
  local id = connect("A")
  isconn("start", id)
  NetworkEventMgr.SendMessage(id, 1, "early")  -- not connected yet: dropped
  on = function(_, t, _, proto)
    if t == CONNECT_OK then
      isconn("ok", id)
      NetworkEventMgr.SendMessage(id, 7, "hello")
    elseif t == RECEIVED and proto == 7 then
      NetworkEventMgr.SendMessage(id, 9, "last words")
      NetworkEventMgr.Disconnect(id)
      NetworkEventMgr.SendMessage(id, 10, "after disconnect")  -- waiting to close: dropped
      isconn("after", id)
    elseif t == CLOSED then
      finish_after(30)
    end
  end
end

function S.split()
  local id = connect("A")
  local got = 0
  on = function(_, t)
    if t == CONNECT_OK then
      NetworkEventMgr.SendMessage(id, 2, "go")
    elseif t == RECEIVED then
      got = got + 1
      if got == 7 then NetworkEventMgr.Disconnect(id) end
    elseif t == CLOSED then
      finish_after(30)
    end
  end
end

function S.empty()
  local id = connect("A")
  on = function(_, t, _, proto)
    if t == CONNECT_OK then
      NetworkEventMgr.SendMessage(id, 3, "")
    elseif t == RECEIVED and proto == 5 then
      NetworkEventMgr.Disconnect(id)
    elseif t == CLOSED then
      finish_after(30)
    end
  end
end

function S.largest()
  local id = connect("A")
  on = function(_, t, _, proto)
    if t == CONNECT_OK then
      NetworkEventMgr.SendMessage(id, 11, pattern(65531, 7, 3))
      NetworkEventMgr.SendMessage(id, 12, pattern(65532, 7, 3))  -- one byte too many
      NetworkEventMgr.SendMessage(id, 13, "small after")
    elseif t == RECEIVED and proto == 15 then
      NetworkEventMgr.Disconnect(id)
    elseif t == CLOSED then
      finish_after(30)
    end
  end
end

function S.utf8()
  local id = connect("A")
  on = function(_, t, _, proto)
    if t == CONNECT_OK then
      NetworkEventMgr.SendMessage(id, 20, "grüße € ✓ 日本 🎉")
      NetworkEventMgr.SendMessage(id, 21, "\xff\xfe raw")
    elseif t == RECEIVED and proto == 26 then
      NetworkEventMgr.Disconnect(id)
    elseif t == CLOSED then
      finish_after(30)
    end
  end
end

function S.closefirst()
  local id = connect("A")
  on = function(_, t)
    if t == CONNECT_OK then
      NetworkEventMgr.SendMessage(id, 30, "bye?")
    elseif t == LOST then
      isconn("lost", id)
      NetworkEventMgr.SendMessage(id, 32, "ignored")
      finish_after(30)
    end
  end
end

function S.timeout()
  note("TIMEOUT default", tostring(NetworkEventMgr.Instance.ConnectTimeOut))
  NetworkEventMgr.Instance.ConnectTimeOut = 1000
  note("TIMEOUT set", tostring(NetworkEventMgr.Instance.ConnectTimeOut))
  local id = connect("A")
  NetworkEventMgr.SendMessage(id, 1, "never")
  on = function(_, t)
    if t == CONNECT_FAIL then
      isconn("fail", id)
      finish_after(45)
    end
  end
end

function S.refused()
  local id = connect("A")
  on = function(_, t)
    if t == CONNECT_FAIL then
      -- requests for ids the poller does not hold are ignored
      NetworkEventMgr.SendMessage(id, 1, "after fail")
      NetworkEventMgr.SendMessage(99, 1, "never opened")
      NetworkEventMgr.Disconnect(98)
      finish_after(30)
    end
  end
end

function S.protos()
  local id = connect("A")
  local got = 0
  on = function(_, t)
    if t == CONNECT_OK then
      NetworkEventMgr.SendMessage(id, 0, "zero")
      NetworkEventMgr.SendMessage(id, 65535, "largest id")
      NetworkEventMgr.SendMessage(id, 258, "two bytes")
    elseif t == RECEIVED then
      got = got + 1
      if got == 3 then NetworkEventMgr.Disconnect(id) end
    elseif t == CLOSED then
      finish_after(30)
    end
  end
end

function S.malformed()
  local id = connect("A")
  on = function(_, t, _, proto)
    if t == RECEIVED and proto == 50 then finish_after(40) end
  end
end

function S.drain()
  local id = connect("A")
  on = function(_, t)
    if t == CONNECT_OK then
      for i = 1, 100 do
        NetworkEventMgr.SendMessage(id, 60 + i, pattern(60000, i, i))
      end
      NetworkEventMgr.Disconnect(id)
    elseif t == CLOSED then
      finish_after(30)
    end
  end
end

function S.burst()
  local id = connect("A")
  local N, got = 500, 0
  on = function(_, t, _, proto)
    if t == RECEIVED and proto == 299 then
      NetworkEventMgr.Disconnect(id)
    elseif t == RECEIVED then
      got = got + 1
      if got == N then
        for i = 0, N - 1 do
          NetworkEventMgr.SendMessage(id, 300 + i % 50, "s-" .. i)
        end
      end
    elseif t == CLOSED then
      finish_after(30)
    end
  end
end

function S.two()
  local a = connect("A")
  note("UNIQUE", tostring(NetworkEventMgr.Instance:AssignUniqueConnectID()))
  local b = connect("B")
  local echoed, b_again = {}, false
  on = function(tag, t)
    local mine = (tag == "A") and a or b
    if t == CONNECT_OK then
      NetworkEventMgr.SendMessage(mine, tag == "A" and 40 or 41, "to-" .. tag)
    elseif t == RECEIVED and not b_again then
      echoed[tag] = true
      if echoed.A and echoed.B then NetworkEventMgr.Disconnect(a) end
    elseif t == RECEIVED then
      NetworkEventMgr.Disconnect(b)
    elseif t == CLOSED and tag == "A" then
      b_again = true
      NetworkEventMgr.SendMessage(b, 42, "B-again")
    elseif t == CLOSED then
      finish_after(30)
    end
  end
end

function S.quickclose()
  local id = connect("A")
  NetworkEventMgr.Disconnect(id)
  on = function(_, t)
    if t == CLOSED then finish_after(30) end
  end
end

function S.reset()
  local id = connect("A")
  local errored_at = nil
  on = function(_, t)
    if t == ERROR then
      errored_at = 0
    elseif t == LOST or t == CLOSED then
      finish_after(30)
    end
  end
  -- a connection left in error waits for the script's Disconnect
  S.tick = function()
    if errored_at and not quit_in then
      errored_at = errored_at + 1
      if errored_at == 15 then NetworkEventMgr.Disconnect(id) end
    end
  end
end

function S.localhost()
  local id = connect("A", port, "localhost")
  on = function(_, t)
    if t == CONNECT_OK then
      NetworkEventMgr.SendMessage(id, 80, "by name")
    elseif t == RECEIVED then
      NetworkEventMgr.Disconnect(id)
    elseif t == CLOSED or t == CONNECT_FAIL then
      finish_after(30)
    end
  end
end

function S.flood()
  local id = connect("A")
  local got = 0
  on = function(_, t)
    if t == RECEIVED then
      got = got + 1
      if got == 3000 then NetworkEventMgr.Disconnect(id) end
    elseif t == CLOSED then
      finish_after(30)
    end
  end
  S.tick = function(frame) note("TICK", tostring(frame)) end
end

function S.bulk()
  local id = connect("A")
  on = function(_, t, _, proto)
    if t == CONNECT_OK then
      for i = 1, 150 do
        NetworkEventMgr.SendMessage(id, 60, pattern(60000, i, i))
      end
      NetworkEventMgr.SendMessage(id, 61, "end")
    elseif t == RECEIVED and proto == 62 then
      NetworkEventMgr.Disconnect(id)
    elseif t == CLOSED or t == LOST then
      finish_after(30)
    end
  end
end

function S.restart()
  local a = connect("A")
  local b
  on = function(tag, t)
    if tag == "A" and t == CONNECT_OK then
      NetworkEventMgr.SendMessage(a, 90, "x")
    elseif tag == "A" and t == RECEIVED then
      NetworkEventMgr.Stop()  -- closes every connection without events
      isconn("stopped", a)
      NetworkEventMgr.Start()
      NetworkEventMgr.SendMessage(a, 1, "after stop")
      b = connect("B")
    elseif tag == "B" and t == CONNECT_OK then
      NetworkEventMgr.SendMessage(b, 91, "y")
    elseif tag == "B" and t == RECEIVED then
      NetworkEventMgr.Disconnect(b)
    elseif tag == "B" and t == CLOSED then
      finish_after(30)
    end
  end
end

function S.callerror()
  S.raw_errors = true  -- the runtime's own guard catches what the callback raises
  local id = connect("A")
  on = function(_, t, _, proto)
    if t == RECEIVED and proto == 100 then
      error("boom in callback")
    elseif t == RECEIVED and proto == 101 then
      NetworkEventMgr.Disconnect(id)
    elseif t == CLOSED then
      finish_after(30)
    end
  end
end

local frames = 0
function Update()
  frames = frames + 1
  if S.tick then S.tick(frames) end
  if quit_in then
    quit_in = quit_in - 1
    if quit_in <= 0 then
      note("DONE", tostring(frames))
      Application.Quit(0)
    end
  elseif frames > 60 * 20 then
    note("WATCHDOG", tostring(frames))
    Application.Quit(3)
  end
end

function S.midbatch()
  local id = connect("A")
  local got = 0
  on = function(_, t)
    if t == RECEIVED then
      got = got + 1
      if got == 2 then NetworkEventMgr.Disconnect(id) end
    elseif t == CLOSED then
      finish_after(30)
    end
  end
end

-- Without an "Update" global the runtime pumps no network events at all;
-- the connection still opens and sends on the poller's side.
function S.noupdate()
  local id = connect("A")
  on = function() end
  Update = nil
  local late = 0
  function LateUpdate()
    late = late + 1
    if late == 30 then
      isconn("unpumped", id)
      NetworkEventMgr.SendMessage(id, 110, "unheard")
    elseif late == 90 then
      note("DONE", tostring(late))
      Application.Quit(0)
    end
  end
end

local start = S[scenario]
if not start then error("unknown scenario " .. tostring(scenario)) end
start()
