#include <gtest/gtest.h>

#include "assets/asset_bundle_config.h"
#include "assets/data_config.h"
#include "tests/assets/asset_fixture.h"

namespace cove {
namespace {

using test::Logged;
using Lines = std::vector<std::string>;
constexpr const char* kFullColon = "\xEF\xBC\x9A";  // U+FF1A

class AssetManagerConfig : public ::testing::Test {
protected:
    test::ConsoleCapture quiet;
    test::AssetFixture f;
};

TEST_F(AssetManagerConfig, InstanceLivesUnderManagersWithAHiddenRecycleNode) {
    ASSERT_TRUE(f.assets);
    EXPECT_EQ(f.assets, AssetManager::Instance());
    EXPECT_EQ("Managers/AssetManager", f.assets->node()->Path());
    Node* recycle = AssetManager::GetRecycleTrans();
    ASSERT_TRUE(recycle);
    EXPECT_EQ("list_inactive", recycle->name());
    EXPECT_EQ(f.assets->node(), recycle->parent());
    EXPECT_FALSE(recycle->activeSelf());
}

TEST_F(AssetManagerConfig, InitAlwaysRunsInInternetModeAndLogsWhatWasAsked) {
    test::ConsoleCapture capture;
    f.assets->Init(0, true, false, false, true, false, true);
    EXPECT_EQ((Lines{"****** InitManager:Local LocalConfig : False LocalRes :True"}),
              Logged(capture, ConsoleMessageType::Log));
    EXPECT_EQ(AssetManager::ResourceMode::Internet, f.assets->m_ResourcesMode);
    EXPECT_FALSE(f.assets->IsLocalMode());
    EXPECT_FALSE(f.assets->IsUseLocalConfig());
    EXPECT_FALSE(f.assets->IsUseLocalResource());
    EXPECT_FALSE(f.assets->IsUseLocalScript());
    EXPECT_TRUE(f.assets->IsPersistentScript());
    EXPECT_TRUE(f.assets->IsPersistentConfig());
    EXPECT_FALSE(f.assets->IsDevLocalScript());  // the switch is not stored

    // The rules behind the answers, for the modes the system never runs in.
    f.assets->m_ResourcesMode = AssetManager::ResourceMode::LocalSimulate;
    f.assets->m_IsSimLocalConfig = true;
    EXPECT_TRUE(f.assets->IsUseLocalConfig());
    EXPECT_FALSE(f.assets->IsUseLocalResource());
    EXPECT_FALSE(f.assets->IsPersistentConfig());
    f.assets->m_ResourcesMode = AssetManager::ResourceMode::Local;
    EXPECT_TRUE(f.assets->IsLocalMode());
    EXPECT_TRUE(f.assets->IsUseLocalScript());
}

TEST_F(AssetManagerConfig, ServerTablesShadowCommonOnesAndLaterDuplicatesAreSkipped) {
    f.AddHotConfig("s3/a/item.bytes", "server a");
    f.AddHotConfig("s3/b/item.bytes", "server b");
    f.AddHotConfig("comm/item.bytes", "common");
    f.AddHotConfig("comm/other.bytes", "other");
    f.AddHotConfig("comm/notes.txt", "not a table");
    test::ConsoleCapture capture;
    f.assets->SetupConfigMap(3);
    const std::string root = f.HotConfigRoot().string();
    ASSERT_TRUE(f.assets->m_DictConfigPaths);
    EXPECT_EQ((FileUtility::FilePathMap{{"item.bytes", root + "/s3/a/item.bytes"},
                                        {"other.bytes", root + "/comm/other.bytes"}}),
              *f.assets->m_DictConfigPaths);
    auto warnings = capture.Messages(ConsoleMessageType::Warning);
    ASSERT_EQ(2u, warnings.size());
    EXPECT_EQ("****** skip file:item.bytes\n" + root + "/s3/b/item.bytes", warnings[0]);
    EXPECT_EQ("****** skip file:item.bytes\n" + root + "/comm/item.bytes", warnings[1]);

    capture.Clear();
    EXPECT_EQ("server a", f.assets->LoadConfigSync("Config/item.bytes"));
    EXPECT_EQ((Lines{std::string("load 0") + kFullColon + "item.bytes"}),
              capture.Messages(ConsoleMessageType::Log));
    EXPECT_TRUE(capture.Messages(ConsoleMessageType::Warning).empty());
}

TEST_F(AssetManagerConfig, WithoutAMapTheDirectPathIsReadAfterAWarning) {
    f.AddHotConfig("Config/item.bytes", "direct");
    test::ConsoleCapture capture;
    EXPECT_EQ("direct", f.assets->LoadConfigSync("Config/item.bytes"));
    EXPECT_EQ((Lines{"****** out of map:Config/item.bytes"}), capture.Messages(ConsoleMessageType::Warning));
    EXPECT_EQ((Lines{std::string("load 0") + kFullColon + "item.bytes"}),
              capture.Messages(ConsoleMessageType::Log));
}

TEST_F(AssetManagerConfig, BuiltInPlainCopyIsTheFallback) {
    f.AddBuiltin("Config/item.txt", "[{\"id\": 1}]");
    test::ConsoleCapture capture;
    EXPECT_EQ("[{\"id\": 1}]", f.assets->LoadConfigSync("Config/item.bytes"));
    EXPECT_EQ((Lines{std::string("load 2") + kFullColon + "Config/item"}),
              capture.Messages(ConsoleMessageType::Log));
    // A map that lacks the table still warns and falls back.
    f.assets->SetupConfigMap(1);
    capture.Clear();
    EXPECT_EQ("[{\"id\": 1}]", f.assets->LoadConfigSync("Config/item.bytes"));
    EXPECT_EQ((Lines{"****** out of map:Config/item.bytes"}), capture.Messages(ConsoleMessageType::Warning));
    EXPECT_EQ(std::nullopt, f.assets->LoadConfigSync("Config/absent.bytes"));
}

TEST_F(AssetManagerConfig, MapKeyIsTheNameAfterItsLastSlashUnlessThatSlashLeads) {
    f.AddHotConfig("comm/item.bytes", "mapped");
    f.assets->SetupConfigMap(9);
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"Config/item.bytes", "mapped"},
        {"a/b/item.bytes", "mapped"},
        {"item.bytes", "mapped"},
        {"/item.bytes", std::nullopt},  // key "/item.bytes" is not in the map
    };
    test::ConsoleCapture capture;
    for (const auto& [name, expected] : cases) EXPECT_EQ(expected, f.assets->LoadConfigSync(name)) << name;
}

TEST_F(AssetManagerConfig, UndecryptableOrUnnamableTablesFailWithAReason) {
    f.AddHotConfig("Config/empty.bytes", "");
    test::ConsoleCapture capture;
    std::string error;
    EXPECT_EQ(std::nullopt, f.assets->LoadConfigSync("Config/empty.bytes", &error));
    EXPECT_TRUE(error.starts_with("empty.bytes: ")) << error;
    error.clear();
    EXPECT_EQ(std::nullopt, f.assets->LoadConfigSync("Config/noextension", &error));
    EXPECT_EQ("Config/noextension: no built-in table name (the name has no extension)", error);

    // DataConfig is the boundary that reports it.
    capture.Clear();
    EXPECT_FALSE(DataConfig::CreateDataConfig("Config/empty.bytes"));
    auto errors = Logged(capture, ConsoleMessageType::Error);
    ASSERT_EQ(1u, errors.size());
    EXPECT_TRUE(errors[0].starts_with("###### LoadConfig: empty.bytes: ")) << errors[0];
}

TEST_F(AssetManagerConfig, BuiltInImagesReachTheCallbackOnlyWhenFound) {
    f.AddBuiltin("Images/logo.png", test::MakePng(3, 5));
    std::shared_ptr<Texture> texture;
    std::shared_ptr<Sprite> sprite;
    f.assets->LoadResourceTexture("Images/logo", [&](auto t) { texture = t; });
    f.assets->LoadResourceSprite("Images/logo", [&](auto s) { sprite = s; });
    ASSERT_TRUE(texture);
    EXPECT_EQ(5, texture->height());
    ASSERT_TRUE(sprite);
    EXPECT_EQ((Rect{0, 0, 3, 5}), sprite->rect());

    int calls = 0;
    f.assets->LoadResourceTexture("Images/none", [&](auto) { ++calls; });
    f.assets->LoadResourceSprite("Images/none", [&](auto) { ++calls; });
    f.assets->LoadResourceTexture("Images/logo", nullptr);
    EXPECT_EQ(0, calls);
}

}  // namespace
}  // namespace cove
