#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/scene_loader.h"
#include "engine/ui.h"
#include "platform/fake_app_services.h"
#include "platform/services.h"
#include "tests/assets/bundle_fixture.h"
#include "tests/support/test_support.h"
#include "widgets/image_tookit.h"

namespace cove {
namespace {

class ImageTookitTest : public ::testing::Test {
protected:
    ImageTookitTest() : app(std::make_shared<FakeAppServices>()) {
        app->persistentDataPath = dir.str();
        Services::SetApp(app);
        std::filesystem::create_directories(dir / "my_data");
        test::WriteFileBytes(dir / "my_data" / "bg.png", test::MakePng(8, 4));
        test::WriteFileBytes(dir / "my_data" / "broken.png", "not an image");
        test::WriteFileBytes(dir / "outside.png", test::MakePng(2, 2));
    }
    ~ImageTookitTest() override { Services::Reset(); }

    test::ConsoleCapture console;
    test::TempDir dir;
    std::shared_ptr<FakeAppServices> app;
    ImageTookit images;
};

TEST_F(ImageTookitTest, ATextureDescriptionStoresANamedTexture) {
    EXPECT_TRUE(images.LoadImageByStr("bg", "0|bg.png|1080,1920"));
    const ImageInf* inf = images.GetValue("bg");
    ASSERT_NE(nullptr, inf);
    EXPECT_EQ(0, inf->type);
    EXPECT_EQ("bg", inf->obj->name());
    EXPECT_EQ(8, inf->obj->width());
    EXPECT_EQ(nullptr, inf->obj2);
    EXPECT_EQ(1, images.GetCount());
}

TEST_F(ImageTookitTest, ASpriteDescriptionCarriesEverySetting) {
    ASSERT_TRUE(images.LoadImageByStr("logo", "1|bg.png|8,4|0,0,8,4|0.5,0|100|1|0|1,2,3,4|1"));
    const ImageInf* inf = images.GetValue("logo");
    ASSERT_NE(nullptr, inf);
    EXPECT_EQ(1, inf->type);
    ASSERT_NE(nullptr, inf->obj2);
    EXPECT_EQ((Rect{0, 0, 8, 4}), inf->obj2->rect());
    EXPECT_EQ((Vec2{0.5f, 0}), inf->obj2->pivot());
    EXPECT_EQ(inf->obj, inf->obj2->texture());
    EXPECT_FLOAT_EQ(100, inf->settings.pixelsPerUnit);
    EXPECT_EQ(1u, inf->settings.extrude);
    EXPECT_EQ((Vec4{1, 2, 3, 4}), inf->settings.border);
    EXPECT_TRUE(inf->settings.generateFallbackPhysicsShape);
}

TEST_F(ImageTookitTest, RejectedDescriptionsStoreNothing) {
    ASSERT_TRUE(images.LoadImageByStr("bg", "0|bg.png|1,1"));
    const std::pair<const char*, const char*> cases[] = {
        {"missing", "0|missing.png|1,1"},
        {"broken", "0|broken.png|1,1"},
        {"short texture", "0|bg.png"},
        {"short sprite", "1|bg.png|8,4|0,0,8,4|0.5,0.5|100"},
        {"bg", "0|bg.png|1,1"},  // a key stored twice
        {"climbs", "0|../outside.png|1,1"},
        {"climbs later", "0|sub/../../outside.png|1,1"},
        {"backslash", "0|..\\outside.png|1,1"},
        {"backslash inside", "0|sub\\bg.png|1,1"},
        {"unknown type", "3|bg.png|1,1"},
        {"absolute", ""},
    };
    std::string absolute = "0|" + (dir / "outside.png").string() + "|1,1";
    for (const auto& [key, description] : cases) {
        std::string text = *description ? description : absolute;
        EXPECT_FALSE(images.LoadImageByStr(key, text)) << key;
    }
    EXPECT_EQ(1, images.GetCount());
}

TEST_F(ImageTookitTest, AnUnknownTypeIsFalseAndStoresNothing) {
    EXPECT_FALSE(images.LoadImageByStr("odd", "2|bg.png|1,1"));
    EXPECT_EQ(0, images.GetCount());
    EXPECT_EQ(nullptr, images.GetValue("odd"));
}

TEST_F(ImageTookitTest, UpdateUIPutsPicturesIntoTheNodesAtTheirKeys) {
    Engine engine;
    auto tree = SceneLoader::ParseTemplate(R"({"root": {"name": "Screen", "children": [
        {"name": "bg", "components": [{"type": "RawImage"}]},
        {"name": "panel", "children": [{"name": "logo", "components": [{"type": "Image"}]}]},
        {"name": "plain"}]}})",
                                           "screen");
    Node* screen = engine.Adopt(std::move(tree));
    ASSERT_TRUE(images.LoadImageByStr("bg", "0|bg.png|1,1"));
    ASSERT_TRUE(images.LoadImageByStr("panel/logo", "1|bg.png|8,4|0,0,4,4|0.5,0.5|100|0|1|0,0,0,0|0"));
    ASSERT_TRUE(images.LoadImageByStr("plain", "0|bg.png|1,1"));   // no raw image: skipped
    ASSERT_TRUE(images.LoadImageByStr("absent", "0|bg.png|1,1"));  // no node: skipped
    images.UpdateUI(screen);
    EXPECT_EQ(images.GetValue("bg")->obj, screen->Find("bg")->GetComponent<RawImage>()->texture);
    EXPECT_EQ(images.GetValue("panel/logo")->obj2, screen->Find("panel/logo")->GetComponent<Image>()->sprite);
    images.Clear();
    EXPECT_EQ(0, images.GetCount());
}

TEST_F(ImageTookitTest, ClearReleasesWhatNoScreenShowsAndLeavesWhatOneDoes) {
    Engine engine;
    Node* screen = engine.CreateNode("Screen");
    auto* raw = engine.CreateNode("bg", screen)->AddComponent<RawImage>();
    ASSERT_TRUE(images.LoadImageByStr("bg", "0|bg.png|1,1"));
    ASSERT_TRUE(images.LoadImageByStr("unused", "1|bg.png|8,4|0,0,4,4|0.5,0.5|100|0|1|0,0,0,0|0"));
    images.UpdateUI(screen);
    std::weak_ptr<Texture> unusedTexture = images.GetValue("unused")->obj;
    std::weak_ptr<Sprite> unusedSprite = images.GetValue("unused")->obj2;
    images.Clear();
    EXPECT_TRUE(unusedTexture.expired());
    EXPECT_TRUE(unusedSprite.expired());
    ASSERT_TRUE(raw->texture);  // still shown, still whole
    EXPECT_EQ("bg", raw->texture->name());
    EXPECT_EQ(8, raw->texture->width());
}

TEST_F(ImageTookitTest, ASpriteTakesItsBorderAndDensity) {
    ASSERT_TRUE(images.LoadImageByStr("panel", "1|bg.png|8,4|0,0,8,4|0.5,0.5|50|0|0|1,2,3,1|0"));
    const Sprite& sprite = *images.GetValue("panel")->obj2;
    EXPECT_EQ((Vec4{1, 2, 3, 1}), sprite.border());
    EXPECT_EQ(50, sprite.pixelsPerUnit());
    EXPECT_EQ((Vec2{0.16f, 0.08f}), sprite.UnitSize());
}

}  // namespace
}  // namespace cove
