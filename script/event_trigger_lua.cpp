// Pointer events of a UI element for scripts:
//   local trigger = node:AddComponent("EventTrigger")
//   trigger.onPointerDown:AddListener(function(data) print(data.x, data.y) end)
//   -- likewise onPointerUp, onSubmit, onPointerClick
#include "engine/lua_engine.h"
#include "engine/lua_ui_event.h"
#include "script/detail/script_bindings.h"
#include "script/event_trigger.h"

namespace cove::detail {

void BindEventTrigger(lua_State* L) {
    lua::BindUIEvent<PointerEventData>(L, "UIEventPointerData");
    using T = EventTrigger;
    lua::BindComponentType<T>("EventTrigger");
    lua::Class<T>(L, "EventTrigger")
        .Base<Component>()
        .Property("onPointerDown",
                  [](T& t) {
                      return lua::EventRef<PointerEventData>{&t, &t.onPointerDown};
                  })
        .Property("onPointerUp",
                  [](T& t) {
                      return lua::EventRef<PointerEventData>{&t, &t.onPointerUp};
                  })
        .Property("onPointerClick",
                  [](T& t) {
                      return lua::EventRef<PointerEventData>{&t, &t.onPointerClick};
                  })
        .Property("onSubmit", [](T& t) {
            return lua::EventRef<PointerEventData>{&t, &t.onSubmit};
        });
}

}  // namespace cove::detail
