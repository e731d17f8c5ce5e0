// Sprite renderers and 2D colliders for scripts.
//   local sr = node:GetComponent("SpriteRenderer"); sr:SetColor(1, 1, 1, 0.5)
//   local box = node:AddComponent("BoxCollider2D"); box.size = Vector2.New(2, 1)
//   poly.points = { Vector2.New(0, 0), Vector2.New(1, 0), Vector2.New(0, 1) }
#include <optional>

#include "engine/detail/engine_bindings.h"
#include "engine/scene_2d.h"

namespace cove::detail {

void BindScene2D(lua_State* L) {
    using S = SpriteRenderer;
    lua::BindComponentType<S>("SpriteRenderer");
    lua::Class<S>(L, "SpriteRenderer")
        .Base<Renderer>()
        .Property(
            "spritePath", [](const S& s) { return s.spritePath; },
            [](S& s, std::string p) { s.spritePath = std::move(p); })
        .Property(
            "sprite", [](const S& s) { return s.sprite; },
            [](S& s, std::shared_ptr<Sprite> p) { s.sprite = std::move(p); })
        .Property(
            "color", [](const S& s) { return s.color; }, [](S& s, const Color& c) { s.color = c; })
        .Property(
            "flipX", [](const S& s) { return s.flipX; }, [](S& s, bool on) { s.flipX = on; })
        .Property(
            "flipY", [](const S& s) { return s.flipY; }, [](S& s, bool on) { s.flipY = on; })
        .Method("SetColor", [](S& s, float r, float g, float b, std::optional<float> a) {
            s.color = {r, g, b, a.value_or(s.color.a)};
        });
    lua::BindComponentType<Collider2D>("Collider2D");
    lua::Class<Collider2D>(L, "Collider2D")
        .Base<Component>()
        .Property(
            "offset", [](const Collider2D& c) { return c.offset; },
            [](Collider2D& c, const Vec2& v) { c.offset = v; })
        .Property(
            "isTrigger", [](const Collider2D& c) { return c.isTrigger; },
            [](Collider2D& c, bool on) { c.isTrigger = on; });
    lua::BindComponentType<BoxCollider2D>("BoxCollider2D");
    lua::Class<BoxCollider2D>(L, "BoxCollider2D")
        .Base<Collider2D>()
        .Property(
            "size", [](const BoxCollider2D& c) { return c.size; },
            [](BoxCollider2D& c, const Vec2& v) { c.size = v; });
    lua::BindComponentType<PolygonCollider2D>("PolygonCollider2D");
    lua::Class<PolygonCollider2D>(L, "PolygonCollider2D")
        .Base<Collider2D>()
        .Property(
            "points", [](const PolygonCollider2D& c) { return c.points; },
            [](PolygonCollider2D& c, std::vector<Vec2> points) { c.points = std::move(points); });
}

}  // namespace cove::detail
