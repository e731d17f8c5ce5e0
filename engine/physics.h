#pragma once
// 3D colliders and the geometric queries over them: ray casts, points and
// overlaps. Nothing moves and nothing is simulated; the queries read the
// colliders' shapes where their nodes stand now (rotation and scale of the
// whole parent chain included).
//
// Every query looks at the colliders that are enabled on nodes active in
// hierarchy, in one engine's scene, whose node's layer is in `layerMask`
// (bit n for layer n; the default takes every layer). Triggers count.
//
//     Ray ray{{0, 0, -10}, {0, 0, 1}};
//     if (auto hit = Physics::Raycast(engine, ray)) hit->collider->node()->name();
#include <limits>
#include <optional>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/reflection.h"

namespace cove {

class Engine;

inline constexpr float kInfiniteDistance = std::numeric_limits<float>::max();
inline constexpr int kAllLayers = -1;

// Whether a node's layer (0..31) is in the mask.
bool LayerInMask(int layer, int layerMask);

// A half line; the direction need not be of unit length (queries normalise it).
struct Ray {
    Vec3 origin;
    Vec3 direction{0, 0, 1};
    Vec3 GetPoint(float distance) const;
};

// An axis-aligned box by centre and half sizes.
struct Bounds {
    Vec3 center;
    Vec3 extents;

    static Bounds FromMinMax(Vec3 min, Vec3 max);
    Vec3 min() const { return center - extents; }
    Vec3 max() const { return center + extents; }
    Vec3 size() const { return extents * 2; }
    bool Contains(Vec3 p) const;
    bool Intersects(const Bounds& other) const;
    // Grows the box to hold `p`.
    void Encapsulate(Vec3 p);
    // The distance along the (normalised) ray at which it enters the box;
    // 0 from inside; none on a miss.
    std::optional<float> IntersectRay(const Ray& ray) const;
    friend bool operator==(const Bounds&, const Bounds&) = default;
};

class Collider : public Component {
    COVE_COMPONENT(Collider)
public:
    bool isTrigger = false;

    // The world-space box around the shape.
    virtual Bounds bounds() const { return {}; }
    // The distance along a ray with unit direction to where it meets the
    // shape (0 when it starts inside), and the surface normal there.
    struct RayContact {
        float distance = 0;
        Vec3 normal;
    };
    virtual std::optional<RayContact> IntersectRay(const Ray& unitRay) const { return std::nullopt; }
    // Whether the world point lies inside the shape or on its surface.
    virtual bool ContainsPoint(Vec3 world) const { return false; }
    // The shape's point nearest to `world` (the point itself when inside).
    virtual Vec3 ClosestPoint(Vec3 world) const { return world; }
};

// A box in the node's space: `center` and `size` before the node's transform.
class BoxCollider : public Collider {
    COVE_COMPONENT(BoxCollider)
public:
    Vec3 center;
    Vec3 size{1, 1, 1};

    Bounds bounds() const override;
    std::optional<RayContact> IntersectRay(const Ray& unitRay) const override;
    bool ContainsPoint(Vec3 world) const override;
    Vec3 ClosestPoint(Vec3 world) const override;
};

// A sphere around `center` (node space); the radius grows with the largest
// of the node's world scale factors, so it stays round.
class SphereCollider : public Collider {
    COVE_COMPONENT(SphereCollider)
public:
    Vec3 center;
    float radius = 0.5f;

    Vec3 WorldCenter() const;
    float WorldRadius() const;
    Bounds bounds() const override;
    std::optional<RayContact> IntersectRay(const Ray& unitRay) const override;
    bool ContainsPoint(Vec3 world) const override;
    Vec3 ClosestPoint(Vec3 world) const override;
};

struct RaycastHit {
    Collider* collider = nullptr;
    Vec3 point;
    Vec3 normal;
    float distance = 0;
};

class Physics {
public:
    // The nearest hit within maxDistance, or none (also for a zero direction).
    static std::optional<RaycastHit> Raycast(const Engine& engine, const Ray& ray,
                                             float maxDistance = kInfiniteDistance,
                                             int layerMask = kAllLayers);
    // Every hit within maxDistance, nearest first.
    static std::vector<RaycastHit> RaycastAll(const Engine& engine, const Ray& ray,
                                              float maxDistance = kInfiniteDistance,
                                              int layerMask = kAllLayers);
    // The colliders holding the point.
    static std::vector<Collider*> OverlapPoint(const Engine& engine, Vec3 point, int layerMask = kAllLayers);
    // The colliders that touch the sphere.
    static std::vector<Collider*> OverlapSphere(const Engine& engine, Vec3 center, float radius,
                                                int layerMask = kAllLayers);
    // The colliders whose world bounds meet the box.
    static std::vector<Collider*> OverlapBounds(const Engine& engine, const Bounds& box,
                                                int layerMask = kAllLayers);
    // The colliders the queries consider.
    static std::vector<Collider*> Candidates(const Engine& engine, int layerMask);
};

// Registers the 3D collider types for templates; called with the 2D types.
void RegisterPhysicsComponents();

}  // namespace cove
