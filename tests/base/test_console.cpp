#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/console.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

TEST(Console, FeedDeliversMessageStackAndTypeToEachSubscriber) {
    test::ConsoleCapture capture;
    Console::Log("plain");
    Console::Warning("careful");
    Console::Error("broken");
    Console::Print(ConsoleMessageType::Exception, "thrown", "at frame 1");
    auto lines = capture.Lines();
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ(ConsoleMessageType::Log, lines[0].type);
    EXPECT_EQ(ConsoleMessageType::Warning, lines[1].type);
    EXPECT_EQ(ConsoleMessageType::Error, lines[2].type);
    EXPECT_EQ("thrown", lines[3].message);
    EXPECT_EQ("at frame 1", lines[3].stackTrace);
    EXPECT_EQ(0, static_cast<int>(ConsoleMessageType::Error));
    EXPECT_EQ(4, static_cast<int>(ConsoleMessageType::Exception));
}

TEST(Console, SubscriberThatPrintsDoesNotLoopAndUnsubscribeStopsDelivery) {
    test::ConsoleCapture capture;
    int calls = 0;
    int token = Console::Subscribe([&](const std::string&, const std::string&, ConsoleMessageType) {
        ++calls;
        Console::Log("echo from subscriber");
    });
    Console::Log("first");
    Console::Unsubscribe(token);
    Console::Log("second");
    EXPECT_EQ(1, calls);
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), capture.Messages());
}

TEST(Console, AnyThreadMayPrint) {
    test::ConsoleCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 100; ++i) Console::Log("line");
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(400u, capture.Lines().size());
}

}  // namespace
}  // namespace cove
