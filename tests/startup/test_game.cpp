#include <gtest/gtest.h>

#include "engine/ui.h"
#include "startup/game.h"
#include "tests/assets/bundle_fixture.h"
#include "tests/startup/shell_fixture.h"
#include "widgets/image_tookit.h"
#include "widgets/ui_root.h"

namespace cove {
namespace {

using test::ShellFixture;

Text* TextAt(Node* root, const char* path) {
    Node* node = root ? root->Find(path) : nullptr;
    return node ? node->GetComponent<Text>() : nullptr;
}

TEST(GameFitResolution, KeepsTheDesignSizeOnTheMatchedAxisAndTheScreensAspect) {
    struct Case {
        const char* what;
        Vec2 design;
        int sw, sh;
        Vec2 fitted;
        float match;
    };
    const Case cases[] = {
        {"tall screen, design wider than it", {720, 1280}, 1080, 2400, {720, 1600}, 0},
        {"wide screen, design narrower than it", {1280, 720}, 2400, 1080, {1600, 720}, 1},
        {"same aspect", {720, 1280}, 720, 1280, {720, 1280}, 1},
        {"square screen", {720, 1280}, 1000, 1000, {1280, 1280}, 1},
    };
    for (const auto& c : cases) {
        Game game;
        game.Resolution = c.design;
        EXPECT_EQ(c.match, game.FitResolution(c.sw, c.sh)) << c.what;
        EXPECT_FLOAT_EQ(c.fitted.x, game.Resolution.x) << c.what;
        EXPECT_FLOAT_EQ(c.fitted.y, game.Resolution.y) << c.what;
    }
}

TEST(GameVersions, SetVerReplacesOnlyGivenTextsAndTheGroupDefaultsToZero) {
    Game game;
    EXPECT_EQ("0", game.GetGroup());
    EXPECT_FALSE(game.GetToken().has_value()) << "no token before any login";
    game.SetVer("", "25");
    EXPECT_EQ("0.0.0", game.StrVerApp);
    EXPECT_EQ("25", game.StrVerRes);
    game.SetVer("1.0.3", "");
    EXPECT_EQ("1.0.3_25_0", game.VersionLine());
    game.SetGroup("7");
    game.SetToken("T");
    EXPECT_EQ("1.0.3_25_7", game.VersionLine());
    EXPECT_EQ("T", game.GetToken());
}

class GameShell : public ::testing::Test, public ShellFixture {};

TEST_F(GameShell, TheBasePackageTemplatesHoldTheNodesTheShellNames) {
    const std::pair<const char*, std::vector<const char*>> templates[] = {
        {"Prefabs/UIRoot", {"BackgroundLayer", "NormalLayer", "TopLayer", "LockLayer", "UICamera"}},
        {"Prefabs/UI_SplashLogo", {"m_rimgBack"}},
        {"prefabs/UI_PageLogin",
         {"m_RTransLocal/m_Input", "m_RTransLocal/btn_login", "m_RTransLocal/btn_clear",
          "m_RTransSDK/m_BtnStart", "m_RTransSDK/m_BtnAccount", "m_RTransSDK/m_BtnXieyi",
          "m_RTransSDK/m_BtnYinshi", "m_ImgLoading", "m_TxtVer", "m_GoTip"}},
        {"Prefabs/UI_DialogStatic",
         {"anim/horizontal/btn_left", "anim/horizontal/btn_right", "anim/horizontal/btn_left/Text",
          "anim/horizontal/btn_right/Text", "anim/bg/txtTitle", "anim/bg/txtDes"}},
    };
    for (const auto& [name, paths] : templates) {
        const Node* root = resources->LoadTemplate(name);
        ASSERT_NE(nullptr, root) << name;
        for (const char* path : paths) EXPECT_NE(nullptr, root->Find(path)) << name << ": " << path;
    }
    EXPECT_NE(nullptr, resources->LoadTemplate("Prefabs/UIRoot")->GetComponentByTypeName("UIRoot"));
    EXPECT_NE(nullptr, resources->LoadTemplate("prefabs/UI_PageLogin")->GetComponentByTypeName("UILogin"));
    const Node* dialog = resources->LoadTemplate("Prefabs/UI_DialogStatic");
    for (const char* button : {"anim/horizontal/btn_left", "anim/horizontal/btn_right"})
        EXPECT_NE(nullptr, dialog->Find(button)->GetComponent<Button>()) << button;
    EXPECT_TRUE(console.Messages(ConsoleMessageType::Error).empty());
}

TEST_F(GameShell, InitUIHangsTheNamedRootUnderEntityAndFitsEveryScaler) {
    game->InitUI();
    auto* root = dynamic_cast<UIRoot*>(game->UIRoot());
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(entity, root->Root()->parent());
    EXPECT_EQ("UIRoot", root->Root()->name());
    EXPECT_TRUE(root->GetCapture()->Initialised());
    EXPECT_TRUE(engine->IsKeptAcrossScenes(entity));
    ASSERT_FALSE(root->UIScaler().empty());
    for (CanvasScaler* scaler : root->UIScaler()) {
        EXPECT_EQ((Vec2{720, 1600}), scaler->referenceResolution);
        EXPECT_EQ(0, scaler->matchWidthOrHeight);
    }
    for (Node* layer : {root->BackgroundLayer(), root->NormalLayer(), root->TopLayer(), root->LockLayer()}) {
        ASSERT_NE(nullptr, layer);
        EXPECT_EQ(root->Root(), layer->parent());
    }
    EXPECT_EQ(game->TopLayer(), root->TopLayer());
    Camera* camera = root->UICamera();
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ(root->Root()->FindChild("UICamera"), camera->node());
    EXPECT_FALSE(camera->enabled())
        << "the root's overlays need no camera; an enabled one would be the main camera";
}

TEST_F(GameShell, WithoutEntityOrRootTemplateTheScreensStayClosed) {
    engine->DestroyImmediate(entity);
    game->InitUI();
    EXPECT_EQ(nullptr, game->UIRoot());
    EXPECT_TRUE(console.Contains("###### Game InitUI: the scene has no node \"Entity\""));
    game->OpenUILogin();
    game->ShowMsgBox("x", 0, 1021, nullptr, nullptr);
    EXPECT_FALSE(game->m_GoLogin);
    EXPECT_FALSE(game->m_GoDialog);
}

TEST_F(GameShell, AMessageBoxWithOnlyARightButton) {
    game->InitUI();
    int pressed = 0;
    game->ShowMsgBox("text", 0, 1021, nullptr, [&] { ++pressed; });
    Node* box = game->m_GoDialog.Get();
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(game->TopLayer(), box->parent());
    EXPECT_FALSE(box->Find("anim/horizontal/btn_left")->activeSelf());
    EXPECT_TRUE(box->Find("anim/horizontal/btn_right")->activeSelf());
    EXPECT_EQ("Retry", TextAt(box, "anim/horizontal/btn_right/Text")->text);
    EXPECT_EQ("Notice", TextAt(box, "anim/bg/txtTitle")->text);
    EXPECT_EQ("text", TextAt(box, "anim/bg/txtDes")->text);
    EXPECT_TRUE(box->Find("anim/horizontal/btn_right")->GetComponent<Button>()->Click());
    EXPECT_EQ(1, pressed);
}

TEST_F(GameShell, ASecondCallReusesTheBoxAndItsActionsReplaceTheFirstOnes) {
    game->InitUI();
    std::vector<std::string> calls;
    game->ShowMsgBox(
        "one", 1020, 1021, [&] { calls.push_back("left 1"); }, [&] { calls.push_back("right 1"); });
    Node* first = game->m_GoDialog.Get();
    game->ShowMsgBox("two", 1020, 1021, nullptr, [&] { calls.push_back("right 2"); });
    EXPECT_EQ(first, game->m_GoDialog.Get());
    EXPECT_EQ(1u, game->TopLayer()->ChildCount());
    EXPECT_EQ("two", TextAt(first, "anim/bg/txtDes")->text);
    EXPECT_EQ("Quit", TextAt(first, "anim/horizontal/btn_left/Text")->text);
    first->Find("anim/horizontal/btn_left")->GetComponent<Button>()->Click();   // kept: no new action
    first->Find("anim/horizontal/btn_right")->GetComponent<Button>()->Click();  // replaced
    EXPECT_EQ((std::vector<std::string>{"left 1", "right 2"}), calls);
}

TEST_F(GameShell, ClosingTheBoxFromItsOwnButtonLetsTheNextCallBuildAFreshOne) {
    game->InitUI();
    Node* first = nullptr;
    game->ShowMsgBox("one", 0, 1021, nullptr, [&] {
        game->CloseMsgBox();
        game->ShowMsgBox("two", 0, 1021, nullptr, nullptr);
    });
    first = game->m_GoDialog.Get();
    first->Find("anim/horizontal/btn_right")->GetComponent<Button>()->Click();
    Frames();
    ASSERT_TRUE(game->m_GoDialog);
    EXPECT_NE(first, game->m_GoDialog.Get());
    EXPECT_EQ("two", TextAt(game->m_GoDialog.Get(), "anim/bg/txtDes")->text);
    EXPECT_EQ(1u, game->TopLayer()->ChildCount());
}

TEST_F(GameShell, WithoutConfiguredBackgroundsTheSplashShowsItsTemplate) {
    game->InitUI();
    EXPECT_FALSE(game->LoadBackgrounds());
    ASSERT_TRUE(game->m_Images);  // read once until the splash closes
    EXPECT_TRUE(game->LoadBackgrounds());
    game->OpenUISplashLogo();
    ASSERT_TRUE(game->m_GoLogo);
    EXPECT_EQ(game->TopLayer(), game->m_GoLogo.Get()->parent());
    game->OpenUISplashLogo();  // one splash at a time
    EXPECT_EQ(1u, game->TopLayer()->ChildCount());
    game->CloseUISplashLogo();
    EXPECT_FALSE(game->m_Images);
}

TEST_F(GameShell, AStyleOfZeroMeansNoBackgrounds) {
    AddResource("Config/global_setting.bytes", R"([{"id": 400201, "value": "0"}])");
    game->InitUI();
    EXPECT_FALSE(game->LoadBackgrounds());
    EXPECT_EQ(0, game->m_Images->GetCount());
}

TEST_F(GameShell, ConfiguredBackgroundsReachTheSplashAndCoverTheScreen) {
    AddResource("Config/global_setting.bytes", R"([{"id": 400201, "value": "7"}])");
    AddResource("Config/loading_style.bytes",
                R"([{"id": "7", "img_count": 2, "name_0": "m_rimgBack", "inf_0": "0|bg.png|1080,1920",
                     "name_1": "missing", "inf_1": "0|missing.png|1,1"}])");
    AddPersistent("my_data/bg.png", test::MakePng(4, 4, 0xff0000ff));
    game->InitUI();  // the screen makes the reference 720 x 1600
    game->OpenUISplashLogo();
    EXPECT_EQ(1, game->m_Images->GetCount());
    Node* back = game->m_GoLogo.Get()->FindChild("m_rimgBack");
    ASSERT_NE(nullptr, back->GetComponent<RawImage>()->texture);
    EXPECT_EQ("m_rimgBack", back->GetComponent<RawImage>()->texture->name());
    // The template's 720 x 1280 picture is narrower than 720 x 1600: full height.
    EXPECT_EQ((Vec2{900, 1600}), back->GetComponent<RectTransform>()->sizeDelta);
}

TEST_F(GameShell, LoginThenUpdateScreenReplaceEachOther) {
    AddResource("Prefabs/UI_VersionUpdate.prefab", test::StubScreenTemplate("UI_VersionUpdate"));
    game->InitUI();
    game->OpenUILogin();
    ASSERT_TRUE(game->m_GoLogin) << ::testing::PrintToString(console.Messages());
    EXPECT_EQ(game->TopLayer(), game->m_GoLogin.Get()->parent());
    game->DoUpdate();
    Frames();
    EXPECT_FALSE(game->m_GoLogin);
    ASSERT_EQ(1u, game->TopLayer()->ChildCount());
    EXPECT_EQ("UI_VersionUpdate", game->TopLayer()->Child(0)->name());
    // The stub has no VersionUpdate component: the screen opens, and says so.
    EXPECT_FALSE(game->m_GoVer);
    EXPECT_TRUE(console.Contains("###### Game: no VersionUpdate in Prefabs/UI_VersionUpdate"));
    game->OpenUIVersionUpdate();  // already open
    EXPECT_EQ(1u, game->TopLayer()->ChildCount());
    game->CloseUIVersionUpdate();
    Frames();
    EXPECT_EQ(0u, game->TopLayer()->ChildCount());
}

TEST_F(GameShell, TheLoginScreenIsLocalisedWhenItOpens) {
    AddResource("prefabs/UI_PageLogin.prefab",
                R"({"root": {"name": "UI_PageLogin", "components": [{"type": "RectTransform"}],
        "children": [{"name": "Hint", "active": false, "children": [
            {"name": "Label_m_TxtAuto1022", "components": [{"type": "Text"}]}]}]}})");
    game->InitUI();
    game->OpenUILogin();
    EXPECT_EQ("Notice", TextAt(game->m_GoLogin.Get(), "Hint/Label_m_TxtAuto1022")->text);
}

}  // namespace
}  // namespace cove
