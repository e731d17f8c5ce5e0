// Screen fitting for scripts.
//   local suit = node:AddComponent("SuitScreen")
//   suit.m_Type = SuitScreen.SuitType.FitWHMin; suit:Setup()
//   node:AddComponent("UIBGScaler").textureOriginSize = Vector2.New(2048, 1024)
//   node:AddComponent("MyScaler"):SetSize(64, 64)
#include "bridge/lua_bind.h"
#include "engine/lua_engine.h"
#include "engine/ui.h"
#include "widgets/my_scaler.h"
#include "widgets/suit_screen.h"
#include "widgets/ui_bg_scaler.h"

namespace cove::detail {

// Each of the three components is bound in two steps under the same string: first the component
// type, then the Lua class with its members. That string is the one scripts hand to AddComponent,
// so changing it here breaks them.
void BindScreenFitting(lua_State* L) {
    using S = SuitScreen;
    lua::BindComponentType<S>("SuitScreen");
    // Both enums reach Lua as plain integers, so SuitScreen.SuitType.FitWHMin is 4. The m_Type and
    // m_ObjType setters take an int without a range check and only store it; a script that changes
    // them after the first frame has to call Setup to see the effect.
    lua::Class<S>(L, "SuitScreen")
        .Base<Component>()
        .Enum<int>("SuitType", {{"Center", SuitType::Center},
                                {"Stretch", SuitType::Stretch},
                                {"FitWidth", SuitType::FitWidth},
                                {"FitHeight", SuitType::FitHeight},
                                {"FitWHMin", SuitType::FitWHMin},
                                {"ScaleX", SuitType::ScaleX},
                                {"ScaleY", SuitType::ScaleY}})
        .Enum<int>("ObjType", {{"UI_Graphic", ObjType::UI_Graphic},
                               {"UI_RectNode", ObjType::UI_RectNode},
                               {"SpriteRenderer", ObjType::SpriteRenderer}})
        .Property(
            "m_Type", [](const S& s) { return s.m_Type; }, [](S& s, int v) { s.m_Type = v; })
        .Property(
            "m_ObjType", [](const S& s) { return s.m_ObjType; }, [](S& s, int v) { s.m_ObjType = v; })
        .Property(
            "m_Param0", [](const S& s) { return s.m_Param0.Get(); }, [](S& s, Node* n) { s.m_Param0 = n; })
        .Method("Setup", &S::Setup)
        .Method("SuitRT", [](S& s, RectTransform* rt) { s.SuitRT(rt); });

    lua::BindComponentType<UIBGScaler>("UIBGScaler");
    // Writing textureOriginSize only stores the vector; the setter does not call Fit.
    lua::Class<UIBGScaler>(L, "UIBGScaler")
        .Base<Component>()
        .Property(
            "textureOriginSize", [](const UIBGScaler& s) { return s.textureOriginSize; },
            [](UIBGScaler& s, const Vec2& v) { s.textureOriginSize = v; })
        .Method("Fit", &UIBGScaler::Fit);

    lua::BindComponentType<MyScaler>("MyScaler");
    // The m_Width and m_Height setters store without applying, so a script can change both and
    // then call Apply once.
    lua::Class<MyScaler>(L, "MyScaler")
        .Base<Component>()
        .Property(
            "m_Width", [](const MyScaler& s) { return s.m_Width; },
            [](MyScaler& s, float v) { s.m_Width = v; })
        .Property(
            "m_Height", [](const MyScaler& s) { return s.m_Height; },
            [](MyScaler& s, float v) { s.m_Height = v; })
        .Method("Apply", &MyScaler::Apply)
        .Method("SetSize", [](MyScaler& s, float w, float h) {
            // Both sides are stored before Apply runs, so it sees the new pair and not one new
            // side beside an old one.
            s.m_Width = w;
            s.m_Height = h;
            s.Apply();
        });
}

}  // namespace cove::detail
