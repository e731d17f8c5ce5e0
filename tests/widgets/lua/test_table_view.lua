-- A table view built and driven from a script as a game would: row sums,
-- the visible range, paddings, scroll offsets and their clamps, jumps,
-- centring a row, scrolling to the end, reloads, and a data source that
-- gives no cell.
local F = require("list_fixture")
local Near = F.Near
local canvas = F.Canvas()

-- Rows of 100, 50 and 100 with spacing 10 in a viewport of 120.
local short = F.List(canvas, { name = "Short", width = 600, height = 120, spacing = 10, x = -240 })
local lengths = { [0] = 100, 50, 100 }
local st = F.Table(short, 3, function(i) return lengths[i] end)
local shownEvents = {}
st.view.onCellVisibilityChanged:AddListener(function(row, visible)
  shownEvents[#shownEvents + 1] = row .. (visible and "+" or "-")
end)
assert(st.view.isEmpty and st.view.isVertical, "empty until the first reload")

-- Ten rows of 100 in a viewport of 300, for centring and jumps.
local ten = F.List(canvas, { name = "Ten", width = 400, height = 300, x = 300 })
local tt = F.Table(ten, 10, function() return 100 end)
local centred

-- A data source that gives no cell for row 1.
local holes = F.List(canvas, { name = "Holes", width = 300, height = 300, y = -700 })
local ht = F.Table(holes, 3, function() return 100 end)
ht.noCellFor = { [1] = true }

local function Range(view)
  local r = view.visibleRowRange
  return r.from, r.count
end

-- Where the row's cell begins, down from the top of the content.
local function CellY(view, row)
  local rt = view:GetCellAtRow(row).node:GetComponent("RectTransform")
  local _, y = rt:GetAnchoredPosition()
  return y + rt.height * (1 - rt.pivot.y)
end

F.Steps({
  function() return not st.view.isEmpty end,
  function()
    -- The first frame's update reloaded every table.
    assert(not st.view.isEmpty)
    Near(st.view:GetScrollYForRow(0, false), 100, "row 0 ends")
    Near(st.view:GetScrollYForRow(1, false), 160, "row 1 ends")
    Near(st.view:GetScrollYForRow(2, false), 270, "row 2 ends: the whole list")
    Near(st.view:GetScrollYForRow(2, true), 160, "row 2 starts")
    Near(short.contentRect.height, 270, "the content is as long as the list")
    Near(st.view.scrollableHeight, 150, "scrollable")
    local from, count = Range(st.view)
    assert(from == 0 and count == 2, "a 120 viewport shows rows 0-1: " .. from .. "," .. count)
    assert(st.view:GetCellAtRow(0) and st.view:GetCellAtRow(1) and not st.view:GetCellAtRow(2))
    assert(st.ctrl:GetCellAtRow(2) == nil, "no cell for a row out of view")
    assert(table.concat(shownEvents, " ") == "0+ 1+", table.concat(shownEvents, " "))
    local r = st.view.visibleRowRange
    assert(r:Last() == 1 and RangeExtensions.Contains(r, 1) and not r:Contains(2))
    local ok, err = pcall(function() return RangeExtensions.Last(RowRange.New(4, 0)) end)
    assert(not ok and err:find("Empty range has no to%(%)"), tostring(err))
  end,
  function()
    -- The layout placed the cells where every row would sit, spacing included.
    Near(CellY(st.view, 0), 0, "row 0 at the top")
    Near(CellY(st.view, 1), -110, "row 1 after row 0 and one spacing")
    local topPad = short.content:FindChild("TopPadding")
    local bottom = short.content:FindChild("Bottom")
    assert(short.content:GetChild(0) == topPad and short.content:GetChild(short.content.childCount - 1) == bottom)
    assert(not topPad.activeSelf, "nothing above row 0")
    Near(bottom:GetComponent("LayoutElement").preferredHeight, 270 - 160 - 10, "the rows below")
    -- Scroll offsets are clamped: below 0 to 0, beyond to the scrollable length.
    st.view.scrollY = -5
    assert(st.view.scrollY == 0)
    st.view.scrollY = 100.5
    Near(st.view.scrollY, 100.5, "stored")
  end,
  function()
    local from, count = Range(st.view)
    assert(from == 1 and count == 2, "offset 100.5 starts at row 1: " .. from .. "," .. count)
    assert(table.concat(shownEvents, " ") == "0+ 1+ 0- 2+", table.concat(shownEvents, " "))
    local topPad = short.content:FindChild("TopPadding")
    assert(topPad.activeSelf)
    Near(topPad:GetComponent("LayoutElement").preferredHeight, 100, "row 0's length stands in for it")
    Near(CellY(st.view, 1), -110, "row 1 stays where it was")
    Near(CellY(st.view, 2), -170, "row 2 after it")
    st.view.scrollY = 1000
    Near(st.view.scrollY, 150, "no further than the scrollable length")
    Near(short.scroll.verticalNormalizedPosition, 0, "the bottom")
  end,
  function()
    -- Centring: ShowCenter(1000) on 10 rows centres row 9; (-3) row 0.
    tt.ctrl:ShowCenter(1000)
    local from, count = Range(tt.view)
    assert(from + count - 1 == 9, "row 9 is shown: " .. from .. "," .. count)
    Near(ten.contentRect.anchoredPosition.y, 700, "as far as the content goes")
    tt.ctrl:ShowCenter(-3)
    from = Range(tt.view)
    assert(from == 0, "row 0 is shown: " .. from)
    Near(ten.contentRect.anchoredPosition.y, 0, "back at the start")
    -- A jump hides every row before it shows any.
    tt.log = {}
    tt.view.scrollY = 650
  end,
  function()
    local hides, seenShow = 0, false
    for _, entry in ipairs(tt.log) do
      if entry:find("^hide") then
        assert(not seenShow, "a row was shown before every row was hidden: " .. table.concat(tt.log, ","))
        hides = hides + 1
      else
        seenShow = true
      end
    end
    assert(hides == 3 and seenShow, table.concat(tt.log, ","))
    assert(tt.log[4] == "show 6 pooled", "the jump reuses the cells it hid: " .. table.concat(tt.log, ","))
    local from, count = Range(tt.view)
    assert(from == 6 and count == 4, from .. "," .. count)
    -- Centring with a glide: the content moves over 0.5 s, then the callback runs.
    tt.view.scrollY = 0
    tt.ctrl:ShowCenter(4, function() centred = Time.frameCount end)
    tt.glideStart = Time.frameCount
  end,
  function()
    if not centred then return false end
    assert(centred - tt.glideStart >= 29 and centred - tt.glideStart <= 32, "a 0.5 s glide: " .. centred - tt.glideStart)
    -- Row 4 centred: the view of 300 shows rows 3-5 around it (half a view is one row).
    Near(ten.contentRect.anchoredPosition.y, 300, "moved by row 4's offset")
    -- ShowBottom with a callback on a list shorter than its viewport does nothing.
    local called = false
    ht.ctrl:ShowBottom(function() called = true end)
    ht.called = function() return called end
    tt.view:ShowBottom()
    Near(ten.contentRect.anchoredPosition.y, 700, "at the end at once")
    Near(tt.view.scrollY, 700, "offset at the end")
  end,
  function()
    assert(not ht.called(), "ShowBottom on a short list never calls back")
    -- The row without a cell is empty space, not a crash: row 2 sits below it.
    assert(ht.view:GetCellAtRow(1) == nil and ht.view:GetCellAtRow(2) ~= nil)
    Near(CellY(ht.view, 2), -200, "row 2 after an empty row 1")
    -- A reload to fewer rows keeps the remembered row and reads nothing past the end.
    tt.count = 2
    tt.ctrl:ReloadData(false)
    assert(not tt.view.isEmpty)
    tt.ctrl:ShowCenter(1)
    local from, count = Range(tt.view)
    assert(from == 0 and count == 2, "two rows left: " .. from .. "," .. count)
    -- Zero rows: empty, cells pooled, and the count is asked again every frame.
    tt.count = 0
    tt.asked = 0
    local count0 = tt.ctrl.GetCellCount
    tt.ctrl.GetCellCount = function(tv) tt.asked = tt.asked + 1; return count0(tv) end
    tt.ctrl:ReloadData(false)
    assert(tt.view.isEmpty and tt.view:GetCellAtRow(0) == nil)
    tt.ctrl:ShowCenter(3)   -- logs at debug level and does nothing
    local before = tt.view.scrollY
    tt.view.scrollY = 50
    assert(tt.view.scrollY == before, "ignored while empty")
    tt.view.dataSource = tt.ctrl  -- asks for a reload again
  end,
  function() tt.seen = tt.asked end,
  function()
    assert(tt.seen >= 1 and tt.asked > tt.seen, "asked again every frame: " .. tt.seen .. " then " .. tt.asked)
    tt.count = 5
  end,
  function()
    assert(not tt.view.isEmpty, "the pending reload found rows")
    -- A clearing reload destroys every cell and starts from the top.
    tt.ctrl:ReloadData(true)
    Near(ten.contentRect.anchoredPosition.y, 0, "back at the start")
    assert(F.LiveCells(ten) == 3, "only the new cells live: " .. F.LiveCells(ten))
    assert(ten.content:GetChild(0).name == "TopPadding")
  end,
}, function() io.stderr:write("table view shown\n") end)
