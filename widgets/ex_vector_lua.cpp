// Vectors to and from text for scripts. The first argument is the value
// converted; FromStr takes a value of the kind wanted and ignores it.
//   Ex_Vector.ToStr(Vector3.New(1, 2.5, 3))              -- "1,2.5,3"
//   local v = Ex_Vector.FromStr(Vector3.New(), "1,2,3")  -- a Vector3
//   local cell = Ex_Vector.FromStr(Vector2Int.New(), "3,x")   -- (3, 0)
//   Ex_Vector.PrintStr(v)                                -- "x:1.000 y:2.000 z:3.000"
#include "widgets/detail/widgets_bindings.h"
#include "widgets/ex_vector.h"

namespace cove::detail {

void BindExVector(lua_State* L) {
    using S = std::optional<std::string>;
    lua::Class<Ex_Vector>(L, "Ex_Vector")
        .Static("PrintStr", [](const Vec3& v) { return Ex_Vector::PrintStr(v); })
        .Overloads("ToStr", lua::Overload([](const Vec3& v) { return Ex_Vector::ToStr(v); }),
                   lua::Overload([](const Vec2& v) { return Ex_Vector::ToStr(v); }),
                   lua::Overload([](const Vec2Int& v) { return Ex_Vector::ToStr(v); }))
        .Overloads(
            "FromStr",
            lua::Overload([](const Vec3&, S str) { return Ex_Vector::FromStr3(str.value_or("")); }),
            lua::Overload([](const Vec2&, S str) { return Ex_Vector::FromStr2(str.value_or("")); }),
            lua::Overload([](const Vec2Int&, S str) { return Ex_Vector::FromStr2Int(str.value_or("")); }),
            lua::Overload([](const Vec4&, S str) { return Ex_Vector::FromStr4(str.value_or("")); }),
            lua::Overload([](const Rect&, S str) { return Ex_Vector::FromStrRect(str.value_or("")); }))
        .Static("ToVector2", [](const Vec3& v) { return Ex_Vector::ToVector2(v); })
        .Overloads("ToVector2Int", lua::Overload([](const Vec3& v) { return Ex_Vector::ToVector2Int(v); }),
                   lua::Overload([](const Vec3Int& v) { return Ex_Vector::ToVector2Int(v); }));
}

}  // namespace cove::detail
