-- The page view driven as a player would, with drags through the UI event
-- system: page positions, a drag that turns one page, a strong drag that
-- skips, turning in code, the edges, the direction of a short drag, and
-- the cases without pages.
local F = require("list_fixture")
local P = require("pager_fixture")
local Near = F.Near
local p = P.Pager()
local view = p.view
local CY = 960

-- A drag of dx screen pixels that begins 12 pixels in (past the drag threshold).
local function Drag(steps, dx)
  steps[#steps + 1] = function() EventSystem.PointerDown(600, CY) end
  steps[#steps + 1] = function() EventSystem.PointerMove(600 + (dx < 0 and -12 or 12), CY) end
  steps[#steps + 1] = function() EventSystem.PointerMove(600 + (dx < 0 and -12 or 12) + dx, CY) end
  steps[#steps + 1] = function() EventSystem.PointerUp(600 + (dx < 0 and -12 or 12) + dx, CY) end
end
local function WaitGlide(steps)
  steps[#steps + 1] = function() return not view.isGliding end
end
local function Changes()
  local s = table.concat(p.changes, ",")
  p.changes = {}
  return s
end

local steps = {}
-- Before CreatePageView there are no pages: nothing happens.
steps[#steps + 1] = function()
  view:pageTo(2, true); view:pageToNext(false); view:pageToLast(true)
  assert(view:GetPageIndex() == 0 and #view.posList == 0 and not view.isGliding)
  assert(Changes() == "", "no page changes without pages")
end
Drag(steps, -100)
steps[#steps + 1] = function()
  assert(view:GetPageIndex() == 0 and Changes() == "" and not view.isGliding, "a drag turns nothing")
  p.list.scroll:StopMovement()
  p.list.scroll.horizontalNormalizedPosition = 0
  -- Four pages of 300 in a content of 1200.
  view:CreatePageView(4)
  assert(table.concat(p.built, ",") == "0,1,2,3", "each page built once")
  local pos = view.posList
  assert(#pos == 4, "four positions")
  Near(pos[1], 0, "page 0"); Near(pos[2], 1 / 3, "page 1"); Near(pos[3], 2 / 3, "page 2"); Near(pos[4], 1, "page 3")
  -- In code, without the glide: at once, and the change is told.
  view:pageTo(1, false)
  Near(P.Position(p), 1 / 3, "on page 1 at once")
  assert(not view.isGliding and view:GetPageIndex() == 1)
  assert(Changes() == "1:page1")
  view:pageTo(1, false)
  assert(Changes() == "", "no change told for the same page")
end
-- From page 1 to 0.36 (24 of 900 to scroll), sensitivity 0: too short for
-- page 2 by distance, but a page turns in the drag's direction.
Drag(steps, -24)
steps[#steps + 1] = function()
  assert(view:GetPageIndex() == 2 and Changes() == "2:page2", "page 2, the third child")
  assert(view.isGliding)
end
WaitGlide(steps)
steps[#steps + 1] = function()
  Near(P.Position(p), 2 / 3, "the glide lands on page 2")
  -- A strong drag with sensitivity 10: from page 1 to 0.36 projects to 0.63 (page 2) ...
  view.sensitivity = 10
  view:pageTo(1, false)
  Changes()
end
Drag(steps, -24)
steps[#steps + 1] = function()
  assert(view:GetPageIndex() == 2 and Changes() == "2:page2", "the projection reaches page 2")
  assert(view.isGliding)
  view:pageTo(1, false)
  assert(not view.isGliding, "a turn without the glide ends the glide that ran")
  Changes()
end
-- ... and from page 1 to 0.45 projects past the end: page 3, skipping page 2.
Drag(steps, -105)
steps[#steps + 1] = function()
  assert(view:GetPageIndex() == 3 and Changes() == "3:page3", "skipped to the last page")
end
WaitGlide(steps)
steps[#steps + 1] = function()
  Near(P.Position(p), 1, "on the last page")
  -- At the edges the page stays and nothing is told.
  view:pageToNext(true)
  assert(view:GetPageIndex() == 3 and Changes() == "")
  view:pageTo(0, false)
  Changes()
  view:pageToLast(false)
  assert(view:GetPageIndex() == 0 and Changes() == "")
  -- The direction of a short drag: a page that stands a little short of
  -- page 1 (mid-glide, say) and a drag forward still turns forward.
  view.sensitivity = 0
  view:pageTo(1, false)
  p.list.scroll.horizontalNormalizedPosition = 0.30
  Changes()
end
Drag(steps, -18)    -- 0.30 -> 0.32: nearest is page 1, the drag went forward
steps[#steps + 1] = function()
  assert(view:GetPageIndex() == 2 and Changes() == "2:page2", "forward, as the finger went")
end
WaitGlide(steps)
steps[#steps + 1] = function()
  view:pageTo(1, false)
  Changes()
end
Drag(steps, 12)     -- back from page 1 a little: page 0
steps[#steps + 1] = function()
  assert(view:GetPageIndex() == 0 and Changes() == "0:page0", "backward, as the finger went")
end
WaitGlide(steps)
steps[#steps + 1] = function()
  -- A second CreatePageView replaces the pages.
  p.built = {}
  view:CreatePageView(2)
  local pos = view.posList
  assert(#pos == 2 and pos[1] == 0 and pos[2] == 1, "two pages now: " .. #pos)
  -- Content as wide as the viewport is one page: nowhere to turn.
  view:CreatePageView(1)
  assert(#view.posList == 1 and view.posList[1] == 0, "one page")
  view:pageTo(0, false)
  Changes()
  view:pageToNext(true)
  assert(view:GetPageIndex() == 0 and Changes() == "", "no page without a node is told")
end
Drag(steps, -60)
steps[#steps + 1] = function()
  assert(view:GetPageIndex() == 0 and Changes() == "", "a drag keeps the one page")
end

F.Steps(steps, function() io.stderr:write("page view turned\n") end)
