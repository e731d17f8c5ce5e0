#include <gtest/gtest.h>

#include <unistd.h>
#include <lua.hpp>

#include <fstream>

#include "assets/language_manager.h"
#include "bridge/lua_bind.h"
#include "bridge/lua_env.h"
#include "tests/assets/asset_fixture.h"

namespace cove {
void RegisterAssetsBindings(lua_State* L);
void RegisterEngineBindings(lua_State* L);

namespace {

class AssetManagerScript : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        lua::AddBindings(&RegisterEngineBindings);
        lua::AddBindings(&RegisterAssetsBindings);
    }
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

// Scripts build a config path map on the manager instance, as they call
// every other operation; the class-level call keeps working.
TEST_F(AssetManagerScript, ConfigPathMapsFromScripts) {
    f.AddHotConfig("s3/a/item.bytes", "server");
    f.AddHotConfig("comm/item.bytes", "common");
    f.AddHotConfig("comm/other.bytes", "other");
    test::ConsoleCapture capture;
    const std::string root = f.HotConfigRoot().generic_string();
    for (const char* call : {"AssetManager.Instance:GetPathMap", "AssetManager.GetPathMap"}) {
        SCOPED_TRACE(call);
        const std::string map = std::string(call) + "('" + root + "', 3)";
        EXPECT_EQ(root + "/s3/a/item.bytes", Run("return " + map + "['item.bytes']"));
        EXPECT_EQ(root + "/comm/other.bytes", Run("return " + map + "['other.bytes']"));
    }
}

// Script ids arrive as numbers, texts or nil (a missing field): nil reads
// as the empty id, silently; format keys may be numbers.
TEST_F(AssetManagerScript, LanguageLookupsFromScripts) {
    f.AddBuiltin("Config/langMult.bytes", R"([{"id": 2001, "english": "{0} / {1}"}])");
    LanguageManager* lang = LanguageManager::Instance();
    lang->SetLangList();
    lang->languageName = "english";
    test::ConsoleCapture capture;
    const std::pair<const char*, const char*> cases[] = {
        {"GetLang(2001)", "{0} / {1}"},
        {"GetLang('2001')", "{0} / {1}"},
        {"GetLang(nil)", "LangErr:null"},
        {"GetLang('')", "LangErr:null"},
        {"GetLangFormat(2001, {3, 5})", "3 / 5"},
        {"GetLangFormat('2001', {'a', 'b'})", "a / b"},
        {"GetLangFormat(nil, {'a'})", "LangErr:null"},
    };
    for (const auto& [call, expected] : cases)
        EXPECT_EQ(expected, Run(std::string("return LanguageManager.Instance:") + call)) << call;
    EXPECT_TRUE(Logged(capture, ConsoleMessageType::Error).empty());
    LanguageManager::Release();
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

// A script's texture lives while the script holds it or its bundle is open,
// and goes once both have let go: repeated load and unload cycles leave no
// engine objects behind.
TEST_F(AssetManagerScript, TexturesLiveWhileHeldOrTheirBundleIsOpen) {
    ASSERT_TRUE(f.StartBundles());
    test::ConsoleCapture capture;
    const std::string cycle =
        "local m = AssetManager.Instance\n"
        "local t = m:LoadTextureSync('UI/Common/Bg.png')\n"
        "local s = m:LoadSpriteSync('UI/Common/Bg.png', 0)\n"
        "m:UnloadAssetBundle('UI/Common/Bg.png')\n"
        "m:UnloadAssetBundle('UI/Common/Bg.png')\n"
        "local width = t.width .. ' ' .. s.texture.width\n"
        "t, s = nil, nil\n"
        "collectgarbage() collectgarbage()\n"
        "return width";
    ASSERT_EQ("8 8", Run(cycle));
    const size_t afterOne = Object::LiveCount();
    for (int i = 1; i < 20; ++i) ASSERT_EQ("8 8", Run(cycle)) << "cycle " << i + 1;
    EXPECT_EQ(afterOne, Object::LiveCount());

    // Held by a script, the texture outlives its bundle.
    EXPECT_EQ("8", Run("kept = AssetManager.Instance:LoadTextureSync('UI/Common/Bg.png')\n"
                       "AssetManager.Instance:UnloadAssetBundle('UI/Common/Bg.png')\n"
                       "collectgarbage()\n"
                       "return kept.width"));
    EXPECT_FALSE(AssetBundleManager::GetLoadedABDic().contains("ui/common"));
    EXPECT_EQ(afterOne + 1, Object::LiveCount()) << "the texture alone";
    EXPECT_EQ("nil", Run("kept = nil collectgarbage() collectgarbage() return kept"));
    EXPECT_EQ(afterOne, Object::LiveCount());
}

// Resident memory of the process, in bytes.
size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

// Loading a sprite and unloading its bundle over and over, dropping each
// sprite to the collector, keeps one decoded copy of its pixels.
TEST_F(AssetManagerScript, SpriteLoadAndUnloadCyclesStayWithinBoundedMemory) {
    f.tree.Add("UI/Big/Big.png", test::MakePng(256, 256));
    ASSERT_TRUE(f.tree.Pack().ok);
    ASSERT_TRUE(f.StartBundles());
    test::ConsoleCapture capture;
    auto cycles = [&](int count) {
        return Run(
            "local m = AssetManager.Instance\n"
            "for i = 1, " +
            std::to_string(count) +
            " do\n"
            "  local s = m:LoadSpriteSync('UI/Big/Big.png', 0)\n"
            "  if s.texture.width ~= 256 then return 'width ' .. s.texture.width end\n"
            "  m:UnloadAssetBundle('UI/Big/Big.png')\n"
            "end\n"
            "return 'done'");
    };
    ASSERT_EQ("done", cycles(10));
    const size_t before = ResidentBytes();
    ASSERT_EQ("done", cycles(10000));  // unshared and uncollected, 2.6 GB of pixels
    const size_t grown = ResidentBytes() > before ? ResidentBytes() - before : 0;
    EXPECT_LT(grown, size_t{400} << 20) << "resident memory grew by " << (grown >> 20) << " MB";
    // While a script holds the sprite, a new load shares its texture.
    EXPECT_EQ("true", Run("local m = AssetManager.Instance\n"
                          "local a = m:LoadSpriteSync('UI/Big/Big.png', 0)\n"
                          "m:UnloadAssetBundle('UI/Big/Big.png')\n"
                          "local b = m:LoadSpriteSync('UI/Big/Big.png', 0)\n"
                          "m:UnloadAssetBundle('UI/Big/Big.png')\n"
                          "return rawequal(a.texture, b.texture) and not rawequal(a, b)"));
}

// Dropped sprites of distinct large images are collected in proportion to
// their pixels, not only once the script heap itself has grown.
TEST_F(AssetManagerScript, DroppedLargeSpritesAreCollectedInProportionToTheirPixels) {
    constexpr int kImages = 200;
    for (int i = 0; i < kImages; ++i)
        f.tree.Add("UI/Many/m" + std::to_string(i) + ".png",
                   test::MakePng(256, 256, 0xff000000u | uint32_t(i)));
    ASSERT_TRUE(f.tree.Pack().ok);
    ASSERT_TRUE(f.StartBundles());
    test::ConsoleCapture capture;
    ASSERT_EQ("nil", Run("collectgarbage() return nil"));
    const size_t before = Object::LiveCount();
    ASSERT_EQ("done", Run("local m = AssetManager.Instance\n"
                          "for i = 0, " +
                          std::to_string(kImages - 1) +
                          " do\n"
                          "  local s = m:LoadSpriteSync('UI/Many/m' .. i .. '.png', 0)\n"
                          "  m:UnloadAssetBundle('UI/Many/m' .. i .. '.png')\n"
                          "end\n"
                          "return 'done'"));
    // A texture and a sprite per image while uncollected.
    const size_t alive = Object::LiveCount() - before;
    EXPECT_LT(alive, size_t{kImages} / 2) << alive << " engine objects still alive";
}

// A template packed in a bundle names its images by asset path: an atlas
// sprite, a sprite and a texture of another bundle, and a built-in one.
TEST_F(AssetManagerScript, ImagesOfABundledTemplateResolveThroughTheBundles) {
    f.tree.Add("UI/Shop/Shop.prefab", R"({ "root": { "name": "Shop", "children": [
        { "name": "Gold", "components": [ { "type": "Image",
            "fields": { "spritePath": "UI/CommonSprite/icons/gold.png" } } ] },
        { "name": "Bg", "components": [ { "type": "Image", "fields": { "spritePath": "UI/Common/Bg.png" } } ] },
        { "name": "Photo", "components": [ { "type": "RawImage", "fields": { "texturePath": "UI/Common/Bg.png" } } ] },
        { "name": "Logo", "components": [ { "type": "Image", "fields": { "spritePath": "Builtin/logo" } } ] } ] } })");
    ASSERT_TRUE(f.tree.Pack().ok);
    f.AddBuiltin("Builtin/logo.png", test::MakePng(3, 3));
    ASSERT_TRUE(f.StartBundles());
    test::ConsoleCapture capture;
    EXPECT_EQ(
        "gold 4 | Bg 8 | 8 | logo 3",
        Run("local shop = AssetManager.Instance:LoadObjectSync('UI/Shop/Shop.prefab'):Instantiate(nil)\n"
            "local gold = shop:Find('Gold'):GetComponent('Image').sprite\n"
            "local bg = shop:Find('Bg'):GetComponent('Image').sprite\n"
            "local photo = shop:Find('Photo'):GetComponent('RawImage').texture\n"
            "local logo = shop:Find('Logo'):GetComponent('Image').sprite\n"
            "return gold.name .. ' ' .. gold.texture.width .. ' | ' .. bg.name .. ' ' .. bg.texture.width\n"
            "  .. ' | ' .. photo.width .. ' | ' .. logo.name .. ' ' .. logo.texture.width"));
    // Scripts set what an image shows. Resolving the images leaves the
    // reference counts as the template's dependencies set them.
    EXPECT_EQ(
        "gold",
        Run("local shop = AssetManager.Instance:LoadObjectSync('UI/Shop/Shop.prefab'):Instantiate(nil)\n"
            "local image = shop:Find('Bg'):GetComponent('Image')\n"
            "image.sprite = AssetManager.Instance:LoadSpriteSync('UI/CommonSprite/icons/gold.png')\n"
            "return image.sprite.name"));
    ASSERT_TRUE(AssetBundleManager::GetLoadedABDic().contains("ui/common"));
    EXPECT_EQ(1, AssetBundleManager::GetLoadedABDic().at("ui/common")->m_ReferencedCount);
    EXPECT_TRUE(Logged(capture, ConsoleMessageType::Error).empty())
        << Logged(capture, ConsoleMessageType::Error)[0];
}

TEST_F(AssetManagerScript, StepWiseStartUpReportsItsEnd) {
    EXPECT_EQ("nil", Run("started = nil\nAssetManager.Instance:InitABManager(function(ok) started = ok end)\n"
                         "return started"));
    ASSERT_TRUE(f.StepUntil([&] { return Run("return started") == "true"; }));
    EXPECT_TRUE(AssetBundleManager::m_AssetBundleManifest());

    // Without its manifest bundle the start ends too, and says it failed.
    AssetBundleManager::Cleanup();
    std::filesystem::remove(f.tree.ShippedRoot() / "Android");
    Run("started = nil\nAssetManager.Instance:InitABManager(function(ok) started = ok end)");
    ASSERT_TRUE(f.StepUntil([&] { return Run("return started") == "false"; }));
}

}  // namespace
}  // namespace cove
