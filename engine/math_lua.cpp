// The scene's small value types for scripts. They are values: scripts hold
// their own copies, and a changed copy takes effect once assigned back
// (node.localPosition = v).
//   local v = Vector3.New(1, 2, 3); v.y = 5
//   local q = Quaternion.Euler(0, 0, 90)
#include <optional>

#include "engine/detail/engine_bindings.h"
#include "engine/math.h"

namespace cove::detail {

namespace {
float Or0(std::optional<float> v) {
    return v.value_or(0);
}
}  // namespace

void BindMathValues(lua_State* L) {
    lua::Class<Vec2>(L, "Vector2")
        .Factory([](std::optional<float> x, std::optional<float> y) {
            return Vec2{Or0(x), Or0(y)};
        })
        .Field("x", &Vec2::x)
        .Field("y", &Vec2::y);
    lua::Class<Vec3>(L, "Vector3")
        .Factory([](std::optional<float> x, std::optional<float> y, std::optional<float> z) {
            return Vec3{Or0(x), Or0(y), Or0(z)};
        })
        .Field("x", &Vec3::x)
        .Field("y", &Vec3::y)
        .Field("z", &Vec3::z)
        .Property("magnitude", [](const Vec3& v) { return v.Length(); });
    lua::Class<Vec4>(L, "Vector4")
        .Factory([](std::optional<float> x, std::optional<float> y, std::optional<float> z,
                    std::optional<float> w) { return Vec4{Or0(x), Or0(y), Or0(z), Or0(w)}; })
        .Field("x", &Vec4::x)
        .Field("y", &Vec4::y)
        .Field("z", &Vec4::z)
        .Field("w", &Vec4::w);
    lua::Class<Vec2Int>(L, "Vector2Int")
        .Factory([](std::optional<int> x, std::optional<int> y) { return Vec2Int{x.value_or(0), y.value_or(0)}; })
        .Field("x", &Vec2Int::x)
        .Field("y", &Vec2Int::y);
    lua::Class<Vec3Int>(L, "Vector3Int")
        .Factory([](std::optional<int> x, std::optional<int> y, std::optional<int> z) {
            return Vec3Int{x.value_or(0), y.value_or(0), z.value_or(0)};
        })
        .Field("x", &Vec3Int::x)
        .Field("y", &Vec3Int::y)
        .Field("z", &Vec3Int::z);
    lua::Class<Quat>(L, "Quaternion")
        .Factory([](float x, float y, float z, float w) {
            return Quat{x, y, z, w};
        })
        .Static("Euler",
                [](float x, float y, float z) {
                    return Quat::FromEuler({x, y, z});
                })
        .Static("AngleAxis", [](float degrees, const Vec3& axis) { return Quat::AngleAxis(degrees, axis); })
        .StaticProperty("identity", [] { return Quat::Identity(); })
        .Field("x", &Quat::x)
        .Field("y", &Quat::y)
        .Field("z", &Quat::z)
        .Field("w", &Quat::w)
        .Property("eulerAngles", [](const Quat& q) { return q.ToEuler(); });
    lua::Class<Color>(L, "Color")
        .Factory([](std::optional<float> r, std::optional<float> g, std::optional<float> b,
                    std::optional<float> a) {
            return Color{r.value_or(1), g.value_or(1), b.value_or(1), a.value_or(1)};
        })
        .Field("r", &Color::r)
        .Field("g", &Color::g)
        .Field("b", &Color::b)
        .Field("a", &Color::a);
    lua::Class<Rect>(L, "Rect")
        .Factory([](std::optional<float> x, std::optional<float> y, std::optional<float> w,
                    std::optional<float> h) {
            return Rect{Or0(x), Or0(y), Or0(w), Or0(h)};
        })
        .Field("x", &Rect::x)
        .Field("y", &Rect::y)
        .Field("width", &Rect::width)
        .Field("height", &Rect::height);
}

}  // namespace cove::detail
