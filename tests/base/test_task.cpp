#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/task.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

// Steps a scheduler frame by frame with a fixed frame time.
struct HandClock {
    TaskScheduler scheduler;
    FrameClock clock;
    void Frame(double dt = 0.1) {
        clock.frame += 1;
        clock.time += dt;
        clock.realtime += dt;
        scheduler.Tick(clock);
    }
};

Task Recorder(std::vector<std::string>& log) {
    log.push_back("start");
    co_await NextFrame{};
    log.push_back("frame");
    co_await WaitFrames{2};
    log.push_back("two frames");
    co_await WaitSeconds{0.25};
    log.push_back("seconds");
}

TEST(Task, RunsToFirstWaitAtStartThenStepsPerFrame) {
    HandClock h;
    std::vector<std::string> log;
    auto id = h.scheduler.Start(Recorder(log));
    EXPECT_NE(0u, id);
    EXPECT_EQ(std::vector<std::string>{"start"}, log);
    h.Frame();
    EXPECT_EQ(2u, log.size());
    h.Frame();
    EXPECT_EQ(2u, log.size());
    h.Frame();
    EXPECT_EQ("two frames", log.back());
    h.Frame();
    h.Frame();
    EXPECT_EQ(3u, log.size());  // 0.2 s of 0.25 s
    h.Frame();
    EXPECT_EQ("seconds", log.back());
    EXPECT_FALSE(h.scheduler.IsRunning(id));
    EXPECT_EQ(0u, h.scheduler.Count());
}

TEST(Task, ZeroSecondWaitStillWaitsOneFrame) {
    HandClock h;
    int steps = 0;
    auto body = [&]() -> Task {
        ++steps;
        co_await WaitSeconds{0};
        ++steps;
    };
    h.scheduler.Start(body());
    EXPECT_EQ(1, steps);
    h.Frame(0);
    EXPECT_EQ(2, steps);
}

TEST(Task, WaitUntilChecksEachFrame) {
    HandClock h;
    bool flag = false, done = false;
    auto body = [&]() -> Task {
        co_await WaitUntil{[&] { return flag; }};
        done = true;
    };
    h.scheduler.Start(body());
    h.Frame();
    h.Frame();
    EXPECT_FALSE(done);
    flag = true;
    h.Frame();
    EXPECT_TRUE(done);
}

Task Child(int& value) {
    value = 1;
    co_await NextFrame{};
    value = 2;
}

TEST(Task, ParentWaitsForChildToFinish) {
    HandClock h;
    int value = 0;
    bool after = false;
    auto parent = [&]() -> Task {
        co_await Child(value);
        after = true;
    };
    h.scheduler.Start(parent());
    EXPECT_EQ(1, value);
    EXPECT_FALSE(after);
    h.Frame();
    EXPECT_EQ(2, value);
    EXPECT_TRUE(after);
}

TEST(Task, StopOwnedByEndsTasksOfThatOwner) {
    HandClock h;
    int mine = 0, other = 0;
    auto counter = [](int& n) -> Task {
        for (;;) {
            ++n;
            co_await NextFrame{};
        }
    };
    int ownerA = 0, ownerB = 0;
    h.scheduler.Start(counter(mine), &ownerA);
    h.scheduler.Start(counter(other), &ownerB);
    h.Frame();
    h.scheduler.StopOwnedBy(&ownerA);
    h.Frame();
    EXPECT_EQ(2, mine);
    EXPECT_EQ(3, other);
}

TEST(Task, TaskMayStopItselfWhileRunning) {
    HandClock h;
    TaskScheduler::TaskId self = 0;
    int steps = 0;
    auto body = [&]() -> Task {
        for (;;) {
            co_await NextFrame{};
            ++steps;
            h.scheduler.Stop(self);
        }
    };
    self = h.scheduler.Start(body());
    h.Frame();
    h.Frame();
    EXPECT_EQ(1, steps);
    EXPECT_EQ(0u, h.scheduler.Count());
}

TEST(Task, ExceptionEndsTheTaskAndIsReported) {
    test::ConsoleCapture capture;
    HandClock h;
    auto child = []() -> Task {
        co_await NextFrame{};
        throw std::runtime_error("boom");
    };
    auto parent = [&]() -> Task { co_await child(); };
    h.scheduler.Start(parent());
    h.Frame();
    EXPECT_EQ(0u, h.scheduler.Count());
    auto lines = capture.Messages(ConsoleMessageType::Exception);
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("boom"));
}

TEST(Task, TaskStartedDuringATickWaitsForTheNextFrame) {
    HandClock h;
    int inner = 0;
    auto innerTask = [&]() -> Task {
        co_await NextFrame{};
        ++inner;
    };
    auto starter = [&]() -> Task {
        co_await NextFrame{};
        h.scheduler.Start(innerTask());
    };
    h.scheduler.Start(starter());
    h.Frame();
    EXPECT_EQ(0, inner);
    h.Frame();
    EXPECT_EQ(1, inner);
}

}  // namespace
}  // namespace cove

namespace cove {
namespace {

// A condition that owns its state is named first, then awaited; the owned
// state must be released exactly once when the task ends early.
TEST(Task, OwningConditionIsReleasedOnceWhenTheTaskIsDestroyedWaiting) {
    auto state = std::make_shared<int>(0);
    {
        TaskScheduler scheduler;
        auto body = [](std::shared_ptr<int> s) -> Task {
            std::function<bool()> ready = [s] { return *s > 0; };
            co_await WaitUntil{ready};
        };
        scheduler.Start(body(state));
        EXPECT_EQ(1u, scheduler.Count());
    }
    EXPECT_EQ(1, state.use_count());
}

}  // namespace
}  // namespace cove
