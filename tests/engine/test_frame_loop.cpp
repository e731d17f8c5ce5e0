#include <gtest/gtest.h>

#include <limits>

#include "tests/engine/probe.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

using test::Counter;

struct FixedCase {
    double frameTime;
    int frames;
    std::vector<int> stepsPerFrame;
};

class FixedSteps : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedSteps, AccumulateFrameTimeIntoWholeSteps) {
    const FixedCase& c = GetParam();
    Engine engine;
    Counter* counter = engine.CreateNode("n")->AddComponent<Counter>();
    std::vector<int> steps;
    int before = 0;
    for (int i = 0; i < c.frames; ++i) {
        engine.Step(c.frameTime);
        steps.push_back(counter->fixedUpdates - before);
        EXPECT_EQ(engine.Time().fixedStepsThisFrame, counter->fixedUpdates - before);
        before = counter->fixedUpdates;
    }
    EXPECT_EQ(steps, c.stepsPerFrame);
}

INSTANTIATE_TEST_SUITE_P(FrameTimes, FixedSteps,
                         ::testing::Values(FixedCase{0.02, 3, {1, 1, 1}},     // one step per frame
                                           FixedCase{0.01, 4, {0, 1, 0, 1}},  // every other frame
                                           FixedCase{0.05, 4, {2, 3, 2, 3}},  // 2.5 steps per frame
                                           FixedCase{1.0 / 60, 6, {0, 1, 1, 1, 1, 1}},
                                           FixedCase{2.0, 2, {16, 17}}));  // clipped to 1/3 s per frame

TEST(FrameLoop, PublishesFrameTimes) {
    Engine engine;
    engine.SetTimeScale(0.5);
    engine.Step(0.1);
    engine.Step(0.3);
    const FrameTime& t = engine.Time();
    EXPECT_EQ(t.frameCount, 2);
    EXPECT_DOUBLE_EQ(t.unscaledDeltaTime, 0.3);
    EXPECT_DOUBLE_EQ(t.deltaTime, 0.15);
    EXPECT_DOUBLE_EQ(t.time, 0.2);
    EXPECT_DOUBLE_EQ(t.unscaledTime, 0.4);
    EXPECT_DOUBLE_EQ(t.realtimeSinceStartup, 0.4);
    EXPECT_DOUBLE_EQ(t.fixedDeltaTime, 0.02);
}

TEST(FrameLoop, ClockSettingsThatWouldNeverEndAFrameAreRefused) {
    Engine engine;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double bad : {1e-300, 0.0, -1.0, inf, nan}) EXPECT_FALSE(engine.SetFixedDeltaTime(bad)) << bad;
    for (double bad : {inf, nan, 101.0}) EXPECT_FALSE(engine.SetTimeScale(bad)) << bad;
    for (double bad : {inf, nan, 0.0}) EXPECT_FALSE(engine.SetMaximumDeltaTime(bad)) << bad;
    EXPECT_TRUE(engine.SetTimeScale(-1)) << "a negative scale stands time still";
    EXPECT_EQ(engine.Time().timeScale, 0);
    EXPECT_TRUE(engine.SetTimeScale(100));
    EXPECT_TRUE(engine.SetFixedDeltaTime(Engine::kMinFixedDeltaTime));
    engine.Step(1.0 / 60);
    EXPECT_NEAR(engine.Time().fixedStepsThisFrame, 100.0 / 60 / Engine::kMinFixedDeltaTime, 1);
}

TEST(FrameLoop, FastRunStopsAtTheFrameLimitOrOnQuit) {
    Engine engine;
    engine.SetFastMode(true);
    engine.SetTargetFrameRate(50);
    Counter* counter = engine.CreateNode("n")->AddComponent<Counter>();
    EXPECT_EQ(engine.Run(5), 0);
    EXPECT_EQ(counter->updates, 5);
    EXPECT_DOUBLE_EQ(engine.Time().unscaledDeltaTime, 0.02);

    Engine other;
    other.SetFastMode(true);
    auto* probe = other.CreateNode("q")->AddComponent<test::Probe>();
    probe->onUpdate = [&](test::Probe&) {
        if (other.Time().frameCount == 3) other.Quit(7);
    };
    EXPECT_EQ(other.Run(100), 7);
    EXPECT_EQ(other.Time().frameCount, 3);
}

// ---------------------------------------------------------------- tasks

class Stepper : public Component {
    COVE_COMPONENT(Stepper)
public:
    std::vector<std::string> marks;
    bool ready = false;

    Task Frames() {
        marks.push_back("begin");
        co_await WaitFrames{2};
        marks.push_back("after2frames");
        co_await NextFrame{};
        marks.push_back("after1frame");
    }
    Task Seconds() {
        co_await WaitSeconds{0.1};
        marks.push_back("after0.1s");
    }
    Task Condition() {
        co_await WaitUntil{[this] { return ready; }};
        marks.push_back("ready");
    }
};
COVE_REGISTER_PROGRAM_COMPONENT(Stepper) {}

TEST(FrameTasks, WaitForFramesSecondsAndConditions) {
    Engine engine;
    Stepper* s = engine.CreateNode("n")->AddComponent<Stepper>();
    s->StartTask(s->Frames());
    s->StartTask(s->Seconds());
    s->StartTask(s->Condition());
    EXPECT_EQ(s->marks, (std::vector<std::string>{"begin"}));

    std::vector<std::vector<std::string>> perFrame;
    for (int frame = 1; frame <= 6; ++frame) {
        if (frame == 4) s->ready = true;
        size_t before = s->marks.size();
        engine.Step(0.03);
        perFrame.emplace_back(s->marks.begin() + static_cast<long>(before), s->marks.end());
    }
    using V = std::vector<std::string>;
    EXPECT_EQ(perFrame,
              (std::vector<V>{{}, {"after2frames"}, {"after1frame"}, {"after0.1s", "ready"}, {}, {}}));
}

TEST(FrameTasks, EndWithTheirComponentOrItsNodesDeactivation) {
    Engine engine;
    Node* a = engine.CreateNode("a");
    Stepper* s = a->AddComponent<Stepper>();
    auto id = s->StartTask(s->Condition());
    ASSERT_NE(id, 0u);
    engine.Step(0.0);
    EXPECT_TRUE(engine.Tasks().IsRunning(id));
    engine.Destroy(s);
    EXPECT_TRUE(engine.Tasks().IsRunning(id)) << "Destroy waits for the end of the frame";
    engine.Step(0.0);
    EXPECT_FALSE(engine.Tasks().IsRunning(id));

    Stepper* t = engine.CreateNode("b")->AddComponent<Stepper>();
    auto id2 = t->StartTask(t->Condition());
    t->node()->SetActive(false);
    EXPECT_FALSE(engine.Tasks().IsRunning(id2));

    test::ConsoleCapture console;
    EXPECT_EQ(t->StartTask(t->Condition()), 0u);
    EXPECT_TRUE(console.Contains("is inactive; the task is not run"));
}

}  // namespace
}  // namespace cove
