// The game shell for scripts.
//   Game.Instance:ShowMsgBox(text, 0, 1021, nil, function() ... end)
//   Game.Instance:SetVer(nil, "25");  Game.Instance:GetGroup()
//   Game.Instance.Resolution.x        -- a Vector2; set from a Vector2 or {x = ..., y = ...}
#include "engine/lua_engine.h"
#include "engine/ui.h"
#include "bridge/lua_bind.h"
#include "startup/game.h"
#include "startup/ui_login.h"

namespace cove {
namespace {

// A component handed to scripts as its own bound class (the UI root as a UIRoot).
struct OwnClass {
    Component* c;
};

// The UI resolution as scripts give it: a Vector2, or a table with x and y.
struct ResolutionArg {
    Vec2 v;
};

}  // namespace

namespace lua {
template <>
struct Stack<OwnClass> {
    static constexpr bool kValueType = true;
    static void Push(lua_State* L, const OwnClass& v) { PushComponent(L, v.c); }
    static bool Is(lua_State*, int) { return false; }
    static OwnClass Get(lua_State*, int) { return {nullptr}; }
    static const char* Name() { return "Component"; }
};

template <>
struct Stack<ResolutionArg> {
    static constexpr bool kValueType = true;
    static void Push(lua_State* L, const ResolutionArg& r) { Stack<Vec2>::Push(L, r.v); }
    static bool Is(lua_State* L, int i) { return Stack<Vec2>::Is(L, i) || lua_type(L, i) == LUA_TTABLE; }
    static ResolutionArg Get(lua_State* L, int i) {
        if (Stack<Vec2>::Is(L, i)) return {Stack<Vec2>::Get(L, i)};
        i = lua_absindex(L, i);
        auto field = [&](const char* name) {
            lua_pushstring(L, name);
            lua_rawget(L, i);
            const float value = static_cast<float>(lua_tonumberx(L, -1, nullptr));
            lua_pop(L, 1);
            return value;
        };
        return {Vec2{field("x"), field("y")}};
    }
    static const char* Name() { return "Vector2"; }
};
}  // namespace lua

namespace {

AniCurves* AsCurves(Component* c) {
    auto* curves = dynamic_cast<AniCurves*>(c);
    if (c && !curves) throw lua::ScriptError("the component is not an AniCurves");
    return curves;
}

Text* AsText(Component* c) {
    auto* text = dynamic_cast<Text*>(c);
    if (c && !text) throw lua::ScriptError("SetUIVer: the component is not a Text");
    return text;
}

void BindGameScreens(lua::Class<Game>& c) {
    c.Method("DoUpdate", &Game::DoUpdate)
        .Method("LoadBackgrounds", &Game::LoadBackgrounds)
        .Method("OpenUISplashLogo", &Game::OpenUISplashLogo)
        .Method("CloseUISplashLogo", &Game::CloseUISplashLogo)
        .Method("OpenUIVersionUpdate", &Game::OpenUIVersionUpdate)
        .Method("CloseUIVersionUpdate", &Game::CloseUIVersionUpdate)
        .Method("OpenUIDebug", &Game::OpenUIDebug)
        .Method("ShowMsgBox",
                [](Game& g, const std::string& strDes, int langLeft, int langRight,
                   std::function<void()> tFunLeft, std::function<void()> tFunRight) {
                    g.ShowMsgBox(strDes, langLeft, langRight, std::move(tFunLeft), std::move(tFunRight));
                })
        .Method("CloseMsgBox", &Game::CloseMsgBox)
        .Property("UIRoot", [](const Game& g) { return OwnClass{g.UIRoot()}; })
        .Property("Entity", [](const Game& g) { return g.Entity(); })
        .Property(
            "m_GoDialog", [](const Game& g) { return g.m_GoDialog.Get(); },
            [](Game& g, Node* n) { g.m_GoDialog = n; })
        .Property(
            "m_GoLogin", [](const Game& g) { return g.m_GoLogin.Get(); },
            [](Game& g, Node* n) { g.m_GoLogin = n; });
}

void BindGameState(lua::Class<Game>& c) {
    c.Method("SetVer",
             [](Game& g, std::optional<std::string> appVer, std::optional<std::string> resVer) {
                 g.SetVer(appVer.value_or(""), resVer.value_or(""));
             })
        .Method("SetUIVer", [](const Game& g, Component* txt) { g.SetUIVer(AsText(txt)); })
        .Method("GetGroup", &Game::GetGroup)
        .Method("SetGroup", [](Game& g, std::optional<std::string> v) { g.SetGroup(v.value_or("")); })
        .Method("GetToken", [](const Game& g) { return g.GetToken(); })
        .Method("SetToken", [](Game& g, std::optional<std::string> v) { g.SetToken(std::move(v)); })
        .Field("StrVerApp", &Game::StrVerApp)
        .Field("StrVerRes", &Game::StrVerRes)
        .Field("IsSDK", &Game::IsSDK)
        .Field("IsSDKRelease", &Game::IsSDKRelease)
        .Field("IsClearAccount", &Game::IsClearAccount)
        .Field("UrlSelector", &Game::UrlSelector)
        .Property(
            "Resolution", [](const Game& g) { return g.Resolution; },
            [](Game& g, const ResolutionArg& r) { g.Resolution = r.v; })
        .Property(
            "MonoCurves", [](const Game& g) { return OwnClass{g.MonoCurves.Get()}; },
            [](Game& g, Component* c) { g.MonoCurves = AsCurves(c); });
}

}  // namespace

namespace detail {

void BindGame(lua_State* L) {
    lua::Class<Game> c(L, "Game");
    c.Singleton([] { return Game::Instance(); })
        .Method("InitGame",
                [](Game& g, int mode, bool isSimLocalRes, bool isSimLocalConfig, bool isPersistentConfig,
                   bool isSimLocalScript, bool isPersistentScript, bool isDevLocalScript, bool isSDK,
                   int urlId, Component* curves, const ResolutionArg& uiResolution,
                   std::optional<bool> isSDKRelease) {
                    g.InitGame(mode, isSimLocalRes, isSimLocalConfig, isPersistentConfig, isSimLocalScript,
                               isPersistentScript, isDevLocalScript, isSDK, urlId, AsCurves(curves),
                               uiResolution.v, isSDKRelease.value_or(false));
                });
    BindGameScreens(c);
    BindGameState(c);
    lua::BindComponentType<UILogin>("UILogin");
    lua::Class<UILogin>(L, "UILogin").Base<Component>();
}

}  // namespace detail
}  // namespace cove
