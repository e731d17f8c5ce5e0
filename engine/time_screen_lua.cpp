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

// A refused clock setting is the script's error, not a silent no-op.
void Require(bool accepted, const char* what) {
    if (!accepted) throw lua::ScriptError(what);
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
            [](double s) {
                Require(RunningEngine("Time").SetFixedDeltaTime(s), "a fixed step of at least 0.0001 s");
            })
        .StaticProperty(
            "timeScale", [] { return Clock().timeScale; },
            [](double s) { Require(RunningEngine("Time").SetTimeScale(s), "a time scale from 0 to 100"); })
        .StaticProperty(
            "maximumDeltaTime", [] { return Clock().maximumDeltaTime; },
            [](double s) {
                Require(RunningEngine("Time").SetMaximumDeltaTime(s), "a positive maximum frame time");
            })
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
