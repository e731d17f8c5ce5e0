-- A page view as a game builds one: a horizontal scroll container 300 wide
-- in the middle of the screen (screen x 390 .. 690, y 760 .. 1160) whose
-- content gets one page of 300 per CreatePageView call.
local F = require("list_fixture")
local M = {}

function M.Pager()
  local canvas = F.Canvas()
  local list = F.List(canvas, { name = "Pager", width = 300, height = 400, vertical = false })
  local p = { list = list, changes = {}, built = {} }
  p.view = list.node:AddComponent("PageView")
  p.view.OnUpdatePageViewCell = function(i)
    p.built[#p.built + 1] = i
    if not list.content:FindChild("page" .. i) then
      local page = Node.New("page" .. i, list.content)
      page:AddComponent("RectTransform")
      page:AddComponent("Image")
      page:AddComponent("LayoutElement").preferredWidth = 300
    end
    list.contentRect:SetSizeDelta((i + 1) * 300, 0)
  end
  p.view.OnPageChanged = function(i, page)
    p.changes[#p.changes + 1] = i .. ":" .. (page and page.name or "none")
  end
  return p
end

function M.Position(p)
  return p.list.scroll.horizontalNormalizedPosition
end

return M
