-- Run with --replay click.replay: a headless run clicks buttons from a file,
-- and the script clicks one itself; both go through the same event system.
local canvas = Node.New("Canvas")
canvas:AddComponent("RectTransform")
canvas:AddComponent("Canvas")
local pressed = {}
local function Button(name, y)
  local node = Node.New(name, canvas)
  node:AddComponent("RectTransform"):SetAnchoredPosition(0, y)
  node:AddComponent("Image")
  node:AddComponent("Button").onClick:AddListener(function()
    pressed[#pressed + 1] = name .. "@" .. Time.frameCount
  end)
  return node
end
Button("btn_login", -400)
Button("btn_ok", 0)

function Update()
  local f = Time.frameCount
  if f == 9 then
    assert(EventSystem.Click(Node.FindInScene("Canvas/btn_login")), "the script's own tap")
  elseif f == 10 then
    local got = table.concat(pressed, ",")
    if got ~= "btn_login@3,btn_ok@6,btn_login@9" then
      io.stderr:write("replay clicks: " .. got .. "\n")
      Application.Quit(1)
    else
      io.stderr:write("replayed clicks: " .. got .. "\n")
      Application.Quit(0)
    end
  end
end
