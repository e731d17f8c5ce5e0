#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/scene_loader.h"
#include "engine/ui.h"
#include "platform/fake_app_services.h"
#include "platform/services.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

TEST(UiLayout, RectanglesFollowAnchorsPivotAndTheCanvas) {
    auto app = std::make_shared<FakeAppServices>();
    app->screenWidth = 720;
    app->screenHeight = 1280;
    Services::SetApp(app);
    Engine engine;
    Node* root = engine.CreateNode("Canvas");
    root->AddComponent<Canvas>();
    root->AddComponent<RectTransform>();
    Node* panel = engine.CreateNode("Panel", root);
    auto* stretch = panel->AddComponent<RectTransform>();
    stretch->anchorMin = {0, 0};
    stretch->anchorMax = {1, 1};
    stretch->sizeDelta = {-20, -40};
    Node* icon = engine.CreateNode("Icon", panel);
    auto* fixed = icon->AddComponent<RectTransform>();
    fixed->pivot = {0, 1};
    fixed->sizeDelta = {64, 32};

    EXPECT_EQ(root->GetComponent<RectTransform>()->rect(), (Rect{-360, -640, 720, 1280}));
    EXPECT_EQ(stretch->rect(), (Rect{-350, -620, 700, 1240}));
    EXPECT_EQ(fixed->rect(), (Rect{0, -32, 64, 32}));
    stretch->SetSizeWithCurrentAnchors(0, 500);
    EXPECT_FLOAT_EQ(stretch->width(), 500);

    // A scaler turns pixels into reference units: 720 x 1280 matched by width
    // on a 1080 x 2400 screen gives a 720 x 1600 canvas.
    app->screenWidth = 1080;
    app->screenHeight = 2400;
    auto* scaler = root->AddComponent<CanvasScaler>();
    scaler->referenceResolution = {720, 1280};
    scaler->matchWidthOrHeight = 0;
    Vec2 size = root->GetComponent<Canvas>()->Size();
    EXPECT_FLOAT_EQ(size.x, 720);
    EXPECT_FLOAT_EQ(size.y, 1600);
    Services::Reset();
}

TEST(UiLayout, CanvasScalerMixesWidthAndHeightRatios) {
    CanvasScaler s;
    s.referenceResolution = {720, 1280};
    const std::tuple<float, Vec2, float> cases[] = {{0, {1440, 2560}, 2},
                                                    {1, {1080, 1280}, 1},
                                                    {0, {1080, 1280}, 1.5f},
                                                    {0.5f, {1440, 1280}, std::sqrt(2.0f)}};
    for (auto& [match, screen, factor] : cases) {
        s.matchWidthOrHeight = match;
        EXPECT_NEAR(s.ScaleFactor(screen), factor, 1e-4) << match;
    }
    s.uiScaleMode = CanvasScaler::ConstantPixelSize;
    EXPECT_EQ(s.ScaleFactor({1440, 2560}), 1);
}

TEST(UiButton, ClicksOnlyWhenInteractableActiveAndNotBlockedByAGroup) {
    Engine engine;
    Node* dialog = engine.CreateNode("Dialog");
    auto* group = dialog->AddComponent<CanvasGroup>();
    Node* node = engine.CreateNode("btn_left", dialog);
    auto* button = node->AddComponent<Button>();
    int clicks = 0;
    auto id = button->onClick.AddListener([&] { ++clicks; });
    EXPECT_TRUE(button->Click());
    button->interactable = false;
    EXPECT_FALSE(button->Click());
    button->interactable = true;
    group->interactable = false;
    EXPECT_FALSE(button->Click());
    group->interactable = true;
    node->SetActive(false);
    EXPECT_FALSE(button->Click());
    node->SetActive(true);
    button->onClick.RemoveListener(id);
    EXPECT_TRUE(button->Click());
    EXPECT_EQ(clicks, 1);

    // Replacing the listeners, as the message box does.
    button->onClick.AddListener([&] { clicks += 10; });
    button->onClick.RemoveAllListeners();
    button->onClick.AddListener([&] { clicks += 100; });
    button->Click();
    EXPECT_EQ(clicks, 101);
}

TEST(UiInputField, LimitsFiltersMasksAndReportsEdits) {
    Engine engine;
    Node* n = engine.CreateNode("m_Input");
    auto* shown = engine.CreateNode("Text", n)->AddComponent<Text>();
    auto* hint = engine.CreateNode("Placeholder", n)->AddComponent<Text>();
    auto* field = n->AddComponent<InputField>();
    field->textComponent = shown;
    field->placeholder = hint;
    std::vector<std::string> changes, ends;
    field->onValueChanged.AddListener([&](const std::string& t) { changes.push_back(t); });
    field->onEndEdit.AddListener([&](const std::string& t) { ends.push_back(t); });

    field->characterLimit = 5;
    field->SetText("héllo world");
    EXPECT_EQ(field->text(), "héllo") << "the limit counts characters, not bytes";
    EXPECT_EQ(shown->text, "héllo");
    EXPECT_FALSE(hint->enabled());
    field->SetText("héllo");  // unchanged: no event
    field->EndEdit();
    EXPECT_EQ(changes, (std::vector<std::string>{"héllo"}));
    EXPECT_EQ(ends, (std::vector<std::string>{"héllo"}));

    field->characterLimit = 0;
    field->contentType = InputField::IntegerNumber;
    field->SetText("");
    EXPECT_TRUE(hint->enabled());
    field->Type("-12a-3");
    EXPECT_EQ(field->text(), "-123");

    field->contentType = InputField::Password;
    field->SetText("pässword");
    EXPECT_EQ(shown->text, "********");
}

TEST(UiTemplates, LoadUiComponentsWithTheirReferences) {
    auto root = SceneLoader::ParseTemplate(R"({ "root": { "name": "UI_PageLogin", "components": [
        { "type": "Canvas", "fields": { "sortingOrder": 3 } },
        { "type": "CanvasScaler", "fields": { "referenceResolution": [720, 1280], "matchWidthOrHeight": 1 } } ],
      "children": [ { "name": "m_Input", "components": [
          { "type": "RectTransform", "fields": { "sizeDelta": [300, 60] } },
          { "type": "InputField", "fields": { "textComponent": { "path": "UI_PageLogin/m_Input/Text" }, "text": "device-id", "characterLimit": 64 } } ],
        "children": [ { "name": "Text", "components": [ { "type": "Text", "fields": { "fontSize": 24, "color": [0, 0, 0, 1] } } ] } ] },
        { "name": "btn", "components": [ { "type": "Image", "fields": { "color": [1, 0.5, 0, 1] } }, { "type": "Button" } ] } ] } })",
                                           "UI_PageLogin.prefab");
    ASSERT_NE(root, nullptr);
    Engine engine;
    Node* page = engine.Instantiate(*root);
    auto* field = page->Find("m_Input")->GetComponent<InputField>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "device-id");
    EXPECT_EQ(page->Find("m_Input/Text")->GetComponent<Text>()->text, "device-id");
    EXPECT_EQ(page->GetComponent<CanvasScaler>()->matchWidthOrHeight, 1);
    EXPECT_EQ(page->Find("btn")->GetComponent<Graphic>()->color, (Color{1, 0.5f, 0, 1}));
    EXPECT_NE(page->Find("btn")->GetComponent<Selectable>(), nullptr);
    EXPECT_NE(page->GetComponentByTypeName("Canvas"), nullptr);
    EXPECT_EQ(page->Find("btn")->GetComponentByTypeName("Graphic"), page->Find("btn")->GetComponent<Image>());
}

}  // namespace
}  // namespace cove
