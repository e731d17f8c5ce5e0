-- The game utilities and the platform bridge as a game script uses them.
local canvas = Node.New("Canvas")
canvas:AddComponent("RectTransform")
canvas:AddComponent("Canvas")
local function Box(name, w, h)
  local n = Node.New(name, canvas)
  n:AddComponent("RectTransform"):SetSizeDelta(w, h)
  n:AddComponent("Image")
  return n
end

-- A list with a hole wires what comes before the hole, and only that.
local buttonNode = Box("Btn", 100, 40)
local button = buttonNode:AddComponent("Button")
local slider = Box("Slider", 100, 40):AddComponent("Slider")
local toggle = Box("Toggle", 40, 40):AddComponent("Toggle")
local heard = {}
GameUtility.UIAddListeners({button, nil, slider}, function(node, value)
  heard[#heard + 1] = {node = node, value = value}
end)
button:Click()
slider.value = 0.5
assert(#heard == 1 and heard[1].node == buttonNode and heard[1].value == nil, "only the button is wired")
GameUtility.UIAddListeners({toggle, slider}, function(node, value) heard[#heard + 1] = {node = node, value = value} end)
toggle:Click()
slider.value = 0.25
assert(heard[2].value == true and math.abs(heard[3].value - 0.25) < 1e-6, "a toggle's and a slider's values")

-- One material per shader and texture name; none for a missing shader.
local mat = GameUtility.GetMaterial("UI/Default", "atlas")
mat:SetFloat("_Mark", 3)
assert(GameUtility.GetMaterial("UI/Default", "atlas"):GetFloat("_Mark") == 3, "the same material")
assert(GameUtility.GetMaterial("Game/Missing", "atlas") == nil, "no shader, no material")

-- Sort orders are clamped, never wrapped.
local ship = Node.New("Ship"):AddComponent("SpriteRenderer")
GameUtility.SetOrder(ship, 0, 40000)
assert(ship.sortingOrder == 32767, "clamped: " .. ship.sortingOrder)

-- Colours, the clock and random numbers.
local colors = GameUtility.GenerateColors(4, 10)
assert(#colors == 4 and #GameUtility.GenerateColors(0, 5) == 0, "four colours, or none")
Clock.SetFixed(1609459200)
assert(GameUtility.GetTimeStamp() == 1609459200, "the fixed clock")
Clock.SetFixed(nil)
Random.Seed(11)
local a, b = GameUtility.GetRandomInt(0, 1000000), GameUtility.GetRandomInt(0, 1000000)
Random.Seed(11)
assert(GameUtility.GetRandomInt(0, 1000000) == a and a ~= b, "seeded once, repeatable")

-- Pointer outputs come back as extra results.
local over, pressed = GameUtility.GetPointerOverNode()
assert(over == false and pressed == nil, "no touch")
local go, trans = GameUtility.Instantiate(nil)
assert(go ~= nil and trans == go, "a new empty node")

-- Advert results reach the script's ADFromCSharp.
local got
function ADFromCSharp(result, adId, code) got = {result, adId, code} end
PlatformBridge.Instance:ADMovieBackErr(7, 12, "not shown")
assert(got and got[1] == -1 and got[2] == 7 and got[3] == 12, "ADFromCSharp(-1, 7, 12)")
PlatformBridge.Instance:ADMovieBackWin(3)
assert(got[1] == 0 and got[2] == 3 and got[3] == 0)

-- The development sign-in answers before FBSignin returns; this build has it off.
SdkManager.Instance:InitSdk()
local code
SdkManager.Instance:FBSignin(function(c, token, uid, image) code = c end)
assert(code == -2, "the development sign-in is off: " .. tostring(code))

io.stderr:write("game utilities checked\n")
Application.Quit(0)
