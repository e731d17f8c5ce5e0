// The shared animation curves for scripts, and the startup folder's
// registration function.
//   local curve = Game.Instance.MonoCurves:GetCurveByIndex(1)   -- nil past the end
//   curves.m_Curves = { AnimationCurve.Linear(0, 0, 1, 1) }
#include <optional>

#include "engine/lua_engine.h"
#include "startup/ani_curves.h"

namespace cove {

namespace detail {
void BindGame(lua_State* L);
}

void RegisterStartupBindings(lua_State* L) {
    detail::BindGame(L);
    lua::BindComponentType<AniCurves>("AniCurves");
    lua::Class<AniCurves>(L, "AniCurves")
        .Base<Component>()
        .Field("m_Curves", &AniCurves::m_Curves)
        .Method("GetCurveByIndex", [](const AniCurves& c, int index) -> std::optional<AnimationCurve> {
            const AnimationCurve* curve = c.GetCurveByIndex(index);
            if (!curve) return std::nullopt;
            return *curve;
        });
}

}  // namespace cove
