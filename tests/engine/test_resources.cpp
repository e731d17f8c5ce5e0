#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include "engine/resources.h"
#include "tests/engine/probe.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

std::string EncodePng(int w, int h, const std::vector<uint8_t>& rgba) {
    std::string out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<char*>(data), size);
        },
        &out, w, h, 4, rgba.data(), w * 4);
    return out;
}

class BuiltinResources : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteFileBytes(pkg / "Config/record_list.bytes", "cipher text");
        test::WriteFileBytes(pkg / "Config/item.txt", "plain table");
        test::WriteFileBytes(
            pkg / "Prefabs/UIRoot.prefab",
            R"({ "root": { "name": "UIRoot", "components": [ { "type": "Probe", "fields": { "label": "root" } } ],
                                  "children": [ { "name": "TopLayer" } ] } })");
        test::WriteFileBytes(pkg / "Prefabs/Broken.prefab",
                             R"({ "root": { "name": "B", "components": [ { "type": "Nope" } ] } })");
        // A 2x1 image: red, then half-transparent blue.
        test::WriteFileBytes(pkg / "Textures/dot.png", EncodePng(2, 1, {255, 0, 0, 255, 0, 0, 255, 128}));
        test::WriteFileBytes(pkg / "Textures/fake.png", "not an image");
        test::WriteFileBytes(base / "outside.txt", "must not load");
    }
    test::TempDir base;
    const std::filesystem::path pkg = base.path() / "pkg";  // the package folder; base holds a file beside it
};

TEST_F(BuiltinResources, TextsLoadByExtensionlessPathAnyCase) {
    Resources res(pkg);
    EXPECT_EQ(res.LoadText("Config/record_list"), "cipher text");
    EXPECT_EQ(res.LoadText("config/ITEM"), "plain table");
    EXPECT_EQ(res.LoadText("Config/none"), std::nullopt);
    EXPECT_EQ(res.LoadText("Config/item.txt"), std::nullopt) << "paths carry no extension";
}

TEST_F(BuiltinResources, PathsThatClimbOutOfTheFolderAreRefused) {
    Resources res(pkg);
    EXPECT_EQ(res.LoadText("../outside"), std::nullopt);
    EXPECT_EQ(res.LoadText("Config/../../outside"), std::nullopt);
    EXPECT_EQ(res.LoadText((base.path() / "outside").string()), std::nullopt);
}

TEST_F(BuiltinResources, TemplatesInstantiateIntoTheSceneAndAreCached) {
    Engine engine;
    Resources res(pkg);
    const Node* tmpl = res.LoadTemplate("prefabs/uiroot");
    ASSERT_NE(tmpl, nullptr);
    EXPECT_EQ(res.LoadTemplate("Prefabs/UIRoot"), tmpl);
    EXPECT_FALSE(tmpl->GetComponent<test::Probe>()->Awoken()) << "a template stays inert";

    Node* parent = engine.CreateNode("Entity");
    Node* a = res.InstantiateTemplate(engine, "Prefabs/UIRoot", parent);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->parent(), parent);
    EXPECT_TRUE(a->GetComponent<test::Probe>()->Awoken());
    EXPECT_EQ(a->GetComponent<test::Probe>()->label, "root");
    EXPECT_NE(a->Find("TopLayer"), nullptr);

    test::ConsoleCapture console;
    EXPECT_EQ(res.InstantiateTemplate(engine, "Prefabs/Broken"), nullptr);
    EXPECT_EQ(res.InstantiateTemplate(engine, "Prefabs/Missing"), nullptr);
    EXPECT_EQ(engine.Roots().size(), 1u);
    EXPECT_TRUE(console.Contains("component Nope: unknown component type"));
}

TEST_F(BuiltinResources, TexturesAndSpritesDecodeFromImageFiles) {
    Resources res(pkg);
    auto tex = res.LoadTexture("Textures/dot");
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->width(), 2);
    EXPECT_EQ(tex->height(), 1);
    EXPECT_EQ(tex->GetPixel(0, 0), (Color{1, 0, 0, 1}));
    EXPECT_NEAR(tex->GetPixel(1, 0).a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(tex->GetPixel(5, 5), (Color{0, 0, 0, 0}));

    auto sprite = res.LoadSprite("textures/DOT");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->texture(), tex);
    EXPECT_EQ(sprite->rect(), (Rect{0, 0, 2, 1}));
    EXPECT_EQ(sprite->name(), "dot");

    test::ConsoleCapture console;
    EXPECT_EQ(res.LoadTexture("Textures/fake"), nullptr);
    EXPECT_TRUE(console.Contains("Texture 'fake': not a readable PNG or JPEG image"));
}

}  // namespace
}  // namespace cove
