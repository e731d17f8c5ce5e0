-- The scroll container and the stacking layouts from a script, driven
-- through the UI event system as a player's finger would: inertia that
-- decays, elastic bounds that pull back, a stop that halts, clamped
-- movement, normalised positions, and vertical and horizontal layouts with
-- padding, spacing, alignment, inactive children and layout elements; and
-- relative tweens that can be found and killed by their target.
local function near(a, b, what, eps)
  assert(math.abs(a - b) <= (eps or 1e-3), what .. ": " .. tostring(a) .. " ~= " .. tostring(b))
end

local canvas = Node.New("Canvas")
canvas:AddComponent("RectTransform")
canvas:AddComponent("Canvas")

-- A 400 x 400 viewport in the middle of the screen (screen y 760 .. 1160)
-- over a content 1000 high: 600 to scroll.
local view = Node.New("View", canvas)
local vrt = view:AddComponent("RectTransform")
vrt:SetSizeDelta(400, 400)
view:AddComponent("Image")
view:AddComponent("Mask")
local content = Node.New("Content", view)
local crt = content:AddComponent("RectTransform")
crt:SetAnchors(0, 1, 1, 1); crt:SetPivot(0.5, 1); crt:SetSizeDelta(0, 1000)
local scroll = view:AddComponent("ScrollRect")
scroll.content = crt
scroll.horizontal = false
local moves = {}
scroll.onValueChanged:AddListener(function(pos) moves[#moves + 1] = pos.y end)
assert(scroll.movementType == ScrollRect.MovementType.Elastic and scroll.inertia)
near(scroll.verticalNormalizedPosition, 1, "at the top")
near(scroll.horizontalNormalizedPosition, 0, "nothing to scroll across: the start")

local X = 540
local function Y() return crt.anchoredPosition.y end

-- Layouts: padding (left 10, right 20, top 5, bottom 0), spacing 4, the
-- middle child inactive, one child with a preferred height, one with only a
-- minimum; children centred across.
local column = Node.New("Column", canvas)
local colrt = column:AddComponent("RectTransform")
colrt:SetSizeDelta(200, 300)
colrt:SetAnchoredPosition(-400, 0)
local group = column:AddComponent("VerticalLayoutGroup")
group:SetPadding(10, 20, 5, 0)
group.spacing = 4
group.childAlignment = LayoutGroup.Alignment.UpperCenter
local function Child(parent, name, pw, ph, mh)
  local n = Node.New(name, parent)
  n:AddComponent("RectTransform")
  local e = n:AddComponent("LayoutElement")
  if pw then e.preferredWidth = pw end
  if ph then e.preferredHeight = ph end
  if mh then e.minHeight = mh end
  return n
end
local a = Child(column, "A", 100, 50)
local hidden = Child(column, "Hidden", 100, 70)
hidden:SetActive(false)
local b = Child(column, "B", 60, nil, 30)
local ignored = Child(column, "Ignored", 10, 10)
ignored:GetComponent("LayoutElement").ignoreLayout = true

local row = Node.New("Row", canvas)
local rowrt = row:AddComponent("RectTransform")
rowrt:SetSizeDelta(300, 100)
rowrt:SetAnchoredPosition(400, 0)
local hgroup = row:AddComponent("HorizontalLayoutGroup")
hgroup.spacing = 10
hgroup.childAlignment = LayoutGroup.Alignment.MiddleRight
hgroup.childForceExpandHeight = true
local r1 = Child(row, "R1", 50, 20)
local r2 = Child(row, "R2", 70, 20)

-- Where a child's rectangle begins: left edge, and top edge down from the parent's top.
local function Edges(n)
  local rt = n:GetComponent("RectTransform")
  local x, y = rt:GetAnchoredPosition()
  return x - rt.width * rt.pivot.x, -(y + rt.height * (1 - rt.pivot.y)), rt.width, rt.height
end

local mover = Node.New("Mover")
local steps
local at = 1
local state = {}

steps = {
  function() end,
  function()
    -- Rebuilt at the end of the first frame.
    local ax, ay, aw, ah = Edges(a)
    near(ay, 5, "A below the top padding"); near(ah, 50, "A's preferred height")
    near(aw, 100, "A's preferred width"); near(ax, 10 + (170 - 100) / 2, "A centred in the padded width")
    local _, by, bw, bh = Edges(b)
    near(by, 5 + 50 + 4, "B after A and one spacing; the inactive child takes no room")
    near(bh, 30, "B's minimum when it has no preferred height")
    near(bw, 60, "B's width")
    near(group:GetPreferredSize(1), 5 + 50 + 4 + 30, "the column's own preferred height")
    local _, iy = ignored:GetComponent("RectTransform"):GetAnchoredPosition()
    near(iy, 0, "an ignored child is not moved")
    local x1, y1, w1, h1 = Edges(r1)
    local x2 = Edges(r2)
    near(x1, 300 - 130, "right-aligned: the row's children end at its right edge")
    near(x2, 300 - 70, "R2 after R1 and the spacing")
    near(h1, 100, "forced to the row's height"); near(y1, 0, "from the top")
    -- Changes show at the end of the frame, or at once on request.
    hidden:SetActive(true)
    LayoutRebuilder.ForceRebuildLayoutImmediate(colrt)
    local _, by2 = Edges(b)
    near(by2, 5 + 50 + 4 + 70 + 4, "the child made active takes its room at once")
    a:GetComponent("LayoutElement").preferredHeight = 20
    local _, by3 = Edges(b)
    near(by3, by2, "not yet")
  end,
  function()
    local _, by = Edges(b)
    near(by, 5 + 20 + 4 + 70 + 4, "rebuilt at the end of the frame")
    -- A flick up: press, three moves, release.
    EventSystem.PointerDown(X, 800)
  end,
  function() EventSystem.PointerMove(X, 830) end,
  function() EventSystem.PointerMove(X, 860) end,
  function() EventSystem.PointerMove(X, 890) end,
  function()
    EventSystem.PointerUp(X, 890)
    near(Y(), 60, "the content followed the finger from where the drag began")
    state.last, state.speed = Y(), scroll.velocity.y
    assert(state.speed > 0, "moving up")
  end,
}
-- Inertia: the content runs on, ever slower, and comes to rest.
for _ = 1, 40 do
  steps[#steps + 1] = function()
    local v = scroll.velocity.y
    assert(Y() >= state.last, "runs on up")
    assert(v <= state.speed, "ever slower: " .. v .. " after " .. state.speed)
    state.last, state.speed = Y(), v
  end
end
steps[#steps + 1] = function()
  assert(state.last > 70 and scroll.velocity.y < 1000, "ran on and slowed: " .. state.last)
  -- Stop halts at once.
  scroll.velocity = Vector2.New(0, 2000)
end
steps[#steps + 1] = function()
  assert(Y() > state.last, "set going again")
  scroll:StopMovement()
  state.stoppedAt = Y()
end
steps[#steps + 1] = function()
  near(Y(), state.stoppedAt, "stopped")
  assert(scroll.velocity.y == 0)
  -- Elastic: pulled 300 down past the top, the content stretches against
  -- the band, then springs back once let go.
  scroll.verticalNormalizedPosition = 1
  EventSystem.PointerDown(X, 1100)
end
steps[#steps + 1] = function() EventSystem.PointerMove(X, 1080) end
steps[#steps + 1] = function() EventSystem.PointerMove(X, 780) end
steps[#steps + 1] = function()
  local y = Y()
  assert(y < 0 and y > -300, "stretched less than the finger went: " .. y)
  EventSystem.PointerUp(X, 780)
  state.releasedAt, state.frames = y, 0
end
steps[#steps + 1] = function()
  state.frames = state.frames + 1
  assert(Y() <= 0.01, "never past the bounds on the way back")
  if Y() < -0.01 then return false end
  assert(state.frames <= 30, "back within half a second")
  near(scroll.verticalNormalizedPosition, 1, "at the top again")
  moves = {}
  -- Clamped: a drag past the bottom stops at the bottom.
  scroll.movementType = ScrollRect.MovementType.Clamped
  scroll.verticalNormalizedPosition = 0
  near(Y(), 600, "the bottom")
  EventSystem.PointerDown(X, 800)
end
steps[#steps + 1] = function() EventSystem.PointerMove(X, 820) end
steps[#steps + 1] = function() EventSystem.PointerMove(X, 1100) end
steps[#steps + 1] = function()
  near(Y(), 600, "clamped at the bottom")
  EventSystem.PointerUp(X, 1100)
  assert(#moves >= 1, "moves raise the value-changed event")
  -- Normalised positions are clamped; content shorter than the view sits at its start.
  scroll.verticalNormalizedPosition = 2
  near(Y(), 0, "2 is the top"); near(scroll.verticalNormalizedPosition, 1, "1 at most")
  crt:SetSizeDelta(0, 300)
  scroll.verticalNormalizedPosition = 0
  near(Y(), 0, "short content stays at the top")
  near(scroll.verticalNormalizedPosition, 1, "short content: position 1, no division by zero")
  -- Relative tweens, found and killed by their target.
  mover:SetLocalPosition(5, 0, 0)
  state.tween = Tweens.LocalMove(mover, 0, 100, 0, 0.5):SetRelative():SetEase(Tween.Ease.Linear)
  assert(state.tween:IsRelative())
  local found = Tweens.Find(mover)
  assert(#found == 1 and Tweens.IsTweening(mover) and not Tweens.IsTweening(view))
  mover:SetLocalPosition(10, 0, 0)  -- where it starts, the next frame
end
for _ = 1, 15 do steps[#steps + 1] = function() end end
steps[#steps + 1] = function()
  local x, y = mover:GetLocalPosition()
  near(x, 10, "relative to where it started")
  assert(y > 40 and y < 60, "half way up: " .. y)
  assert(Tweens.Kill(mover) == 1 and not Tweens.IsTweening(mover))
  state.killedAt = y
end
steps[#steps + 1] = function()
  near(select(2, mover:GetLocalPosition()), state.killedAt, "a killed tween stays put")
  io.stderr:write("scrolling and layouts bound\n")
  Application.Quit(0)
end

function Update()
  if at > #steps then return end
  if steps[at]() ~= false then at = at + 1 end
end
