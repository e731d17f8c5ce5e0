#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/texture.h"
#include "engine/touch_input.h"
#include "engine/ui.h"
#include "platform/fake_app_services.h"
#include "platform/services.h"
#include "tests/support/test_support.h"
#include "widgets/touch_mono.h"

namespace cove {
namespace {

constexpr double kFrame = 1.0 / 60;

struct Call {
    std::string kind;  // "begin", "move", "end"
    int count;
    int simulated;
    std::vector<Vec2> positions;
};

class TouchMonoTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto app = std::make_shared<FakeAppServices>();
        app->screenWidth = 720;
        app->screenHeight = 1280;
        Services::SetApp(app);
        canvas = engine.CreateNode("Canvas");
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<RectTransform>();
        touch = TouchMono::Instance();
        touch->m_FunTouchBegin = [this](const TouchMono::Positions& p, int n, int sim) {
            calls.push_back({"begin", n, sim, p});
        };
        touch->m_FunTouchMove = [this](const TouchMono::Positions& p, int n) {
            calls.push_back({"move", n, 0, p});
        };
        touch->m_FunTouchEnd = [this](const TouchMono::Positions& p, int n) {
            calls.push_back({"end", n, 0, p});
        };
    }
    void TearDown() override { Services::Reset(); }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Step(kFrame);
    }
    int Count(const std::string& kind) const {
        int n = 0;
        for (const Call& c : calls) n += c.kind == kind;
        return n;
    }
    Node* Box(const char* name, Vec2 size) {
        Node* n = engine.CreateNode(name, canvas);
        n->AddComponent<RectTransform>()->sizeDelta = size;
        n->AddComponent<Image>();
        return n;
    }

    test::ConsoleCapture console;
    Engine engine;
    Node* canvas = nullptr;
    TouchMono* touch = nullptr;
    std::vector<Call> calls;
};

TEST_F(TouchMonoTest, IsTheOneInstanceUnderManagers) {
    EXPECT_EQ(TouchMono::Instance(), touch);
    EXPECT_EQ(touch->node()->name(), "TouchMono");
    ASSERT_NE(touch->node()->parent(), nullptr);
    EXPECT_EQ(touch->node()->parent()->name(), "Managers");
    touch->Init();
    EXPECT_TRUE(console.Contains("****** TouchMono Win"));
}

TEST_F(TouchMonoTest, AHeldFingerGivesOneBeginAboutTwentyFiveMovesASecondAndOneEnd) {
    touch->SetEnable(1);
    Frames(10);
    EXPECT_TRUE(calls.empty()) << "no touches, no callbacks";
    engine.Events().PointerDown(0, {100, 200});
    Frames(2);
    ASSERT_EQ(Count("begin"), 1);
    EXPECT_EQ(calls[0].count, 1);
    EXPECT_EQ(calls[0].simulated, 0);
    EXPECT_EQ(calls[0].positions[0], (Vec2{100, 200}));
    calls.clear();
    Frames(60);  // one second held
    EXPECT_GE(Count("move"), 24);
    EXPECT_LE(Count("move"), 26);
    EXPECT_EQ(Count("move"), static_cast<int>(calls.size()));
    engine.Events().PointerMove(0, {300, 400});
    engine.Events().PointerUp(0, {300, 400});
    calls.clear();
    Frames(10);
    ASSERT_EQ(Count("end"), 1);
    const Call& end = calls.back();
    EXPECT_EQ(end.count, 1);
    EXPECT_EQ(end.positions[0], (Vec2{300, 400})) << "where the finger was last seen";
    calls.clear();
    Frames(30);
    EXPECT_TRUE(calls.empty());
}

TEST_F(TouchMonoTest, TwoFingersWithinOnePeriodAreOneBeginAndLiftingOneIsAnEndWithTheOldCount) {
    touch->SetEnable(1);
    Frames(3);
    engine.Events().PointerDown(0, {10, 20});
    engine.Events().PointerDown(1, {30, 40});
    Frames(4);
    ASSERT_EQ(Count("begin"), 1);
    EXPECT_EQ(calls[0].count, 2);
    engine.Events().PointerMove(1, {35, 45});
    Frames(3);
    engine.Events().PointerUp(0, {11, 21});
    engine.Events().PointerMove(1, {50, 60});
    Frames(6);
    ASSERT_EQ(Count("end"), 1);
    size_t at = 0;
    while (calls[at].kind != "end") ++at;
    ASSERT_GE(at, 1u);
    const Call& end = calls[at];
    const Call& before = calls[at - 1];
    EXPECT_EQ(before.kind, "move");
    EXPECT_EQ(end.count, 2);
    EXPECT_EQ(end.positions[0], (Vec2{50, 60})) << "the finger now at index 0, live";
    EXPECT_EQ(end.positions[1], before.positions[1]) << "index 1 as remembered at the sample before";
}

TEST_F(TouchMonoTest, SwitchingOnTwiceOrOffAndOnBeforeTheSamplerWakesRunsOneSampler) {
    struct Case {
        const char* what;
        std::vector<int> states;
    };
    for (const Case& c : {Case{"on twice", {1, 1}}, Case{"off and on", {1, 0, 1}}, Case{"once", {1}}}) {
        SCOPED_TRACE(c.what);
        touch->SetEnable(0);
        Frames(10);  // any sampler left sees 0 and ends
        EXPECT_FALSE(touch->SamplerRunning());
        engine.Events().PointerDown(0, {5, 5});
        for (int s : c.states) touch->SetEnable(s);
        EXPECT_TRUE(touch->SamplerRunning());
        Frames(3);
        calls.clear();
        Frames(60);
        // Two samplers would report every touch twice: about 50 a second.
        EXPECT_GE(Count("move"), 24);
        EXPECT_LE(Count("move"), 26);
        engine.Events().PointerUp(0, {5, 5});
        Frames(6);
    }
}

TEST_F(TouchMonoTest, ARaisedMaximumGrowsThePositionBuffer) {
    touch->TOUCH_POINT_MAX = 5;
    touch->SetEnable(1);
    for (int i = 0; i < 4; ++i) engine.Events().PointerDown(i, {10.0f * i, 1});
    Frames(4);
    ASSERT_EQ(Count("begin"), 1);
    EXPECT_EQ(calls[0].count, 4);
    ASSERT_GE(calls[0].positions.size(), 5u);
    EXPECT_EQ(calls[0].positions[3], (Vec2{30, 1}));
    EXPECT_EQ(touch->GetTouchPos(4), (Vec2{})) << "remembered, never written";
}

TEST_F(TouchMonoTest, AThirdFingerCountsButIsNotRememberedAndItsEndWarns) {
    touch->SetEnable(1);
    for (int i = 0; i < 3; ++i) engine.Events().PointerDown(i, {1.0f + i, 1});
    Frames(4);
    EXPECT_EQ(calls.at(0).count, 3);
    EXPECT_EQ(calls.at(0).positions.size(), 2u);
    EXPECT_EQ(touch->GetTouchPos(2), (Vec2{3, 1})) << "live";
    engine.Events().PointerUp(2, {3, 1});
    Frames(6);
    EXPECT_TRUE(console.Contains("****** GetTouchPos: 2"));
    EXPECT_EQ(touch->GetTouchPos(-1), (Vec2{}));
    EXPECT_TRUE(console.Contains("****** GetTouchPos: -1"));
}

TEST_F(TouchMonoTest, ALockSkipsSamplesAndAFingerLiftedMeanwhileEndsAtTheNextSample) {
    touch->SetEnable(1);
    engine.Events().PointerDown(0, {1, 1});
    Frames(4);
    touch->SetLock(1);
    calls.clear();
    engine.Events().PointerUp(0, {1, 1});
    Frames(20);
    EXPECT_TRUE(calls.empty());
    touch->SetLock(0);
    Frames(4);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, "end");
}

TEST_F(TouchMonoTest, WithoutTouchSupportNothingComesFromRealInput) {
    engine.Touches().touchSupported = false;
    touch->SetEnable(1);
    engine.Events().PointerDown(0, {1, 1});
    Frames(10);
    EXPECT_TRUE(calls.empty());
    float x = 1, y = 1;
    touch->GetTouchXY(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST_F(TouchMonoTest, ACallbackErrorIsLoggedAndTheSampleCompletes) {
    touch->m_FunTouchBegin = [](const TouchMono::Positions&, int, int) { throw std::runtime_error("boom"); };
    engine.Events().PointerDown(0, {1, 1});
    engine.Step(kFrame);
    EXPECT_EQ(touch->UpdateTouchState(), 1);
    EXPECT_TRUE(console.Contains("###### TouchedEvent: boom"));
    EXPECT_EQ(touch->m_LastTouchCount, 1);
}

TEST_F(TouchMonoTest, SimulatedTouchGoesToTheUiOrToTheCallbacksAndSaysWhich) {
    int clicks = 0;
    Node* button = Box("btn", {200, 200});
    button->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
    Node* label = Box("label", {100, 100});  // above the button, takes no clicks
    label->SetParent(button, false);
    Node* plain = Box("plain", {50, 50});
    plain->GetComponent<RectTransform>()->anchoredPosition = {300, 0};
    Node* guide = Box(TouchMono::kGuideNodeName, {720, 1280});

    struct Case {
        const char* what;
        Vec2 at;
        bool guideOn;
        int result;
        int clicks;
        int callbacks;
    };
    const Case cases[] = {
        {"the guide alone is passed through to the callbacks", {10, 10}, true, 2, 0, 2},
        {"nothing under the point", {10, 10}, false, 2, 0, 2},
        {"through the guide to the label's button", {360, 640}, true, 1, 1, 0},
        {"the button without the guide", {360, 640}, false, 1, 1, 0},
        {"hits that take no click", {660, 640}, true, TouchMono::kSimulationUnhandled, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        guide->SetActive(c.guideOn);
        calls.clear();
        clicks = 0;
        EXPECT_EQ(touch->SimulationTouch(c.at.x, c.at.y), c.result);
        EXPECT_EQ(clicks, c.clicks);
        ASSERT_EQ(static_cast<int>(calls.size()), c.callbacks);
        if (c.callbacks) {
            EXPECT_EQ(calls[0].kind, "begin");
            EXPECT_EQ(calls[0].simulated, 1);
            EXPECT_EQ(calls[1].kind, "end");
            for (const Call& call : calls) {
                EXPECT_EQ(call.count, 1);
                EXPECT_EQ(call.positions, (std::vector<Vec2>{c.at}));
            }
        }
    }
    EXPECT_TRUE(console.Contains("***** OnSimulationTouch 10 , 10"));
}

// Records the events sent to its node.
class Recorder : public Component,
                 public PointerDownHandler,
                 public PointerUpHandler,
                 public SubmitHandler,
                 public PointerClickHandler {
    COVE_COMPONENT(Recorder)
public:
    std::vector<std::string>* log = nullptr;
    void OnPointerDown(const PointerEvent&) override { log->push_back("down"); }
    void OnPointerUp(const PointerEvent&) override { log->push_back("up"); }
    void OnSubmit(const PointerEvent&) override { log->push_back("submit"); }
    void OnPointerClick(const PointerEvent&) override { log->push_back("click"); }
};
COVE_REGISTER_PROGRAM_COMPONENT(Recorder) {}

TEST_F(TouchMonoTest, TheClickSequenceSendsDownUpSubmitAndClickInOrder) {
    std::vector<std::string> log;
    Node* button = Box("btn", {100, 100});
    button->AddComponent<Recorder>()->log = &log;
    button->AddComponent<Button>()->onClick.AddListener([&] { log.push_back("onClick"); });
    EXPECT_TRUE(touch->OnEventExecute(button));
    EXPECT_EQ(log, (std::vector<std::string>{"down", "up", "submit", "click", "onClick"}));
    Node* image = Box("image", {10, 10});
    EXPECT_FALSE(touch->OnEventExecute(image));
    EXPECT_FALSE(touch->OnEventExecute(nullptr));
}

std::string EncodePng(int w, int h, const std::vector<uint8_t>& rgba) {
    std::string out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<char*>(data), size);
        },
        &out, w, h, 4, rgba.data(), w * 4);
    return out;
}

TEST(TouchImgOffset, TellsOpaqueFromClearPixelsOfADecodedPicture) {
    // 4 x 4, opaque in the top-left quadrant only (rows run top to bottom).
    std::vector<uint8_t> rgba(4 * 4 * 4, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) rgba[static_cast<size_t>((y * 4 + x) * 4 + 3)] = 255;
    auto texture = Texture::Decode(EncodePng(4, 4, rgba), "quadrant");
    ASSERT_NE(texture, nullptr);
    struct Case {
        Vec2 offset;
        bool opaque;
    };
    const Case cases[] = {
        {{-0.25f, 0.25f}, true},    // top left: the offset is up from the centre
        {{-0.4f, 0.4f}, true},      // near the corner
        {{0.25f, 0.25f}, false},    // top right
        {{-0.25f, -0.25f}, false},  // bottom left
        {{0, 0}, false},            // the centre blends one opaque pixel of four
        {{-0.25f, 0.0f}, false},    // on the quadrant's edge: half
        {{-0.25f, 0.1f}, true},     // just inside
        {{-0.6f, 0.25f}, false},    // left of the picture
        {{-0.25f, 0.6f}, false},    // above it
    };
    for (const Case& c : cases)
        EXPECT_EQ(TouchMono::TouchImgOffset(texture.get(), c.offset), c.opaque)
            << "offset " << c.offset.x << ", " << c.offset.y;
    EXPECT_FALSE(TouchMono::TouchImgOffset(nullptr, {}));
}

}  // namespace
}  // namespace cove
