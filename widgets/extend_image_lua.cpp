// The mesh and image effects for scripts.
//   local img = node:GetComponent("ExtendImage"); img:SetFillAmount(0.5)
//   local ct = node:AddComponent("ColorText"); ct.colorTop = Color.New(1, 1, 0, 1)
//   node:AddComponent("CircleEffect").m_CircleR = 0.3
//   node:AddComponent("AutoShadow")
#include "bridge/lua_bind.h"
#include "engine/lua_engine.h"
#include "widgets/auto_shadow.h"
#include "widgets/circle_effect.h"
#include "widgets/color_text.h"
#include "widgets/extend_image.h"

namespace cove::detail {

// Each component is registered in two steps under one name: BindComponentType ties the name to the
// C++ type, and lua::Class describes to this Lua state what scripts can read and write. A rename
// has to change both strings and the scripts that use them.
void BindMeshAndImageEffects(lua_State* L) {
    using E = ExtendUI::ExtendImage;
    lua::BindComponentType<E>("ExtendImage");
    lua::Class<E>(L, "ExtendImage")
        .Base<Image>()
        .Property(
            "m_SlicedClipMode", [](const E& e) { return e.m_SlicedClipMode; },
            [](E& e, bool on) { e.m_SlicedClipMode = on; });

    lua::BindComponentType<ColorText>("ColorText");
    // The getters return a Color by value, so changing a channel of a colour that was read does
    // not reach the component; a script assigns the whole colour back.
    lua::Class<ColorText>(L, "ColorText")
        .Base<BaseMeshEffect>()
        .Property(
            "colorTop", [](const ColorText& c) { return c.colorTop; },
            [](ColorText& c, const Color& v) { c.colorTop = v; })
        .Property(
            "colorBottom", [](const ColorText& c) { return c.colorBottom; },
            [](ColorText& c, const Color& v) { c.colorBottom = v; });

    lua::BindComponentType<CircleEffect>("CircleEffect");
    // mat has a getter and no setter, so scripts can read it here but not replace it.
    lua::Class<CircleEffect>(L, "CircleEffect")
        .Base<Component>()
        .Property(
            "m_CircleR", [](const CircleEffect& c) { return c.m_CircleR; },
            [](CircleEffect& c, float r) { c.m_CircleR = r; })
        .Property("mat", [](const CircleEffect& c) { return c.mat; });

    lua::BindComponentType<AutoShadow>("AutoShadow");
    lua::Class<AutoShadow>(L, "AutoShadow").Base<Component>();
}

}  // namespace cove::detail
