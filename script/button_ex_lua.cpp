#include "engine/lua_engine.h"
#include "engine/math.h"
#include "script/button_ex.h"
#include "script/detail/script_bindings.h"

namespace cove::detail {

void BindButtonEx(lua_State* L) {
    lua::Class<PointerEventData>(L, "PointerEventData")
        .Constructor<>()
        .Field("pointerId", &PointerEventData::pointerId)
        .Field("x", &PointerEventData::x)
        .Field("y", &PointerEventData::y)
        .Field("pressX", &PointerEventData::pressX)
        .Field("pressY", &PointerEventData::pressY)
        .Field("clickCount", &PointerEventData::clickCount)
        // The same points as vectors, by the names pointer data has elsewhere.
        .Property("position",
                  [](const PointerEventData& e) { return Vec2{static_cast<float>(e.x), static_cast<float>(e.y)}; })
        .Property("pressPosition", [](const PointerEventData& e) {
            return Vec2{static_cast<float>(e.pressX), static_cast<float>(e.pressY)};
        });
    lua::BindComponentType<ButtonEx>("ButtonEx");
    lua::Class<ButtonEx>(L, "ButtonEx")
        .Base<Component>()
        .Field("ActionPointer", &ButtonEx::ActionPointer)
        .Property(
            "interactable", [](const ButtonEx& b) { return b.interactable; },
            [](ButtonEx& b, bool on) { b.interactable = on; })
        .Method("OnPointerClick", [](ButtonEx& b, const PointerEventData& e) { b.OnPointerClick(e); });
}

}  // namespace cove::detail
