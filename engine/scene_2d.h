#pragma once
// Components of the 2D scene outside the UI: sprite renderers and 2D
// colliders. They keep what templates and scripts set (the render layer
// draws the renderers and no physics runs); tweens move a renderer's colour.
#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/reflection.h"
#include "engine/renderer.h"
#include "engine/texture.h"

namespace cove {

// Draws a sprite at the node, its pivot at the node's origin, one unit per
// `pixelsPerUnit` pixels of the sprite; sorted as every Renderer.
class SpriteRenderer : public Renderer {
    COVE_COMPONENT(SpriteRenderer)
public:
    // Resolved when the renderer awakes, as an Image's spritePath is.
    std::string spritePath;
    std::shared_ptr<Sprite> sprite;
    Color color;
    bool flipX = false;
    bool flipY = false;

protected:
    void Awake() override;
};

class Collider2D : public Component {
    COVE_COMPONENT(Collider2D)
public:
    Vec2 offset;
    bool isTrigger = false;
};

class BoxCollider2D : public Collider2D {
    COVE_COMPONENT(BoxCollider2D)
public:
    Vec2 size{1, 1};
};

// The outline as points in the node's space; in templates "points" is a
// flat list [x0, y0, x1, y1, ...].
class PolygonCollider2D : public Collider2D {
    COVE_COMPONENT(PolygonCollider2D)
public:
    std::vector<Vec2> points;
};

// Registers these types and the clip player (engine/animation.h), so that
// templates can name them even when no code refers to the classes (part of
// RegisterEngineComponents).
void RegisterScene2DComponents();

}  // namespace cove
