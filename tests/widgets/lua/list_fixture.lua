-- Builds scrolling lists the way a game's UI templates do: a canvas over the
-- whole screen (1080 x 1920, one unit a pixel), a list node with a scroll
-- container, a masked viewport filling it and a content rectangle under
-- the viewport with a stacking layout.
local M = {}

function M.Canvas()
  local canvas = Node.New("Canvas")
  canvas:AddComponent("RectTransform")
  canvas:AddComponent("Canvas")
  return canvas
end

local function Stretch(rt)
  rt:SetAnchors(0, 0, 1, 1)
  rt:SetSizeDelta(0, 0)
end

-- opts: width, height, vertical (default true), spacing, x, y
function M.List(parent, opts)
  local vertical = opts.vertical ~= false
  local list = Node.New(opts.name or "List", parent)
  local lrt = list:AddComponent("RectTransform")
  lrt:SetSizeDelta(opts.width, opts.height)
  lrt:SetAnchoredPosition(opts.x or 0, opts.y or 0)
  local viewport = Node.New("Viewport", list)
  local vrt = viewport:AddComponent("RectTransform")
  Stretch(vrt)
  viewport:AddComponent("Image")
  viewport:AddComponent("Mask")
  local content = Node.New("Content", viewport)
  local crt = content:AddComponent("RectTransform")
  if vertical then
    crt:SetAnchors(0, 1, 1, 1); crt:SetPivot(0.5, 1)
  else
    crt:SetAnchors(0, 0, 0, 1); crt:SetPivot(0, 0.5)
  end
  crt:SetSizeDelta(0, 0)
  local group = content:AddComponent(vertical and "VerticalLayoutGroup" or "HorizontalLayoutGroup")
  group.spacing = opts.spacing or 0
  if vertical then group.childForceExpandWidth = true else group.childForceExpandHeight = true end
  local scroll = list:AddComponent("ScrollRect")
  scroll.content = crt
  scroll.viewport = vrt
  scroll.horizontal = not vertical
  scroll.vertical = vertical
  return { node = list, rect = lrt, viewport = viewport, content = content, contentRect = crt,
           group = group, scroll = scroll }
end

-- A table view with a controller over `list`; rows(i) gives row i's length.
-- Cells come from the pool first, else are made; `made` counts the cells made.
function M.Table(list, count, rows)
  local t = { made = 0, log = {}, count = count }
  t.view = list.node:AddComponent("CCTableView")
  t.ctrl = list.node:AddComponent("CCTableViewController")
  local ctrl = t.ctrl
  ctrl.GetCellCount = function() return t.count end
  ctrl.GetCellSize = function(_, i)
    if t.view.isVertical then return 600, rows(i) end
    return Vector2.New(rows(i), 300)
  end
  ctrl.UpdateCell = function(tv, i)
    if t.noCellFor and t.noCellFor[i] then return nil end
    local cell = tv:GetReusableCell()
    t.log[#t.log + 1] = "show " .. i .. (cell and " pooled" or " new")
    if t.onPooled and cell then t.onPooled(cell, i) end
    if not cell then
      t.made = t.made + 1
      local n = Node.New("cell")
      n:AddComponent("RectTransform")
      n:AddComponent("Image")
      cell = n:AddComponent("CCTableViewCell")
    end
    cell.node.name = tostring(i)
    return cell
  end
  ctrl.HideCell = function(cell, i)
    t.log[#t.log + 1] = "hide " .. i
    if t.onHide then t.onHide(cell, i) end
  end
  ctrl.m_tableView = t.view
  return t
end

-- Counts the live cells a table keeps (visible and pooled), padding nodes aside.
function M.LiveCells(list)
  return #list.node:GetComponentsInChildren("CCTableViewCell", true)
end

function M.Near(a, b, what, eps)
  assert(math.abs(a - b) <= (eps or 1e-3), what .. ": " .. tostring(a) .. " ~= " .. tostring(b))
end

-- Runs the steps one frame each from the global Update; a step returning
-- false is run again next frame.
function M.Steps(steps, done)
  local at = 1
  function Update()
    while at <= #steps do
      local ok = steps[at]()
      if ok == false then return end
      at = at + 1
      return
    end
    done()
    Application.Quit(0)
  end
end

return M
