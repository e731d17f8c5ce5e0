#pragma once
// The parts of the widgets folder's registration function, one per binding
// file, and what they share.
#include <vector>

#include "engine/lua_engine.h"
#include "engine/node.h"

namespace cove {

// A list of nodes from a script table (entries that are not live nodes read
// as none).
struct ScriptNodeList {
    std::vector<Node*> nodes;
};

// A node argument: a node, a component (standing for its node: a script
// may hold a RectTransform where a node is asked for), or nil.
struct NodeArg {
    Node* node = nullptr;
    operator Node*() const { return node; }
    Node* operator->() const { return node; }
};

namespace lua {
template <>
struct Stack<NodeArg> {
    static constexpr bool kValueType = true;
    static void Push(lua_State* L, const NodeArg& v) { PushObject(L, v.node); }
    static bool Is(lua_State* L, int i) {
        return lua_isnoneornil(L, i) || IsObject<Node>(L, i) || IsObject<Component>(L, i);
    }
    static NodeArg Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return {};
        if (IsObject<Node>(L, i)) return {CheckObject<Node>(L, i)};
        return {CheckObject<Component>(L, i)->node()};
    }
    static const char* Name() { return "Node (or a component of one)"; }
};

template <>
struct Stack<ScriptNodeList> {
    static constexpr bool kValueType = true;
    static void Push(lua_State* L, const ScriptNodeList& list) {
        lua_createtable(L, static_cast<int>(list.nodes.size()), 0);
        lua_Integer i = 0;
        for (Node* n : list.nodes) {
            PushObject(L, n);
            lua_rawseti(L, -2, ++i);
        }
    }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
    static ScriptNodeList Get(lua_State* L, int i) {
        i = lua_absindex(L, i);
        ScriptNodeList out;
        lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, i));
        for (lua_Integer k = 1; k <= n; ++k) {
            lua_rawgeti(L, i, k);
            Node* node = nullptr;
            if (IsObject<Node>(L, -1)) {
                try {
                    node = CheckObject<Node>(L, -1, true);
                } catch (const ScriptError&) {  // a destroyed node: none
                }
            }
            out.nodes.push_back(node);
            lua_pop(L, 1);
        }
        return out;
    }
    static const char* Name() { return "table (list of nodes)"; }
};
}  // namespace lua

namespace detail {
void BindExString(lua_State* L);
void BindExVector(lua_State* L);
void BindExOthers(lua_State* L);
void BindExNode(lua_State* L);
void BindExTransform(lua_State* L);
void BindExTransformTweens(lua_State* L);
void BindMapTiled(lua_State* L);
void BindSeaRenderer(lua_State* L);
}  // namespace detail

}  // namespace cove
