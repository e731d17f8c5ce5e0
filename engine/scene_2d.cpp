#include "engine/scene_2d.h"

#include "engine/skeleton_renderer.h"

#include "engine/animation.h"
#include "engine/engine.h"
#include "engine/mesh.h"
#include "engine/physics.h"
#include "engine/ui.h"

namespace cove {

COVE_REGISTER_COMPONENT(SpriteRenderer) {
    type.Base<Renderer>()
        .Field("spritePath", &SpriteRenderer::spritePath)
        .Field("color", &SpriteRenderer::color)
        .Field("flipX", &SpriteRenderer::flipX)
        .Field("flipY", &SpriteRenderer::flipY);
}

COVE_REGISTER_COMPONENT(Collider2D) {
    type.Field("offset", &Collider2D::offset).Field("isTrigger", &Collider2D::isTrigger);
}

COVE_REGISTER_COMPONENT(BoxCollider2D) {
    type.Base<Collider2D>().Field("size", &BoxCollider2D::size);
}

COVE_REGISTER_COMPONENT(PolygonCollider2D) {
    type.Base<Collider2D>().Property<FloatList>(
        "points",
        [](const PolygonCollider2D& c) {
            FloatList flat;
            for (Vec2 p : c.points) flat.insert(flat.end(), {p.x, p.y});
            return flat;
        },
        [](PolygonCollider2D& c, FloatList flat) {
            c.points.clear();
            for (size_t i = 0; i + 1 < flat.size(); i += 2)
                c.points.push_back({static_cast<float>(flat[i]), static_cast<float>(flat[i + 1])});
        });
}

void RegisterScene2DComponents() {
    RegisterComponentTypes<Renderer, SpriteRenderer, MeshFilter, MeshRenderer, Collider2D, BoxCollider2D,
                           PolygonCollider2D, SkeletonRenderer, Animation>();
    RegisterPhysicsComponents();
}

void SpriteRenderer::Awake() {
    if (!sprite && !spritePath.empty()) sprite = ResolveSprite(spritePath, *node());
}

}  // namespace cove
