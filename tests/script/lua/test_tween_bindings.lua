-- Tweens from scripts over real frames (--fast: 1/60 s each): chained
-- settings, completion, sequences with callbacks, anchored positions,
-- killing a node's tweens, custom eases; and the frame clock.
local function near(a, b, what)
  assert(math.abs(a - b) < 1e-3, what .. ": " .. tostring(a) .. " ~= " .. tostring(b))
end

local mover = Node.New("Mover")
local done = {}
local move = Tweens.LocalMove(mover, 60, 0, 0, 0.5):SetEase(Tween.Ease.Linear):SetDelay(0.25)
    :OnComplete(function() done[#done + 1] = "move@" .. Time.frameCount end)
near(move.duration, 0.5, "duration")

local canvas = Node.New("Canvas")
canvas:AddComponent("RectTransform"); canvas:AddComponent("Canvas")
local panel = Node.New("Panel", canvas)
local rt = panel:AddComponent("RectTransform")
rt:SetAnchoredPosition(0, -200)
local group = panel:AddComponent("CanvasGroup")
group.alpha = 0
local steps = {}
local seq = Tweens.Sequence()
    :Append(Tweens.AnchorPos(rt, 0, 0, 0.25):SetEase(Tween.Ease.OutBack))
    :Join(Tweens.Fade(group, 1, 0.25))
    :AppendCallback(function() steps[#steps + 1] = "shown@" .. Time.frameCount end)
    :AppendInterval(0.25)
    :Append(Tweens.AnchorPos(rt, Vector2.New(0, 300), 0.25))
    :OnComplete(function() steps[#steps + 1] = "done@" .. Time.frameCount end)
near(seq.duration, 0.75, "sequence duration")

-- A node whose tweens are killed halfway stays where it is.
local spinner = Node.New("Spinner")
Tweens.LocalRotate(spinner, 0, 0, 90, 1):SetEase(Tween.Ease.Linear)
Tweens.Scale(spinner, Vector3.New(2, 2, 2), 1):SetEase(Tween.Ease.Linear)
    :OnComplete(function() error("a killed tween does not complete") end)

-- A custom ease from a curve, and any number through a getter and setter.
local eased = Node.New("Eased")
Tweens.LocalMove(eased, 10, 0, 0, 0.5):SetEase(AnimationCurve.New({ Keyframe.New(0, 0), Keyframe.New(1, 0) }))
local counter = { value = 0 }
Tweens.To(eased, function() return counter.value end, function(v) counter.value = v end, 5, 0.25)
    :SetEase(function(t) return t * t end)

local loops = 0
local looped = Node.New("Looped")
Tweens.LocalMove(looped, 0, 10, 0, 0.1):SetLoops(3, Tween.LoopType.Yoyo)
    :OnComplete(function() loops = loops + 1 end)

-- Nested sequences and a world turn; handles made by chaining survive a
-- collection of the handles they came from.
local turner = Node.New("Turner")
local inner = Tweens.Sequence():Append(Tweens.Rotate(turner, 0, 0, 90, 0.1):SetEase(Tween.Ease.Linear))
local outer = Tweens.Sequence():AppendInterval(0.1):Append(inner)
    :AppendCallback(function() nested = Time.frameCount end)
near(outer.duration, 0.2, "a nested sequence's length")
local ok, err = pcall(function() outer:Append(nil) end)
assert(not ok and err:find("a tween is needed"), err)
collectgarbage("collect")

local startTime
function Update(dt, unscaled)
  local f = Time.frameCount
  near(dt, Time.deltaTime, "the frame time handed to Update")
  if f == 1 then
    startTime = Time.time
  elseif f == 31 then
    near(Time.time - startTime, 0.5, "game time")
    assert(Tweens.Kill(spinner) == 2)
    local _, _, z = spinner:GetLocalEulerAngles()
    assert(z > 20 and z < 70, "stopped halfway: " .. z)
    near(select(1, mover:GetLocalPosition()), 30, "half way after the delay")
    assert(move:IsActive() and move:IsPlaying())
    near(counter.value, 5, "the number reached its target")
    near(select(1, eased:GetLocalPosition()), 0, "a flat curve holds the start")
    assert(loops == 1 and select(2, looped:GetLocalPosition()) == 10, "an odd yoyo ends at the target")
    Time.timeScale = 0
  elseif f == 40 then
    local _, y = rt:GetAnchoredPosition()
    assert(#steps == 1 and y < 300, "time scale 0 holds the sequence")
    Time.timeScale = 1
  elseif f == 80 then
    -- 45 frames of tween time, and frames 32 to 40 stood still.
    assert(table.concat(done, ",") == "move@54", table.concat(done, ","))
    assert(#steps == 2 and steps[1] == "shown@15" and steps[2] == "done@54", table.concat(steps, ","))
    local x, y = rt:GetAnchoredPosition()
    assert(x == 0 and y == 300, "the sequence ends at its last item's target")
    assert(group.alpha == 1)
    assert(not move:IsActive() and not seq:IsActive())
    local _, _, z = spinner:GetLocalEulerAngles()
    assert(z < 70, "killed tweens stay killed")
    assert(nested == 12, "the nested sequence ran on its own timeline: " .. tostring(nested))
    local _, _, tz = turner:GetEulerAngles()
    near(tz, 90, "the world turn")
    assert(Time.frameCount == 80 and Time.fixedDeltaTime > 0 and Time.unscaledTime > 1)
    io.stderr:write("tweens bound\n")
    Application.Quit(0)
  end
end

-- Clock settings that would never let a frame end are refused.
for _, bad in ipairs({ { "fixedDeltaTime", 1e-300 }, { "timeScale", math.huge }, { "maximumDeltaTime", 0 } }) do
  local ok, err = pcall(function() Time[bad[1]] = bad[2] end)
  assert(not ok and err:find("Time%." .. bad[1]), tostring(err))
end
