#include "engine/physics.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/node.h"

namespace cove {

COVE_REGISTER_COMPONENT(Collider) {
    type.Field("isTrigger", &Collider::isTrigger);
}

COVE_REGISTER_COMPONENT(BoxCollider) {
    type.Base<Collider>().Field("center", &BoxCollider::center).Field("size", &BoxCollider::size);
}

COVE_REGISTER_COMPONENT(SphereCollider) {
    type.Base<Collider>().Field("center", &SphereCollider::center).Field("radius", &SphereCollider::radius);
}

void RegisterPhysicsComponents() {
    RegisterComponentTypes<Collider, BoxCollider, SphereCollider>();
}

bool LayerInMask(int layer, int layerMask) {
    if (layerMask == kAllLayers) return true;
    if (layer < 0 || layer > 31) return false;
    return (static_cast<unsigned>(layerMask) >> layer) & 1u;
}

namespace {

float Component3(Vec3 v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

Vec3 Normalized(Vec3 v) {
    float length = v.Length();
    return length > 0 ? v * (1 / length) : Vec3{};
}

float Determinant3(const Matrix4x4& m) {
    return m.m[0][0] * (m.m[1][1] * m.m[2][2] - m.m[1][2] * m.m[2][1]) -
           m.m[0][1] * (m.m[1][0] * m.m[2][2] - m.m[1][2] * m.m[2][0]) +
           m.m[0][2] * (m.m[1][0] * m.m[2][1] - m.m[1][1] * m.m[2][0]);
}

// A normal from node space to world space (by the inverse transpose).
Vec3 NormalToWorld(const Matrix4x4& worldToLocal, Vec3 n) {
    const auto& m = worldToLocal.m;
    return Normalized({m[0][0] * n.x + m[1][0] * n.y + m[2][0] * n.z,
                       m[0][1] * n.x + m[1][1] * n.y + m[2][1] * n.z,
                       m[0][2] * n.x + m[1][2] * n.y + m[2][2] * n.z});
}

// Slab test of origin + t * dir against [lo, hi]: entry and exit parameters
// and the axis of entry (-1 when the ray starts inside).
struct SlabResult {
    float enter = 0, exit = 0;
    int axis = -1;
    float sign = 0;
};

std::optional<SlabResult> Slabs(Vec3 origin, Vec3 dir, Vec3 lo, Vec3 hi) {
    SlabResult r;
    r.enter = -std::numeric_limits<float>::infinity();
    r.exit = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis) {
        float o = Component3(origin, axis), d = Component3(dir, axis);
        float a = Component3(lo, axis), b = Component3(hi, axis);
        if (d == 0) {
            if (o < a || o > b) return std::nullopt;
            continue;
        }
        float t0 = (a - o) / d, t1 = (b - o) / d;
        float sign = -1;
        if (t0 > t1) {
            std::swap(t0, t1);
            sign = 1;
        }
        if (t0 > r.enter) {
            r.enter = t0;
            r.axis = axis;
            r.sign = sign;
        }
        r.exit = std::min(r.exit, t1);
        if (r.enter > r.exit) return std::nullopt;
    }
    if (r.exit < 0) return std::nullopt;
    if (r.enter < 0) {
        r.enter = 0;
        r.axis = -1;
    }
    return r;
}

Vec3 AxisVector(int axis, float sign) {
    Vec3 v;
    if (axis == 0) v.x = sign;
    if (axis == 1) v.y = sign;
    if (axis == 2) v.z = sign;
    return v;
}

Vec3 Clamp3(Vec3 p, Vec3 lo, Vec3 hi) {
    return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y), std::clamp(p.z, lo.z, hi.z)};
}

}  // namespace

Vec3 Ray::GetPoint(float distance) const {
    return origin + Normalized(direction) * distance;
}

Bounds Bounds::FromMinMax(Vec3 lo, Vec3 hi) {
    return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

bool Bounds::Contains(Vec3 p) const {
    Vec3 lo = min(), hi = max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

bool Bounds::Intersects(const Bounds& o) const {
    Vec3 a0 = min(), a1 = max(), b0 = o.min(), b1 = o.max();
    return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z && a1.z >= b0.z;
}

void Bounds::Encapsulate(Vec3 p) {
    Vec3 lo = min(), hi = max();
    *this = FromMinMax({std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)},
                       {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)});
}

std::optional<float> Bounds::IntersectRay(const Ray& ray) const {
    Vec3 dir = Normalized(ray.direction);
    if (dir == Vec3{}) return std::nullopt;
    auto slabs = Slabs(ray.origin, dir, min(), max());
    if (!slabs) return std::nullopt;
    return slabs->enter;
}

// --- box ---

Bounds BoxCollider::bounds() const {
    Matrix4x4 toWorld = node()->LocalToWorldMatrix();
    Vec3 half = size * 0.5f;
    Bounds box{toWorld.MultiplyPoint(center), {}};
    for (int corner = 0; corner < 8; ++corner) {
        Vec3 local = center + Vec3{corner & 1 ? half.x : -half.x, corner & 2 ? half.y : -half.y,
                                   corner & 4 ? half.z : -half.z};
        box.Encapsulate(toWorld.MultiplyPoint(local));
    }
    return box;
}

std::optional<Collider::RayContact> BoxCollider::IntersectRay(const Ray& unitRay) const {
    Matrix4x4 toWorld = node()->LocalToWorldMatrix();
    if (std::fabs(Determinant3(toWorld)) < 1e-12f) return std::nullopt;  // flattened to nothing
    Matrix4x4 toLocal = toWorld.InverseAffine();
    // The map is affine, so a parameter along the local ray is the same
    // distance along the world ray.
    Vec3 o = toLocal.MultiplyPoint(unitRay.origin);
    Vec3 d = toLocal.MultiplyVector(unitRay.direction);
    Vec3 half = Vec3{std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)} * 0.5f;
    auto slabs = Slabs(o, d, center - half, center + half);
    if (!slabs) return std::nullopt;
    RayContact contact;
    contact.distance = slabs->enter;
    contact.normal = slabs->axis < 0 ? -Normalized(unitRay.direction)
                                     : NormalToWorld(toLocal, AxisVector(slabs->axis, slabs->sign));
    return contact;
}

bool BoxCollider::ContainsPoint(Vec3 world) const {
    Matrix4x4 toWorld = node()->LocalToWorldMatrix();
    if (std::fabs(Determinant3(toWorld)) < 1e-12f) return false;
    Vec3 p = toWorld.InverseAffine().MultiplyPoint(world);
    Vec3 half = Vec3{std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)} * 0.5f;
    return Bounds{center, half}.Contains(p);
}

Vec3 BoxCollider::ClosestPoint(Vec3 world) const {
    Matrix4x4 toWorld = node()->LocalToWorldMatrix();
    if (std::fabs(Determinant3(toWorld)) < 1e-12f) return toWorld.MultiplyPoint(center);
    Vec3 p = toWorld.InverseAffine().MultiplyPoint(world);
    Vec3 half = Vec3{std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)} * 0.5f;
    return toWorld.MultiplyPoint(Clamp3(p, center - half, center + half));
}

// --- sphere ---

Vec3 SphereCollider::WorldCenter() const {
    return node()->TransformPoint(center);
}

float SphereCollider::WorldRadius() const {
    Vec3 s = node()->lossyScale();
    return std::fabs(radius) * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
}

Bounds SphereCollider::bounds() const {
    float r = WorldRadius();
    return {WorldCenter(), {r, r, r}};
}

std::optional<Collider::RayContact> SphereCollider::IntersectRay(const Ray& unitRay) const {
    Vec3 c = WorldCenter();
    float r = WorldRadius();
    Vec3 oc = unitRay.origin - c;
    float b = Dot(oc, unitRay.direction);
    float cc = Dot(oc, oc) - r * r;
    if (cc <= 0) return RayContact{0, -unitRay.direction};  // starts inside
    float disc = b * b - cc;
    if (disc < 0) return std::nullopt;
    float t = -b - std::sqrt(disc);
    if (t < 0) return std::nullopt;
    return RayContact{t, Normalized(unitRay.GetPoint(t) - c)};
}

bool SphereCollider::ContainsPoint(Vec3 world) const {
    float r = WorldRadius();
    Vec3 d = world - WorldCenter();
    return Dot(d, d) <= r * r;
}

Vec3 SphereCollider::ClosestPoint(Vec3 world) const {
    if (ContainsPoint(world)) return world;
    Vec3 c = WorldCenter();
    return c + Normalized(world - c) * WorldRadius();
}

// --- queries ---

std::vector<Collider*> Physics::Candidates(const Engine& engine, int layerMask) {
    std::vector<Collider*> out;
    for (Collider* c : engine.FindComponentsOfType<Collider>())
        if (c->IsActiveAndEnabled() && LayerInMask(c->node()->layer(), layerMask)) out.push_back(c);
    return out;
}

std::vector<RaycastHit> Physics::RaycastAll(const Engine& engine, const Ray& ray, float maxDistance,
                                            int layerMask) {
    std::vector<RaycastHit> hits;
    Ray unit{ray.origin, Normalized(ray.direction)};
    if (unit.direction == Vec3{} || !(maxDistance >= 0)) return hits;
    for (Collider* c : Candidates(engine, layerMask)) {
        auto contact = c->IntersectRay(unit);
        if (!contact || contact->distance > maxDistance) continue;
        hits.push_back({c, unit.GetPoint(contact->distance), contact->normal, contact->distance});
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return hits;
}

std::optional<RaycastHit> Physics::Raycast(const Engine& engine, const Ray& ray, float maxDistance,
                                           int layerMask) {
    auto hits = RaycastAll(engine, ray, maxDistance, layerMask);
    if (hits.empty()) return std::nullopt;
    return hits.front();
}

std::vector<Collider*> Physics::OverlapPoint(const Engine& engine, Vec3 point, int layerMask) {
    std::vector<Collider*> out;
    for (Collider* c : Candidates(engine, layerMask))
        if (c->ContainsPoint(point)) out.push_back(c);
    return out;
}

std::vector<Collider*> Physics::OverlapSphere(const Engine& engine, Vec3 center, float radius,
                                              int layerMask) {
    std::vector<Collider*> out;
    if (!(radius >= 0)) return out;
    for (Collider* c : Candidates(engine, layerMask)) {
        Vec3 d = c->ClosestPoint(center) - center;
        if (Dot(d, d) <= radius * radius) out.push_back(c);
    }
    return out;
}

std::vector<Collider*> Physics::OverlapBounds(const Engine& engine, const Bounds& box, int layerMask) {
    std::vector<Collider*> out;
    for (Collider* c : Candidates(engine, layerMask))
        if (c->bounds().Intersects(box)) out.push_back(c);
    return out;
}

}  // namespace cove
