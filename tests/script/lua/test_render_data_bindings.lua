-- Renderers, meshes, materials and sorting layers as a game's scripts use them.
local node = Node.New("Sea")
local mr = node:AddComponent("MeshRenderer")
local mf = node:AddComponent("MeshFilter")
assert(node:GetComponent("Renderer") == mr, "a mesh renderer is a renderer")
mr.sortingOrder = 40000
assert(mr.sortingOrder == 32767, "the order is clamped to 16 bits: " .. mr.sortingOrder)
mr.sortingOrder = -40000
assert(mr.sortingOrder == -32768)
assert(mr.sortingLayerName == "Default" and mr.sortingLayerID == 0)
assert(not pcall(function() mr.sortingLayerName = "Nowhere" end), "an unknown layer name is an error")
assert(SortingLayer.NameToID("Default") == 0 and SortingLayer.NameToID("Nowhere") == nil)
assert(SortingLayer.IsValid(0) and not SortingLayer.IsValid(42))

local mesh = mf.mesh
mesh:SetVertices({ Vector3.New(0, 0, 0), Vector3.New(1, 0, 0), Vector3.New(0, 1, 0) })
assert(mesh:SetColors({ Color.New(1, 0, 0, 1), Color.New(0, 1, 0, 1), Color.New(0, 0, 1, 0.5) }))
assert(not mesh:SetTriangles({ 0, 1, 3 }), "an index past the last vertex is refused")
assert(mesh:SetTriangles({ 0, 1, 2 }))
assert(mesh.vertexCount == 3 and #mesh.triangles == 3 and mesh.colors[3].b == 1)

assert(Shader.Find("MyImage/Circle") == "MyImage/Circle" and Shader.Find("Missing") == nil)
local mat = Material.New("MyImage/Circle")
assert(Material.New("Missing") == nil)
mat:SetFloat("_R", 0.25)
mat:SetColor("_SeaColor", Color.New(0, 0.45, 0.63, 1))
assert(math.abs(mat:GetFloat("_R") - 0.25) < 1e-6 and mat.shaderName == "MyImage/Circle")
mr.sharedMaterial = mat
assert(mr.material == mat)
mr:SetPropertyColor("_SeaColor", Color.New(1, 0, 0, 1))
mr:SetPropertyFloat("_R", 0.5)
assert(math.abs(mat:GetFloat("_R") - 0.25) < 1e-6, "a property block leaves the shared material alone")
mr:ClearPropertyBlock()

local canvas = Node.New("Canvas")
canvas:AddComponent("RectTransform")
local image = canvas:AddComponent("Image")
image.type = Image.Type.Filled
image.fillMethod = Image.FillMethod.Radial360
image.fillAmount = 3
assert(image.fillAmount == 1, "the fill amount is clamped")
image.material = mat
assert(image.materialForRendering == mat)
-- Text measuring needs no renderer; a capture needs one (cove-lua draws nothing).
local w = Graphics.MeasureText("登录", 20)
assert(w > 35 and w < 45, "two CJK characters at 20 pixels: " .. w)
assert(Graphics.CharactersThatFit("登录游戏", 20, 45) == 2)
assert(Graphics.CaptureScreen(function() end) == false)
io.stderr:write("render data bound\n")
Application.Quit(0)
