#pragma once
// Tweens in scripts. A tween reaches scripts as a handle (class "Tween", a
// sequence as "Sequence") that shares the tween, so binding code takes and
// returns std::shared_ptr<Tween> / std::shared_ptr<Sequence> directly:
//
//     .Static("DOLocalMove", [](Node& n, ...) -> std::shared_ptr<Tween> { ... })
//
// nil is the none tween. A sequence is accepted wherever a tween is.
#include <memory>

#include "engine/tween.h"
#include "bridge/lua_bind.h"

namespace cove::lua {

struct TweenHandle {
    std::shared_ptr<Tween> tween;
};
struct SequenceHandle {
    std::shared_ptr<Sequence> sequence;
};

template <>
struct Stack<std::shared_ptr<Tween>> {
    static constexpr bool kValueType = true;
    static void Push(lua_State* L, const std::shared_ptr<Tween>& v) {
        if (!v)
            lua_pushnil(L);
        else if (auto seq = std::dynamic_pointer_cast<Sequence>(v))
            Stack<SequenceHandle>::Push(L, SequenceHandle{std::move(seq)});
        else
            Stack<TweenHandle>::Push(L, TweenHandle{v});
    }
    static bool Is(lua_State* L, int i) {
        return lua_isnoneornil(L, i) || IsObject<TweenHandle>(L, i) || IsObject<SequenceHandle>(L, i);
    }
    static std::shared_ptr<Tween> Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return nullptr;
        if (IsObject<SequenceHandle>(L, i)) return CheckObject<SequenceHandle>(L, i)->sequence;
        return CheckObject<TweenHandle>(L, i)->tween;
    }
    static const char* Name() { return "Tween"; }
};

template <>
struct Stack<std::shared_ptr<Sequence>> {
    static constexpr bool kValueType = true;
    static void Push(lua_State* L, const std::shared_ptr<Sequence>& v) {
        if (!v)
            lua_pushnil(L);
        else
            Stack<SequenceHandle>::Push(L, SequenceHandle{v});
    }
    static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || IsObject<SequenceHandle>(L, i); }
    static std::shared_ptr<Sequence> Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return nullptr;
        return CheckObject<SequenceHandle>(L, i)->sequence;
    }
    static const char* Name() { return "Sequence"; }
};

}  // namespace cove::lua
