// Cameras, particles and the UI mesh effects for scripts.
//   local cam = Camera.main; local p = cam:ScreenToWorldPoint(Vector3.New(540, 960, 0))
//   other.targetTexture = Texture.NewRenderTexture(256, 256)   -- its canvases draw there
//   local ray = cam:ScreenPointToRay(x, y); local hit = Physics2D.Raycast(ray.origin, ray.direction)
//   local ps = node:GetComponent("ParticleSystem"); ps:Emit(5); ps:Stop(true)
//   node:AddComponent("Outline").effectDistance = Vector2.New(2, -2)
#include <optional>

#include "engine/camera.h"
#include "engine/detail/engine_bindings.h"
#include "engine/particle_system.h"
#include "engine/ui_effects.h"

namespace cove::detail {

namespace {

void BindCamera(lua_State* L) {
    using C = Camera;
    lua::BindComponentType<C>("Camera");
    lua::Class<C>(L, "Camera")
        .Base<Component>()
        .Property(
            "orthographic", [](const C& c) { return c.orthographic; },
            [](C& c, bool on) { c.orthographic = on; })
        .Property(
            "orthographicSize", [](const C& c) { return c.orthographicSize; },
            [](C& c, float v) { c.orthographicSize = v; })
        .Property(
            "fieldOfView", [](const C& c) { return c.fieldOfView; }, [](C& c, float v) { c.fieldOfView = v; })
        .Property(
            "nearClipPlane", [](const C& c) { return c.nearClipPlane; },
            [](C& c, float v) { c.nearClipPlane = v; })
        .Property(
            "farClipPlane", [](const C& c) { return c.farClipPlane; },
            [](C& c, float v) { c.farClipPlane = v; })
        .Property(
            "depth", [](const C& c) { return c.depth; }, [](C& c, float v) { c.depth = v; })
        .Property(
            "backgroundColor", [](const C& c) { return c.backgroundColor; },
            [](C& c, const Color& v) { c.backgroundColor = v; })
        // A render texture (Texture.NewRenderTexture) or nil for the screen.
        .Property(
            "targetTexture", [](const C& c) { return c.targetTexture; },
            [](C& c, std::shared_ptr<Texture> t) {
                if (t && !t->isRenderTexture())
                    throw lua::ScriptError("Camera.targetTexture: '" + t->name() +
                                           "' is not a render texture (Texture.NewRenderTexture makes one)");
                c.targetTexture = std::move(t);
            })
        .Property("pixelWidth", &C::pixelWidth)
        .Property("pixelHeight", &C::pixelHeight)
        .Property("aspect", &C::aspect)
        .Method("ScreenToWorldPoint", [](const C& c, const Vec3& p) { return c.ScreenToWorldPoint(p); })
        .Method("WorldToScreenPoint", [](const C& c, const Vec3& p) { return c.WorldToScreenPoint(p); })
        .Method("ViewportToWorldPoint", [](const C& c, const Vec3& p) { return c.ViewportToWorldPoint(p); })
        .Method("WorldToViewportPoint", [](const C& c, const Vec3& p) { return c.WorldToViewportPoint(p); })
        .Method("ScreenPointToRay",
                [](const C& c, float x, float y) {
                    return c.ScreenPointToRay({x, y});
                })
        .StaticProperty("main", []() { return Camera::main(); });
}

void BindParticles(lua_State* L) {
    using P = ParticleSystem;
    lua::BindComponentType<P>("ParticleSystem");
    lua::Class<P>(L, "ParticleSystem")
        .Base<Component>()
        .Property(
            "duration", [](const P& p) { return p.duration; }, [](P& p, float v) { p.duration = v; })
        .Property(
            "loop", [](const P& p) { return p.loop; }, [](P& p, bool v) { p.loop = v; })
        .Property(
            "startLifetime", [](const P& p) { return p.startLifetime; },
            [](P& p, float v) { p.startLifetime = v; })
        .Property(
            "startSpeed", [](const P& p) { return p.startSpeed; }, [](P& p, float v) { p.startSpeed = v; })
        .Property(
            "startSize", [](const P& p) { return p.startSize; }, [](P& p, float v) { p.startSize = v; })
        .Property(
            "startColor", [](const P& p) { return p.startColor; },
            [](P& p, const Color& v) { p.startColor = v; })
        .Property(
            "emissionRate", [](const P& p) { return p.emissionRate; },
            [](P& p, float v) { p.emissionRate = v; })
        .Property(
            "maxParticles", [](const P& p) { return p.maxParticles; },
            [](P& p, int v) { p.maxParticles = v; })
        .Property("isPlaying", &P::isPlaying)
        .Property("particleCount", &P::particleCount)
        .Property("time", &P::time)
        .Method("Play", &P::Play)
        .Method("Stop", [](P& p, std::optional<bool> clear) { p.Stop(clear.value_or(false)); })
        .Method("Clear", &P::Clear)
        .Method("Emit", &P::Emit)
        .Method("Simulate", &P::Simulate);
    lua::BindComponentType<ParticleSystemRenderer>("ParticleSystemRenderer");
    lua::Class<ParticleSystemRenderer>(L, "ParticleSystemRenderer").Base<Renderer>();
}

void BindMeshEffects(lua_State* L) {
    lua::BindComponentType<BaseMeshEffect>("BaseMeshEffect");
    lua::Class<BaseMeshEffect>(L, "BaseMeshEffect").Base<Component>();
    using S = Shadow;
    lua::BindComponentType<S>("Shadow");
    lua::Class<S>(L, "Shadow")
        .Base<BaseMeshEffect>()
        .Property(
            "effectColor", [](const S& s) { return s.effectColor; },
            [](S& s, const Color& c) { s.effectColor = c; })
        .Property(
            "effectDistance", [](const S& s) { return s.effectDistance; },
            [](S& s, const Vec2& d) { s.effectDistance = d; })
        .Property(
            "useGraphicAlpha", [](const S& s) { return s.useGraphicAlpha; },
            [](S& s, bool on) { s.useGraphicAlpha = on; });
    lua::BindComponentType<Outline>("Outline");
    lua::Class<Outline>(L, "Outline").Base<Shadow>();
}

}  // namespace

void BindCameraAndEffects(lua_State* L) {
    BindCamera(L);
    BindParticles(L);
    BindMeshEffects(L);
}

}  // namespace cove::detail
