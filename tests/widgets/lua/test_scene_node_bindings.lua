-- The scene-node functions, the world model's queries and components as a
-- game script calls them.
local json = require("rapidjson")

local function near(a, b, what) assert(math.abs(a - b) < 1e-3, (what or "") .. ": " .. tostring(a) .. " ~= " .. tostring(b)) end

-- Transforms in numbers, nil nodes giving zeros.
local parent = Node.New("parent")
parent:SetPosition(10, 0, 0)
parent:SetLocalEulerAngles(0, 0, 90)
parent:SetLocalScale(2, 2, 2)
local child = Node.New("child")
child:SetParent(parent, false)
Ex_Transform.SetLocalPosition(child, 1, 0, 0)
local x, y, z = Ex_Transform.GetPosition(child)
near(x, 10, "world x"); near(y, 2, "world y"); near(z, 0, "world z")
Ex_Transform.SetPositionX(child, 20)
x, y, z = Ex_Transform.GetLocalPosition(child)
near(x, 1, "local x"); near(y, -5, "local y")
x, y, z = Ex_Transform.GetLocalPosition(nil)
assert(x == 0 and y == 0 and z == 0)
Ex_Transform.SetLocalRotateZ(nil, 5)
local ancestors = Ex_Transform.GetParentAllLua(child)
assert(ancestors.parent == parent)
assert(Ex_Transform.GetParent(child, 5) == parent)
local seen = {}
Ex_Transform.ForeachChildren(parent, function(n) seen[#seen + 1] = n.name end)
assert(#seen == 2 and seen[1] == "parent" and seen[2] == "child")
local w, h = Ex_Transform.GetRTSize(child)
assert(w == 0 and h == 0, "no rectangle: zeros")
local panel = Node.New("panel")
local rt = panel:AddComponent("RectTransform")
Ex_Transform.SetRTSize(rt, 40, 30)   -- a component stands for its node
w, h = Ex_Transform.GetRTSize(panel)
assert(w == 40 and h == 30)
x, y = Ex_Transform.GetLocalPosition(rt)
assert(x == 0 and y == 0)

-- User data from any script value.
local go = Node.New("go")
local got
Ex_Node.SetUserData(go, 1 | 2 | 4 | 8, 2.5)
assert(Ex_Node.GetUserDataInt(go) == 2 and Ex_Node.GetUserDataString(go) == "2.5")
assert(Ex_Node.GetUserDataDouble(go) == 2.5 and Ex_Node.GetUserDataObj(go) == 2.5)
local payload = { gold = 3 }
Ex_Node.SetUserDataObject(go, payload)
assert(Ex_Node.GetUserDataObj(go) == payload, "the same table comes back")
Ex_Node.SetUserData(go, 16, function(s) got = s end)
Ex_Node.GetUserDataFun(go, "ping")
assert(got == "ping")
Ex_Node.SetUserData(go, 1, "17")
assert(Ex_Node.GetUserDataInt(go) == 17, "numeric text converts")
local rc, n, s1, s2, obj = Ex_Node.GetControlExpandParam(go)
assert(rc == -1 and n == 0 and s1 == "" and s2 == "" and obj == nil)
local box = Ex_Node.SetColliderBox2D(go, 2, 0, 0, 2, 2)
assert(box.size.x == 2 and box.enabled)
assert(Ex_Node.FindChildComponent(parent, "child") == child, "no type: the node")
assert(Ex_Node.FindChildComponent(parent, "child", "SpriteRenderer") == nil)
child:AddComponent("SpriteRenderer")
assert(Ex_Node.FindChildComponent(parent, "child", "SpriteRenderer").sortingOrder == 0)
assert(Ex_Node.SetLayer(parent, 7, 1) and child.layer == 7)

-- Queries: a 3D box, a 2D box under the point.
local cube = Node.New("cube")
cube:SetPosition(0, 0, 5)
cube:AddComponent("BoxCollider")
local hit = Physics.Raycast(Ray.New(Vector3.New(0, 0, -10), Vector3.New(0, 0, 1)))
assert(hit and hit.node == cube and math.abs(hit.distance - 14.5) < 1e-4)
assert(Physics.Raycast(Ray.New(Vector3.New(5, 0, -10), Vector3.New(0, 0, 1))) == nil)
local under = Physics2D.OverlapPoint(Vector2.New(0.5, 0.5))
assert(under == box, "the BoxCollider2D under the point, as its own class")
assert(Physics2D.Raycast(Vector2.New(0, 10), Vector2.New(0, -1)).node == go)
assert(Physics2D.Raycast(Vector2.New(9, 10), Vector2.New(0, -1)) == nil)
assert(#Physics2D.OverlapBoxAll(Vector2.New(0, 0), Vector2.New(1, 1), 45) == 1)

-- Texts and vectors.
assert(Ex_String.ToLiteralStr("\t\u{e9}\"") == "\\t\\u00e9\\\"")
local secret = Ex_String.GetXOR("caf\u{e9} \u{4e2d}", "k\u{e9}y")
assert(Ex_String.GetXOR(secret, "k\u{e9}y") == "caf\u{e9} \u{4e2d}")
assert(Ex_String.IndexValidToLeft("a b_c.png", 9) == 7)
assert(Ex_String.EmailIsMatch("a@b.com") and not Ex_String.EmailIsMatch("a@b"))
assert(Ex_String.MD5String("") == nil)
local cell = Ex_Vector.FromStr(Vector2Int.New(), "3,x")
assert(cell.x == 3 and cell.y == 0)
local v = Ex_Vector.FromStr(Vector3.New(), Ex_Vector.ToStr(Vector3.New(0.1, 2, -3)))
near(v.x, 0.1); assert(v.y == 2 and v.z == -3)
assert(Ex_Vector.PrintStr(Vector3.New(1, 2, 3)) == "x:1.000 y:2.000 z:3.000")
assert(Ex_Vector.ToVector2Int(Vector3.New(-1.9, 2.9, 0)).x == -1)

-- JSON values of decoded tables.
local t = json.decode('{"gold": 12, "big": 1e12, "rate": -2.75, "name": "Ann", "list": [1, 2]}')
assert(Ex_Others.GetInt(t, "gold", 0) == 12)
assert(Ex_Others.GetInt(t, "big", 0) == 2147483647, "held to the 32-bit range")
assert(Ex_Others.GetInt(t, "rate", 0) == -2)
assert(Ex_Others.GetDouble(t, "rate", 0) == -2.75)
assert(Ex_Others.GetDouble(t, "name", 9) == 9)
assert(Ex_Others.GetString(t, "name", "") == "Ann")
assert(Ex_Others.GetString(t, "list", "") == "[1,2]", Ex_Others.GetString(t, "list", ""))
assert(Ex_Others.GetString(t, "none", "dflt") == "dflt")
Ex_Others.SetString(t, "name", "")
assert(t.name == "Ann", "an empty text is not stored")
Ex_Others.SetInt(t, "n", 5); Ex_Others.SetDouble(t, "d", 0.5)
assert(t.n == 5 and math.type(t.n) == "integer" and t.d == 0.5)
assert(({ [0] = true, [1] = true, [2] = true })[Ex_Others.ToNum()])
local animNode = Node.New("anim")
local anim = animNode:AddComponent("Animation")
anim:AddClip("idle", 1, true)
anim:AddClip("run", 1, true)
assert(Ex_Others.GetCurrentAnimName(anim) == nil)
anim:Play("run")
assert(Ex_Others.GetCurrentAnimName(anim) == "run")
assert(Ex_Others.GetState(anim, "idle").length == 1 and Ex_Others.GetState(anim, "swim") == nil)

-- Tweens in one call, the world model's components.
local mover = Node.New("mover")
assert(Ex_Transform.DOAction(mover, 5, 1, 0, 1, 1, true, nil, { 1, 2 }) == nil, "too short")
local done = false
local tween = Ex_Transform.DOAction(mover, 5, 0.05, 0, 1, 27, true, function() done = true end, { 1, 2, 3 })
assert(tween ~= nil and tween:IsActive())
local group = Node.New("group")
for i = 1, 3 do Node.New("k" .. i):SetParent(group, false) end
Ex_Transform.DoActionAll(group, 0, 0, 1, 6, true, nil, { 0, 100, 0 }, 0.05, 0, nil)
local list = Ex_Transform.GetParamComByActType(4, mover, { 7, 8, 9 })
assert(#list == 6 and list[1] == 1 and list[4] == 7)
local map = Node.New("map"):AddComponent("MapTiled")
assert(map:GetPer() == 0)
local seaNode = Node.New("sea")
local sea = seaNode:AddComponent("SeaRenderer")

local frames = 0
function Update()
    frames = frames + 1
    if done and frames > 2 then
        near(mover.localPosition.z, 3, "ended at the target")
        assert(sea.seaMesh.vertexCount == 1800, "the sea was built on its first frame")
        assert(map:GetPer() == 1, "a map without tiles is done")
        for i = 1, 3 do near(group:FindChild("k" .. i).localPosition.y, 100, "group item " .. i) end
        Application.Quit(0)
    elseif frames > 3000 then
        print("the tween never completed")
        Application.Quit(3)
    end
end
