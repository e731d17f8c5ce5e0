// The frame clock and the screen for scripts.
//   Time.deltaTime  Time.unscaledDeltaTime  Time.time  Time.frameCount
//   Time.timeScale = 0.5
//   Screen.width  Screen.height  Screen.dpi
//   local x, y, w, h = Screen.GetSafeArea()     -- or Screen.safeArea, a Rect
#include "engine/detail/engine_bindings.h"
#include "engine/engine.h"
#include "platform/services.h"

namespace cove::detail {

namespace {

struct Time {};
struct Screen {};

const FrameTime& Clock() {
    return RunningEngine("Time").Time();
}

Rect SafeArea() {
    ScreenArea a = Services::App().SafeArea();
    return {static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.width),
            static_cast<float>(a.height)};
}

}  // namespace

void BindTimeAndScreen(lua_State* L) {
    lua::Class<Time>(L, "Time")
        .StaticProperty("deltaTime", [] { return Clock().deltaTime; })
        .StaticProperty("unscaledDeltaTime", [] { return Clock().unscaledDeltaTime; })
        .StaticProperty("time", [] { return Clock().time; })
        .StaticProperty("unscaledTime", [] { return Clock().unscaledTime; })
        .StaticProperty("fixedTime", [] { return Clock().fixedTime; })
        .StaticProperty("frameCount", [] { return Clock().frameCount; })
        .StaticProperty("realtimeSinceStartup", [] { return Clock().realtimeSinceStartup; })
        .StaticProperty(
            "fixedDeltaTime", [] { return Clock().fixedDeltaTime; },
            [](double s) { RunningEngine("Time").SetFixedDeltaTime(s); })
        .StaticProperty(
            "timeScale", [] { return Clock().timeScale; },
            [](double s) { RunningEngine("Time").SetTimeScale(s); })
        .StaticProperty(
            "maximumDeltaTime", [] { return Clock().maximumDeltaTime; },
            [](double s) { RunningEngine("Time").SetMaximumDeltaTime(s); })
        .StaticProperty(
            "targetFrameRate", [] { return RunningEngine("Time").TargetFrameRate(); },
            [](int fps) { RunningEngine("Time").SetTargetFrameRate(fps); });
    lua::Class<Screen>(L, "Screen")
        .StaticProperty("width", [] { return Services::App().ScreenWidth(); })
        .StaticProperty("height", [] { return Services::App().ScreenHeight(); })
        .StaticProperty("dpi", [] { return Services::App().ScreenDpi(); })
        .StaticProperty("safeArea", [] { return SafeArea(); })
        .Static("GetSafeArea", [] {
            Rect r = SafeArea();
            return std::tuple<float, float, float, float>{r.x, r.y, r.width, r.height};
        });
}

}  // namespace cove::detail
