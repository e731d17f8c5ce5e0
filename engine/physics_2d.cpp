#include "engine/physics_2d.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/node.h"

namespace cove {

namespace {

float Cross2(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}
float Dot2(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}
float Length2(Vec2 v) {
    return std::sqrt(Dot2(v, v));
}

bool OnSegment(Vec2 p, Vec2 a, Vec2 b) {
    Vec2 ab = b - a, ap = p - a;
    float scale = std::max({1.f, std::fabs(ab.x), std::fabs(ab.y)});
    if (std::fabs(Cross2(ab, ap)) > 1e-5f * scale * scale) return false;
    float t = Dot2(ap, ab);
    return t >= 0 && t <= Dot2(ab, ab);
}

// Even-odd rule, edges counted as inside; works for concave outlines.
bool InsideOutline(const std::vector<Vec2>& poly, Vec2 p) {
    size_t n = poly.size();
    if (n == 0) return false;
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        Vec2 a = poly[i], b = poly[j];
        if (OnSegment(p, a, b)) return true;
        if ((a.y > p.y) != (b.y > p.y)) {
            float x = a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x);
            if (p.x < x) inside = !inside;
        }
    }
    return inside;
}

bool SegmentsMeet(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
    float d1 = Cross2(d - c, a - c), d2 = Cross2(d - c, b - c);
    float d3 = Cross2(b - a, c - a), d4 = Cross2(b - a, d - a);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    return OnSegment(a, c, d) || OnSegment(b, c, d) || OnSegment(c, a, b) || OnSegment(d, a, b);
}

bool OutlinesMeet(const std::vector<Vec2>& p, const std::vector<Vec2>& q) {
    if (p.empty() || q.empty()) return false;
    for (size_t i = 0; i < p.size(); ++i)
        for (size_t j = 0; j < q.size(); ++j)
            if (SegmentsMeet(p[i], p[(i + 1) % p.size()], q[j], q[(j + 1) % q.size()])) return true;
    return InsideOutline(q, p[0]) || InsideOutline(p, q[0]);
}

float DistanceToSegment(Vec2 p, Vec2 a, Vec2 b) {
    Vec2 ab = b - a;
    float len2 = Dot2(ab, ab);
    float t = len2 > 0 ? std::clamp(Dot2(p - a, ab) / len2, 0.f, 1.f) : 0.f;
    return Length2(p - (a + ab * t));
}

struct Crossing {
    float t;
    Vec2 normal;
};

// The first edge the ray origin + t * dir (dir of unit length) crosses.
std::optional<Crossing> FirstCrossing(const std::vector<Vec2>& poly, Vec2 origin, Vec2 dir) {
    std::optional<Crossing> best;
    for (size_t i = 0; i < poly.size(); ++i) {
        Vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
        Vec2 edge = b - a;
        float denom = Cross2(dir, edge);
        if (denom == 0) continue;  // parallel
        Vec2 ao = a - origin;
        float t = Cross2(ao, edge) / denom;
        float u = Cross2(ao, dir) / denom;
        if (t < 0 || u < 0 || u > 1) continue;
        if (best && best->t <= t) continue;
        Vec2 normal{edge.y, -edge.x};
        if (Dot2(normal, dir) > 0) normal = normal * -1.f;
        float len = Length2(normal);
        best = Crossing{t, len > 0 ? normal * (1 / len) : Vec2{}};
    }
    return best;
}

Vec2 ToXY(Vec3 v) {
    return {v.x, v.y};
}

}  // namespace

std::vector<Vec2> Physics2D::WorldOutline(const Collider2D& collider) {
    std::vector<Vec2> local;
    if (auto* box = dynamic_cast<const BoxCollider2D*>(&collider)) {
        Vec2 h{std::fabs(box->size.x) * 0.5f, std::fabs(box->size.y) * 0.5f};
        Vec2 o = box->offset;
        local = {
            {o.x - h.x, o.y - h.y}, {o.x + h.x, o.y - h.y}, {o.x + h.x, o.y + h.y}, {o.x - h.x, o.y + h.y}};
    } else if (auto* poly = dynamic_cast<const PolygonCollider2D*>(&collider)) {
        for (Vec2 p : poly->points) local.push_back(p + poly->offset);
    }
    Matrix4x4 toWorld = collider.node()->LocalToWorldMatrix();
    std::vector<Vec2> world;
    world.reserve(local.size());
    for (Vec2 p : local) world.push_back(ToXY(toWorld.MultiplyPoint({p.x, p.y, 0})));
    return world;
}

Bounds Physics2D::WorldBounds(const Collider2D& collider) {
    std::vector<Vec2> outline = WorldOutline(collider);
    float z = collider.node()->position().z;
    if (outline.empty()) return {collider.node()->position(), {}};
    Bounds box{{outline[0].x, outline[0].y, z}, {}};
    for (Vec2 p : outline) box.Encapsulate({p.x, p.y, z});
    return box;
}

bool Physics2D::ContainsPoint(const Collider2D& collider, Vec2 point) {
    return InsideOutline(WorldOutline(collider), point);
}

std::vector<Collider2D*> Physics2D::Candidates(const Engine& engine, int layerMask) {
    std::vector<Collider2D*> out;
    for (Collider2D* c : engine.FindComponentsOfType<Collider2D>())
        if (c->IsActiveAndEnabled() && LayerInMask(c->node()->layer(), layerMask)) out.push_back(c);
    return out;
}

std::vector<RaycastHit2D> Physics2D::RaycastAll(const Engine& engine, Vec2 origin, Vec2 direction,
                                                float distance, int layerMask) {
    std::vector<RaycastHit2D> hits;
    if (!(distance >= 0)) return hits;
    float len = Length2(direction);
    Vec2 dir = len > 0 ? direction * (1 / len) : Vec2{};
    for (Collider2D* c : Candidates(engine, layerMask)) {
        std::vector<Vec2> outline = WorldOutline(*c);
        if (InsideOutline(outline, origin)) {
            hits.push_back({c, origin, dir * -1.f, 0});
            continue;
        }
        if (len == 0) continue;
        auto crossing = FirstCrossing(outline, origin, dir);
        if (!crossing || crossing->t > distance) continue;
        hits.push_back({c, origin + dir * crossing->t, crossing->normal, crossing->t});
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.distance < b.distance; });
    return hits;
}

RaycastHit2D Physics2D::Raycast(const Engine& engine, Vec2 origin, Vec2 direction, float distance,
                                int layerMask) {
    auto hits = RaycastAll(engine, origin, direction, distance, layerMask);
    return hits.empty() ? RaycastHit2D{} : hits.front();
}

std::vector<Collider2D*> Physics2D::OverlapPointAll(const Engine& engine, Vec2 point, int layerMask) {
    std::vector<Collider2D*> out;
    for (Collider2D* c : Candidates(engine, layerMask))
        if (ContainsPoint(*c, point)) out.push_back(c);
    return out;
}

Collider2D* Physics2D::OverlapPoint(const Engine& engine, Vec2 point, int layerMask) {
    auto all = OverlapPointAll(engine, point, layerMask);
    return all.empty() ? nullptr : all.front();
}

std::vector<Collider2D*> Physics2D::OverlapBoxAll(const Engine& engine, Vec2 center, Vec2 size, float angle,
                                                  int layerMask) {
    std::vector<Collider2D*> out;
    Quat turn = Quat::FromEuler({0, 0, angle});
    Vec2 h{std::fabs(size.x) * 0.5f, std::fabs(size.y) * 0.5f};
    std::vector<Vec2> box;
    for (Vec2 corner : {Vec2{-h.x, -h.y}, Vec2{h.x, -h.y}, Vec2{h.x, h.y}, Vec2{-h.x, h.y}})
        box.push_back(center + ToXY(turn * Vec3{corner.x, corner.y, 0}));
    for (Collider2D* c : Candidates(engine, layerMask))
        if (OutlinesMeet(WorldOutline(*c), box)) out.push_back(c);
    return out;
}

std::vector<Collider2D*> Physics2D::OverlapCircleAll(const Engine& engine, Vec2 center, float radius,
                                                     int layerMask) {
    std::vector<Collider2D*> out;
    if (!(radius >= 0)) return out;
    for (Collider2D* c : Candidates(engine, layerMask)) {
        std::vector<Vec2> outline = WorldOutline(*c);
        bool touches = InsideOutline(outline, center);
        for (size_t i = 0; !touches && i < outline.size(); ++i)
            touches = DistanceToSegment(center, outline[i], outline[(i + 1) % outline.size()]) <= radius;
        if (touches) out.push_back(c);
    }
    return out;
}

}  // namespace cove
