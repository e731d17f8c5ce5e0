#include "engine/lua_engine.h"
#include "script/anim_event.h"
#include "script/detail/script_bindings.h"

namespace cove::detail {

void BindAnimEvent(lua_State* L) {
    lua::BindComponentType<AnimEvent>("AnimEvent");
    lua::Class<AnimEvent>(L, "AnimEvent")
        .Base<Component>()
        .Field("callBack", &AnimEvent::callBack)
        .Field("callBackIndex", &AnimEvent::callBackIndex)
        .Method("EventCallBack", &AnimEvent::EventCallBack)
        .Method("EventCallBackByIndex", &AnimEvent::EventCallBackByIndex)
        .Method("EventLuaCallBack", &AnimEvent::EventLuaCallBack)
        .Method("EventLuaCallBackWithGoName", &AnimEvent::EventLuaCallBackWithGoName);
}

}  // namespace cove::detail
