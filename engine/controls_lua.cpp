// Toggles, sliders, the skeleton renderer's overrides, the seedable random
// source and the clock for scripts.
//   toggle.isOn = true; toggle.onValueChanged:AddListener(function(on) end); toggle:Click()
//   slider.value = 0.5; slider.onValueChanged:AddListener(function(v) end)
//   skeleton:SetMaterialOverride(replaced, replacement); skeleton:ClearMaterialOverrides()
//   Random.Seed(42); Random.Range(1, 7)   -- 1..6; Random.Range(0.0, 1.0) -- 0..1
//   Clock.UnixTime(); Clock.SetFixed(1609459200); Clock.SetFixed(nil)
#include <optional>

#include "base/random_source.h"
#include "base/time_stamp.h"
#include "engine/detail/engine_bindings.h"
#include "engine/lua_ui_event.h"
#include "engine/mesh.h"
#include "engine/skeleton_renderer.h"
#include "engine/slider.h"
#include "engine/toggle.h"

namespace cove::detail {

namespace {
// Empty tag types: they carry no data and only give lua::Class two distinct types under which the
// static functions of Random and Clock are registered.
struct RandomApi {};
struct ClockApi {};
}  // namespace

void BindControls(lua_State* L) {
    lua::BindUIEvent<bool>(L, "UIEventBool");
    lua::BindUIEvent<float>(L, "UIEventFloat");
    lua::BindComponentType<Toggle>("Toggle");
    lua::Class<Toggle>(L, "Toggle")
        .Base<Selectable>()
        .Property("isOn", &Toggle::isOn, [](Toggle& t, bool on) { t.SetIsOn(on); })
        .Property("onValueChanged",
                  [](Toggle& t) {
                      // The ref pairs the event's address with the toggle that holds it, since the
                      // event is a member and not an object of its own.
                      return lua::EventRef<bool>{&t, &t.onValueChanged};
                  })
        .Method("Click", &Toggle::Click);
    lua::BindComponentType<Slider>("Slider");
    // Assigning value goes through SetValue, while minValue and maxValue are written straight to
    // their fields, so moving a bound from a script does not itself call SetValue.
    lua::Class<Slider>(L, "Slider")
        .Base<Selectable>()
        .Property("value", &Slider::value, [](Slider& s, float v) { s.SetValue(v); })
        .Property(
            "minValue", [](const Slider& s) { return s.minValue; },
            [](Slider& s, float v) { s.minValue = v; })
        .Property(
            "maxValue", [](const Slider& s) { return s.maxValue; },
            [](Slider& s, float v) { s.maxValue = v; })
        .Property("normalizedValue", &Slider::normalizedValue)
        .Property("onValueChanged", [](Slider& s) {
            return lua::EventRef<float>{&s, &s.onValueChanged};
        });
    lua::BindComponentType<SkeletonRenderer>("SkeletonRenderer");
    lua::Class<SkeletonRenderer>(L, "SkeletonRenderer")
        .Base<Component>()
        .Method("SetMaterialOverride",
                [](SkeletonRenderer& s, std::shared_ptr<Material> replaced, std::shared_ptr<Material> by) {
                    // An empty `replaced` is ignored, which keeps a null key out of the map. An
                    // empty `by` is still stored and counts in overrideCount; a second call for
                    // the same material overwrites the first.
                    if (replaced) s.CustomMaterialOverride[replaced] = std::move(by);
                })
        .Method("ClearMaterialOverrides", [](SkeletonRenderer& s) { s.CustomMaterialOverride.clear(); })
        .Property("overrideCount", [](const SkeletonRenderer& s) {
            return static_cast<int64_t>(s.CustomMaterialOverride.size());
        });
    // The cast keeps the low 32 bits of the script's integer: 4294967338 (2^32 + 42) seeds the
    // same sequence as 42, and -1 becomes 4294967295.
    lua::Class<RandomApi>(L, "Random")
        .Static("Seed", [](int64_t seed) { RandomSource::Shared().Seed(static_cast<uint32_t>(seed)); })
        .Overloads("Range", lua::Overload([](int minimum, int maximum) {
                       return RandomSource::Shared().Range(minimum, maximum);
                   }),
                   lua::Overload([](float minimum, float maximum) {
                       return RandomSource::Shared().Range(minimum, maximum);
                   }));
    // SetFixed takes an optional so that nil from a script arrives as an empty value and is passed
    // on as such, distinct from a fixed time of 0.
    lua::Class<ClockApi>(L, "Clock")
        .Static("UnixTime", [] { return UnixTimeSeconds(); })
        .Static("SetFixed", [](std::optional<int64_t> seconds) { SetFixedUnixTime(seconds); });
}

}  // namespace cove::detail
