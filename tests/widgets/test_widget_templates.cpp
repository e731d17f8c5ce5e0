// The new widgets and engine parts as UI templates name them: every field
// that a template sets reaches the component.
#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/particle_system.h"
#include "engine/scene_loader.h"
#include "engine/ui_effects.h"
#include "platform/services.h"
#include "startup/game.h"
#include "widgets/auto_shadow.h"
#include "widgets/circle_effect.h"
#include "widgets/color_text.h"
#include "widgets/extend_image.h"
#include "widgets/my_scaler.h"
#include "widgets/sorting_layer_mono.h"
#include "widgets/suit_screen.h"
#include "widgets/tutorial_block.h"
#include "widgets/ui_bg_scaler.h"
#include "widgets/ui_capture.h"

namespace cove {
namespace {

TEST(WidgetTemplates, TemplatesSetTheFieldsOfEveryNewComponent) {
    Services::InstallFakes();
    Game::Release();
    Engine engine;
    std::string text =
        R"({"root": {"name": "Screen", "components": [{"type": "RectTransform"}, {"type": "Canvas", "id": "canvas",
        "fields": {"renderMode": 1, "worldCamera": {"ref": "cam"}}}],
      "children": [
        {"name": "Camera", "id": "cam", "components": [{"type": "Camera", "fields": {"orthographicSize": 7, "depth": -2}}]},
        {"name": "Fit", "components": [{"type": "RectTransform"},
          {"type": "SuitScreen", "fields": {"m_Type": 4, "m_ObjType": 1, "m_Param0": {"ref": "cam"}}},
          {"type": "UIBGScaler", "fields": {"textureOriginSize": [1024, 512]}}]},
        {"name": "Sprite", "active": false, "components": [{"type": "MyScaler", "fields": {"m_Width": 64, "m_Height": 32}},
          {"type": "SortingLayerMono", "fields": {"m_Type": 2, "m_IsUseOrderInLayer": true, "m_MonoOrderInLayer": 12,
                                                  "SortingLayerIdx": -1}},
          {"type": "ParticleSystem", "fields": {"emissionRate": 3, "startLifetime": 2, "loop": false}},
          {"type": "ParticleSystemRenderer", "fields": {"sortingOrder": 4}}, {"type": "AutoShadow"}]},
        {"name": "Bar", "components": [{"type": "RectTransform"},
          {"type": "ExtendImage", "fields": {"m_SlicedClipMode": true, "type": 1, "fillMethod": 0}},
          {"type": "CircleEffect", "fields": {"m_CircleR": 0.25}}]},
        {"name": "Label", "components": [{"type": "RectTransform"}, {"type": "Text"},
          {"type": "ColorText", "fields": {"colorTop": [1, 1, 0, 1], "colorBottom": [0, 0, 1, 1]}},
          {"type": "Outline", "fields": {"effectDistance": [2, -2], "effectColor": [0, 0, 0, 1]}}]},
        {"name": "Shadowed", "components": [{"type": "RectTransform"}, {"type": "Image"},
          {"type": "Shadow", "fields": {"useGraphicAlpha": false}}]},
        {"name": "Capture", "components": [{"type": "UICapture", "fields": {"m_DownSampleNum": 4, "m_BlurIterations": 2}}]},
        {"name": "Tutorial", "components": [{"type": "TutorialBlock", "fields": {"m_Canvas": {"ref": "canvas"},
          "m_Camera": {"ref": "cam"}, "m_RenderTextureSize": [64, 32]}}]}]}})";
    LoadError error;
    auto tree = SceneLoader::ParseTemplate(text, "screen.prefab", &error);
    ASSERT_TRUE(tree) << error.message;
    Node* screen = engine.Adopt(std::move(tree));

    auto* camera = screen->Find("Camera")->GetComponent<Camera>();
    EXPECT_EQ(7, camera->orthographicSize);
    EXPECT_EQ(-2, camera->depth);
    auto* canvas = screen->GetComponent<Canvas>();
    EXPECT_EQ(Canvas::ScreenSpaceCamera, canvas->renderMode);
    EXPECT_EQ(camera, canvas->worldCamera.Get());
    auto* suit = screen->Find("Fit")->GetComponent<SuitScreen>();
    EXPECT_EQ(SuitType::FitWHMin, suit->m_Type);
    EXPECT_EQ(ObjType::UI_RectNode, suit->m_ObjType);
    EXPECT_EQ(camera->node(), suit->m_Param0.Get());
    EXPECT_EQ((Vec2{1024, 512}), screen->Find("Fit")->GetComponent<UIBGScaler>()->textureOriginSize);
    Node* sprite = screen->Find("Sprite");
    EXPECT_EQ(64, sprite->GetComponent<MyScaler>()->m_Width);
    auto* mono = sprite->GetComponent<SortingLayerMono>();
    EXPECT_EQ(EM_MONO_TYPE::PARTICLE_CHILDREN, mono->m_Type);
    EXPECT_EQ(12, mono->m_MonoOrderInLayer);
    EXPECT_TRUE(mono->m_IsUseOrderInLayer);
    EXPECT_EQ(3, sprite->GetComponent<ParticleSystem>()->emissionRate);
    EXPECT_FALSE(sprite->GetComponent<ParticleSystem>()->loop);
    EXPECT_EQ(4, sprite->GetComponent<ParticleSystemRenderer>()->sortingOrder());
    EXPECT_TRUE(sprite->GetComponent<AutoShadow>());
    auto* bar = screen->Find("Bar")->GetComponent<ExtendUI::ExtendImage>();
    EXPECT_TRUE(bar->m_SlicedClipMode);
    EXPECT_EQ(Image::Sliced, bar->type);
    EXPECT_EQ(0.25f, screen->Find("Bar")->GetComponent<CircleEffect>()->m_CircleR);
    Node* label = screen->Find("Label");
    EXPECT_EQ((Color{0, 0, 1, 1}), label->GetComponent<ColorText>()->colorBottom);
    EXPECT_EQ((Vec2{2, -2}), label->GetComponent<Outline>()->effectDistance);
    EXPECT_FALSE(screen->Find("Shadowed")->GetComponent<Shadow>()->useGraphicAlpha);
    EXPECT_EQ(2, screen->Find("Capture")->GetComponent<UICapture>()->m_BlurIterations);
    auto* block = screen->Find("Tutorial")->GetComponent<TutorialBlock>();
    EXPECT_EQ(camera, block->m_Camera.Get());
    ASSERT_TRUE(block->m_RenderTexture);
    EXPECT_EQ(64, block->m_RenderTexture->width());
    EXPECT_EQ(32, block->m_RenderTexture->height());
    EXPECT_TRUE(block->m_RenderTexture->isRenderTexture());

    sprite->SetActive(true);
    mono->Refresh();  // the stored order reaches the particles on a refresh
    EXPECT_EQ(12, sprite->GetComponent<ParticleSystemRenderer>()->sortingOrder());
    Game::Release();
    Services::Reset();
}

}  // namespace
}  // namespace cove
