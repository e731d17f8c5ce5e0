-- Transforms as a game's scripts use them: values and plain numbers, world
-- values through the parents, re-parenting with and without keeping the
-- world place, sibling order, copies of nodes.
local function near(a, b, what)
  assert(math.abs(a - b) < 1e-3, what .. ": " .. tostring(a) .. " ~= " .. tostring(b))
end
-- The expected values first: a call giving three numbers comes last.
local function near3(what, ex, ey, ez, x, y, z)
  near(x, ex, what .. " x"); near(y, ey, what .. " y"); near(z, ez, what .. " z")
end

local parent = Node.New("Parent")
parent:SetLocalPosition(10, 0, 0)
parent:SetLocalScale(2, 2, 2)
local child = Node.New("Child", parent)
child.localPosition = Vector3.New(1, 2, 3)
near3("local position", 1, 2, 3, child:GetLocalPosition())
near3("world position through the parent's scale", 12, 4, 6, child:GetPosition())
local p = child.position
near3("world position as a value", 12, 4, 6, p.x, p.y, p.z)
local copy = child.localPosition
copy.x = 99
near(child.localPosition.x, 1, "a value is a copy until assigned back")
child:SetPosition(Vector3.New(14, 0, 0))
near3("setting the world position sets the local one", 2, 0, 0, child:GetLocalPosition())
near3("lossy scale", 2, 2, 2, child.lossyScale.x, child.lossyScale.y, child.lossyScale.z)

-- Angles: a quarter turn about z maps x onto y.
parent:SetLocalScale(1, 1, 1)
parent:SetLocalEulerAngles(0, 0, 90)
near3("local angles", 0, 0, 90, parent:GetLocalEulerAngles())
near3("a point through the turn", 10, 1, 0, parent:TransformPoint(1, 0, 0))
local back = parent:InverseTransformPoint(Vector3.New(10, 1, 0))
near3("and back", 1, 0, 0, back.x, back.y, back.z)
local q = Quaternion.Euler(0, 0, 90)
near(q.eulerAngles.z, 90, "quaternion from angles")
parent.localRotation = Quaternion.identity
near3("world angles follow the parent", 0, 0, 0, child:GetEulerAngles())

-- Re-parenting keeps the world place by default, the local values on request.
local other = Node.New("Other")
other:SetLocalPosition(0, 100, 0)
assert(child:SetParent(other))
near3("world place kept", 12, 0, 0, child:GetPosition())
near3("local values moved", 12, -100, 0, child:GetLocalPosition())
assert(child:SetParent(parent, false))
near3("local values kept", 12, -100, 0, child:GetLocalPosition())
assert(child.parent == parent and child:IsChildOf(parent) and not parent:IsChildOf(child))
assert(not parent:SetParent(child), "a node cannot go under its own child")
assert(child:SetParent(nil) and child.parent == nil, "nil makes a root")
child:SetParent(parent)

-- Sibling order.
local b = Node.New("B", parent)
local c = Node.New("C", parent)
assert(child:GetSiblingIndex() == 0 and c:GetSiblingIndex() == 2)
c:SetAsFirstSibling()
assert(parent:GetChild(0) == c and parent:GetChild(1) == child)
c:SetSiblingIndex(2)
assert(parent:GetChild(2) == c)
c:SetAsLastSibling()
b:SetAsLastSibling()
assert(parent:GetChild(2) == b and parent.childCount == 3)
assert(parent:FindChild("C") == c and parent:Find("C") == c and c.path == "Parent/C")
assert(Node.FindInScene("Parent/C") == c and Node.FindInScene("C") == c)
c:SetActive(false)
assert(Node.FindInScene("C") == nil and Node.FindInScene("C", true) == c)
c.layer = 5
assert(c.layer == 5)

-- Components by type, through children and parents.
local data = c:AddComponent("UserDataComponent")
data.ParamString = "payload"
assert(parent:GetComponentInChildren("UserDataComponent") == nil, "inactive nodes are skipped")
assert(parent:GetComponentInChildren("UserDataComponent", true) == data)
assert(#parent:GetComponentsInChildren("UserDataComponent", true) == 1)
assert(c:GetComponentInParent("UserDataComponent") == data)
assert(#c:GetComponents("UserDataComponent") == 1 and data:GetComponent("UserDataComponent") == data)
local ok, err = pcall(function() return c:GetComponents("Nope") end)
assert(not ok and err:find("no component type 'Nope'"), err)

-- Copies: components and fields come along; the copy is its own node.
local twin = Node.Instantiate(c, other)
assert(twin ~= c and twin.parent == other and twin.name == c.name)
assert(twin:GetComponent("UserDataComponent").ParamString == "payload")
twin:GetComponent("UserDataComponent").ParamString = "changed"
assert(data.ParamString == "payload", "the copy does not share its fields")
local rootCopy = Node.Instantiate(parent)
assert(rootCopy.parent == nil and rootCopy.childCount == 3)

-- 2D scene components: sprite renderers and colliders.
local tile = Node.New("Tile")
local sr = tile:AddComponent("SpriteRenderer")
sr:SetColor(1, 0, 0)
sr.sortingOrder = 2
assert(sr.color.r == 1 and sr.color.g == 0 and sr.color.a == 1 and sr.sortingOrder == 2 and sr.sprite == nil)
local box = tile:AddComponent("BoxCollider2D")
box.size = Vector2.New(2, 1)
box.enabled = false
assert(tile:GetComponent("Collider2D") == box and box.size.x == 2 and not box.enabled)
local poly = tile:AddComponent("PolygonCollider2D")
poly.points = { Vector2.New(0, 0), Vector2.New(1, 0), Vector2.New(0, 1) }
assert(#poly.points == 3 and poly.points[2].x == 1)
local fade = Tweens.Fade(sr, 0, 0.1)
assert(Tweens.Kill(sr) == 1 and not fade:IsActive())

-- The clip player: states by name, in the animation's own order.
local anim = tile:AddComponent("Animation")
anim:AddClip("idle", 1, true)
anim:AddClip("attack", 0.5)
assert(table.concat(anim:GetStateNames(), ",") == "idle,attack")
assert(anim:Play("attack") and anim:IsPlaying("attack") and not anim:IsPlaying("idle") and anim.isPlaying)
assert(not anim:Play("nope"))
local attack = anim:GetState("attack")
attack.speed = 2
assert(attack.length == 0.5 and attack.speed == 2 and attack.enabled and anim:GetState("nope") == nil)
anim:Stop()
assert(not anim.isPlaying)

local frame = 0
function Update()
  frame = frame + 1
  if frame == 1 then
    twin:Destroy()
  elseif frame == 2 then
    assert(cove.IsNull(twin) and not cove.IsNull(c))
    io.stderr:write("transforms bound\n")
    Application.Quit(0)
  end
end
