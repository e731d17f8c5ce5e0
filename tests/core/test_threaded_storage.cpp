#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/storage_manager.h"
#include "core/thread_worker.h"
#include "tests/core/test_storage_fixture.h"

namespace cove {
namespace {

using namespace std::chrono_literals;

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// What the uploads of background batches carried.
struct UploadLog {
    struct Upload {
        net::ParamMap params;
        std::thread::id thread;
        StorageManager::ReplyHandler onReply;
    };
    mutable std::mutex mutex;
    std::vector<Upload> uploads;

    StorageManager::Uploader Uploader() {
        return [this](net::ParamMap params, StorageManager::ReplyHandler onReply) {
            std::lock_guard lock(mutex);
            uploads.push_back({std::move(params), std::this_thread::get_id(), std::move(onReply)});
        };
    }
    size_t Count() const {
        std::lock_guard lock(mutex);
        return uploads.size();
    }
    Upload Last() const {
        std::lock_guard lock(mutex);
        return uploads.back();
    }
};

// Background batch saves on a worker with a short pause; the worker is
// declared last so that it stops before the manager goes.
class BackgroundSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        storage.SetPath_GameData(env.GameDataPath());
        storage.SetUploader(uploads.Uploader());
        storage.SetWorker(&worker);
        storage.InitF();
        worker.Start();
        console.Clear();
    }

    // Saves a batch in the background and waits until its result line, and
    // then for the end of its job (a failed batch reloads the index after
    // the line).
    bool SaveAndWait(StorageManager::DataPairs pairs, int64_t t, const char* resultLine) {
        const size_t before = Occurrences(resultLine);
        storage.SetStorage(std::move(pairs), t, true);
        return WaitUntil([&] { return Occurrences(resultLine) > before; }) && Drain();
    }
    // Jobs run one at a time, so a job queued now starts once all before it are done.
    bool Drain() {
        auto reached = std::make_shared<std::promise<void>>();
        worker.AddJob(ThreadJob([reached](ThreadJob&) { reached->set_value(); }));
        return reached->get_future().wait_for(10s) == std::future_status::ready;
    }
    size_t Occurrences(const std::string& fragment) const {
        size_t n = 0;
        for (const std::string& m : console.Messages())
            if (m.find(fragment) != std::string::npos) ++n;
        return n;
    }

    test::ConsoleCapture console;
    test::StorageEnvironment env;
    UploadLog uploads;
    StorageManager storage;
    ThreadWorker worker{1ms};
};

TEST_F(BackgroundSaveTest, WritesEverySlotUploadsFromTheWorkerAndSavesTheIndex) {
    const std::string hero = "say \"hi\"\n\\ok";
    std::atomic<bool> saving{true};
    // The main thread keeps reading the index while the worker writes it.
    std::thread reader([&] {
        while (saving) (void)storage.GetStringF("hero");
    });
    const bool done = SaveAndWait({{"hero", hero}, {"bag", "b1"}}, 1700000000123, "****** Save Done");
    saving = false;
    reader.join();
    ASSERT_TRUE(done);

    ASSERT_EQ(uploads.Count(), 1u);
    UploadLog::Upload upload = uploads.Last();
    EXPECT_NE(upload.thread, std::this_thread::get_id());
    std::vector<std::pair<std::string, std::string>> params(upload.params.begin(), upload.params.end());
    EXPECT_EQ(params, (std::vector<std::pair<std::string, std::string>>{
                          {"opt", "3"}, {"hero", R"(say \"hi\"\n\\ok)"}, {"bag", "b1"}, {"dataId", "hero|bag|"}}));

    auto fresh = env.FreshManager();
    EXPECT_EQ(fresh->GetStringF("hero"), "1700000000123");
    EXPECT_EQ(fresh->LoadGameDataSafe("hero"), hero);
    EXPECT_EQ(fresh->LoadGameDataSafe("bag"), "b1");
}

TEST_F(BackgroundSaveTest, ABatchWithAFailedWriteStillUploadsAndReloadsTheIndex) {
    ASSERT_TRUE(SaveAndWait({{"hero", "h1"}, {"bag", "b1"}}, 1, "****** Save Done"));
    test::FailWritesTo("bag_");
    ASSERT_TRUE(SaveAndWait({{"hero", "h2"}, {"bag", "b2"}}, 2, "###### Save fail"));

    ASSERT_EQ(uploads.Count(), 2u);
    EXPECT_EQ(uploads.Last().params.Get("hero"), "h2");
    EXPECT_EQ(uploads.Last().params.Get("bag"), "b2");
    // hero's new slot was written, but the reload points back at the first batch.
    EXPECT_TRUE(env.Exists("hero_1.bytes"));
    EXPECT_EQ(storage.GetStringF("hero"), "1");
    EXPECT_EQ(storage.GetStringF("hero_last"), "0");
    EXPECT_EQ(storage.LoadGameDataSafe("hero"), "h1");
    EXPECT_EQ(env.FreshManager()->LoadGameDataSafe("bag"), "b1");
}

TEST_F(BackgroundSaveTest, ADiskFillingUpAtAnyWriteKeepsTheLastGoodValues) {
    const std::vector<std::string> keys = {"hero", "bag", "map"};
    auto batch = [&](int n) {
        StorageManager::DataPairs pairs;
        for (const std::string& key : keys) pairs.emplace_back(key, key + " of batch " + std::to_string(n));
        return pairs;
    };
    int n = 1;
    ASSERT_TRUE(SaveAndWait(batch(n), n, "****** Save Done"));
    // Writes per batch: one per key, then the index. The disk is full from
    // write `fullFrom` of the batch on.
    for (size_t fullFrom = 0; fullFrom <= keys.size(); ++fullFrom) {
        std::atomic<size_t> writes{0};
        FileUtility::SetReplaceHookForTesting(
            [&, fullFrom](const std::string&, const std::string&) { return writes++ < fullFrom; });
        ASSERT_TRUE(SaveAndWait(batch(n + 1), n + 1, "###### Save fail")) << fullFrom;
        FileUtility::SetReplaceHookForTesting({});

        auto fresh = env.FreshManager();
        for (StorageManager* manager : {&storage, fresh.get()}) {
            for (const std::string& key : keys)
                EXPECT_EQ(manager->LoadGameDataSafe(key), key + " of batch " + std::to_string(n)) << fullFrom;
        }
        // The next batch, with room again, goes through.
        ++n;
        ASSERT_TRUE(SaveAndWait(batch(n), n, "****** Save Done")) << fullFrom;
        EXPECT_EQ(env.FreshManager()->LoadGameDataSafe("map"), "map of batch " + std::to_string(n));
    }
}

TEST_F(BackgroundSaveTest, BatchesRunInTheOrderTheyWereQueued) {
    for (int n = 1; n <= 5; ++n) storage.SetStorage({{"hero", "h" + std::to_string(n)}}, n, true);
    ASSERT_TRUE(WaitUntil([&] { return Occurrences("****** Save Done") == 5; }));
    ASSERT_TRUE(Drain());
    EXPECT_EQ(storage.LoadGameDataSafe("hero"), "h5");
    EXPECT_EQ(storage.GetStringF("hero"), "5");
    EXPECT_EQ(storage.GetStringF("hero_last"), "0");  // five flips from none
}

// The orderly quit: a batch asked for on a worker nobody started is written
// once the worker drains; one asked for after that is written at once.
TEST(BackgroundSave, ABatchOnAWorkerNobodyStartedIsWrittenByTheDrainAtQuitAndLaterOnesAtOnce) {
    test::ConsoleCapture console;
    test::StorageEnvironment env;
    UploadLog uploads;
    StorageManager storage;
    ThreadWorker worker{1h};
    storage.SetPath_GameData(env.GameDataPath());
    storage.SetUploader(uploads.Uploader());
    storage.SetWorker(&worker);
    storage.InitF();

    storage.SetStorage({{"hero", "h1"}}, 1, true);
    storage.SetStorage({{"bag", "b1"}}, 2, true);
    worker.Drain();
    EXPECT_EQ(uploads.Count(), 2u);
    storage.SetStorage({{"quest", "q1"}}, 3, true);
    EXPECT_EQ(uploads.Count(), 3u);

    auto fresh = env.FreshManager();
    EXPECT_EQ(fresh->LoadGameDataSafe("hero"), "h1");
    EXPECT_EQ(fresh->LoadGameDataSafe("bag"), "b1");
    EXPECT_EQ(fresh->LoadGameDataSafe("quest"), "q1");
    EXPECT_EQ(fresh->GetStringF("quest"), "3");
}

}  // namespace
}  // namespace cove
