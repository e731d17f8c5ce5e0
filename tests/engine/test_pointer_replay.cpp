#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/pointer_replay.h"
#include "engine/ui.h"
#include "platform/fake_app_services.h"
#include "platform/services.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

using Kind = PointerReplayEvent::Kind;

TEST(PointerReplayParse, ReadsFramesEventsPointersPositionsAndNodes) {
    std::vector<PointerReplayEvent> events;
    std::string error;
    ASSERT_TRUE(
        PointerReplay::Parse("# a comment line\n"
                             "3 click Canvas/Login/btn ok   # a path with a space\n"
                             "\n"
                             "  5\tdown   540 960.5\r\n"
                             "5 move:2 -1e1 3\n"
                             "7 up:0 btn_ok",
                             "r.txt", events, error))
        << error;
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].frame, 3);
    EXPECT_EQ(events[0].kind, Kind::Click);
    EXPECT_EQ(events[0].node, "Canvas/Login/btn ok");
    EXPECT_FALSE(events[0].position);
    EXPECT_EQ(events[0].line, 2);
    EXPECT_EQ(events[1].kind, Kind::Down);
    EXPECT_EQ(events[1].position, (Vec2{540, 960.5f}));
    EXPECT_EQ(events[2].pointerId, 2);
    EXPECT_EQ(events[2].position, (Vec2{-10, 3}));
    EXPECT_EQ(events[3].kind, Kind::Up);
    EXPECT_EQ(events[3].node, "btn_ok");
    EXPECT_TRUE(PointerReplay::Parse("", "empty", events, error));
    EXPECT_TRUE(events.empty());
}

TEST(PointerReplayParse, NamesTheLineOfAFault) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"x click a", "r:1: the frame must be a whole number from 1, not 'x'"},
        {"0 click a", "r:1: the frame must be a whole number from 1"},
        {"2 click a\n1 click a", "r:2: frame 1 comes after a later frame"},
        {"1 press a", "r:1: unknown event 'press'"},
        {"1 click:x a", "r:1: the pointer after ':' must be a whole number"},
        {"1 click:-1 a", "r:1: the pointer after ':' must be a whole number"},
        {"1 click", "r:1: no position or node after 'click'"},
        {"\n\n1 click   # nothing but a comment", "r:3: no position or node"},
    };
    for (const Case& c : cases) {
        std::vector<PointerReplayEvent> events;
        std::string error;
        EXPECT_FALSE(PointerReplay::Parse(c.text, "r", events, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
        EXPECT_TRUE(events.empty());
    }
}

// A full-screen canvas on a 1080 x 1920 screen with two buttons.
class PointerReplayRun : public ::testing::Test {
protected:
    void SetUp() override {
        Services::SetApp(std::make_shared<FakeAppServices>());
        canvas = engine.CreateNode("Canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        ok = AddButton("btn_ok", {0, 0});
        AddButton("btn_back", {0, -400});
    }
    void TearDown() override { Services::Reset(); }

    Node* AddButton(const std::string& name, Vec2 at) {
        Node* node = engine.CreateNode(name, canvas);
        auto* rt = node->AddComponent<RectTransform>();
        rt->anchoredPosition = at;
        rt->sizeDelta = {200, 80};
        node->AddComponent<Image>();
        node->AddComponent<Button>()->onClick.AddListener([this, node] {
            clicks.push_back(node->name() + "@" + std::to_string(engine.Time().frameCount));
        });
        return node;
    }
    PointerReplay* Play(const std::string& text) {
        std::vector<PointerReplayEvent> events;
        std::string error;
        EXPECT_TRUE(PointerReplay::Parse(text, "test.replay", events, error)) << error;
        return PointerReplay::Install(engine, std::move(events), "test.replay");
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Step(1.0 / 60);
    }

    test::ConsoleCapture console;
    Engine engine;
    Node* canvas = nullptr;
    Node* ok = nullptr;
    std::vector<std::string> clicks;
};

TEST_F(PointerReplayRun, SendsEachFramesEventsByPathNameOrPosition) {
    PointerReplay* replay = Play(
        "2 click Canvas/btn_ok\n"
        "3 click btn_back\n"
        "4 down 540 960\n"
        "5 up 540 960\n"
        "5 click 10 10\n");
    Frames(1);
    EXPECT_TRUE(clicks.empty());
    Frames(4);
    EXPECT_EQ((std::vector<std::string>{"btn_ok@2", "btn_back@3", "btn_ok@5"}), clicks);
    EXPECT_EQ(replay->Played(), 5u);
    EXPECT_TRUE(console.Contains("****** pointer replay: click Canvas/btn_ok at (540, 960)"));
    EXPECT_TRUE(console.Contains("****** pointer replay: down pointer 0 at (540, 960)"));
}

TEST_F(PointerReplayRun, AMissingNodeIsSkippedWithAnErrorAndTheRestPlays) {
    ok->SetActive(false);
    Play("1 click btn_ok\n1 click Canvas/nope\n2 click btn_back");
    Frames(2);
    EXPECT_EQ((std::vector<std::string>{"btn_back@2"}), clicks);
    EXPECT_TRUE(console.Contains("###### pointer replay: test.replay:1: no active node 'btn_ok'"));
    EXPECT_TRUE(console.Contains("test.replay:2: no active node 'Canvas/nope'"));
}

TEST_F(PointerReplayRun, ReplayAndCodeShareOnePointerSoAPressMeetsItsRelease) {
    Play("1 move btn_ok\n2 down btn_ok");
    Frames(1);
    EXPECT_FALSE(engine.Events().IsPressed(0)) << "a pointer that only moved is not pressed";
    EXPECT_TRUE(engine.Events().IsPointerOverUI(0));
    Frames(1);
    EXPECT_TRUE(engine.Events().IsPressed(0));
    engine.Events().PointerUp(0, *engine.Events().ScreenCentre(*ok));
    EXPECT_EQ((std::vector<std::string>{"btn_ok@2"}), clicks);
    EXPECT_FALSE(engine.Events().IsPressed(0));
}

TEST_F(PointerReplayRun, APressOnACoveredNodeGoesToTheCover) {
    Node* cover = engine.CreateNode("Cover", canvas);
    auto* rt = cover->AddComponent<RectTransform>();
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    rt->sizeDelta = {0, 0};
    cover->AddComponent<Image>();
    Play("1 click btn_ok");
    Frames(1);
    EXPECT_TRUE(clicks.empty());
    EXPECT_EQ(engine.Events().ClickNode(0, *cover), (Vec2{540, 960}));
    EXPECT_EQ(engine.Events().ClickNode(0, *engine.CreateNode("NoRect")), std::nullopt);
}

TEST_F(PointerReplayRun, InstallReadsTheFileAndRefusesAWrongOne) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "good.replay", "1 click btn_ok\n");
    test::WriteFileBytes(dir / "bad.replay", "1 click btn_ok\nsoon click btn_ok\n");
    std::string error;
    EXPECT_TRUE(PointerReplay::Install(engine, (dir / "good.replay").string(), error)) << error;
    EXPECT_FALSE(PointerReplay::Install(engine, (dir / "bad.replay").string(), error));
    EXPECT_EQ(error,
              (dir / "bad.replay").string() + ":2: the frame must be a whole number from 1, not 'soon'");
    EXPECT_FALSE(PointerReplay::Install(engine, (dir / "none.replay").string(), error));
    EXPECT_NE(error.find("cannot read the replay file"), std::string::npos);
    Frames(1);
    EXPECT_EQ((std::vector<std::string>{"btn_ok@1"}), clicks) << "only the good replay plays";
    EXPECT_TRUE(engine.FindNode("PointerReplay"));
    EXPECT_TRUE(engine.IsKeptAcrossScenes(engine.FindNode("PointerReplay")));
}

}  // namespace
}  // namespace cove
