// The clip player for scripts.
//   local anim = node:GetComponent("Animation")
//   anim:Play("attack"); anim:IsPlaying("attack")
//   local state = anim:GetState("idle"); state.speed = 2; print(state.normalizedTime)
//   for _, name in ipairs(anim:GetStateNames()) do ... end   -- in the animation's order
//   anim:AddTrack("attack", "arm", "localEulerAngles.z", AnimationCurve.Linear(0, 0, 0.6, 90))
//   anim:Sample()                          -- writes the playing states' tracks now
#include "engine/animation.h"
#include "engine/animation_curve.h"
#include "engine/detail/engine_bindings.h"
#include "engine/lua_animation.h"

namespace cove::detail {

using StateRef = lua::AnimationStateRef;

void BindAnimation(lua_State* L) {
    lua::Class<StateRef>(L, "AnimationState")
        .Property("name", [](const StateRef& r) { return r.Get().name; })
        .Property("length", [](const StateRef& r) { return r.Get().length; })
        .Property(
            "time", [](const StateRef& r) { return r.Get().time; },
            [](StateRef& r, float t) { r.Get().time = t; })
        .Property("normalizedTime", [](const StateRef& r) { return r.Get().normalizedTime(); })
        .Property(
            "speed", [](const StateRef& r) { return r.Get().speed; },
            [](StateRef& r, float s) { r.Get().speed = s; })
        .Property(
            "loop", [](const StateRef& r) { return r.Get().loop; },
            [](StateRef& r, bool on) { r.Get().loop = on; })
        .Property(
            "enabled", [](const StateRef& r) { return r.Get().playing; },
            [](StateRef& r, bool on) { r.Get().playing = on; });
    lua::BindComponentType<Animation>("Animation");
    lua::Class<Animation>(L, "Animation")
        .Base<Component>()
        .Property(
            "clip", [](const Animation& a) { return a.clip; },
            [](Animation& a, std::string c) { a.clip = std::move(c); })
        .Property(
            "playAutomatically", [](const Animation& a) { return a.playAutomatically; },
            [](Animation& a, bool on) { a.playAutomatically = on; })
        .Property("isPlaying", &Animation::isPlaying)
        .Method("Play",
                [](Animation& a, std::optional<std::string> name) { return a.Play(name.value_or("")); })
        .Method("Stop",
                [](Animation& a, std::optional<std::string> name) {
                    if (name)
                        a.Stop(*name);
                    else
                        a.Stop();
                })
        .Method("IsPlaying", [](const Animation& a, const std::string& name) { return a.IsPlaying(name); })
        .Method("AddClip", [](Animation& a, const std::string& name, float length,
                              std::optional<bool> loop) { a.AddClip(name, length, loop.value_or(false)); })
        .Method("AddTrack",
                [](Animation& a, const std::string& state, const std::string& path, const std::string& property,
                   const AnimationCurve& curve) { return a.AddTrack(state, path, property, curve); })
        .Method("Sample", &Animation::Sample)
        .Method("GetState",
                [](Animation& a, const std::string& name) -> std::optional<StateRef> {
                    if (!a.GetState(name)) return std::nullopt;
                    return StateRef{Ref<Animation>(&a), name};
                })
        .Method("GetStateNames", [](const Animation& a) {
            std::vector<std::string> names;
            for (auto& s : a.states) names.push_back(s.name);
            return names;
        });
}

}  // namespace cove::detail
