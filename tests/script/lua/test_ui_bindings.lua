-- The UI kit from scripts: rectangle layout, texts, images, buttons and
-- their click event, input fields, opacity groups and canvas sorting, all
-- driven through the event system as a player's taps would.
assert(Screen.width == 1080 and Screen.height == 1920, "the desktop screen")
assert(Screen.dpi > 0)
local sx, sy, sw, sh = Screen.GetSafeArea()
assert(sx == 0 and sy == 0 and sw == 1080 and sh == 1920, "no notch on the desktop")
assert(Screen.safeArea.width == 1080)

local function NewCanvas(name, order)
  local node = Node.New(name)
  node:AddComponent("RectTransform")
  local canvas = node:AddComponent("Canvas")
  canvas.sortingOrder = order
  return node, canvas
end

local function Box(name, parent, x, y, w, h)
  local node = Node.New(name, parent)
  local rt = node:AddComponent("RectTransform")
  rt:SetAnchoredPosition(x, y)
  rt:SetSizeDelta(w, h)
  node:AddComponent("Image")
  return node, rt
end

-- Layout: anchors stretch, pivot and size.
local root, rootCanvas = NewCanvas("UIRoot", 0)
assert(rootCanvas.uiSize.x == 1080 and rootCanvas.renderMode == Canvas.RenderMode.ScreenSpaceOverlay)
local panel, prt = Box("Panel", root, 0, 0, 0, 0)
prt:SetAnchors(0, 0, 1, 1)
local w, h = prt:GetSize()
assert(w == 1080 and h == 1920, "stretched over the canvas: " .. w .. "x" .. h)
prt.sizeDelta = Vector2.New(-80, -80)
assert(prt.width == 1000 and prt.rect.height == 1840)
prt:SetSizeWithCurrentAnchors(RectTransform.Axis.Horizontal, 500)
assert(prt.width == 500)
prt.pivot = Vector2.New(0, 0)
local rx, ry = prt:GetRect()
assert(rx == 0 and ry == 0, "the rectangle starts at a bottom-left pivot")
assert(prt.anchorMin.x == 0 and prt.anchorMax.y == 1)

-- Texts and images.
local label = Node.New("Label", panel)
label:AddComponent("RectTransform")
local text = label:AddComponent("Text")
text.text = "Hello"
text.fontSize = 32
text.alignment = Text.Alignment.MiddleCenter
text.color = Color.New(1, 0, 0, 1)
assert(text.text == "Hello" and text.fontSize == 32 and text.alignment == 4 and text.color.g == 0)
assert(label:GetComponent("Graphic") == text, "a Text found as a Graphic is still a Text")
local _, irt = Box("Icon", panel, 0, 0, 10, 10)
local icon = irt.node:GetComponent("Image")
icon.fillAmount = 0.5
icon:SetColor(0, 1, 0)
icon.alpha = 0.25
assert(icon.fillAmount == 0.5 and icon.color.g == 1 and icon.color.a == 0.25 and icon.sprite == nil)
icon.raycastTarget = false
local raw = irt.node:AddComponent("RawImage")
raw.uvRect = Rect.New(0, 0, 0.5, 0.5)
assert(raw.uvRect.width == 0.5 and raw.texture == nil)

-- A button: the click event's listeners come and go by id.
local okNode = Box("btn_ok", root, 0, -300, 300, 100)
local ok = okNode:AddComponent("Button")
local clicks = {}
local id = ok.onClick:AddListener(function() clicks[#clicks + 1] = "ok" end)
ok.onClick:AddListener(function() clicks[#clicks + 1] = "ok2" end)
assert(ok.onClick.listenerCount == 2)
assert(EventSystem.Click(okNode), "a tap on the node")
assert(table.concat(clicks, ",") == "ok,ok2", table.concat(clicks, ","))
ok.onClick:RemoveListener(id)
local x, y, bw, bh = EventSystem.GetScreenRect(okNode)
assert(x == 390 and y == 610 and bw == 300 and bh == 100, x .. "," .. y)
EventSystem.Click(540, 660)
assert(#clicks == 3 and clicks[3] == "ok2")
-- A press and a release apart, from another pointer, make one click.
EventSystem.PointerDown(540, 660, 3)
assert(EventSystem.IsPressed(3) and not EventSystem.IsPressed(0))
EventSystem.PointerUp(540, 660, 3)
assert(#clicks == 4)
ok.interactable = false
assert(not ok:IsInteractable() and not ok:Click())
EventSystem.Click(okNode)
assert(#clicks == 4, "a button that cannot be interacted with takes no click")
ok.interactable = true
assert(ok:Click() and #clicks == 5)
ok.onClick:RemoveAllListeners()
assert(ok.onClick.listenerCount == 0)
assert(ok.targetGraphic == nil)
ok.targetGraphic = okNode:GetComponent("Image")
assert(ok.targetGraphic == okNode:GetComponent("Image"))

-- An opacity group above the button blocks it, then lets it through.
local group = okNode:AddComponent("CanvasGroup")
local taken = 0
ok.onClick:AddListener(function() taken = taken + 1 end)
group.interactable = false
EventSystem.Click(okNode)
group.interactable = true
group.blocksRaycasts = false
for _, hit in ipairs(EventSystem.RaycastAll(540, 660)) do
  assert(hit ~= okNode, "a group that lets rays through takes the button out of hit tests")
end
EventSystem.Click(okNode)
assert(taken == 0)
group.blocksRaycasts = true
group.alpha = 0.5
EventSystem.Click(okNode)
assert(taken == 1 and group.alpha == 0.5)

-- Canvas sorting: a higher canvas lies on top and takes the tap.
local top, topCanvas = NewCanvas("Dialog", 5)
local cover, crt = Box("Cover", top, 0, 0, 0, 0)
crt:SetAnchors(0, 0, 1, 1)
local coverButton = cover:AddComponent("Button")
local covered = 0
coverButton.onClick:AddListener(function() covered = covered + 1 end)
EventSystem.Click(okNode)
assert(covered == 1 and taken == 1, "the dialog covers the button")
assert(EventSystem.RaycastAll(540, 660)[1] == cover)
topCanvas.sortingOrder = -1
EventSystem.Click(okNode)
assert(covered == 1 and taken == 2, "sorted below, the dialog no longer covers it")

-- An input field: limits, content types, its events.
local fieldNode = Box("Input", root, 0, 300, 400, 80)
local shown = Node.New("Text", fieldNode):AddComponent("Text")
local field = fieldNode:AddComponent("InputField")
field.textComponent = shown
field.characterLimit = 4
field.contentType = InputField.ContentType.IntegerNumber
local changes, ended = {}, nil
field.onValueChanged:AddListener(function(t) changes[#changes + 1] = t end)
field.onEndEdit:AddListener(function(t) ended = t end)
field:Type("1a2b345")
assert(field.text == "1234" and shown.text == "1234", field.text)
field:EndEdit()
assert(ended == "1234" and #changes >= 1 and changes[#changes] == "1234")
field.contentType = InputField.ContentType.Password
field.text = "abc"
assert(field.text == "abc" and shown.text ~= "abc", "a password is masked")
field.onEndEdit:Invoke("by hand")
assert(ended == "by hand")

-- A click handler that taps another button: that tap follows the click.
local chain = {}
local nextNode = Box("btn_next", root, 300, -300, 100, 100)
nextNode:AddComponent("Button").onClick:AddListener(function() chain[#chain + 1] = "next" end)
ok.onClick:RemoveAllListeners()
ok.onClick:AddListener(function()
  chain[#chain + 1] = "ok"
  assert(EventSystem.Click(nextNode))
  chain[#chain + 1] = "ok done"
end)
EventSystem.Click(okNode)
assert(table.concat(chain, ",") == "ok,ok done,next", table.concat(chain, ","))

-- Events of a destroyed component are dead too.
local event = ok.onClick
okNode:DestroyImmediate()
local okDead, err = pcall(function() return event.listenerCount end)
assert(not okDead and err:find("destroyed"), err)

-- Other kit components.
local mask = panel:AddComponent("Mask")
mask.showMaskGraphic = false
local scaler = root:AddComponent("CanvasScaler")
scaler.referenceResolution = Vector2.New(540, 960)
assert(scaler:ScaleFactor(Vector2.New(1080, 1920)) == 2)
assert(rootCanvas.uiSize.x == 540, "the canvas in UI units")

-- A canvas drawn by a camera into a render texture: laid out in the
-- texture's pixels.
local gridNode, grid = NewCanvas("Grid", 0)
Box("cell", gridNode, 0, 0, 100, 100)
local camera = Node.New("GridCamera"):AddComponent("Camera")
local picture = Texture.NewRenderTexture(200, 100, "mask")
assert(picture.isRenderTexture and picture.width == 200 and picture.name == "mask")
assert(Texture.NewRenderTexture(0, 10) == nil, "no texture of no size")
camera.targetTexture = picture
assert(camera.pixelWidth == 200 and camera.targetTexture == picture)
grid.renderMode = Canvas.RenderMode.ScreenSpaceCamera
grid.worldCamera = camera
assert(grid.worldCamera == camera)
assert(grid.pixelSize.x == 200 and grid.pixelSize.y == 100 and grid.uiSize.x == 200)
camera.targetTexture = nil
assert(grid.pixelSize.x == 1080, "a camera drawing to the screen: the screen's size")
io.stderr:write("ui kit bound\n")
