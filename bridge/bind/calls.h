#pragma once
// Part of the binding layer; binding files include bridge/lua_bind.h.
#include "bridge/bind/stack.h"

namespace cove::lua {

// ---------------------------------------------------------------------------
// Calls from C++ into Lua

template <typename... A>
CallResult Function::Call(const A&... args) const {
    lua_State* L = OpenStateFast();
    if (!L) return CallResult();
    int handler = PushCallStart(L);
    (lua::Push(L, args), ...);
    return ProtectedCallAt(L, handler, static_cast<int>(sizeof...(A)), 0);
}

template <typename R, typename... A>
std::optional<R> Function::CallFor(CallResult& outcome, const A&... args) const {
    lua_State* L = OpenStateFast();
    outcome = CallResult();
    if (!L) return std::nullopt;
    int handler = PushCallStart(L);
    (lua::Push(L, args), ...);
    outcome = ProtectedCallAt(L, handler, static_cast<int>(sizeof...(A)), 1);
    if (!outcome.ok) return std::nullopt;
    std::optional<R> value;
    if (Stack<R>::Is(L, -1)) {
        try {
            value = Stack<R>::Get(L, -1);
        } catch (const ScriptError&) {
        }
    }
    lua_pop(L, 1);
    return value;
}

}  // namespace cove::lua
