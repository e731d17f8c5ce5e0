#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "engine/engine.h"
#include "engine/scene_loader.h"
#include "engine/ui.h"
#include "platform/services.h"
#include "tests/support/test_support.h"
#include "tools/cove_host/click_driver.h"
#include "tools/cove_host/host.h"

namespace cove {
namespace {

// A full-screen canvas with buttons; each press is recorded by name.
class ClickDriverTest : public ::testing::Test {
protected:
    ClickDriverTest() {
        canvas = engine.CreateNode("Canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
    }
    Button* AddButton(const std::string& name, Vec2 at) {
        Node* node = engine.CreateNode(name, canvas);
        auto* rt = node->AddComponent<RectTransform>();
        rt->anchoredPosition = at;
        rt->sizeDelta = {200, 80};
        node->AddComponent<Image>();
        auto* button = node->AddComponent<Button>();
        button->onClick.AddListener([this, node] {
            pressed.push_back(node->name() + "@" + std::to_string(engine.Time().frameCount));
        });
        return button;
    }

    test::ConsoleCapture console;
    Engine engine;
    Node* canvas = nullptr;
    std::vector<std::string> pressed;
};

TEST_F(ClickDriverTest, PressesTheFirstActiveInteractableButtonOfEachNameInOrderOnceItAppears) {
    AddButton("btn_retry", {0, -200});
    Button* hidden = AddButton("btn_login", {0, 0});
    hidden->node()->SetActive(false);
    Button* locked = AddButton("btn_login", {0, 100});
    locked->interactable = false;
    ClickDriver::Install(engine, {"btn_login", "btn_retry"});
    engine.Step(1.0 / 60);
    engine.Step(1.0 / 60);
    EXPECT_TRUE(pressed.empty()) << "btn_retry waits for btn_login";
    AddButton("btn_login", {0, 300});
    for (int i = 0; i < 4; ++i) engine.Step(1.0 / 60);
    EXPECT_EQ((std::vector<std::string>{"btn_login@3", "btn_retry@4"}), pressed);
    EXPECT_TRUE(console.Contains("****** cove-host: pressing btn_login at (540, 1260)"));
    EXPECT_TRUE(console.Contains("****** cove-host: pressing btn_retry"));
}

TEST_F(ClickDriverTest, APressGoesThroughHitTestingSoACoveringDialogTakesIt) {
    AddButton("btn_login", {0, 0});
    Node* cover = engine.CreateNode("Cover", canvas);
    auto* rt = cover->AddComponent<RectTransform>();
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    rt->sizeDelta = {0, 0};
    cover->AddComponent<Image>();
    ClickDriver::Install(engine, {"btn_login"});
    engine.Step(1.0 / 60);
    EXPECT_TRUE(pressed.empty());
    EXPECT_TRUE(console.Contains("pressing btn_login"));
}

// Opens a screen during Update, the way the shell opens the login screen
// from a download's callback; the screen fills its field in Start.
class OpensScreenOnUpdate : public Component {
    COVE_COMPONENT(OpensScreenOnUpdate)
public:
    std::function<void()> open;

protected:
    void Update() override {
        if (open) std::exchange(open, nullptr)();
    }
};
COVE_REGISTER_PROGRAM_COMPONENT(OpensScreenOnUpdate) {}

class FillsFieldOnStart : public Component {
    COVE_COMPONENT(FillsFieldOnStart)
public:
    std::string field;

protected:
    void Start() override { field = "device"; }
};
COVE_REGISTER_PROGRAM_COMPONENT(FillsFieldOnStart) {}

TEST_F(ClickDriverTest, AButtonOpenedMidFramePressesOnlyOnceItsScreenHasStarted) {
    std::string seen = "not pressed";
    auto* opener = engine.CreateNode("Opener")->AddComponent<OpensScreenOnUpdate>();
    opener->open = [&] {
        Button* button = AddButton("btn_login", {0, 0});
        auto* screen = button->node()->AddComponent<FillsFieldOnStart>();
        button->onClick.AddListener([&seen, screen] { seen = screen->field; });
    };
    ClickDriver::Install(engine, {"btn_login"});
    for (int i = 0; i < 3; ++i) engine.Step(1.0 / 60);
    EXPECT_EQ("device", seen);
}

TEST_F(ClickDriverTest, NoNamesNoDriver) {
    ClickDriver::Install(engine, {});
    EXPECT_EQ(nullptr, engine.FindNode("HostClickDriver"));
}

}  // namespace
}  // namespace cove
