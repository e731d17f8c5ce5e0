-- Run with --replay touch.replay: TouchMono samples the fingers of a replay
-- file (through the UI event system, whose presses are the touch source's
-- fingers), and the script checks the begin, moves and end it heard, the
-- simulated tap through the tutorial overlay, the click sequence, a raised
-- touch maximum and the image hit test on a real picture.
local touch = TouchMono.Instance
local calls = {}
local function Record(kind)
  return function(positions, count, simulated)
    local p = positions[1]
    calls[#calls + 1] = { kind = kind, count = count, simulated = simulated, frame = Time.frameCount,
                          x = p and p.x, y = p and p.y, n = #positions }
  end
end
touch.m_FunTouchBegin = Record("begin")
touch.m_FunTouchMove = Record("move")
touch.m_FunTouchEnd = Record("end")
touch:SetEnable(1)
touch:SetEnable(1)  -- a second start runs no second sampler
assert(touch.isSampling)

local function Of(kind, from, to)
  local out = {}
  for _, c in ipairs(calls) do
    if c.kind == kind and c.frame >= from and c.frame <= to then out[#out + 1] = c end
  end
  return out
end

local canvas = Node.New("Canvas")
canvas:AddComponent("RectTransform")
canvas:AddComponent("Canvas")
local function Box(name, parent, w, h)
  local n = Node.New(name, parent)
  n:AddComponent("RectTransform"):SetSizeDelta(w, h)
  n:AddComponent("Image")
  return n
end

local here = debug.getinfo(1, "S").source:match("^@(.*[/\\])") or "./"
local function ReadFile(name)
  local f = assert(io.open(here .. name, "rb"))
  local bytes = f:read("a")
  f:close()
  return bytes
end

local checks = {}
checks[75] = function()
  local begins, moves, ends = Of("begin", 1, 75), Of("move", 1, 75), Of("end", 1, 75)
  assert(#begins == 1 and begins[1].count == 1 and begins[1].simulated == 0, "one begin")
  assert(begins[1].x == 100 and begins[1].y == 200, "begun where the finger went down")
  local second = Of("move", 10, 70)
  assert(#second >= 23 and #second <= 26, "about 25 moves a second, got " .. #second)
  assert(#ends == 1 and ends[1].count == 1, "one end")
  assert(ends[1].x == 300 and ends[1].y == 400, "the end is where the finger was last seen")
end
checks[100] = function()
  local begins, ends = Of("begin", 76, 100), Of("end", 76, 100)
  assert(#begins == 1 and begins[1].count == 2, "two fingers in one period: one begin with count 2")
  assert(#ends == 2 and ends[1].count == 2 and ends[2].count == 1, "2 -> 1 -> 0: two ends")
  assert(#Of("begin", 101, 1000) == 0)
  -- The tutorial overlay alone under the point: the tap goes to the touch callbacks.
  local guide = Box("m_btnGuide", canvas, 1080, 1920)
  calls = {}
  assert(touch:SimulationTouch(540, 960) == TouchMono.SimulationResult.ToTouchCallbacks)
  assert(#calls == 2 and calls[1].kind == "begin" and calls[1].simulated == 1 and calls[2].kind == "end")
  assert(calls[1].n == 1 and calls[1].x == 540 and calls[2].count == 1, "a one-entry array")
  -- A button under the overlay gets the whole click sequence, in order.
  local button = Box("btn", canvas, 200, 200)
  guide:SetAsLastSibling()
  local order = {}
  local trigger = button:AddComponent("EventTrigger")
  for _, kind in ipairs({ "onPointerDown", "onPointerUp", "onSubmit", "onPointerClick" }) do
    trigger[kind]:AddListener(function() order[#order + 1] = kind end)
  end
  button:AddComponent("Button").onClick:AddListener(function() order[#order + 1] = "onClick" end)
  calls = {}
  assert(touch:SimulationTouch(540, 960) == TouchMono.SimulationResult.ToUi)
  assert(#calls == 0, "the UI took it")
  assert(table.concat(order, ",") == "onPointerDown,onPointerUp,onSubmit,onPointerClick,onClick",
         table.concat(order, ","))
  -- Hits that take no click say so.
  local plain = Box("plain", canvas, 50, 50)
  plain:GetComponent("RectTransform"):SetAnchoredPosition(400, 0)
  assert(touch:SimulationTouch(940, 960) == TouchMono.SimulationResult.Unhandled)
  -- The same events one at a time.
  order = {}
  assert(EventSystem.Execute(button, "submit") and order[1] == "onSubmit")
  assert(not EventSystem.Execute(plain, "click"), "nothing there takes a click")
  local ok, hits = touch:GetUIReacastResultByPos(Vector2.New(540, 960))
  assert(ok and hits[1].name == "m_btnGuide" and hits[2].name == "btn")
  guide:Destroy()
  -- Fingers straight to the touch state: three of a raised maximum of four.
  touch.TOUCH_POINT_MAX = 4
  for i = 0, 2 do Input.PressTouch(i, 10 * i, 7) end
  calls = {}
end
checks[110] = function()
  assert(Input.touchCount == 3)
  local begins = Of("begin", 101, 110)
  assert(#begins == 1 and begins[1].count == 3 and begins[1].n == 4, "positions grew to the maximum")
  assert(touch:GetTouchPos(2).x == 20)
  for i = 0, 2 do Input.ReleaseTouch(i, 10 * i, 7) end
  -- Off and on again before the sampler wakes: still one sampler.
  touch:SetEnable(0)
  touch:SetEnable(1)
  assert(touch.isSampling)
  Input.PressTouch(5, 1, 1)
end
checks[172] = function()
  local moves = Of("move", 112, 172)
  assert(#moves >= 23 and #moves <= 26, "one sampler after off and on, got " .. #moves)
  Input.ReleaseTouch(5, 1, 1)
  -- The image hit test on a real picture: opaque only in its top-left quadrant.
  local picture = assert(Texture.Decode(ReadFile("quadrant.png"), "quadrant"))
  assert(picture.width == 4)
  assert(TouchMono.TouchImgOffset(picture, Vector2.New(-0.25, 0.25)), "top left is opaque")
  assert(not TouchMono.TouchImgOffset(picture, Vector2.New(0.25, 0.25)), "top right is clear")
  assert(not TouchMono.TouchImgOffset(picture, Vector2.New(-0.25, -0.25)), "bottom left is clear")
  assert(not TouchMono.TouchImgOffset(picture, Vector2.New(-0.7, 0.25)), "outside the picture")
  io.stderr:write("touches sampled: 25 a second, one sampler\n")
  Application.Quit(0)
end

function Update()
  local check = checks[Time.frameCount]
  if check then
    local ok, err = pcall(check)
    if not ok then
      io.stderr:write("touch check failed at frame " .. Time.frameCount .. ": " .. tostring(err) .. "\n")
      Application.Quit(1)
    end
  end
end
