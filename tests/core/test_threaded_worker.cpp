#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "core/thread_worker.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What the jobs of one test did, in the order they ran.
struct JobLog {
    struct Run {
        int id;
        Clock::time_point start;
        Clock::time_point end;
    };
    std::mutex mutex;
    std::vector<Run> runs;

    ThreadJob Job(int id) {
        return ThreadJob([this, id](ThreadJob&) {
            const auto start = Clock::now();
            std::this_thread::sleep_for(2ms);
            std::lock_guard lock(mutex);
            runs.push_back({id, start, Clock::now()});
        });
    }
    size_t Count() {
        std::lock_guard lock(mutex);
        return runs.size();
    }
    // Bounded wait for `n` finished jobs.
    bool WaitFor(size_t n, std::chrono::milliseconds limit = 10s) {
        const auto deadline = Clock::now() + limit;
        while (Count() < n) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
};

TEST(ThreadWorker, RunsQueuedJobsInOrderOnePauseApart) {
    JobLog log;
    ThreadWorker worker;
    for (int id = 1; id <= 3; ++id) worker.AddJob(log.Job(id));
    worker.Start();
    ASSERT_TRUE(log.WaitFor(3));

    std::lock_guard lock(log.mutex);
    ASSERT_EQ(log.runs.size(), 3u);
    for (size_t i = 0; i < log.runs.size(); ++i) EXPECT_EQ(log.runs[i].id, static_cast<int>(i) + 1);
    for (size_t i = 1; i < log.runs.size(); ++i)
        EXPECT_GE(log.runs[i].start - log.runs[i - 1].end, ThreadWorker::kJobPause) << "job " << i + 1;
}

TEST(ThreadWorker, ReportsAFailedJobAndRunsTheNext) {
    test::ConsoleCapture console;
    JobLog log;
    ThreadWorker worker(1ms);
    worker.Start();
    worker.AddJob(ThreadJob([](ThreadJob&) { throw std::runtime_error("disk on fire"); }));
    worker.AddJob(ThreadJob([](ThreadJob&) { throw 7; }));
    worker.AddJob(ThreadJob());  // no callback: dropped
    worker.AddJob(log.Job(1));
    ASSERT_TRUE(log.WaitFor(1));

    auto errors = console.Messages(ConsoleMessageType::Error);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("disk on fire"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("unknown error"), std::string::npos) << errors[1];
}

TEST(ThreadWorker, HandsTheJobItsOwnParameters) {
    ThreadWorker worker(1ms);
    worker.Start();
    std::promise<std::string> seen;
    worker.AddJob(ThreadJob(
        [&seen](ThreadJob& job) {
            seen.set_value(std::any_cast<std::string>(job.param0) + std::to_string(std::any_cast<int>(job.param1)) +
                           (job.param2.has_value() ? "+" : "-"));
        },
        std::string("slot"), 1));
    auto result = seen.get_future();
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(result.get(), "slot1-");
}

TEST(ThreadWorker, NeverRunsQueuedJobsAfterDestruction) {
    JobLog log;
    std::promise<void> started;
    auto worker = std::make_unique<ThreadWorker>(1ms);
    ThreadWorker* raw = worker.get();
    worker->AddJob(ThreadJob([&](ThreadJob&) {
        started.set_value();
        // Holds the loop until destruction has begun.
        const auto deadline = Clock::now() + 10s;
        while (raw->IsRunning() && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    }));
    for (int id = 1; id <= 3; ++id) worker->AddJob(log.Job(id));
    worker->Start();
    ASSERT_EQ(started.get_future().wait_for(10s), std::future_status::ready);
    worker.reset();
    EXPECT_EQ(log.Count(), 0u);
}

TEST(ThreadWorker, DrainRunsEveryQueuedJobWithoutPausesThenRefusesNewJobsLoudly) {
    for (bool startedBefore : {true, false}) {
        test::ConsoleCapture console;
        JobLog log;
        // A pause no drain could sit through: the drain skips it.
        ThreadWorker worker(1h);
        for (int id = 1; id <= 3; ++id) ASSERT_TRUE(worker.AddJob(log.Job(id)));
        if (startedBefore) worker.Start();
        worker.Drain();
        ASSERT_EQ(log.Count(), 3u) << "started before: " << startedBefore;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(log.runs[i].id, i + 1);
        EXPECT_FALSE(worker.IsRunning());

        EXPECT_FALSE(worker.AddJob(log.Job(4)));
        EXPECT_EQ(console.Messages(ConsoleMessageType::Error),
                  (std::vector<std::string>{"###### ThreadWorker has stopped: job refused"}));
        worker.Start();
        worker.Drain();
        EXPECT_EQ(log.Count(), 3u);
    }
}

TEST(ThreadWorker, AcceptsJobsFromManyThreadsAndRunsEachOnceInPerThreadOrder) {
    constexpr int kThreads = 4, kJobsEach = 25;
    std::mutex mutex;
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> done{0};
    ThreadWorker worker(0ms);
    worker.Start();
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back([&, t] {
            for (int i = 0; i < kJobsEach; ++i)
                worker.AddJob(ThreadJob([&, t, i](ThreadJob&) {
                    std::lock_guard lock(mutex);
                    seen[t].push_back(i);
                    ++done;
                }));
        });
    for (auto& p : producers) p.join();
    const auto deadline = Clock::now() + 10s;
    while (done < kThreads * kJobsEach && Clock::now() < deadline) std::this_thread::sleep_for(2ms);

    std::lock_guard lock(mutex);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kJobsEach)) << "thread " << t;
        for (int i = 0; i < kJobsEach; ++i) EXPECT_EQ(seen[t][i], i);
    }
}

TEST(ThreadWorker, IdleWorkerStopsPromptly) {
    auto worker = std::make_unique<ThreadWorker>();
    worker->Start();
    worker->Start();  // a second start keeps the one thread
    EXPECT_TRUE(worker->IsRunning());
    worker.reset();  // must not hang on an empty queue
    SUCCEED();
}

TEST(ThreadWorker, InstanceIsOneWorkerUntilDestroyed) {
    test::ConsoleCapture console;
    ThreadWorker& first = ThreadWorker::Instance();
    EXPECT_EQ(&first, &ThreadWorker::Instance());
    first.Init();
    EXPECT_TRUE(console.Contains("****** ThreadWorker"));
    ThreadWorker::DestroyInstance();
}

}  // namespace
}  // namespace cove
