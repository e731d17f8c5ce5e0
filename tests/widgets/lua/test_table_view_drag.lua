-- Ten thousand rows dragged through with the finger, through the UI event
-- system: the cells the table keeps stay as many as fit the view (plus the
-- pool), and the cell that scrolls out is the next one handed back.
local F = require("list_fixture")
local canvas = F.Canvas()

-- 600 x 400 in the middle of the screen: screen y 760 .. 1160.
local list = F.List(canvas, { width = 600, height = 400 })
local t = F.Table(list, 10000, function(i) return i == 0 and 80 or 16 end)
local X = 540
local most = 0

local function Track()
  most = math.max(most, F.LiveCells(list))
end

-- A flick: press, three quick moves up, release; the content runs on.
local flick = {}
local function Flick()
  local phase = flick.phase or 0
  if phase == 0 then EventSystem.PointerDown(X, 800)
  elseif phase <= 5 then EventSystem.PointerMove(X, 800 + phase * 220)
  else EventSystem.PointerUp(X, 1900) end
  flick.phase = phase + 1
  if flick.phase > 6 then flick.phase = 0; return true end
  return false
end

local lastFrom = 0
local steps = {
  function() return not t.view.isEmpty end,
  -- One row (the first, 80 long) down by a drag: row 0's cell is hidden first and handed back
  -- for the new last row.
  function() EventSystem.PointerDown(X, 800) end,
  function() EventSystem.PointerMove(X, 820) end,   -- past the drag threshold: the drag begins here
  function()
    t.leaving = t.view:GetCellAtRow(0)
    t.log = {}
    t.onHide = function(cell, i) if i == 0 then t.hidden = cell end end
    t.onPooled = function(cell, i) if not t.reused then t.reused = cell end end
    EventSystem.PointerMove(X, 901)                   -- 81 up: row 0 (80 long) leaves
  end,
  function()
    EventSystem.PointerUp(X, 901)
    list.scroll:StopMovement()
    assert(list.scroll.dragging == false)
    local r = t.view.visibleRowRange
    assert(r.from == 1, "one row on: " .. r.from)
    assert(t.log[1] == "hide 0", table.concat(t.log, ","))
    assert(t.hidden == t.leaving and t.reused == t.leaving,
           "the next reusable cell is the one that left: " .. table.concat(t.log, ","))
    t.onHide, t.onPooled = nil, nil
    t.stopAt = list.contentRect.anchoredPosition.y
  end,
  function()
    F.Near(list.contentRect.anchoredPosition.y, t.stopAt, "stopped where it was let go")
    Track()
  end,
}
-- Flicks until the end of the list; each flick runs on for a while.
local coasting = 0
steps[#steps + 1] = function()
  Track()
  local r = t.view.visibleRowRange
  assert(r.from >= lastFrom - 1, "the list runs one way")
  lastFrom = r.from
  if r.from + r.count >= 10000 then return true end
  if coasting > 0 then
    coasting = coasting - 1
    return false
  end
  if Flick() then coasting = 30 end
  return false
end
steps[#steps + 1] = function()
  local r = t.view.visibleRowRange
  assert(r.from + r.count - 1 == 9999, "the last row is shown")
  assert(t.view:GetCellAtRow(9999).node.name == "9999")
  -- 400 / 16 = 25 rows in view, 26 when cut at both ends; the pool holds
  -- the cells that left in the frame before the new ones came.
  assert(t.made <= 27, "cells made: " .. t.made)
  assert(most <= 27, "cells alive at most: " .. most)
end

F.Steps(steps, function() io.stderr:write("dragged through 10000 rows with " .. t.made .. " cells\n") end)
