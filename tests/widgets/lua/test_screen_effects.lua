-- Screen fitting, sorting layers, mesh effects, the camera and the tutorial
-- grid, driven from a script as a game would.
local F = require("list_fixture")
local function Near(a, b, what) assert(math.abs(a - b) < 1e-3, what .. ": " .. tostring(a) .. " ~= " .. tostring(b)) end

Game.Instance.Resolution = Vector2.New(720, 1600)
local canvas = Node.New("Canvas")
canvas:AddComponent("RectTransform")
local c = canvas:AddComponent("Canvas")

-- SuitScreen: a 1024 x 1024 element covers (720, 1600).
local bg = Node.New("bg", canvas)
local bgRect = bg:AddComponent("RectTransform")
bgRect.sizeDelta = Vector2.New(1024, 1024)
local suit = bg:AddComponent("SuitScreen")
suit.m_Type = SuitScreen.SuitType.FitWHMin
suit.m_ObjType = SuitScreen.ObjType.UI_RectNode
suit:Setup()
Near(bgRect.sizeDelta.x, 1600, "cover width"); Near(bgRect.sizeDelta.y, 1600, "cover height")
Ex_Transform.SetRTScaleSuit(bgRect, 2048, 1024)
Near(bgRect.sizeDelta.x, 3200, "scale suit width")

-- The camera and a sprite that spans its view.
local cam = Node.New("Main Camera"):AddComponent("Camera")
cam.orthographicSize = 5
assert(Camera.main == cam, "the main camera")
local p = cam:ScreenToWorldPoint(Vector3.New(Screen.width / 2, Screen.height, 10))
Near(p.y, 5, "top of the view")
local ray = cam:ScreenPointToRay(Screen.width / 2, Screen.height / 2)
Near(ray.direction.z, 1, "ray forward")

-- Sorting layers of particles below a node.
local fx = Node.New("fx")
local own = fx:AddComponent("ParticleSystemRenderer")
local sub = Node.New("spark", fx):AddComponent("ParticleSystemRenderer")
local mono = fx:AddComponent("SortingLayerMono")
mono:Setup(SortingLayerMono.EM_MONO_TYPE.PARTICLE_CHILDREN, 2, 5, 30)
assert(own.sortingOrder == 30 and sub.sortingOrder == 30 and sub.sortingLayerID == 0, "order only")
mono.MonoOrderInLayer = 4
assert(sub.sortingOrder == 4, "the property refreshes")
local ps = fx:AddComponent("ParticleSystem")
ps:Stop(true); ps:Emit(3)
assert(ps.particleCount == 3, "emitted")

-- Mesh effects.
local bar = Node.New("bar", canvas)
bar:AddComponent("RectTransform")
local img = bar:AddComponent("ExtendImage")
img.m_SlicedClipMode = true
assert(img.m_SlicedClipMode, "clip mode")
local label = Node.New("label", canvas)
label:AddComponent("RectTransform")
label:AddComponent("Text").text = "AB"
local ct = label:AddComponent("ColorText")
ct.colorTop = Color.New(1, 1, 0, 1)
label:AddComponent("Outline").effectDistance = Vector2.New(2, -2)
local circle = Node.New("avatar", canvas)
circle:AddComponent("RectTransform")
circle:AddComponent("Image")
local ce = circle:AddComponent("CircleEffect")
ce.m_CircleR = 0.3
assert(ce.mat:GetFloat("_R") == 0.5, "the radius the effect awoke with")

-- The tutorial grid.
local grid = Node.New("Grid", canvas)
grid:AddComponent("RectTransform")
local block = Node.New("Tutorial"):AddComponent("TutorialBlock")
block.m_Canvas = grid:AddComponent("Canvas")
block:SetGrids({ {3, 1, 10, 20}, {5, 1, 0, 0} })
assert(grid:Find("3") and grid:Find("5"), "cells made")

local steps = {}
steps[#steps + 1] = function()
  Near(ce.mat:GetFloat("_R"), 0.3, "the radius follows the field")
  block:SetGrids({ {5, 1, 40, 0} })
end
for _ = 1, 40 do steps[#steps + 1] = function() end end
steps[#steps + 1] = function()
  assert(grid:Find("3") == nil, "cell 3 faded out and went")
  assert(grid:Find("5") ~= nil, "cell 5 stays")
  block:SetGrids(nil)
  assert(grid:Find("5") == nil, "every cell gone at once")
end
F.Steps(steps, function() io.stderr:write("screen effects applied\n") end)
