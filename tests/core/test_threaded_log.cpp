#include <gtest/gtest.h>

#include <map>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/log_man.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

// Entries logged from many threads at once all reach the buffer whole.
TEST(LogManThreads, EntriesFromManyThreadsArriveWhole) {
    test::TempDir dir;
    test::ConsoleCapture console;
    LogMan::LogWrite = true;
    LogMan::Init(dir.str());

    constexpr int kThreads = 8, kEntries = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kEntries; ++i) {
                LogMan::Info("thread " + std::to_string(t) + " entry " + std::to_string(i), false);
                if (i % 50 == 0) LogMan::ReNameLogFile("log_" + std::to_string(t), std::to_string(i));
            }
        });
    for (auto& th : threads) th.join();
    LogMan::LogWrite = false;

    const std::string record = LogMan::LogRecord();
    std::map<int, int> nextOfThread;
    int count = 0;
    // Entries end with "\n\r\n"; each is "thread T entry I\nINFO <time>".
    for (size_t at = 0, end; (end = record.find("\n\r\n", at)) != std::string::npos; at = end + 3) {
        const std::string entry = record.substr(at, end - at);
        int t = -1, i = -1, consumed = 0;
        if (std::sscanf(entry.c_str(), "thread %d entry %d\nINFO %*s %*s%n", &t, &i, &consumed) != 2) continue;
        EXPECT_EQ(static_cast<size_t>(consumed), entry.size()) << entry;
        EXPECT_EQ(i, nextOfThread[t]++) << "thread " << t;
        ++count;
    }
    EXPECT_EQ(count, kThreads * kEntries);
    EXPECT_EQ(console.Messages(ConsoleMessageType::Log).size(), static_cast<size_t>(kThreads * kEntries + 1));
}

}  // namespace
}  // namespace cove
