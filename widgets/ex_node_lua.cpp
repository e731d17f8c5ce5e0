// Per-node user data, control parameters, 2D colliders, layers and child
// lookup for scripts. Every function takes nil for the node.
//   Ex_Node.SetUserDataInt(go, 5); Ex_Node.GetUserDataInt(go)
//   Ex_Node.SetUserData(go, 1 | 2, 42)        -- ParamInt 42 and ParamString "42"
//   local rc, n, s1, s2, obj = Ex_Node.GetControlExpandParam(go)   -- rc -1 without a ControlExpand
//   Ex_Node.SetColliderBox2D(go, 2, 0, 0, 1, 1)
//   Ex_Node.SetColliderPolyEnable(go, 1, { Vector2.New(0, 0), Vector2.New(1, 0), Vector2.New(0, 1) })
//   Ex_Node.FindChildComponent(go, "a/b", "SpriteRenderer")   -- the node itself without a type
// The collider classes are complete here: a pointer to an incomplete class
// would be pushed by the generic binding instead of the engine object one.
#include "engine/scene_2d.h"
#include "script/user_data_component.h"
#include "widgets/detail/widgets_bindings.h"
#include "widgets/ex_node.h"

namespace cove::detail {

namespace {

// The forms of one script value that SetUserData reads.
UserDataValue ReadUserDataValue(lua_State* L, const lua::Value& v) {
    UserDataValue out;
    out.object = v;
    int top = lua_gettop(L);
    v.Push(L);
    int type = lua_type(L, -1);
    int isNumber = 0;
    lua_Number number = lua_tonumberx(L, -1, &isNumber);
    if (isNumber) out.number = number;
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        lua_pushvalue(L, -1);  // lua_tolstring turns a number copy into text
        size_t n = 0;
        const char* s = lua_tolstring(L, -1, &n);
        out.text.assign(s, n);
    } else if (type == LUA_TBOOLEAN) {
        out.text = lua_toboolean(L, -1) ? "true" : "false";
    } else if (type != LUA_TNIL) {
        out.text = luaL_typename(L, -1);
    }
    if (type == LUA_TFUNCTION)
        out.fun = lua::Stack<std::function<void(const std::string&)>>::Get(L, lua_gettop(L));
    lua_settop(L, top);
    return out;
}

// The node itself, or its component of the named type.
lua::Value NodeOrComponent(lua_State* L, Node* found, const std::optional<std::string>& typeName) {
    if (!typeName)
        lua::PushObject(L, found);
    else
        lua::PushComponent(L, ComponentByTypeName(found, *typeName));
    lua::Value out(L, -1);
    lua_pop(L, 1);
    return out;
}

}  // namespace

void BindExNode(lua_State* L) {
    using Fun = std::function<void(const std::string&)>;
    lua::Class<Ex_Node>(L, "Ex_Node")
        .Static("GetUserData", [](NodeArg go) { return Ex_Node::GetUserData(go); })
        .Static("GetUserDataInt", [](NodeArg go) { return Ex_Node::GetUserDataInt(go); })
        .Static("SetUserDataInt", [](NodeArg go, int v) { Ex_Node::SetUserDataInt(go, v); })
        .Static("GetUserDataDouble", [](NodeArg go) { return Ex_Node::GetUserDataDouble(go); })
        .Static("SetUserDataDouble", [](NodeArg go, double v) { Ex_Node::SetUserDataDouble(go, v); })
        .Static("GetUserDataString", [](NodeArg go) { return Ex_Node::GetUserDataString(go); })
        .Static(
            "SetUserDataString",
            [](NodeArg go, std::optional<std::string> v) { Ex_Node::SetUserDataString(go, v.value_or("")); })
        .Static("GetUserDataObj", [](NodeArg go) { return Ex_Node::GetUserDataObj(go); })
        .Static("SetUserDataObject",
                [](NodeArg go, lua::Value v) { Ex_Node::SetUserDataObject(go, std::move(v)); })
        .Static("SetUserDataFun", [](NodeArg go, Fun f) { Ex_Node::SetUserDataFun(go, std::move(f)); })
        .Static("GetUserDataFun",
                [](NodeArg go, std::optional<std::string> p) { Ex_Node::GetUserDataFun(go, p.value_or("")); })
        .Static("SetUserData",
                [](lua_State* L, NodeArg go, int flag, lua::Value obj) {
                    Ex_Node::SetUserData(go, flag, ReadUserDataValue(L, obj));
                })
        .Static("GetControlExpandParam",
                [](NodeArg go) {
                    ControlExpandParams p;
                    int rc = Ex_Node::GetControlExpandParam(go, p);
                    return std::make_tuple(rc, p.paramInt, p.paramString1, p.paramString2, p.param3Obj);
                })
        .Static("AddColliderBox2D",
                [](NodeArg go, float x, float y) { return Ex_Node::AddColliderBox2D(go, x, y); })
        .Static("SetColliderBox2D",
                [](NodeArg go, int isOpen, float ox, float oy, float x, float y) {
                    return Ex_Node::SetColliderBox2D(go, isOpen, ox, oy, x, y);
                })
        .Static("SetColliderPolyEnable",
                [](NodeArg go, int isOpen, std::optional<std::vector<Vec2>> points) {
                    return Ex_Node::SetColliderPolyEnable(go, isOpen, points);
                })
        .Static("SetLayer",
                [](NodeArg go, int layerId, std::optional<int> allChild) {
                    return Ex_Node::SetLayer(go, layerId, allChild.value_or(0));
                })
        .Static("Find", [](NodeArg go, const std::string& path) { return Ex_Node::Find(go, path); })
        .Static("FindChildComponent",
                [](lua_State* L, NodeArg go, const std::string& path, std::optional<std::string> typeName) {
                    return NodeOrComponent(L, Ex_Node::Find(go, path), typeName);
                });
}

}  // namespace cove::detail
