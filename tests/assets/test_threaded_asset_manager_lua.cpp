#include <gtest/gtest.h>

#include <lua.hpp>

#include "script/bridge/lua_bind.h"
#include "script/bridge/lua_env.h"
#include "tests/assets/asset_fixture.h"

namespace cove {
void RegisterAssetsBindings(lua_State* L);

namespace {

class AssetManagerScript : public ::testing::Test {
protected:
    static void SetUpTestSuite() { lua::AddBindings(&RegisterAssetsBindings); }
    void SetUp() override {
        f.tree.Add("UI/CommonSprite/icons/gold.png", test::MakePng(4, 2));
        f.tree.Add("Atlas/icons.spriteatlas", "{}");
        f.tree.Add("UI/Common/Bg.png", test::MakePng(8, 8));
        f.tree.Add("Fx/glow.mat", "material");
        ASSERT_TRUE(f.tree.Pack().ok);
        env = std::make_unique<lua::Env>();
    }
    // Runs the chunk; "error: ..." when it raised, else its result as text.
    std::string Run(const std::string& chunk) {
        lua_State* L = env->L();
        int top = lua_gettop(L);
        const std::string text = "return tostring((function() " + chunk + " end)())";
        if (luaL_loadbuffer(L, text.data(), text.size(), "=test") != LUA_OK) {
            std::string error = lua_tostring(L, -1);
            lua_settop(L, top);
            return "syntax: " + error;
        }
        lua::CallResult r = lua::ProtectedCall(L, 0, 1);
        std::string out = r.ok ? lua_tostring(L, -1) : "error: " + r.message;
        lua_settop(L, top);
        return out;
    }

    test::ConsoleCapture quiet;
    test::AssetFixture f;
    std::unique_ptr<lua::Env> env;
};

TEST_F(AssetManagerScript, ModesAndConfigTablesFromScripts) {
    f.AddBuiltin("Config/item.txt", "[1]");
    f.AddHotConfig("Config/empty.bytes", "");
    test::ConsoleCapture capture;
    EXPECT_EQ("true",
              Run("local m = AssetManager.Instance\n"
                  "m:Init(AssetManager.ResourceMode.Local, false, true, false, false, false, false)\n"
                  "return m:IsPersistentScript() and not m:IsLocalMode() and m.m_ResourcesMode == 2"));
    EXPECT_EQ("[1]", Run("return AssetManager.Instance:LoadConfigSync('Config/item.bytes')"));
    EXPECT_EQ("nil", Run("return AssetManager.Instance:LoadConfigSync('Config/absent.bytes')"));
    const std::string raised = Run("return AssetManager.Instance:LoadConfigSync('Config/empty.bytes')");
    EXPECT_TRUE(raised.starts_with("error: ")) << raised;
    EXPECT_NE(std::string::npos, raised.find("LoadConfigSync: empty.bytes: ")) << raised;
    EXPECT_EQ("nil", Run("return AssetManager.Instance.m_DictConfigPaths"));
    EXPECT_EQ(
        "table",
        Run("local m = AssetManager.Instance\n m:SetupConfigMap(1)\n return type(m.m_DictConfigPaths)"));
}

TEST_F(AssetManagerScript, SpritesTexturesAndAssetsFromBundles) {
    ASSERT_TRUE(f.StartBundles());
    test::ConsoleCapture capture;
    EXPECT_EQ("gold 4",
              Run("local s = AssetManager.Instance:LoadSpriteSync('UI/CommonSprite/icons/gold.png')\n"
                  "return s.name .. ' ' .. s.texture.width"));
    EXPECT_EQ("Material", Run("return AssetManager.Instance:LoadMaterialAssetSync('Fx/glow.mat').type"));
    EXPECT_EQ("nil", Run("return AssetManager.Instance:LoadMaterialAssetSync('Fx/none.mat')"));
    EXPECT_EQ("1",
              Run("return AssetManager.Instance:LoadSpriteAtlasSync('Atlas/icons.spriteatlas').spriteCount"));
    EXPECT_EQ(
        "nil",
        Run("width = nil\n"
            "AssetManager.Instance:LoadTextureAsync('UI/Common/Bg.png', function(t) width = t.width end)\n"
            "return width"));
    ASSERT_TRUE(f.StepUntil([&] { return Run("return width") == "8"; }));
    EXPECT_EQ("true", Run("return AssetManager.GetRecycleTrans() ~= nil"));
}

TEST_F(AssetManagerScript, StepWiseStartUpReportsItsEnd) {
    EXPECT_EQ("nil", Run("started = nil\nAssetManager.Instance:InitABManager(function() started = true end)\n"
                         "return started"));
    ASSERT_TRUE(f.StepUntil([&] { return Run("return started") == "true"; }));
    EXPECT_TRUE(AssetBundleManager::m_AssetBundleManifest());
}

}  // namespace
}  // namespace cove
