// The shell and localisation as scripts reach them.
#include <gtest/gtest.h>

#include "engine/ui.h"
#include "script/all_bindings.h"
#include "script/lua_manager.h"
#include "startup/game.h"
#include "tests/startup/shell_fixture.h"

namespace cove {
namespace {

class ShellScripts : public ::testing::Test, public test::ShellFixture {
protected:
    void SetUp() override {
        RegisterAllBindings();
        lua = LuaManager::Instance();
        lua->Init();
    }
    std::string Run(const std::string& chunk) {
        lua::CallResult r = lua->CallLuaDoString(chunk);
        return r.ok ? "" : r.message;
    }
    LuaManager* lua = nullptr;
};

TEST_F(ShellScripts, VersionsGroupAndResolution) {
    EXPECT_EQ("", Run(R"(
        local g = Game.Instance
        assert(g:GetGroup() == "0")
        assert(g:GetToken() == nil, "no token before any login")
        GameHttp.Instance.Token = g:GetToken()  -- passes through as the empty token
        assert(GameHttp.Instance.Token == "")
        g:SetVer(nil, "25")
        assert(g.StrVerApp == "0.0.0" and g.StrVerRes == "25")
        g:SetToken("t"); g:SetGroup("4")
        assert(g:GetToken() == "t" and g:GetGroup() == "4")
        g:SetToken(nil); g:SetGroup(nil)
        assert(g:GetToken() == nil and g:GetGroup() == "0")
        assert(g.Resolution.x == 720 and g.Resolution.y == 1280)
        assert(type(g.Resolution) == "userdata", "the resolution is a Vector2")
        g.Resolution = Vector2.New(3, 4)
        assert(g.Resolution.x == 3 and g.Resolution.y == 4)
        g.Resolution = {x = 1, y = 2}
        g.UrlSelector = 2
        g.IsClearAccount = true
    )"));
    EXPECT_EQ((Vec2{1, 2}), game->Resolution);
    EXPECT_EQ(2, game->UrlSelector);
    EXPECT_TRUE(game->IsClearAccount);
}

TEST_F(ShellScripts, TheMessageBoxTakesAScriptAction) {
    game->InitUI();
    EXPECT_EQ("", Run(R"(
        Game.Instance:ShowMsgBox("from a script", 0, 1021, nil, function() pressed = true end)
        assert(not cove.IsNull(Game.Instance.m_GoDialog))
        Game.Instance:ShowMsgBox("again", 1020, 1021)  -- no actions: the buttons keep their listeners
        assert(Game.Instance.UIRoot ~= nil and Game.Instance.Entity.name == "Entity")
    )"));
    game->m_GoDialog.Get()->Find("anim/horizontal/btn_right")->GetComponent<Button>()->Click();
    EXPECT_EQ("", Run("assert(pressed == true); Game.Instance:CloseMsgBox()"));
    Frames();
    EXPECT_FALSE(game->m_GoDialog);
}

TEST_F(ShellScripts, LanguageLookups) {
    EXPECT_EQ("", Run(R"(
        local lang = LanguageManager.Instance
        assert(lang:GetLang(1022) == "Notice")
        assert(lang:GetLang("1021") == "Retry")
        assert(lang:GetLang("") == "LangErr:null")
        assert(lang:GetLangName() == "english" and lang:GetSystemLang() == 10)
        assert(lang:GetLangFormat("1022", {}) == "Notice")
    )"));
}

TEST_F(ShellScripts, TheUiRootAndTheSplashPicturesThroughTheShell) {
    game->InitUI();
    EXPECT_EQ("", Run(R"(
        local root = Game.Instance.UIRoot
        assert(root.Root.name == "UIRoot" and root.TopLayer.name == "TopLayer")
        assert(root:GetCapture() ~= nil)
        local camera = root.UICamera
        assert(camera == root.Root:Find("UICamera"):GetComponent("Camera"), "the UI camera is a Camera")
        assert(camera.node.name == "UICamera" and camera.orthographic and camera.targetTexture == nil)
        assert(not camera.enabled and Camera.main == nil, "shipped off: never a game's main camera")
        assert(root.UIEventSystem == EventSystem, "the root's event system is the engine's")
        local canvases, scalers = root.UICanvas, root.UIScaler
        assert(#canvases >= 1 and #scalers == #canvases, "every canvas of the root has its scaler")
        for _, canvas in ipairs(canvases) do assert(canvas.node:IsChildOf(root.Root) or canvas.node == root.Root) end
        assert(ImageTookit.Shell() == nil)
        assert(Game.Instance:LoadBackgrounds() == false)
        local shell = ImageTookit.Shell()
        assert(shell ~= nil and shell:GetCount() == 0 and shell:GetValue("x") == nil)
        Game.Instance:CloseUISplashLogo()
        assert(ImageTookit.Shell() == nil)
    )"));
}

}  // namespace
}  // namespace cove
