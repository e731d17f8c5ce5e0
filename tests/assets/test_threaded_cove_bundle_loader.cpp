#include <gtest/gtest.h>

#include <thread>

#include "assets/bundle_file.h"
#include "assets/cove_bundle_loader.h"
#include "tests/assets/bundle_fixture.h"

namespace cove {
namespace {

class CoveBundleLoaderSteps : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<BundleFile::Entry> entries{
            {AssetType::Texture, "Assets/ResPackage/UI/A/bg.png", "png bytes"},
            {AssetType::Sprite, "bg", "", 0},
            {AssetType::Text, "Assets/ResPackage/UI/A/a.txt", "text"},
        };
        test::WriteFileBytes(dir / "a", *BundleFile::Seal(entries, "key"));
        loader.SetKey("key");
        loader.SetDecoder([this](Asset& asset, Asset*) {
            std::lock_guard lock(mutex);
            decodedOn.emplace_back(asset.name(), std::this_thread::get_id());
        });
        loader.SetRealizer([this](Asset& asset, Asset*) {
            std::lock_guard lock(mutex);
            realizedOn.emplace_back(asset.name(), std::this_thread::get_id());
        });
        bundle = loader.OpenSync((dir / "a").string());
        ASSERT_TRUE(bundle);
    }

    test::TempDir dir;
    CoveBundleLoader loader;
    BundlePtr bundle;
    std::mutex mutex;
    std::vector<std::pair<std::string, std::thread::id>> decodedOn, realizedOn;
};

// The costly part (decoding) runs on the loader's thread, the rest on the
// caller's once the request has finished.
TEST_F(CoveBundleLoaderSteps, AStepWiseLoadDecodesOnTheLoadersThread) {
    auto request = loader.LoadAssetAsync(bundle, "bg", AssetType::Sprite);
    ASSERT_TRUE(test::WaitUntil([&] { return request->IsDone(); }));
    auto sprite = request->Asset();
    ASSERT_TRUE(sprite);
    EXPECT_EQ("bg", sprite->name());
    std::lock_guard lock(mutex);
    ASSERT_EQ(2u, decodedOn.size());
    for (const auto& [name, id] : decodedOn) EXPECT_NE(std::this_thread::get_id(), id) << name;
    ASSERT_EQ(2u, realizedOn.size());
    for (const auto& [name, id] : realizedOn) EXPECT_EQ(std::this_thread::get_id(), id) << name;

    // Loaded once, the asset is cached with its bundle: later loads share it.
    EXPECT_EQ(sprite, loader.LoadAsset(bundle, "bg", AssetType::Sprite));
    auto again = loader.LoadAssetAsync(bundle, "Assets/ResPackage/UI/A/bg.png", AssetType::Texture);
    EXPECT_TRUE(again->IsDone());
    EXPECT_EQ(sprite, again->Asset()->FindSubAsset(AssetType::Sprite));
}

TEST_F(CoveBundleLoaderSteps, AStepWiseLoadFinishedAfterItsBundleClosedStillAnswers) {
    loader.SetWaitWhenPolled(true);
    auto request = loader.LoadAssetAsync(bundle, "a", AssetType::Text);
    loader.Close(bundle, false);
    ASSERT_TRUE(request->IsDone());
    ASSERT_TRUE(request->Asset());
    EXPECT_EQ("text", request->Asset()->text());
    EXPECT_FALSE(loader.LoadAssetAsync(bundle, "a", AssetType::Text)->Asset()) << "closed";
}

TEST_F(CoveBundleLoaderSteps, ShutdownFinishesWhatIsQueuedAndTheLoaderStartsAgain) {
    auto request = loader.LoadAssetAsync(bundle, "a", AssetType::Text);
    loader.Shutdown();
    EXPECT_TRUE(request->IsDone());
    auto later = loader.LoadAssetAsync(bundle, "bg", AssetType::Sprite);
    ASSERT_TRUE(test::WaitUntil([&] { return later->IsDone(); }));
    EXPECT_TRUE(later->Asset());
}

}  // namespace
}  // namespace cove
