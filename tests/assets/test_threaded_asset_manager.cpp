#include <gtest/gtest.h>

#include "assets/engine_assets.h"
#include "assets/sprite_atlas_mgr.h"
#include "tests/assets/asset_fixture.h"

namespace cove {
namespace {

using test::Logged;
using Lines = std::vector<std::string>;

// Bundles: a sprite atlas "icons" over UI/CommonSprite/icons, a texture with
// two slices, a template, text, and opaque kinds.
class AssetManagerBundles : public ::testing::Test {
protected:
    void SetUp() override {
        f.tree.Add("UI/CommonSprite/icons/gold.png", test::MakePng(4, 2));
        f.tree.Add("UI/CommonSprite/icons/silver.png", test::MakePng(2, 2));
        f.tree.Add("Atlas/icons.spriteatlas", "{}");
        f.tree.Add("UI/Common/Bg.png", test::MakePng(8, 8));
        f.tree.Add("Map/tiles.png", test::MakePng(16, 8));
        f.tree.Add(
            "Map/tiles.png.sprites",
            R"([{"name": "t0", "rect": [0, 0, 8, 8]}, {"name": "t1", "rect": [8, 0, 8, 8], "pivot": [0, 1]}])");
        f.tree.Add("UI/Main/MainView.prefab",
                   R"({"root": {"name": "MainView", "children": [{"name": "Title"}]}})");
        f.tree.Add("UI/Main/readme.txt", "hello");
        f.tree.Add("Sound/click.wav", "RIFF....");
        f.tree.Add("Fx/glow.mat", "material");
        ASSERT_TRUE(f.tree.Pack().ok);
    }
    void Start() { ASSERT_TRUE(f.StartBundles()); }

    test::ConsoleCapture quiet;  // lines a case does not assert stay off the output
    test::AssetFixture f;
};

TEST_F(AssetManagerBundles, BeforeInitEveryBundleLoadLogsAndYieldsNone) {
    test::ConsoleCapture capture;
    EXPECT_FALSE(f.assets->LoadTextureSync("UI/Common/Bg.png"));
    EXPECT_EQ((Lines{"###### LoadAssetSync m_ABManager null : UI/Common/Bg.png",
                     "###### LoadAssetSyncAuto : UI/Common/Bg.png"}),
              Logged(capture, ConsoleMessageType::Error));
    capture.Clear();
    bool called = false;
    f.assets->LoadTextureAsync("UI/Common/Bg.png", [&](auto) { called = true; });
    f.Frame();
    EXPECT_FALSE(called);
    EXPECT_EQ((Lines{"###### LoadAssetAsync m_ABManager null"}), Logged(capture, ConsoleMessageType::Error));
    EXPECT_EQ(nullptr, f.assets->ABManager());
}

TEST_F(AssetManagerBundles, TexturesSpritesAndTemplatesBecomeEngineObjects) {
    Start();
    auto texture = f.assets->LoadTextureSync("UI/Common/Bg.png");
    ASSERT_TRUE(texture);
    EXPECT_EQ(8, texture->width());
    EXPECT_EQ("Bg", texture->name());

    auto sprite = f.assets->LoadSpriteSync("UI/Common/Bg.png", 0);
    ASSERT_TRUE(sprite);
    EXPECT_EQ(texture, sprite->texture());
    EXPECT_EQ((Rect{0, 0, 8, 8}), sprite->rect());

    auto slices = f.assets->LoadSubSpritesSync("Assets/ResPackage/Map/tiles.png");
    ASSERT_EQ(2u, slices.size());
    EXPECT_EQ((Rect{8, 0, 8, 8}), slices[1]->rect());
    EXPECT_EQ((Vec2{0, 1}), slices[1]->pivot());
    EXPECT_EQ(3u, f.assets->LoadSubAssetsSync("Assets/ResPackage/Map/tiles.png").size());

    auto view = f.assets->LoadObjectSync("UI/Main/MainView.prefab");
    auto root = EngineAssets::TemplateOf(view);
    ASSERT_TRUE(root);
    Node* copy = f.engine->Instantiate(*root);
    ASSERT_TRUE(copy->Find("Title"));

    EXPECT_EQ("hello", f.assets->LoadTextAssetSync("UI/Main/readme.txt"));
    auto material = f.assets->LoadMaterialAssetSync("Fx/glow.mat");
    ASSERT_TRUE(material);
    EXPECT_EQ(AssetType::Material, material->type());
    EXPECT_EQ(2u, f.assets->LoadAssetAll("UI/Main/any").size());
    // Every synchronous load holds a reference.
    EXPECT_EQ(3, AssetBundleManager::GetLoadedABDic().at("ui/main")->m_ReferencedCount);
}

TEST_F(AssetManagerBundles, WrongKindsAndNamesLogTheAutoLine) {
    Start();
    test::ConsoleCapture capture;
    EXPECT_FALSE(f.assets->LoadAnimationSync("Fx/glow.mat"));
    EXPECT_FALSE(f.assets->LoadTextureSync("Loose.png"));
    EXPECT_EQ((Lines{"###### LoadAssetSyncAuto : Fx/glow.mat",
                     "###### GetAssetBundleName: Assets/ResPackage/Loose.png",
                     "###### LoadAssetSyncAuto : Loose.png"}),
              Logged(capture, ConsoleMessageType::Error));
}

TEST_F(AssetManagerBundles, AsynchronousLoadsDeliverInLaterFrames) {
    Start();
    std::shared_ptr<Texture> texture;
    std::optional<std::string> text;
    AssetPtr sound;
    bool textCalled = false;
    f.assets->LoadTextureAsync("UI/Common/Bg.png", [&](auto t) { texture = t; });
    f.assets->LoadTextAssetAsync("UI/Main/readme.txt", [&](auto t) {
        text = t;
        textCalled = true;
    });
    f.assets->LoadSoundAsync("Sound/click.wav", [&](AssetPtr a) { sound = a; });
    EXPECT_FALSE(texture);
    ASSERT_TRUE(f.StepUntil([&] { return texture && textCalled && sound; }));
    EXPECT_EQ(8, texture->width());
    EXPECT_EQ("hello", text);
    EXPECT_EQ(AssetType::AudioClip, sound->type());
}

TEST_F(AssetManagerBundles, MissingAssetOfAnExistingBundleDeliversNone) {
    Start();
    test::ConsoleCapture capture;
    bool called = false, textCalled = false, configCalled = false;
    std::optional<std::string> config = "unset";
    f.assets->LoadTextureAsync("UI/Common/Nothing.png", [&](auto t) {
        called = true;
        EXPECT_FALSE(t);
    });
    f.assets->LoadTextAssetAsync("UI/Main/nothing.txt", [&](auto t) { textCalled = !t; });
    f.assets->LoadConfigAsync("UI/Main/nothing.txt", [&](auto t) {
        config = t;
        configCalled = true;
    });
    ASSERT_TRUE(f.StepUntil([&] { return called && textCalled && configCalled; }));
    EXPECT_EQ(std::nullopt, config);
    EXPECT_EQ((Lines{"###### LoadAssetBaseAsync null :UI/Common/Nothing.png",
                     "###### LoadConfigAsync null :UI/Main/nothing.txt"}),
              Logged(capture, ConsoleMessageType::Error));

    capture.Clear();
    f.assets->LoadSpriteAsync("UI/Common/Bg.png", 0, nullptr);
    EXPECT_EQ((Lines{"###### LoadSpriteAsync null callback: UI/Common/Bg.png"}),
              Logged(capture, ConsoleMessageType::Error));
}

TEST_F(AssetManagerBundles, AsynchronousLoadOfANameWithNoFolderDeliversNone) {
    Start();
    test::ConsoleCapture capture;
    int calls = 0;
    f.assets->LoadTextureAsync("Bg.png", [&](auto t) {
        ++calls;
        EXPECT_FALSE(t);
    });
    EXPECT_EQ(0, calls) << "answered on a later frame, never during the call";
    ASSERT_TRUE(f.StepUntil([&] { return calls > 0; }, 5));
    f.Frame();
    EXPECT_EQ(1, calls);
    EXPECT_TRUE(capture.Contains("###### LoadAssetAsync null"));
}

// The manifest bundle missing, or a bundle that holds no manifest in its
// place: the start fails visibly and later loads say why.
TEST_F(AssetManagerBundles, AFailedStartIsReportedAndLaterLoadsSaySo) {
    const std::filesystem::path manifest = f.tree.ShippedRoot() / "Android";
    const std::string real = test::ReadFileBytes(manifest);
    const struct {
        const char* what;
        std::function<void()> damage;
        std::string error;
    } cases[] = {
        {"missing", [&] { std::filesystem::remove(manifest); },
         "Android is not a valid asset bundle. " + manifest.string() + ": missing"},
        {"no manifest inside",
         [&] {
             std::filesystem::copy_file(f.tree.ShippedRoot() / "fx", manifest,
                                        std::filesystem::copy_options::overwrite_existing);
         },
         "Android holds no AssetBundleManifest: it is not a manifest bundle"},
    };
    for (const auto& c : cases) {
        AssetBundleManager::Cleanup();
        test::WriteFileBytes(manifest, real);
        c.damage();
        test::ConsoleCapture capture;
        auto id = f.assets->StartTask(f.assets->InitABManager());
        ASSERT_TRUE(f.StepUntil([&] { return !f.engine->Tasks().IsRunning(id); }, 20)) << c.what;
        EXPECT_FALSE(f.assets->IsABManagerReady()) << c.what;
        EXPECT_TRUE(capture.Contains(c.error)) << c.what;
        capture.Clear();
        EXPECT_FALSE(f.assets->LoadTextureSync("UI/Common/Bg.png"));
        EXPECT_TRUE(
            capture.Contains("The bundle manager did not start, so no bundle can be loaded: " + c.error))
            << c.what;
        EXPECT_FALSE(capture.Contains("Please initialize")) << c.what;
        // A step-wise preload (the update's "shader" bundle) ends instead of
        // waiting for a bundle that can never open.
        auto preload = f.assets->StartTask(f.assets->PreLoadAssetBundle("shader"));
        EXPECT_TRUE(f.StepUntil([&] { return !f.engine->Tasks().IsRunning(preload); }, 5)) << c.what;
    }
}

TEST_F(AssetManagerBundles, AtlasSpritesAreCachedByTag) {
    Start();
    auto* atlases = SpriteAtlasMgr::Instance();
    ASSERT_TRUE(atlases);
    test::ConsoleCapture capture;
    auto gold = atlases->GetSprite("UI/CommonSprite/icons/gold.png");
    ASSERT_TRUE(gold);
    EXPECT_EQ("gold", gold->name());
    EXPECT_EQ(4, gold->texture()->width());
    EXPECT_EQ((Lines{"****** Loaded Atlas : Atlas/icons"}), Logged(capture, ConsoleMessageType::Log));
    capture.Clear();
    EXPECT_EQ(gold, atlases->GetSprite("UI/CommonSprite/icons/gold"));
    EXPECT_EQ(gold, f.assets->LoadSpriteSync("X/ShopSprite/icons/gold.png"));
    EXPECT_TRUE(capture.Lines().empty());
    EXPECT_EQ(1u, atlases->m_DictAtlas.size());
}

TEST_F(AssetManagerBundles, SpritePathsThatBreakTheConventionAreRejected) {
    Start();
    auto* atlases = SpriteAtlasMgr::Instance();
    const std::pair<const char*, const char*> cases[] = {
        {"", "###### GetSprite : null"},
        {"gold.png", "###### GetSprite : gold.png\nExpt: Path Error!!"},
        {"icons/gold.png", "###### GetSprite : icons/gold.png\nExpt: Dir Name Err!!"},
        {"UI/Common/icons/gold.png", "###### GetSprite : UI/Common/icons/gold.png\nExpt: Dir Name Err!!"},
        {"UI/CommonSprite/coins/gold.png",
         "###### GetSprite : UI/CommonSprite/coins/gold.png\nExpt: Atlas Null!!"},
    };
    for (const auto& [path, line] : cases) {
        test::ConsoleCapture capture;
        EXPECT_FALSE(atlases->GetSprite(path)) << path;
        auto errors = Logged(capture, ConsoleMessageType::Error);
        ASSERT_FALSE(errors.empty()) << path;
        EXPECT_EQ(line, errors.back()) << path;
    }
    // A missing atlas is not cached: each request tries (and logs) again.
    test::ConsoleCapture capture;
    atlases->GetSprite("UI/CommonSprite/coins/gold.png");
    EXPECT_EQ("###### GetSprite : UI/CommonSprite/coins/gold.png\nExpt: Atlas Null!!",
              Logged(capture, ConsoleMessageType::Error).back());
    EXPECT_FALSE(atlases->m_DictAtlas.contains("coins"));
    // A sprite name the atlas lacks gives none without a rejection line; a
    // leading dot keeps the whole name.
    EXPECT_FALSE(atlases->GetSprite("UI/CommonSprite/icons/.gold"));
}

TEST_F(AssetManagerBundles, AtlasHitIsDeliveredOnTheNextFrame) {
    Start();
    std::shared_ptr<Sprite> got;
    f.assets->LoadSpriteAsync("UI/CommonSprite/icons/silver.png", 1, [&](auto s) { got = s; });
    EXPECT_FALSE(got);
    f.Frame();
    ASSERT_TRUE(got);
    EXPECT_EQ("silver", got->name());

    // Without an atlas hit the sprite comes from its own bundle.
    std::shared_ptr<Sprite> single;
    f.assets->LoadSpriteAsync("UI/Common/Bg.png", 1, [&](auto s) { single = s; });
    ASSERT_TRUE(f.StepUntil([&] { return single != nullptr; }));
    EXPECT_EQ("Bg", single->name());
}

TEST_F(AssetManagerBundles, AtlasRequestsAreAnsweredWhileTheManagerIsEnabled) {
    Start();
    auto* atlases = SpriteAtlasMgr::Instance();
    test::ConsoleCapture capture;
    std::shared_ptr<SpriteAtlas> answered;
    EXPECT_TRUE(AtlasRequests::Raise("icons", [&](auto a) { answered = a; }));
    ASSERT_TRUE(answered);
    EXPECT_EQ(2u, answered->spriteCount());
    EXPECT_EQ("****** RequestAtlas : icons", Logged(capture, ConsoleMessageType::Log).front());

    bool called = false;
    AtlasRequests::Raise("nothing", [&](auto a) { called = !a; });
    EXPECT_TRUE(called);  // none is handed over too

    atlases->SetEnabled(false);
    EXPECT_FALSE(AtlasRequests::Raise("icons", [](auto) {}));
}

TEST_F(AssetManagerBundles, UnloadReleasesTheBundleOfAnAsset) {
    Start();
    ASSERT_TRUE(f.assets->LoadTextAssetSync("UI/Main/readme.txt"));
    ASSERT_TRUE(f.assets->LoadTextAssetSync("UI/Main/readme.txt"));
    test::ConsoleCapture capture;
    f.assets->UnloadAssetBundle("UI/Main/readme.txt");
    EXPECT_EQ(1, AssetBundleManager::GetLoadedABDic().at("ui/main")->m_ReferencedCount);
    f.assets->UnloadAssetBundleBase("ui/main");
    EXPECT_FALSE(AssetBundleManager::GetLoadedABDic().contains("ui/main"));
    EXPECT_EQ(2u, capture.Messages(ConsoleMessageType::Log).size());

    // Cleanup keeps the handle; loads wait for a fresh start-up.
    f.assets->Cleanup();
    EXPECT_TRUE(f.assets->ABManager());
    test::ConsoleCapture afterCleanup;
    EXPECT_FALSE(f.assets->LoadTextAssetSync("UI/Main/readme.txt"));
    EXPECT_TRUE(afterCleanup.Contains("Please initialize AssetBundleManifest"));
}

TEST_F(AssetManagerBundles, PreloadWaitsForTheBundle) {
    Start();
    auto id = f.assets->StartTask(f.assets->PreLoadAssetBundle("ui/common"));
    ASSERT_NE(0u, id);
    ASSERT_TRUE(f.StepUntil([&] { return !f.engine->Tasks().IsRunning(id); }));
    EXPECT_TRUE(AssetBundleManager::GetLoadedABDic().contains("ui/common"));
}

}  // namespace
}  // namespace cove
