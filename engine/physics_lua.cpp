// 3D and 2D colliders and their queries for scripts.
//   local box = node:AddComponent("BoxCollider"); box.size = Vector3.New(2, 2, 2)
//   local hit = Physics.Raycast(Ray.New(Vector3.New(0, 0, -10), Vector3.New(0, 0, 1)))
//   if hit then print(hit.collider.node.name, hit.distance, hit.point.z) end
//   local hit2 = Physics2D.Raycast(Vector2.New(x, y), Vector2.New(0, -1))   -- nil on a miss
//   local under = Physics2D.OverlapPoint(Vector2.New(x, y))                 -- a collider or nil
//   for _, c in ipairs(Physics2D.OverlapBoxAll(Vector2.New(0, 0), Vector2.New(2, 1), 45)) do ... end
// Distances default to unlimited and layer masks to every layer (-1).
#include <optional>

#include "engine/detail/engine_bindings.h"
#include "engine/physics.h"
#include "engine/physics_2d.h"

namespace cove::detail {

namespace {

// Hits as scripts hold them: the collider by reference, so a hit kept past
// the collider's end reads its collider as nil.
struct ScriptHit {
    Ref<Collider> collider;
    Vec3 point, normal;
    float distance = 0;
};
struct ScriptHit2D {
    Ref<Collider2D> collider;
    Vec2 point, normal;
    float distance = 0;
};

std::optional<ScriptHit> ToScript(const std::optional<RaycastHit>& hit) {
    if (!hit) return std::nullopt;
    return ScriptHit{Ref<Collider>(hit->collider), hit->point, hit->normal, hit->distance};
}
std::optional<ScriptHit2D> ToScript(const RaycastHit2D& hit) {
    if (!hit) return std::nullopt;
    return ScriptHit2D{Ref<Collider2D>(hit.collider), hit.point, hit.normal, hit.distance};
}

template <typename C>
std::vector<lua::AnyComponent> AsComponents(const std::vector<C*>& list) {
    std::vector<lua::AnyComponent> out;
    for (C* c : list) out.push_back({c});
    return out;
}

float Dist(std::optional<float> d) {
    return d.value_or(kInfiniteDistance);
}
int Mask(std::optional<int> m) {
    return m.value_or(kAllLayers);
}

void BindValues(lua_State* L) {
    lua::Class<Ray>(L, "Ray")
        .Factory([](const Vec3& origin, const Vec3& direction) {
            return Ray{origin, direction};
        })
        .Field("origin", &Ray::origin)
        .Field("direction", &Ray::direction)
        .Method("GetPoint", [](const Ray& r, float d) { return r.GetPoint(d); });
    lua::Class<Bounds>(L, "Bounds")
        .Factory([](const Vec3& center, const Vec3& size) {
            return Bounds{center, size * 0.5f};
        })
        .Field("center", &Bounds::center)
        .Field("extents", &Bounds::extents)
        .Property("size", [](const Bounds& b) { return b.size(); })
        .Property("min", [](const Bounds& b) { return b.min(); })
        .Property("max", [](const Bounds& b) { return b.max(); })
        .Method("Contains", [](const Bounds& b, const Vec3& p) { return b.Contains(p); })
        .Method("Intersects", [](const Bounds& b, const Bounds& o) { return b.Intersects(o); })
        .Method("IntersectRay", [](const Bounds& b, const Ray& r) { return b.IntersectRay(r); });
    lua::Class<ScriptHit>(L, "RaycastHit")
        .Property("collider", [](const ScriptHit& h) { return lua::AnyComponent{h.collider.Get()}; })
        .Property("node", [](const ScriptHit& h) { return h.collider ? h.collider.Get()->node() : nullptr; })
        .Field("point", &ScriptHit::point, true)
        .Field("normal", &ScriptHit::normal, true)
        .Field("distance", &ScriptHit::distance, true);
    lua::Class<ScriptHit2D>(L, "RaycastHit2D")
        .Property("collider", [](const ScriptHit2D& h) { return lua::AnyComponent{h.collider.Get()}; })
        .Property("node",
                  [](const ScriptHit2D& h) { return h.collider ? h.collider.Get()->node() : nullptr; })
        .Field("point", &ScriptHit2D::point, true)
        .Field("normal", &ScriptHit2D::normal, true)
        .Field("distance", &ScriptHit2D::distance, true);
}

void BindColliders(lua_State* L) {
    lua::BindComponentType<Collider>("Collider");
    lua::Class<Collider>(L, "Collider")
        .Base<Component>()
        .Field("isTrigger", &Collider::isTrigger)
        .Property("bounds", [](const Collider& c) { return c.bounds(); })
        .Method("ClosestPoint", [](const Collider& c, const Vec3& p) { return c.ClosestPoint(p); });
    lua::BindComponentType<BoxCollider>("BoxCollider");
    lua::Class<BoxCollider>(L, "BoxCollider")
        .Base<Collider>()
        .Field("center", &BoxCollider::center)
        .Field("size", &BoxCollider::size);
    lua::BindComponentType<SphereCollider>("SphereCollider");
    lua::Class<SphereCollider>(L, "SphereCollider")
        .Base<Collider>()
        .Field("center", &SphereCollider::center)
        .Field("radius", &SphereCollider::radius);
}

void BindQueries(lua_State* L) {
    using OF = std::optional<float>;
    using OI = std::optional<int>;
    lua::Class<Physics>(L, "Physics")
        .Static(
            "Raycast",
            [](const Ray& ray, OF d, OI m) {
                return ToScript(Physics::Raycast(RunningEngine("Physics.Raycast"), ray, Dist(d), Mask(m)));
            })
        .Static("RaycastAll",
                [](const Ray& ray, OF d, OI m) {
                    std::vector<ScriptHit> out;
                    for (auto& h :
                         Physics::RaycastAll(RunningEngine("Physics.RaycastAll"), ray, Dist(d), Mask(m)))
                        out.push_back(*ToScript(h));
                    return out;
                })
        .Static(
            "OverlapPoint",
            [](const Vec3& p, OI m) {
                return AsComponents(Physics::OverlapPoint(RunningEngine("Physics.OverlapPoint"), p, Mask(m)));
            })
        .Static("OverlapSphere",
                [](const Vec3& c, float r, OI m) {
                    return AsComponents(
                        Physics::OverlapSphere(RunningEngine("Physics.OverlapSphere"), c, r, Mask(m)));
                })
        .Static("OverlapBounds", [](const Bounds& b, OI m) {
            return AsComponents(Physics::OverlapBounds(RunningEngine("Physics.OverlapBounds"), b, Mask(m)));
        });
    lua::Class<Physics2D>(L, "Physics2D")
        .Static("Raycast",
                [](const Vec2& o, const Vec2& dir, OF d, OI m) {
                    return ToScript(
                        Physics2D::Raycast(RunningEngine("Physics2D.Raycast"), o, dir, Dist(d), Mask(m)));
                })
        .Static("RaycastAll",
                [](const Vec2& o, const Vec2& dir, OF d, OI m) {
                    std::vector<ScriptHit2D> out;
                    for (auto& h : Physics2D::RaycastAll(RunningEngine("Physics2D.RaycastAll"), o, dir,
                                                         Dist(d), Mask(m)))
                        out.push_back(*ToScript(h));
                    return out;
                })
        .Static("OverlapPoint",
                [](const Vec2& p, OI m) {
                    return lua::AnyComponent{
                        Physics2D::OverlapPoint(RunningEngine("Physics2D.OverlapPoint"), p, Mask(m))};
                })
        .Static("OverlapPointAll",
                [](const Vec2& p, OI m) {
                    return AsComponents(
                        Physics2D::OverlapPointAll(RunningEngine("Physics2D.OverlapPointAll"), p, Mask(m)));
                })
        .Static("OverlapBoxAll",
                [](const Vec2& c, const Vec2& size, OF angle, OI m) {
                    return AsComponents(Physics2D::OverlapBoxAll(RunningEngine("Physics2D.OverlapBoxAll"), c,
                                                                 size, angle.value_or(0), Mask(m)));
                })
        .Static("OverlapCircleAll",
                [](const Vec2& c, float r, OI m) {
                    return AsComponents(Physics2D::OverlapCircleAll(
                        RunningEngine("Physics2D.OverlapCircleAll"), c, r, Mask(m)));
                })
        // The world box around a 2D collider's outline.
        .Static("GetBounds", [](const Collider2D& c) { return Physics2D::WorldBounds(c); });
}

}  // namespace

void BindPhysics(lua_State* L) {
    BindValues(L);
    BindColliders(L);
    BindQueries(L);
}

}  // namespace cove::detail
