#include <gtest/gtest.h>

#include <algorithm>

#include "assets/bundle_manifest.h"
#include "assets/cove_bundle_loader.h"
#include "tests/assets/bundle_fixture.h"

namespace cove {
namespace {

using Names = std::vector<std::string>;

Names BundleNames(const pack::BundlePackResult& result) {
    Names names;
    for (const auto& b : result.bundles) names.push_back(b.name);
    return names;
}

const pack::PackedBundle* Find(const pack::BundlePackResult& result, const std::string& name) {
    for (const auto& b : result.bundles)
        if (b.name == name) return &b;
    return nullptr;
}

// A tree with a template that references another folder's image, a
// dependency file, an atlas over a sprite folder and a chain a -> b -> c.
void AddGameTree(test::BundleTree& tree) {
    tree.Add("UI/Common/Bg.png", "png-bytes");
    tree.Add("UI/Main/MainView.prefab",
             R"({"root": {"name": "MainView", "components": [{"type": "Image",
                 "fields": {"m_Sprite": "UI/Common/Bg.png", "m_Title": "a/b not an asset"}}]}})");
    tree.Add("UI/Main/bundle.deps", "# the atlas is drawn by MainView\natlas/icons\n");
    tree.Add("UI/CommonSprite/icons/gold.png", "gold-png");
    tree.Add("UI/CommonSprite/icons/silver.png", "silver-png");
    tree.Add("Atlas/icons.spriteatlas", "{}");
    tree.Add("Config/item.txt", "[]");
    tree.Add("Chain/A/a.txt", "a");
    tree.Add("Chain/A/bundle.deps", "chain/b\n");
    tree.Add("Chain/B/b.txt", "b");
    tree.Add("Chain/B/bundle.deps", "Assets/ResPackage/Chain/C/c.txt\n");
    tree.Add("Chain/C/c.txt", "c");
    tree.Add("UI/Main/MainView.prefab.meta", "ignored");
}

TEST(BundlePacker, NamesBundlesByFolderAndAtlasFile) {
    test::BundleTree tree;
    AddGameTree(tree);
    auto result = tree.Pack();
    ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors[0]);
    // The atlas's image folder ships in the atlas only, not as a bundle too.
    EXPECT_EQ((Names{"atlas/icons", "chain/a", "chain/b", "chain/c", "config", "ui/common", "ui/main"}),
              BundleNames(result));
    for (const auto& name : BundleNames(result))
        EXPECT_TRUE(std::filesystem::is_regular_file(tree.ShippedRoot() / name)) << name;
    EXPECT_TRUE(std::filesystem::is_regular_file(tree.ShippedRoot() / "Android"));
    EXPECT_EQ((Names{"Assets/ResPackage/UI/Main/MainView.prefab"}), Find(result, "ui/main")->assets);
}

TEST(BundlePacker, DependenciesComeFromDepsFilesAndTemplateReferences) {
    test::BundleTree tree;
    AddGameTree(tree);
    auto result = tree.Pack();
    ASSERT_TRUE(result.ok);
    EXPECT_EQ((Names{"atlas/icons", "ui/common"}), Find(result, "ui/main")->directDependencies);
    EXPECT_EQ((Names{"chain/b"}), Find(result, "chain/a")->directDependencies);
    EXPECT_EQ((Names{"chain/c", "chain/b"}), Find(result, "chain/a")->allDependencies);  // deepest first
    EXPECT_TRUE(Find(result, "chain/c")->allDependencies.empty());

    CoveBundleLoader loader;
    loader.SetKey(test::kBundleKey);
    auto manifestBundle = loader.OpenSync((tree.ShippedRoot() / "Android").string());
    ASSERT_TRUE(manifestBundle);
    auto manifest = loader.LoadAsset(manifestBundle, BundleManifest::kAssetName, AssetType::Manifest);
    ASSERT_TRUE(manifest);
    EXPECT_EQ((Names{"chain/c", "chain/b"}), loader.GetAllDependencies(manifest, "chain/a"));
    EXPECT_TRUE(loader.GetAllAssetBundlesWithVariant(manifest).empty());
}

TEST(BundlePacker, DottedFoldersBecomeVariantBundles) {
    test::BundleTree tree;
    tree.Add("UI/Skin.hd/look.txt", "hd");
    tree.Add("UI/Skin.sd/look.txt", "sd");
    tree.Add("UI/Shop/bundle.deps", "ui/skin\n");  // a variant base stands for its first variant
    tree.Add("UI/Shop/shop.txt", "shop");
    auto result = tree.Pack();
    ASSERT_TRUE(result.ok);
    EXPECT_EQ((Names{"ui/skin.hd"}), Find(result, "ui/shop")->directDependencies);

    CoveBundleLoader loader;
    loader.SetKey(test::kBundleKey);
    auto manifest = loader.LoadAsset(loader.OpenSync((tree.ShippedRoot() / "Android").string()),
                                     BundleManifest::kAssetName, AssetType::Manifest);
    ASSERT_TRUE(manifest);
    EXPECT_EQ((Names{"ui/skin.hd", "ui/skin.sd"}), loader.GetAllAssetBundlesWithVariant(manifest));
}

TEST(BundlePacker, ReportsLooseAssetsAndUnknownDependencies) {
    test::ConsoleCapture capture;
    test::BundleTree tree;
    tree.Add("Loose.png", "x");
    tree.Add("UI/Main/a.txt", "a");
    tree.Add("UI/Main/bundle.deps", "ui/nowhere\n");
    auto result = tree.Pack();
    EXPECT_FALSE(result.ok);
    ASSERT_EQ(2u, result.errors.size());
    EXPECT_EQ("asset outside any folder: Loose.png", result.errors[0]);
    EXPECT_EQ("UI/Main/bundle.deps: no bundle or asset named ui/nowhere", result.errors[1]);
    EXPECT_FALSE(std::filesystem::exists(tree.ShippedRoot() / "Android"));
}

TEST(BundlePacker, RepackingUnchangedContentGivesIdenticalFiles) {
    test::BundleTree tree;
    AddGameTree(tree);
    ASSERT_TRUE(tree.Pack().ok);
    const std::string first = test::ReadFileBytes(tree.ShippedRoot() / "ui" / "main");
    ASSERT_TRUE(tree.Pack().ok);
    EXPECT_EQ(first, test::ReadFileBytes(tree.ShippedRoot() / "ui" / "main"));
}

TEST(BundlePacker, TexturesAndAtlasesCarryTheirSprites) {
    test::BundleTree tree;
    AddGameTree(tree);
    tree.Add("Map/tiles.png", "tiles-png");
    tree.Add("Map/tiles.png.sprites",
             R"([{"name": "t0", "rect": [0, 0, 8, 8]}, {"name": "t1", "rect": [8, 0, 8, 8]}])");
    ASSERT_TRUE(tree.Pack().ok);
    CoveBundleLoader loader;
    loader.SetKey(test::kBundleKey);

    auto atlasBundle = loader.OpenSync((tree.ShippedRoot() / "atlas" / "icons").string());
    auto atlas =
        loader.LoadAsset(atlasBundle, "Assets/ResPackage/Atlas/icons.spriteatlas", AssetType::SpriteAtlas);
    ASSERT_TRUE(atlas);
    ASSERT_EQ(2u, atlas->subAssets().size());
    EXPECT_EQ("gold", atlas->subAssets()[0]->name());
    EXPECT_EQ("gold-png", atlas->subAssets()[0]->data());
    EXPECT_EQ("silver", atlas->subAssets()[1]->name());

    auto mapBundle = loader.OpenSync((tree.ShippedRoot() / "map").string());
    auto all = loader.LoadAssetWithSubAssets(mapBundle, "Assets/ResPackage/Map/tiles.png", AssetType::Sprite);
    ASSERT_EQ(2u, all.size());
    EXPECT_EQ("t1", all[1]->name());
    EXPECT_EQ(R"({"rect":[8,0,8,8]})", all[1]->data());
    // A sprite request for the texture answers with its first sprite; the
    // short names find the asset too.
    EXPECT_EQ("t0",
              loader.LoadAsset(mapBundle, "Assets/ResPackage/Map/tiles.png", AssetType::Sprite)->name());
    EXPECT_EQ(AssetType::Texture, loader.LoadAsset(mapBundle, "tiles.png", AssetType::Object)->type());
    EXPECT_EQ(AssetType::Texture, loader.LoadAsset(mapBundle, "tiles", AssetType::Texture)->type());
    EXPECT_FALSE(loader.LoadAsset(mapBundle, "tiles", AssetType::Text));

    auto common = loader.OpenSync((tree.ShippedRoot() / "ui" / "common").string());
    auto bg = loader.LoadAsset(common, "Assets/ResPackage/UI/Common/Bg.png", AssetType::Sprite);
    ASSERT_TRUE(bg);
    EXPECT_EQ("Bg", bg->name());
}

TEST(CoveBundleLoader, ClosingKeepsOrDestroysWhatItHandedOut) {
    test::BundleTree tree;
    tree.Add("Config/item.txt", "[1]");
    ASSERT_TRUE(tree.Pack().ok);
    CoveBundleLoader loader;
    loader.SetKey(test::kBundleKey);
    const std::string path = (tree.ShippedRoot() / "config").string();

    auto kept = loader.OpenSync(path);
    auto a = loader.LoadAsset(kept, "item", AssetType::Text);
    EXPECT_EQ(a, loader.LoadAsset(kept, "item.txt", AssetType::Text));  // one object per asset
    loader.Close(kept, false);
    EXPECT_FALSE(a->destroyed());
    EXPECT_EQ("[1]", a->text());
    EXPECT_FALSE(loader.LoadAsset(kept, "item", AssetType::Text));

    auto destroyed = loader.OpenSync(path);
    auto b = loader.LoadAsset(destroyed, "item", AssetType::Text);
    EXPECT_EQ(1u, loader.LoadAllAssets(destroyed).size());
    loader.Close(destroyed, true);
    EXPECT_TRUE(b->destroyed());
    EXPECT_EQ("", b->text());
}

TEST(CoveBundleLoader, WrongKeyMissingFileAndDamageGiveNoBundle) {
    test::BundleTree tree;
    tree.Add("Config/item.txt", "[1]");
    ASSERT_TRUE(tree.Pack().ok);
    const auto path = tree.ShippedRoot() / "config";
    CoveBundleLoader loader;
    loader.SetKey("not the key");
    EXPECT_FALSE(loader.OpenSync(path.string()));
    loader.SetKey(test::kBundleKey);
    EXPECT_TRUE(loader.OpenSync(path.string()));
    EXPECT_FALSE(loader.OpenSync((tree.ShippedRoot() / "missing").string()));
    EXPECT_FALSE(loader.OpenSync(tree.ShippedRoot().string()));  // a folder
    const std::string bytes = test::ReadFileBytes(path);
    test::WriteFileBytes(path, bytes.substr(0, bytes.size() - 5));
    EXPECT_FALSE(loader.OpenSync(path.string()));
}

}  // namespace
}  // namespace cove
