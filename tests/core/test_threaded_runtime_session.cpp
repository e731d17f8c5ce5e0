// The end of a runtime session: the quit wait runs once the worker has run
// every job queued before the quit (the save batches that start uploads),
// once however the session ends.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/runtime_session.h"
#include "core/thread_worker.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

class RuntimeSessionEnd : public ::testing::Test {
protected:
    void SetUp() override {
        RuntimeSession::SetQuitWait([this] { Note("wait"); });
    }
    void TearDown() override { RuntimeSession::SetQuitWait(nullptr); }
    void Note(const std::string& what) {
        std::lock_guard lock(mutex);
        order.push_back(what);
    }
    std::vector<std::string> Order() {
        std::lock_guard lock(mutex);
        return order;
    }

    test::TempDir dir;
    test::ConsoleCapture console;
    std::mutex mutex;
    std::vector<std::string> order;
};

TEST_F(RuntimeSessionEnd, TheQuitWaitFollowsTheWorkersLastJob) {
    RuntimeSession session(dir.path().string());
    ASSERT_TRUE(ThreadWorker::Instance().AddJob(ThreadJob([this](ThreadJob&) { Note("job"); })));
    session.End();
    EXPECT_EQ(Order(), (std::vector<std::string>{"job", "wait"}));
    session.End();  // once
    EXPECT_EQ(Order().size(), 2u);
}

TEST_F(RuntimeSessionEnd, ASessionLeftWithoutEndStillWaits) {
    { RuntimeSession session(dir.path().string()); }
    EXPECT_EQ(Order(), std::vector<std::string>{"wait"});
}

}  // namespace
}  // namespace cove
