#include <gtest/gtest.h>

#include "assets/asset_bundle_config.h"
#include "assets/utility.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

struct PathCase {
    const char* input;
    const char* expected;
};

TEST(AssetBundleConfig, FullPathTurnsBackslashesAndAddsTheRootOnce) {
    const PathCase cases[] = {
        {"UI\\Main.asset", "Assets/ResPackage/UI/Main.asset"},
        {"Assets/ResPackage/UI/Main.asset", "Assets/ResPackage/UI/Main.asset"},
        {"Assets\\ResPackage\\UI\\Main.asset", "Assets/ResPackage/UI/Main.asset"},
        {"", "Assets/ResPackage/"},
        // Only an exact prefix counts: another case is prefixed again.
        {"assets/respackage/a/b.png", "Assets/ResPackage/assets/respackage/a/b.png"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, AssetBundleConfig::GetAssetFullPath(c.input)) << c.input;
        EXPECT_EQ(c.expected, AssetBundleConfig::GetAssetName(c.input)) << c.input;
    }
}

TEST(AssetBundleConfig, BundleNameIsTheFolderOrTheAtlasFile) {
    const PathCase cases[] = {
        {"Assets/ResPackage/UI/Main/MainView.asset", "ui/main"},
        {"Assets/ResPackage/Atlas/Common/Icons.spriteatlas", "atlas/common/icons"},
        {"Assets/ResPackage/Atlas/Hero.png", "atlas/hero"},
        {"Assets/ResPackage/Atlas/Hero", "atlas/hero"},
        {"Assets/ResPackage/Atlas/Hero.tar.gz", "atlas/hero"},
        {"Assets/ResPackage/UI/Main.hd/Bg.png", "ui/main.hd"},
        {"Assets/ResPackage/AtlasX/Hero.png", "atlasx"},
        {"Assets/ResPackage/Model/Ships/Big/Hull.mat", "model/ships/big"},
    };
    test::ConsoleCapture capture;
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, AssetBundleConfig::GetAssetBundleName(c.input)) << c.input;
    EXPECT_TRUE(capture.Lines().empty());
}

TEST(AssetBundleConfig, BundleNameOutsideTheRootLogsAndReturnsThePath) {
    test::ConsoleCapture capture;
    EXPECT_EQ("UI/Main/MainView.asset", AssetBundleConfig::GetAssetBundleName("UI/Main/MainView.asset"));
    ASSERT_EQ(1u, capture.Lines().size());
    EXPECT_EQ(ConsoleMessageType::Error, capture.Lines()[0].type);
    EXPECT_TRUE(capture.Contains("###### GetAssetBundleName: UI/Main/MainView.asset"));
}

TEST(AssetBundleConfig, AssetWithNoFolderBelowTheRootHasNoBundle) {
    test::ConsoleCapture capture;
    EXPECT_EQ("", AssetBundleConfig::GetAssetBundleName("Assets/ResPackage/Loose.png"));
    EXPECT_TRUE(capture.Contains("###### GetAssetBundleName: Assets/ResPackage/Loose.png"));
}

TEST(AssetBundleConfig, IgnoredResourcesMatchByEnding) {
    const std::pair<const char*, bool> cases[] = {
        {"LuaScripts.zip", true}, {"a/b/vcom.bytes", true}, {"vcom.bytes.tmp", false},
        {"vres.bytes", true},     {"x/vapp.bytes", true},   {"vcommon.bytes", true},
        {"Config.zip", true},     {"config.zip", false},    {"ui/main", false},
    };
    for (const auto& [name, ignored] : cases)
        EXPECT_EQ(ignored, AssetBundleConfig::IsIgnoreRes(name)) << name;
}

TEST(AssetBundleConfig, PersistentCopyWinsOverTheShippedOne) {
    test::TempDir dir;
    AssetBundleConfig::SetPlatformPaths((dir / "p").string(), (dir / "s").string(), (dir / "d").string());
    AssetBundleConfig::SetPlatformName("Android");
    const std::string persistent = (dir / "p").string() + "/HotData/Android";
    const std::string shipped = (dir / "s").string() + "/HotData/Android";
    EXPECT_EQ(persistent, AssetBundleConfig::GetPersistentDataPath());
    EXPECT_EQ(shipped, AssetBundleConfig::GetStreamingAssetsPath());
    EXPECT_EQ((dir / "d").string() + "/../../dev_Code/", AssetBundleConfig::GetDevScriptPath());

    int pathType = -1;
    test::WriteFileBytes(std::filesystem::path(shipped) / "ui" / "main", "shipped");
    EXPECT_FALSE(AssetBundleConfig::IsPersistentExsits("ui/main"));
    EXPECT_EQ(shipped + "/ui/main", AssetBundleConfig::GetLocalVersionFilePath("ui/main", pathType));
    EXPECT_EQ(1, pathType);

    // The persistent file is older, and still chosen: no dates are compared.
    test::WriteFileBytes(std::filesystem::path(persistent) / "ui" / "main", "persistent");
    std::filesystem::last_write_time(std::filesystem::path(persistent) / "ui" / "main",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
    EXPECT_TRUE(AssetBundleConfig::IsPersistentExsits("ui/main"));
    EXPECT_EQ(persistent + "/ui/main", AssetBundleConfig::GetAssetBundlePath("ui/main"));
    EXPECT_EQ(persistent + "/ui/main", AssetBundleConfig::GetLocalVersionFilePath("ui/main", pathType));
    EXPECT_EQ(0, pathType);

    // A folder of that name in the persistent root is not a file.
    std::filesystem::create_directories(std::filesystem::path(persistent) / "ui" / "other");
    EXPECT_EQ(shipped + "/ui/other", AssetBundleConfig::GetAssetBundlePath("ui/other"));
}

TEST(Utility, PlatformNamesAndSizes) {
    EXPECT_EQ("Android", Utility::GetPlatformName(RuntimePlatform::Android));
    EXPECT_EQ("OSX", Utility::GetPlatformName(RuntimePlatform::OSX));
    EXPECT_EQ("Windows", Utility::GetPlatformName(RuntimePlatform::Windows));
    EXPECT_EQ("iOS", Utility::GetPlatformName(RuntimePlatform::IOS));
    EXPECT_EQ("WebGL", Utility::GetPlatformName(RuntimePlatform::WebGL));
    EXPECT_EQ(std::nullopt, Utility::GetPlatformName(RuntimePlatform::Other));
    EXPECT_EQ(1024, Utility::KB);
    EXPECT_EQ(1048576, Utility::MB);
    EXPECT_STREQ("HotData", Utility::AssetBundlesOutputPath);
}

}  // namespace
}  // namespace cove
