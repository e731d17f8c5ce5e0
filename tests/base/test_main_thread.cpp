#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/main_thread.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

class MainThreadQueue : public ::testing::Test {
protected:
    void SetUp() override { main_thread::Drain(); }
    void TearDown() override { main_thread::Drain(); }
};

TEST_F(MainThreadQueue, RunsWhatWasPostedInOrderOncePerDrain) {
    std::vector<int> ran;
    for (int i : {1, 2, 3}) main_thread::Post([&ran, i] { ran.push_back(i); });
    EXPECT_TRUE(ran.empty()) << "nothing runs before the drain";
    EXPECT_EQ(main_thread::Drain(), 3u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(main_thread::Drain(), 0u);
}

TEST_F(MainThreadQueue, WorkPostedWhileDrainingWaitsForTheNextDrain) {
    int runs = 0;
    std::function<void()> again = [&] {
        if (++runs < 2) main_thread::Post(again);
    };
    main_thread::Post(again);
    EXPECT_EQ(main_thread::Drain(), 1u);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(main_thread::Pending(), 1u);
    EXPECT_EQ(main_thread::Drain(), 1u);
    EXPECT_EQ(runs, 2);
}

TEST_F(MainThreadQueue, AThrowingClosureIsLoggedAndTheRestStillRun) {
    test::ConsoleCapture console;
    bool after = false;
    main_thread::Post([] { throw std::runtime_error("broken"); });
    main_thread::Post([&] { after = true; });
    main_thread::Post({});  // an empty closure is not queued
    EXPECT_EQ(main_thread::Drain(), 2u);
    EXPECT_TRUE(after);
    EXPECT_TRUE(console.Contains("###### main thread work: broken"));
}

}  // namespace
}  // namespace cove
