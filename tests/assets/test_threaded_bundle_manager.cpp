#include <gtest/gtest.h>

#include "assets/asset_bundle_config.h"
#include "assets/asset_bundle_manager.h"
#include "assets/bundle_file.h"
#include "assets/cove_bundle_loader.h"
#include "tests/assets/bundle_fixture.h"

namespace cove {
namespace {

using ABM = AssetBundleManager;

// Bundles: ui/main -> {ui/common, atlas/icons}; chain a -> b -> c; config alone.
class BundleManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.Add("UI/Common/Bg.png", "png");
        tree.Add("UI/Main/Main.txt", "main");
        tree.Add("UI/Main/bundle.deps", "ui/common\natlas/icons\n");
        tree.Add("UI/CommonSprite/icons/gold.png", "gold");
        tree.Add("Atlas/icons.spriteatlas", "{}");
        tree.Add("Config/item.txt", "[]");
        ASSERT_TRUE(tree.Pack().ok);
        ABM::Cleanup();
        ABM::m_ActiveVariants().clear();
        AssetBundleConfig::ABVariant.clear();
        loader = std::make_shared<test::GatedLoader>(std::make_shared<CoveBundleLoader>());
        ABM::SetLoader(loader);
    }
    void TearDown() override {
        ABM::Cleanup();
        ABM::SetLoader(std::make_shared<CoveBundleLoader>());
        AssetBundleConfig::ABVariant.clear();
    }

    void StartWithManifest() {
        auto op = ABM::Initialize();
        loader->Release("/Android");
        ABM::Update();
        ASSERT_TRUE(op->IsDone());
        ASSERT_TRUE(ABM::m_AssetBundleManifest());
    }
    int Count(const std::string& bundle) {
        auto it = ABM::GetLoadedABDic().find(bundle);
        return it == ABM::GetLoadedABDic().end() ? 0 : it->second->m_ReferencedCount;
    }

    test::ConsoleCapture quiet;
    test::BundleTree tree;
    std::shared_ptr<test::GatedLoader> loader;
};

TEST_F(BundleManagerTest, LoadsBeforeTheManifestFailWithTheirCodeAndLine) {
    test::ConsoleCapture capture;
    EXPECT_EQ(ABM::kNoManifest, ABM::LoadAssetBundle("config"));
    EXPECT_EQ(ABM::kNoManifest, ABM::LoadAssetBundle("config", false, false));
    EXPECT_EQ(2u, capture.Messages(ConsoleMessageType::Error).size());
    EXPECT_EQ("Please initialize AssetBundleManifest by calling AssetBundleManager.Initialize()",
              capture.Messages(ConsoleMessageType::Error)[0]);
    EXPECT_FALSE(ABM::LoadBundleAsync("config"));

    // An asset load asked for in this window never completes.
    auto op = ABM::LoadAssetAsync("config", "Assets/ResPackage/Config/item.txt", AssetType::Text);
    StartWithManifest();
    for (int frame = 0; frame < 3; ++frame) ABM::Update();
    EXPECT_FALSE(op->IsDone());
    EXPECT_EQ(1u, ABM::InProgressCount());
}

TEST_F(BundleManagerTest, ManifestOperationRunsUntilTheManifestHasLoaded) {
    auto op = ABM::Initialize();
    EXPECT_EQ(1, loader->OpenAsyncCount());
    ABM::Update();
    EXPECT_FALSE(op->IsDone());
    EXPECT_FALSE(ABM::m_AssetBundleManifest());
    loader->Release("/Android");
    ABM::Update();
    EXPECT_TRUE(op->IsDone());
    EXPECT_TRUE(ABM::m_AssetBundleManifest());
    EXPECT_EQ(0u, ABM::InProgressCount());
    EXPECT_EQ(1, Count("Android"));
}

TEST_F(BundleManagerTest, DependenciesAreCountedOncePerFirstOpening) {
    StartWithManifest();
    test::ConsoleCapture capture;
    ASSERT_TRUE(ABM::LoadBundleAsync("ui/main"));
    ASSERT_TRUE(ABM::LoadBundleAsync("ui/main"));
    EXPECT_EQ(2, Count("ui/main"));
    EXPECT_EQ(1, Count("ui/common"));
    EXPECT_EQ(1, Count("atlas/icons"));
    EXPECT_EQ((std::vector<std::string>{"atlas/icons", "ui/common"}), ABM::Dependencies().at("ui/main"));

    ABM::UnloadAssetBundle("ui/main");
    EXPECT_EQ(1, Count("ui/main"));
    EXPECT_EQ(0, Count("ui/common"));  // released and closed at the first unload
    EXPECT_FALSE(ABM::Dependencies().contains("ui/main"));
    ABM::UnloadAssetBundle("ui/main");
    EXPECT_EQ(0, Count("ui/main"));
    EXPECT_EQ((std::vector<std::string>{"4 assetbundle(s) in memory before unloading ui/main",
                                        "2 assetbundle(s) in memory before unloading ui/main"}),
              capture.Messages(ConsoleMessageType::Log));

    // Opened again, it counts its dependencies again.
    ASSERT_TRUE(ABM::LoadBundleAsync("ui/main"));
    EXPECT_EQ(1, Count("ui/common"));
}

TEST_F(BundleManagerTest, ReturnCodesOfTheInternalOpen) {
    StartWithManifest();
    EXPECT_EQ(ABM::kOpenStarted, ABM::LoadAssetBundle("config"));
    EXPECT_EQ(ABM::kOpenInFlight, ABM::LoadAssetBundle("config"));
    loader->Release("/config");
    ABM::Update();
    EXPECT_EQ(ABM::kAlreadyLoaded, ABM::LoadAssetBundle("config"));
    EXPECT_EQ(2, Count("config"));
}

TEST_F(BundleManagerTest, AssetWaitsWhileADependencyIsStillOpening) {
    StartWithManifest();
    auto op = ABM::LoadAssetAsync("ui/main", "Assets/ResPackage/UI/Main/Main.txt", AssetType::Text);
    loader->Release("/ui/main");
    loader->Release("/atlas/icons");
    ABM::Update();
    std::string error;
    EXPECT_FALSE(ABM::GetLoadedAssetBundle("ui/main", error));
    EXPECT_FALSE(op->IsDone());
    ABM::Update();
    EXPECT_FALSE(op->IsDone());

    loader->Release("/ui/common");
    ABM::Update();
    // The asset itself is made on the loader's thread.
    ASSERT_TRUE(test::WaitUntil([&] { return op->IsDone(); }));
    ASSERT_TRUE(op->GetAsset(AssetType::Text));
    EXPECT_EQ("main", op->GetAsset(AssetType::Text)->text());
    EXPECT_FALSE(op->GetAsset(AssetType::Texture));
    EXPECT_EQ(0u, ABM::InProgressCount());
    EXPECT_TRUE(error.empty());
}

TEST_F(BundleManagerTest, SynchronousLoadDuringAnAsynchronousOpenGivesNone) {
    StartWithManifest();
    auto op = ABM::PreLoadAssetBundle("config");
    EXPECT_FALSE(ABM::LoadBundleAsync("config"));
    EXPECT_FALSE(ABM::LoadAssetSync("config", "Assets/ResPackage/Config/item.txt", AssetType::Text));
    loader->ReleaseAll();
    ABM::Update();
    EXPECT_TRUE(op->IsDone());
    auto item = ABM::LoadAssetSync("config", "Assets/ResPackage/Config/item.txt", AssetType::Text);
    ASSERT_TRUE(item);
    EXPECT_EQ("[]", item->text());
    EXPECT_EQ(2, Count("config"));
}

TEST_F(BundleManagerTest, CleanupDuringAnOpenForgetsIt) {
    StartWithManifest();
    bool unloaded = false;
    ASSERT_TRUE(ABM::LoadBundleAsync("config"));
    ABM::GetLoadedABDic().at("config")->unload.push_back([&] { unloaded = true; });
    ABM::PreLoadAssetBundle("ui/common");
    ABM::Cleanup();
    EXPECT_TRUE(unloaded);
    loader->ReleaseAll();
    ABM::Update();
    EXPECT_TRUE(ABM::GetLoadedABDic().empty());
    EXPECT_FALSE(ABM::IsDownloading("ui/common"));
    EXPECT_FALSE(ABM::m_AssetBundleManifest());
    EXPECT_EQ(0u, ABM::InProgressCount());
}

TEST_F(BundleManagerTest, InvalidBundleIsRecordedOnceAndFailsItsOperations) {
    // A file sealed under another key sits in the persistent root: it wins
    // over the good shipped copy and does not open.
    test::BundleTree other;
    other.Add("Config/item.txt", "x");
    ASSERT_TRUE(other.Pack(false, "another key").ok);
    std::filesystem::create_directories(tree.PersistentRoot());
    std::filesystem::copy_file(other.ShippedRoot() / "config", tree.PersistentRoot() / "config");
    AssetBundleConfig::SetPlatformPaths((tree.dir() / "persistent").string(),
                                        (tree.dir() / "shipped").string(), "");
    StartWithManifest();

    test::ConsoleCapture capture;
    auto op = ABM::LoadAssetAsync("config", "Assets/ResPackage/Config/item.txt", AssetType::Text);
    auto preload = ABM::PreLoadAssetBundle("config");
    loader->ReleaseAll();
    ABM::Update();
    // The path and the kind of failure, never the key.
    const std::string invalid = "config is not a valid asset bundle. " +
                                (tree.PersistentRoot() / "config").string() + ": " +
                                BundleFile::FailureText(BundleFile::Failure::FailedAuthentication);
    EXPECT_EQ(invalid, ABM::DownloadingErrors().at("config"));
    EXPECT_NE(std::string::npos, invalid.find("check the bundle key"));
    EXPECT_EQ(std::string::npos, invalid.find(test::kBundleKey));
    EXPECT_TRUE(capture.Lines().empty());
    EXPECT_TRUE(op->IsDone());
    EXPECT_FALSE(op->GetAsset());
    EXPECT_TRUE(preload->IsDone());
    EXPECT_EQ((std::vector<std::string>{invalid, invalid}), capture.Messages(ConsoleMessageType::Error));
    EXPECT_EQ(2u, ABM::InProgressCount());  // they stay until Cleanup

    // A second failing open of the name prints instead of recording again.
    capture.Clear();
    ABM::LoadAssetBundle("config");
    loader->ReleaseAll();
    ABM::Update();
    EXPECT_EQ((std::vector<std::string>{invalid}), capture.Messages(ConsoleMessageType::Error));
    EXPECT_EQ(1u, ABM::DownloadingErrors().size());
}

TEST_F(BundleManagerTest, TruncatedForeignAndDamagedFilesAreNotValidBundles) {
    const std::string good = test::ReadFileBytes(tree.ShippedRoot() / "config");
    std::string flipped = good;
    flipped[flipped.size() / 2] ^= 0x20;
    using F = BundleFile::Failure;
    const struct {
        const char* what;
        std::string bytes;
        F failure;
    } cases[] = {
        {"truncated", good.substr(0, good.size() - 1), F::FailedAuthentication},
        {"cut to its header", good.substr(0, 40), F::NotABundle},
        {"foreign", "PK\3\4 not a bundle at all", F::NotABundle},
        {"empty", "", F::NotABundle},
        {"one byte changed", flipped, F::FailedAuthentication},
    };
    StartWithManifest();
    for (const auto& [what, bytes, failure] : cases) {
        ABM::Cleanup();
        test::WriteFileBytes(tree.ShippedRoot() / "config", bytes);
        StartWithManifest();
        test::ConsoleCapture capture;
        auto op = ABM::LoadAssetAsync("config", "Assets/ResPackage/Config/item.txt", AssetType::Text);
        loader->ReleaseAll();
        ABM::Update();
        const std::string invalid = "config is not a valid asset bundle. " +
                                    (tree.ShippedRoot() / "config").string() + ": " +
                                    BundleFile::FailureText(failure);
        EXPECT_EQ(invalid, ABM::DownloadingErrors().at("config")) << what;
        EXPECT_TRUE(op->IsDone()) << what;
        EXPECT_FALSE(op->GetAsset()) << what;
        // The synchronous path records an empty bundle instead, with the same error line.
        capture.Clear();
        EXPECT_FALSE(ABM::LoadAssetSync("config", "Assets/ResPackage/Config/item.txt", AssetType::Text))
            << what;
        EXPECT_EQ((std::vector<std::string>{invalid}), capture.Messages(ConsoleMessageType::Error)) << what;
    }
}

// "ui" names the folder that holds the files of ui/main and ui/common.
TEST_F(BundleManagerTest, AFolderInPlaceOfABundleFileIsNotAValidBundle) {
    StartWithManifest();
    EXPECT_FALSE(ABM::LoadBundleAsync("ui"));
    ASSERT_TRUE(ABM::GetLoadedABDic().contains("ui"));
    EXPECT_FALSE(ABM::GetLoadedABDic().at("ui")->m_AssetBundle);

    ABM::Cleanup();
    StartWithManifest();
    test::ConsoleCapture capture;
    auto op = ABM::LoadAssetAsync("ui", "Assets/ResPackage/UI/Bg.png", AssetType::Texture);
    loader->ReleaseAll();
    ABM::Update();
    EXPECT_EQ(
        "ui is not a valid asset bundle. " + (tree.ShippedRoot() / "ui").string() + ": not a readable file",
        ABM::DownloadingErrors().at("ui"));
    EXPECT_TRUE(op->IsDone());
    EXPECT_FALSE(op->GetAsset());
}

TEST_F(BundleManagerTest, FailedDependencyFailsTheDependentOperation) {
    std::filesystem::remove(tree.ShippedRoot() / "ui" / "common");
    StartWithManifest();
    test::ConsoleCapture capture;
    auto op = ABM::LoadAssetAsync("ui/main", "Assets/ResPackage/UI/Main/Main.txt", AssetType::Text);
    loader->ReleaseAll();
    ABM::Update();
    ASSERT_TRUE(op->IsDone());
    EXPECT_FALSE(op->GetAsset());
    EXPECT_TRUE(capture.Contains("ui/common is not a valid asset bundle."));
}

TEST_F(BundleManagerTest, FailedSynchronousOpenOfADependencyIsLogged) {
    std::filesystem::remove(tree.ShippedRoot() / "ui" / "common");
    StartWithManifest();
    test::ConsoleCapture capture;
    EXPECT_TRUE(ABM::LoadAssetSync("ui/main", "Assets/ResPackage/UI/Main/Main.txt", AssetType::Text));
    EXPECT_EQ((std::vector<std::string>{"ui/common is not a valid asset bundle. " +
                                        (tree.ShippedRoot() / "ui" / "common").string() + ": missing"}),
              capture.Messages(ConsoleMessageType::Error));
}

TEST_F(BundleManagerTest, SynchronousOpenOfAMissingFileRecordsAnEmptyBundle) {
    StartWithManifest();
    EXPECT_FALSE(ABM::LoadBundleAsync("ui/nothing"));
    ASSERT_TRUE(ABM::GetLoadedABDic().contains("ui/nothing"));
    EXPECT_FALSE(ABM::GetLoadedABDic().at("ui/nothing")->m_AssetBundle);
    EXPECT_FALSE(ABM::LoadAssetSync("ui/nothing", "Assets/ResPackage/UI/nothing/a.txt", AssetType::Text));
    EXPECT_EQ(2, Count("ui/nothing"));
}

TEST_F(BundleManagerTest, PreloadAndUnloadHonourTheVariantSetting) {
    StartWithManifest();
    AssetBundleConfig::ABVariant = "hd";
    EXPECT_EQ("config.hd", ABM::GetVariant("config"));
    auto op = ABM::PreLoadAssetBundle("config");
    loader->ReleaseAll();
    ABM::Update();
    test::ConsoleCapture capture;
    EXPECT_TRUE(op->IsDone());  // no such file: the error ends it
    EXPECT_TRUE(capture.Contains("config.hd is not a valid asset bundle."));
}

class VariantTest : public BundleManagerTest {
protected:
    void SetUp() override {
        tree.Add("UI/Skin.hd/look.txt", "hd");
        tree.Add("UI/Skin.sd/look.txt", "sd");
        tree.Add("UI/Shop/shop.txt", "shop");
        tree.Add("UI/Shop/bundle.deps", "ui/skin.hd\n");
        BundleManagerTest::SetUp();
        StartWithManifest();
    }
};

TEST_F(VariantTest, RemapPrefersTheFirstActiveVariant) {
    test::ConsoleCapture capture;
    ABM::m_ActiveVariants() = {"sd", "hd"};
    EXPECT_EQ("ui/skin.sd", ABM::RemapVariantName("ui/skin"));
    EXPECT_EQ("ui/skin.sd", ABM::RemapVariantName("ui/skin.hd"));
    ABM::m_ActiveVariants() = {"hd"};
    EXPECT_EQ("ui/skin.hd", ABM::RemapVariantName("ui/skin.sd"));
    EXPECT_EQ("config", ABM::RemapVariantName("config"));
    EXPECT_TRUE(capture.Lines().empty());

    // The shop's recorded dependency is remapped too.
    ABM::m_ActiveVariants() = {"sd"};
    ASSERT_TRUE(ABM::LoadBundleAsync("ui/shop"));
    EXPECT_EQ((std::vector<std::string>{"ui/skin.sd"}), ABM::Dependencies().at("ui/shop"));
    EXPECT_EQ(
        "sd",
        ABM::LoadAssetSync("ui/skin", "Assets/ResPackage/UI/Skin.sd/look.txt", AssetType::Text)->text());
}

TEST_F(VariantTest, WithoutAMatchingActiveVariantTheFirstIsTakenWithAWarning) {
    test::ConsoleCapture capture;
    EXPECT_EQ("ui/skin.hd", ABM::RemapVariantName("ui/skin"));
    EXPECT_EQ((std::vector<std::string>{"Ambigious asset bundle variant chosen because there was no matching "
                                        "active variant: ui/skin.hd"}),
              capture.Messages(ConsoleMessageType::Warning));
}

TEST_F(BundleManagerTest, PersistentBundleIsOpenedBeforeTheShippedOne) {
    test::BundleTree update;
    update.Add("Config/item.txt", "[\"updated\"]");
    ASSERT_TRUE(update.Pack().ok);
    std::filesystem::create_directories(tree.PersistentRoot());
    std::filesystem::copy_file(update.ShippedRoot() / "config", tree.PersistentRoot() / "config");
    AssetBundleConfig::SetPlatformPaths((tree.dir() / "persistent").string(),
                                        (tree.dir() / "shipped").string(), "");
    StartWithManifest();
    auto item = ABM::LoadAssetSync("config", "Assets/ResPackage/Config/item.txt", AssetType::Text);
    ASSERT_TRUE(item);
    EXPECT_EQ("[\"updated\"]", item->text());
}

}  // namespace
}  // namespace cove
