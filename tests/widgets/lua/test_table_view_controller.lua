-- The controller's functions from a script on a horizontal list: sizes as
-- a Vector2, cells given as nodes, the reload and scroll callbacks, a row
-- that grows, the refresh of visible cells, a glide to the end, and a
-- controller that goes away.
local F = require("list_fixture")
local Near = F.Near
local canvas = F.Canvas()
local list = F.List(canvas, { width = 300, height = 200, vertical = false })
local view = list.node:AddComponent("CCTableView")
local ctrl = list.node:AddComponent("CCTableViewController")
local widths = { [0] = 100, 100, 100, 100, 100 }
local finished, moved, refreshed = 0, {}, {}
ctrl.GetCellCount = function() return 5 end
ctrl.GetCellSize = function(_, i) return Vector2.New(widths[i], 200) end
ctrl.UpdateCell = function(tv, i)
  local cell = tv:GetReusableCell()
  local node = cell and cell.node
  if not node then
    node = Node.New("cell")
    node:AddComponent("RectTransform")
    node:AddComponent("CCTableViewCell")
  end
  node.name = tostring(i)
  return node             -- the node carrying the cell will do
end
ctrl.LoadFinish = function(tv) finished = finished + 1; assert(tv == view) end
ctrl.ScrollOnValueChanged = function(pos) moved[#moved + 1] = pos.x end
ctrl.UpdateCellData = function(cell, i) refreshed[#refreshed + 1] = i; assert(cell.node.name == tostring(i)) end
ctrl.m_tableView = view
assert(view.dataSource == ctrl and ctrl.m_tableView == view)

local called
F.Steps({
  function() return not view.isEmpty end,
  function()
    assert(not view.isVertical and finished == 1)
    Near(list.contentRect.width, 500, "five rows of 100 across")
    Near(view.scrollableWidth, 200, "scrollable across")
    local r = view.visibleRowRange
    assert(r.from == 0 and r.count == 3, r.from .. "," .. r.count)
    ctrl:updateTableView()
    table.sort(refreshed)
    assert(table.concat(refreshed, ",") == "0,1,2", table.concat(refreshed, ","))
    -- Row 1 grows by 50: the content grows, the rows after it move on.
    widths[1] = 150
    view:NotifyCellDimensionsChanged(1)
    Near(list.contentRect.width, 550, "grown by 50")
    view.scrollX = 120
    Near(list.contentRect.anchoredPosition.x, -120, "the content moves left")
  end,
  function()
    assert(#moved >= 1, "the scroll callback heard the move")
    Near(moved[#moved], 120 / 250, "normalised across", 1e-4)
    Near(view.scrollX, 120, "offset", 1e-3)
    local r = view.visibleRowRange
    assert(r.from == 1, "row 0 (100) left the view: " .. r.from)
    local cell = view:GetCellAtRow(2)
    local rt = cell.node:GetComponent("RectTransform")
    Near(rt.anchoredPosition.x - rt.width * rt.pivot.x, 250, "row 2 after the grown row 1")
    -- A glide to the end with a callback.
    view:ShowBottom(function() called = Time.frameCount end)
  end,
  function()
    if not called then return false end
    Near(list.contentRect.anchoredPosition.x, -250, "at the end")
    -- A controller that goes away lets go of its table.
    ctrl:Destroy()
  end,
  function()
    assert(view.dataSource == nil, "no data source after the controller is gone")
  end,
}, function() io.stderr:write("controller answered\n") end)
