-- The shared curves as scripts see them: AniCurves on a node, curves and
-- keys as values.
local node = Node.New("Static_Curves")
local curves = node:AddComponent("AniCurves")
assert(#curves.m_Curves == 0)
assert(curves:GetCurveByIndex(1) == nil, "no curves yet")

curves.m_Curves = {
    AnimationCurve.Linear(0, 0, 1, 10),
    AnimationCurve.New({ Keyframe.New(0, 1), Keyframe.New(1, 3, 0, 0) }),
}
assert(#curves.m_Curves == 2)
assert(curves:GetCurveByIndex(0) == nil)
assert(curves:GetCurveByIndex(3) == nil)
local first = curves:GetCurveByIndex(1)
assert(math.abs(first:Evaluate(0.5) - 5) < 1e-4, first:Evaluate(0.5))
local last = curves:GetCurveByIndex(2)
assert(last.length == 2 and last:Evaluate(2) == 3)

-- A curve is a value: changes reach the component once assigned back.
local keys = last.keys
keys[2].value = 7
last.keys = keys
assert(curves:GetCurveByIndex(2):Evaluate(1) == 3)
curves.m_Curves = { first, last }
assert(curves:GetCurveByIndex(2):Evaluate(1) == 7)

local c = AnimationCurve.New()
assert(c:AddKey(1, 1) == 0 and c:AddKey(Keyframe.New(0, 0, 0, 2)) == 0)
assert(c.keys[1].outTangent == 2)
assert(c:RemoveKey(5) == false)
assert(node:GetComponent("AniCurves").m_Curves[1]:Evaluate(1) == 10)
Application.Quit(0)
