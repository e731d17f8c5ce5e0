// Positions, rotations, scales, hierarchy walks and the UI rectangle in plain
// numbers for scripts. Every function takes nil for the node (getters then
// give zeros or nil).
//   local x, y, z = Ex_Transform.GetLocalPosition(node)
//   Ex_Transform.SetPositionXY(node, 1, 2)
//   Ex_Transform.ForeachChildren(node, function(n) ... end)       -- pre-order, the node first
//   local ancestors = Ex_Transform.GetParentAllLua(node)          -- name -> node, the topmost wins
//   local w, h = Ex_Transform.GetRTSize(node)
#include <map>

#include "engine/ui.h"
#include "widgets/detail/widgets_bindings.h"
#include "widgets/ex_transform.h"

namespace cove::detail {

namespace {

using T = Ex_Transform;

// Splits the vector into a tuple, so that a script receives three separate numbers and not one
// vector object.
auto Three(Vec3 v) {
    return std::make_tuple(v.x, v.y, v.z);
}

// Binds one property's getter, full setter and three single-axis setters. Each name must stand
// right before its own function: the axis setters share one signature, so swapped pointers would
// still compile and write the wrong axis. The pointers are captured by value because the lambdas
// outlive this call.
template <typename Get, typename Set3, typename SetX, typename SetY, typename SetZ>
void BindVector(lua::Class<T>& c, const char* get, Get g, const char* set, Set3 s3, const char* sx, SetX fx,
                const char* sy, SetY fy, const char* sz, SetZ fz) {
    // A nil node reaches the getter as null, so the script gets 0, 0, 0.
    c.Static(get, [g](NodeArg n) { return Three(g(n)); })
        .Static(set, [s3](NodeArg n, float x, float y, float z) { s3(n, x, y, z); })
        .Static(sx, [fx](NodeArg n, float v) { fx(n, v); })
        .Static(sy, [fy](NodeArg n, float v) { fy(n, v); })
        .Static(sz, [fz](NodeArg n, float v) { fz(n, v); });
}

// The five vector properties have the same shape and go through BindVector; what does not fit it,
// such as the two-axis setters, is bound singly at the end.
void BindAccessors(lua::Class<T>& c) {
    BindVector(c, "GetPosition", &T::GetPosition, "SetPosition", &T::SetPosition, "SetPositionX",
               &T::SetPositionX, "SetPositionY", &T::SetPositionY, "SetPositionZ", &T::SetPositionZ);
    BindVector(c, "GetLocalPosition", &T::GetLocalPosition, "SetLocalPosition", &T::SetLocalPosition,
               "SetLocalPositionX", &T::SetLocalPositionX, "SetLocalPositionY", &T::SetLocalPositionY,
               "SetLocalPositionZ", &T::SetLocalPositionZ);
    BindVector(c, "GetLocalScale", &T::GetLocalScale, "SetLocalScale", &T::SetLocalScale, "SetLocalScaleX",
               &T::SetLocalScaleX, "SetLocalScaleY", &T::SetLocalScaleY, "SetLocalScaleZ",
               &T::SetLocalScaleZ);
    BindVector(c, "GetLocalAngles", &T::GetLocalAngles, "SetLocalAngles", &T::SetLocalAngles,
               "SetLocalAnglesX", &T::SetLocalAnglesX, "SetLocalAnglesY", &T::SetLocalAnglesY,
               "SetLocalAnglesZ", &T::SetLocalAnglesZ);
    BindVector(c, "GetAngles", &T::GetAngles, "SetAngles", &T::SetAngles, "SetAnglesX", &T::SetAnglesX,
               "SetAnglesY", &T::SetAnglesY, "SetAnglesZ", &T::SetAnglesZ);
    // The SetLocalRotate names write the same local Euler angles as the SetLocalAngles group, so a
    // script may mix the two.
    c.Static("SetPositionXY", [](NodeArg n, float x, float y) { T::SetPositionXY(n, x, y); })
        .Static("SetLocalPositionXY", [](NodeArg n, float x, float y) { T::SetLocalPositionXY(n, x, y); })
        .Static("SetLocalRotate", [](NodeArg n, float x, float y, float z) { T::SetLocalRotate(n, x, y, z); })
        .Static("SetLocalRotateX", [](NodeArg n, float v) { T::SetLocalRotateX(n, v); })
        .Static("SetLocalRotateY", [](NodeArg n, float v) { T::SetLocalRotateY(n, v); })
        .Static("SetLocalRotateZ", [](NodeArg n, float v) { T::SetLocalRotateZ(n, v); })
        .Static("ResetTrans", [](NodeArg n) { T::ResetTrans(n); });
}

// Null nodes are left to the Ex_Transform functions, apart from the path lookup, which calls the
// node directly. Optional arguments get their defaults here: DestroyChildren waits for the end of
// the frame, and GetParent and GetParentGO, which do the same, go up one level.
void BindHierarchy(lua::Class<T>& c) {
    c.Static("SetChildZByY", [](NodeArg n, bool self) { T::SetChildZByY(n, self); })
        .Static("SetChildZByYLocal", [](NodeArg n, bool self) { T::SetChildZByYLocal(n, self); })
        .Static("SetChildNameByNum", [](NodeArg n) { T::SetChildNameByNum(n); })
        .Static("SetCollider2DEnable", [](NodeArg n, bool isDis) { T::SetCollider2DEnable(n, isDis); })
        .Static("FindChildByName",
                [](NodeArg n, const std::string& name) { return T::FindChildByName(n, name); })
        .Static("FindChildComponent",
                [](lua_State* L, NodeArg n, const std::string& path, std::optional<std::string> typeName) {
                    // Looked up here because Find is called on the node itself, which may be nil.
                    Node* found = n ? n->Find(path) : nullptr;
                    // The result is a node without a type name and a component with one. As these
                    // are different C++ types, each branch pushes its result on the Lua stack and
                    // one lua::Value serves for both.
                    if (!typeName)
                        lua::PushObject(L, found);
                    else
                        lua::PushComponent(L, T::FindChildComponent(n, path, *typeName));
                    // The value must be taken from the top of the stack before the pop; the pop
                    // then leaves the stack as high as it was before the push.
                    lua::Value out(L, -1);
                    lua_pop(L, 1);
                    return out;
                })
        .Static("ForeachChildren", [](NodeArg n, std::function<void(Node*)> f) { T::ForeachChildren(n, f); })
        .Static("DestroyChildren",
                [](NodeArg n, std::optional<bool> immediate) {
                    T::DestroyChildren(n, immediate.value_or(false));
                })
        .Static("GetParent",
                [](NodeArg n, std::optional<int> level) { return T::GetParent(n, level.value_or(1)); })
        .Static("GetParentGO",
                [](NodeArg n, std::optional<int> level) { return T::GetParent(n, level.value_or(1)); })
        .Static("GetParentByType",
                [](NodeArg n, const std::string& typeName) { return T::GetParentByType(n, typeName); })
        .Static("GetParentByName",
                [](NodeArg n, const std::string& name) { return T::GetParentByName(n, name); })
        .Static("GetParentAllLua", [](NodeArg n) {
            // Names are the keys, so ancestors with equal names share one entry. Going up through
            // A, B and A gives two entries, with A as the upper node. The order of the ancestors
            // is lost, and a nil node gives an empty table.
            std::map<std::string, Node*> byName;
            for (Node* a : T::Ancestors(n)) byName[a->name()] = a;  // walking up: the topmost wins
            return byName;
        });
}

void BindRect(lua::Class<T>& c) {
    // Without a rectangle layout GetRT gives nil, while GetRTRect and GetRTSize give zeros, so
    // only GetRT tells a missing layout from an empty one. SetRTScaleSuit is offered for nodes
    // only, not for a layout object.
    c.Static("GetRT", [](NodeArg n) { return T::GetRT(n); })
        .Static("GetRTRect", [](NodeArg n) { return T::GetRTRect(n); })
        .Static("GetRTSize",
                [](NodeArg n) {
                    // Width and height go out as two numbers, whereas GetRTRect returns the whole
                    // rectangle as one value.
                    Vec2 s = T::GetRTSize(n);
                    return std::make_tuple(s.x, s.y);
                })
        .Static("SetRTSize", [](NodeArg n, float w, float h) { T::SetRTSize(n, w, h); })
        .Static("SetRTSizeW", [](NodeArg n, float w) { T::SetRTSizeW(n, w); })
        .Static("SetRTSizeH", [](NodeArg n, float h) { T::SetRTSizeH(n, h); })
        .Static("SetRTPosition", [](NodeArg n, float x, float y) { T::SetRTPosition(n, x, y); })
        .Static("SetRTPositionX", [](NodeArg n, float x) { T::SetRTPositionX(n, x); })
        .Static("SetRTPositionY", [](NodeArg n, float y) { T::SetRTPositionY(n, y); })
        .Static("SetRTPivot", [](NodeArg n, float x, float y) { T::SetRTPivot(n, x, y); })
        .Static("SetRTScaleSuit", [](NodeArg n, int x, int y) { T::SetRTScaleSuit(n, x, y); });
}

}  // namespace

// Makes the class object once and passes it by reference, so that the three helpers add to the
// same Ex_Transform. The tween functions are bound last and receive only the Lua state, while c is
// still in scope.
void BindExTransform(lua_State* L) {
    lua::Class<T> c(L, "Ex_Transform");
    BindAccessors(c);
    BindHierarchy(c);
    BindRect(c);
    BindExTransformTweens(L);
}

}  // namespace cove::detail
