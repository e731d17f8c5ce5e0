// Animation curves for scripts. Curves and keys are values: scripts hold
// their own copies, and a changed copy takes effect once assigned back.
//   local c = AnimationCurve.New({ Keyframe.New(0, 0), Keyframe.New(1, 1, 2, 0) })
//   local v = c:Evaluate(0.5)
//   local keys = c.keys; keys[1].value = 0.2; c.keys = keys
#include <optional>
#include <vector>

#include "engine/animation_curve.h"
#include "bridge/lua_bind.h"

namespace cove::detail {

void BindAnimationCurve(lua_State* L) {
    lua::Class<Keyframe>(L, "Keyframe")
        .Factory([](std::optional<float> time, std::optional<float> value, std::optional<float> inTangent,
                    std::optional<float> outTangent) {
            return Keyframe{time.value_or(0), value.value_or(0), inTangent.value_or(0),
                            outTangent.value_or(0)};
        })
        .Field("time", &Keyframe::time)
        .Field("value", &Keyframe::value)
        .Field("inTangent", &Keyframe::inTangent)
        .Field("outTangent", &Keyframe::outTangent);

    lua::Class<AnimationCurve>(L, "AnimationCurve")
        .Factory([](std::optional<std::vector<Keyframe>> keys) {
            return AnimationCurve(keys.value_or(std::vector<Keyframe>{}));
        })
        .Method("Evaluate", [](const AnimationCurve& c, float time) { return c.Evaluate(time); })
        .Overloads(
            "AddKey", lua::Overload([](AnimationCurve& c, const Keyframe& key) { return c.AddKey(key); }),
            lua::Overload([](AnimationCurve& c, float time, float value) { return c.AddKey(time, value); }))
        .Method("RemoveKey", [](AnimationCurve& c, int index) { return c.RemoveKey(index); })
        .Property(
            "keys", [](const AnimationCurve& c) { return c.keys(); },
            [](AnimationCurve& c, std::vector<Keyframe> keys) { c.SetKeys(std::move(keys)); })
        .Property("length", [](const AnimationCurve& c) { return c.length(); })
        .Static("Linear", &AnimationCurve::Linear)
        .Static("EaseInOut", &AnimationCurve::EaseInOut);
}

}  // namespace cove::detail
