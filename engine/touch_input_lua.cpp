// The touch state for scripts:
//   Input.touchCount; local t = Input.GetTouch(0)   -- nil beyond the count
//   t.fingerId, t.position, t.deltaPosition, t.phase (Input.TouchPhase.Began ...)
//   Input.touchSupported = false                    -- as on a desktop without touches
//   Input.PressTouch(id, x, y); Input.MoveTouch(id, x, y); Input.ReleaseTouch(id, x, y)
//   -- a finger straight to the touch state, not through the UI (EventSystem presses are fingers too)
#include <optional>

#include "engine/detail/engine_bindings.h"
#include "engine/engine.h"
#include "engine/touch_input.h"

namespace cove::detail {

namespace {
struct InputApi {};

TouchInput& Touches() {
    return RunningEngine("Input").Touches();
}
}  // namespace

void BindTouchInput(lua_State* L) {
    lua::Class<Touch>(L, "Touch")
        .Field("fingerId", &Touch::fingerId)
        .Field("position", &Touch::position)
        .Field("deltaPosition", &Touch::deltaPosition)
        .Property("phase", [](const Touch& t) { return static_cast<int>(t.phase); });
    lua::Class<InputApi>(L, "Input")
        .Enum<int>("TouchPhase", {{"Began", static_cast<int>(TouchPhase::Began)},
                                  {"Moved", static_cast<int>(TouchPhase::Moved)},
                                  {"Stationary", static_cast<int>(TouchPhase::Stationary)},
                                  {"Ended", static_cast<int>(TouchPhase::Ended)},
                                  {"Canceled", static_cast<int>(TouchPhase::Canceled)}})
        .StaticProperty("touchCount", [] { return Touches().touchCount(); })
        .StaticProperty(
            "touchSupported", [] { return Touches().touchSupported; },
            [](bool on) { Touches().touchSupported = on; })
        .Static("GetTouch",
                [](int index) -> std::optional<Touch> {
                    const Touch* t = Touches().GetTouch(index);
                    return t ? std::optional<Touch>(*t) : std::nullopt;
                })
        .Static("PressTouch",
                [](int id, float x, float y) {
                    Touches().Press(id, {x, y});
                })
        .Static("MoveTouch",
                [](int id, float x, float y) {
                    Touches().Move(id, {x, y});
                })
        .Static("ReleaseTouch",
                [](int id, float x, float y) {
                    Touches().Release(id, {x, y});
                })
        .Static("CancelTouch", [](int id) { Touches().Cancel(id); });
}

}  // namespace cove::detail
