#include <gtest/gtest.h>

#include <map>
#include <regex>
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
    const std::regex entry(R"(thread (\d+) entry (\d+)\nINFO [^\n]+\n\r\n)");
    std::map<int, int> nextOfThread;
    int count = 0;
    for (std::sregex_iterator it(record.begin(), record.end(), entry), end; it != end; ++it) {
        const int t = std::stoi((*it)[1]), i = std::stoi((*it)[2]);
        EXPECT_EQ(i, nextOfThread[t]++) << "thread " << t;
        ++count;
    }
    EXPECT_EQ(count, kThreads * kEntries);
    EXPECT_EQ(console.Messages(ConsoleMessageType::Log).size(), static_cast<size_t>(kThreads * kEntries + 1));
}

}  // namespace
}  // namespace cove
