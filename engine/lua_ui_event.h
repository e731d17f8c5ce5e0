#pragma once
// A component's UIEvent for scripts: a handle that follows the component's
// life (using it after the component is destroyed is a script error) with
// AddListener (giving an id), RemoveListener(id), RemoveAllListeners,
// listenerCount and Invoke(...).
//
//     lua::BindUIEvent<Vec2>(L, "UIEventVector2");
//     .Property("onValueChanged", [](ScrollRect& s) { return lua::EventRef<Vec2>{&s, &s.onValueChanged}; })
#include <functional>
#include <type_traits>

#include "engine/component.h"
#include "engine/lua_engine.h"
#include "engine/ui_event.h"

namespace cove::lua {

template <typename... A>
struct EventRef {
    Ref<Component> owner;
    UIEvent<A...>* event = nullptr;

    EventRef(Component* c, UIEvent<A...>* e) : owner(c), event(e) {}
    UIEvent<A...>& Get() const {
        if (!owner.Alive()) throw ScriptError("attempt to use the event of a destroyed component");
        return *event;
    }
};

template <typename... A>
void BindUIEvent(lua_State* L, const char* name) {
    using E = EventRef<A...>;
    using Listener = std::function<void(std::decay_t<A>...)>;
    Class<E>(L, name)
        .Method("AddListener",
                [](const E& e, Listener fn) -> int64_t {
                    if (!fn) throw ScriptError("AddListener: a function is needed");
                    return static_cast<int64_t>(
                        e.Get().AddListener([fn = std::move(fn)](A... args) { fn(args...); }));
                })
        .Method("RemoveListener",
                [](const E& e, int64_t id) { e.Get().RemoveListener(static_cast<uint64_t>(id)); })
        .Method("RemoveAllListeners", [](const E& e) { e.Get().RemoveAllListeners(); })
        .Method("Invoke", [](const E& e, std::decay_t<A>... args) { e.Get().Invoke(args...); })
        .Property("listenerCount", [](const E& e) { return static_cast<int64_t>(e.Get().ListenerCount()); });
}

}  // namespace cove::lua
