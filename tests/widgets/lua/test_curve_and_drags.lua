-- Run with --replay drag.replay: a curve scroll view, a draggable item in a
-- list that raises its drags, and a mask with a hole, all driven by the
-- replay file's pointer events through the UI event system.
local canvas = Node.New("Canvas")
canvas:AddComponent("RectTransform")
canvas:AddComponent("Canvas")
local function Box(name, parent, w, h, x, y)
  local n = Node.New(name, parent)
  local rt = n:AddComponent("RectTransform")
  rt:SetSizeDelta(w, h)
  rt:SetAnchoredPosition(x or 0, y or 0)
  n:AddComponent("Image")
  return n
end
local function TopContent(parent, height, y)
  local content = Node.New("Content", parent)
  local rt = content:AddComponent("RectTransform")
  rt:SetAnchors(0, 1, 1, 1); rt:SetPivot(0.5, 1); rt:SetSizeDelta(0, height)
  rt:SetAnchoredPosition(0, y)
  return content, rt
end

-- The curve view: 300 x 400, centred at screen (540, 1460); items 10 apart by 100.
local curve = Box("Curve", canvas, 300, 400, 0, 500)
local curveScroll = curve:AddComponent("ScrollRect")
curveScroll.horizontal = false
curveScroll.inertia = false
local _, curveContent = TopContent(curve, 0, 0)
curveScroll.content = curveContent
local template = Box("Item", canvas, 200, 80)
Box("Btn", template, 200, 80):AddComponent("Button")
template:SetActive(false)
local frame = Node.New("Frame", curve)
frame:AddComponent("RectTransform"):SetSizeDelta(100, 80)
local view = curve:AddComponent("CurveScrollView")
view.scrollRect = curveScroll
view.itemGoRes = template
view.selectTrans = frame:GetComponent("RectTransform")
view.spacing = 100
view.parabolaP = 500
view.isScale = true
local filled, selected = {}, {}
view.UpdateCurveItem = function(index, item) filled[#filled + 1] = index .. ":" .. item.name end
view.SelectCurveItem = function(number) selected[#selected + 1] = number end
assert(CurveScrollView.GetMoveTime(MoveItemType.ClickMove) == 0.2 or
       math.abs(CurveScrollView.GetMoveTime(MoveItemType.ClickMove) - 0.2) < 1e-6)

-- A list with a draggable item (screen centre (540, 660)) that raises its drags.
local list = Box("List", canvas, 300, 400, 0, -300)
local slider = list:AddComponent("SliderRect")
slider.horizontal = false
slider.inertia = false
local content, contentRect = TopContent(list, 1000, 300)
slider.content = contentRect
local item = Box("DragItem", content, 200, 100)
local drag = item:AddComponent("UIDrag")
drag.m_ScrollRect = slider
drag.m_DistanceX = 30
drag.m_DistanceY = 10
local dragCalls, sliderCalls = {}, {}
for _, name in ipairs({ "m_BeginDrag", "m_OnDrag", "m_EndDrag" }) do
  drag[name] = function(data, under, x, y)
    assert(data.x == x and data.y == y and under.name == "DragItem")
    dragCalls[#dragCalls + 1] = name
  end
end
for _, name in ipairs({ "onBeginDrag", "onDrag", "onEndDrag" }) do
  slider[name]:AddListener(function(data) sliderCalls[#sliderCalls + 1] = name end)
end

-- A shade with a hole over a button (screen y 60 .. 360).
local back = Box("Back", canvas, 1080, 300, 0, -750)
local taps = 0
back:AddComponent("Button").onClick:AddListener(function() taps = taps + 1 end)
local hole = Box("Hole", canvas, 100, 100, 0, -750)
hole:AddComponent("HoleMask")
Box("Shade", hole, 1080, 300)

local function Item(number) return curveContent.node:FindChild(tostring(number)) end
local checks = {}
checks[3] = function()
  assert(math.abs(curveContent.height - 1300) < 1e-3, "content " .. curveContent.height)
  assert(view.startY == 450 and view.originPos.y == 450 and view.originPos.x == 100)
  assert(#filled == 10 and filled[1] == "0:1" and filled[10] == "9:10")
  assert(table.concat(selected, ",") == "10", "opens on item 10")
  -- Content at 300 selects item 4.
  curveContent:SetAnchoredPosition(0, 300)
  view:UpdateItemAllPos(false)
  assert(view.nowItem.name == "4", view.nowItem.name)
  local x4 = Item(4):GetComponent("RectTransform").anchoredPosition.x
  local x5 = Item(5):GetComponent("RectTransform").anchoredPosition.x
  assert(x4 == 100 and math.abs(x5 - 90) < 1e-4, "the vertex, and 10 left of it")
end
checks[25] = function()
  -- The drag moved the content up by 100; the snap selected item 5.
  assert(table.concat(selected, ",") == "10,5", table.concat(selected, ","))
  assert(math.abs(curveContent.anchoredPosition.y - 400) < 1e-3)
  assert(view.nowItem.name == "5" and not view.isScrollAnim)
  -- Numbers outside the items are refused.
  view:MoveToTargetItem(11, MoveItemType.ClickMove)
  assert(not view.isScrollAnim and view.nowItem.name == "5")
end
checks[36] = function()
  assert(drag.m_DragState == 2, "12 down: the list's drag")
  assert(#dragCalls == 0)
  assert(math.abs(contentRect.anchoredPosition.y - 252) < 1e-3, "scrolled " .. contentRect.anchoredPosition.y)
  assert(table.concat(sliderCalls, ",") == "onBeginDrag,onDrag,onDrag,onEndDrag", table.concat(sliderCalls, ","))
end
checks[46] = function()
  assert(drag.m_DragState == 1, "31 sideways: the item's own drag")
  assert(table.concat(dragCalls, ",") == "m_BeginDrag,m_OnDrag,m_OnDrag,m_EndDrag", table.concat(dragCalls, ","))
  assert(math.abs(contentRect.anchoredPosition.y - 252) < 1e-3, "the list stayed")
end
checks[55] = function()
  assert(taps == 1, "only the tap in the hole reached the button, got " .. taps)
  io.stderr:write("curve view, drags and hole checked\n")
  Application.Quit(0)
end

function Update()
  local check = checks[Time.frameCount]
  if check then
    local ok, err = pcall(check)
    if not ok then
      io.stderr:write("check failed at frame " .. Time.frameCount .. ": " .. tostring(err) .. "\n")
      Application.Quit(1)
    end
  end
end
