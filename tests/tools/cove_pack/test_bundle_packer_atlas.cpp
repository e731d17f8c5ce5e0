#include <gtest/gtest.h>

#include <algorithm>

#include "tests/assets/bundle_fixture.h"

namespace cove {
namespace {

const pack::PackedBundle* Find(const pack::BundlePackResult& result, const std::string& name) {
    for (const auto& b : result.bundles)
        if (b.name == name) return &b;
    return nullptr;
}

bool Warned(const pack::BundlePackResult& result, const std::string& part) {
    return std::any_of(result.warnings.begin(), result.warnings.end(),
                       [&](const std::string& w) { return w.find(part) != std::string::npos; });
}

// A template naming an atlas sprite by its image path depends on the atlas,
// the bundle that holds that sprite.
TEST(BundlePackerAtlas, ATemplateNamingAnAtlasSpriteDependsOnTheAtlas) {
    test::BundleTree tree;
    tree.Add("UI/CommonSprite/icons/gold.png", "gold-png");
    tree.Add("UI/CommonSprite/icons/notes.txt", "not an image");
    tree.Add("Atlas/icons.spriteatlas", "{}");
    tree.Add("UI/Shop/Shop.prefab", R"({"root": {"name": "Shop", "components": [{"type": "Image",
        "fields": {"spritePath": "UI/CommonSprite/icons/gold.png"}}]}})");
    auto result = tree.Pack();
    ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors[0]);
    ASSERT_TRUE(Find(result, "ui/shop"));
    EXPECT_EQ((std::vector<std::string>{"atlas/icons"}), Find(result, "ui/shop")->directDependencies);
    // Only the images move into the atlas; other files keep their folder bundle.
    ASSERT_TRUE(Find(result, "ui/commonsprite/icons"));
    EXPECT_EQ((std::vector<std::string>{"Assets/ResPackage/UI/CommonSprite/icons/notes.txt"}),
              Find(result, "ui/commonsprite/icons")->assets);
}

TEST(BundlePackerAtlas, AnAtlasBelowASubfolderOfAtlasIsWarnedAbout) {
    test::BundleTree tree;
    tree.Add("UI/CommonSprite/icons/gold.png", "gold-png");
    tree.Add("Atlas/Common/icons.spriteatlas", "{}");
    auto result = tree.Pack();
    ASSERT_TRUE(result.ok);
    EXPECT_TRUE(Find(result, "atlas/common/icons"));
    EXPECT_TRUE(Warned(result, "atlas Atlas/Common/icons.spriteatlas is below a subfolder of Atlas/"));

    test::BundleTree flat;
    flat.Add("UI/CommonSprite/icons/gold.png", "gold-png");
    flat.Add("Atlas/icons.spriteatlas", "{}");
    EXPECT_FALSE(Warned(flat.Pack(), "below a subfolder"));
}

}  // namespace
}  // namespace cove
