#include "engine/lua_engine.h"
#include "script/button_pressed.h"
#include "script/detail/script_bindings.h"

namespace cove::detail {

void BindButtonPressed(lua_State* L) {
    lua::BindComponentType<ButtonPressed>("ButtonPressed");
    lua::Class<ButtonPressed>(L, "ButtonPressed")
        .Base<Component>()
        .Field("durationThreshold", &ButtonPressed::durationThreshold)
        .Field("buttonPressed", &ButtonPressed::buttonPressed)
        .Field("buttonPressedCallBack", &ButtonPressed::buttonPressedCallBack)
        .Field("callIndex", &ButtonPressed::callIndex)
        .Field("callBackIndex", &ButtonPressed::callBackIndex)
        .Field("isPointerDown", &ButtonPressed::isPointerDown)
        .Field("longPressTriggered", &ButtonPressed::longPressTriggered)
        .Field("timePressStarted", &ButtonPressed::timePressStarted)
        .Method("OnPointerDown", [](ButtonPressed& b) { b.OnPointerDown(); })
        .Method("OnPointerUp", [](ButtonPressed& b) { b.OnPointerUp(); })
        .Method("OnPointerExit", [](ButtonPressed& b) { b.OnPointerExit(); })
        .Method("EventCallByIndex", &ButtonPressed::EventCallByIndex)
        .Method("EventCallBackByIndex", &ButtonPressed::EventCallBackByIndex);
}

}  // namespace cove::detail
