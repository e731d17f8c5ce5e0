#pragma once
// Geometric queries over the 2D colliders of engine/scene_2d.h: ray casts,
// points, boxes, circles and world bounds. Nothing is simulated. A collider's
// shape is its outline (a box's four corners around `offset`, a polygon's
// points plus `offset`) carried through its node's whole transform and seen
// from the front, in world x and y; so rotated and scaled parents count.
//
// Queries consider the colliders enabled on nodes active in hierarchy, in
// one engine's scene, whose node's layer is in `layerMask` (engine/physics.h).
// Triggers count. Where several colliders answer, the order is the scene's
// depth-first order.
#include <optional>
#include <vector>

#include "engine/math.h"
#include "engine/physics.h"
#include "engine/scene_2d.h"

namespace cove {

struct RaycastHit2D {
    Collider2D* collider = nullptr;
    Vec2 point;
    Vec2 normal;
    float distance = 0;
    explicit operator bool() const { return collider != nullptr; }
};

class Physics2D {
public:
    // The nearest collider along the ray within `distance`. A ray that starts
    // inside a collider hits it at its origin (distance 0). With a zero
    // direction the cast picks the collider under the origin.
    static RaycastHit2D Raycast(const Engine& engine, Vec2 origin, Vec2 direction,
                                float distance = kInfiniteDistance, int layerMask = kAllLayers);
    // Every hit, nearest first.
    static std::vector<RaycastHit2D> RaycastAll(const Engine& engine, Vec2 origin, Vec2 direction,
                                                float distance = kInfiniteDistance,
                                                int layerMask = kAllLayers);
    // The colliders whose shape holds the point (edges included).
    static Collider2D* OverlapPoint(const Engine& engine, Vec2 point, int layerMask = kAllLayers);
    static std::vector<Collider2D*> OverlapPointAll(const Engine& engine, Vec2 point,
                                                    int layerMask = kAllLayers);
    // The colliders that touch a box of `size` around `center`, turned by
    // `angle` degrees.
    static std::vector<Collider2D*> OverlapBoxAll(const Engine& engine, Vec2 center, Vec2 size, float angle,
                                                  int layerMask = kAllLayers);
    static std::vector<Collider2D*> OverlapCircleAll(const Engine& engine, Vec2 center, float radius,
                                                     int layerMask = kAllLayers);

    // The collider's outline in world x and y (empty for a polygon without points).
    static std::vector<Vec2> WorldOutline(const Collider2D& collider);
    // The world box around the outline (z at the node's depth, no depth extent).
    static Bounds WorldBounds(const Collider2D& collider);
    // Whether the outline holds the point (edges included).
    static bool ContainsPoint(const Collider2D& collider, Vec2 point);
    static std::vector<Collider2D*> Candidates(const Engine& engine, int layerMask);
};

}  // namespace cove
