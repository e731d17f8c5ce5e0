// Save data survives the process being killed at any moment: a child process
// runs background batch saves in a loop and is killed with SIGKILL at random
// times; after every kill a fresh load must find each key at the value of one
// whole batch, with an index that passes its digest check.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "base/format.h"
#include "core/storage_manager.h"
#include "core/thread_worker.h"
#include "tests/core/test_storage_fixture.h"

namespace cove {
namespace {

using namespace std::chrono_literals;

constexpr int kKeys = 5;
constexpr int kKills = 200;
constexpr std::chrono::microseconds kMaxKillDelay{100000};

std::string Key(int k) { return "slot" + std::to_string(k); }

// Recognisable per batch and key, a few hundred bytes each.
std::string Value(int k, int64_t batch) {
    return Format("batch {0} key {1} ", batch, k) + std::string(300 + 41 * k, static_cast<char>('a' + k));
}

StorageManager::DataPairs Batch(int64_t batch) {
    StorageManager::DataPairs pairs;
    for (int k = 0; k < kKeys; ++k) pairs.emplace_back(Key(k), Value(k, batch));
    return pairs;
}

// Counts the batches whose result line has been logged and reports each one
// on `fd`.
class BatchEnds {
public:
    explicit BatchEnds(int fd) : fd_(fd) {
        token_ = Console::Subscribe([this](const std::string& message, const std::string&, ConsoleMessageType) {
            if (message.rfind("****** Save Done", 0) != 0 && message.rfind("###### Save fail", 0) != 0) return;
            const char done = 'b';
            if (::write(fd_, &done, 1) != 1) ::_exit(2);
            std::lock_guard lock(mutex_);
            ++count_;
            changed_.notify_all();
        });
    }
    ~BatchEnds() { Console::Unsubscribe(token_); }
    int Count() {
        std::lock_guard lock(mutex_);
        return count_;
    }
    void WaitBeyond(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return count_ > count; });
    }

private:
    int fd_;
    int token_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

// The child: batch after batch in the background until it is killed. In some
// runs the disk "fills up" after a few writes, so batches fail from then on.
[[noreturn]] void RunSavingChild(const std::string& gameData, int fd, unsigned seed) {
    try {
        Console::SetEchoToStderr(false);
        std::mt19937 rng(seed);
        if (rng() % 4 == 0) {
            const size_t room = rng() % (3 * (kKeys + 1));
            auto writes = std::make_shared<std::atomic<size_t>>(0);
            FileUtility::SetReplaceHookForTesting(
                [writes, room](const std::string&, const std::string&) { return (*writes)++ < room; });
        }
        StorageManager storage;
        storage.SetPath_GameData(gameData);
        storage.SetUploader([](net::ParamMap, StorageManager::ReplyHandler) {});
        storage.InitF();
        BatchEnds ends(fd);
        ThreadWorker worker(0ms);
        storage.SetWorker(&worker);
        worker.Start();
        int64_t batch = std::stoll(storage.GetStringF(Key(0)).value_or("0"));
        const char ready = 'r';
        if (::write(fd, &ready, 1) != 1) ::_exit(2);
        for (;;) {
            ++batch;
            const int before = ends.Count();
            storage.SetStorage(Batch(batch), batch, true);
            ends.WaitBeyond(before);
        }
    } catch (...) {
    }
    ::_exit(3);
}

// Reads one byte within the limit.
std::optional<char> ReadByte(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    if (::poll(&p, 1, timeoutMs) != 1 || ::read(fd, &c, 1) != 1) return std::nullopt;
    return c;
}

class StorageCrashTest : public ::testing::Test {
protected:
    // The state a fresh start finds: every key at the same batch, with its value.
    int64_t CheckFreshLoad(int round) {
        test::ConsoleCapture console;
        auto fresh = env.FreshManager();
        EXPECT_TRUE(console.Messages(ConsoleMessageType::Error).empty())
            << "round " << round << ": " << (console.Lines().empty() ? "" : console.Lines()[0].message);
        std::optional<std::string> stamp = fresh->GetStringF(Key(0));
        if (!stamp) {
            ADD_FAILURE() << "round " << round << ": no time stamp";
            return -1;
        }
        const int64_t batch = std::stoll(*stamp);
        for (int k = 0; k < kKeys; ++k) {
            EXPECT_EQ(fresh->GetStringF(Key(k)), stamp) << "round " << round << " key " << k;
            EXPECT_EQ(fresh->LoadGameDataSafe(Key(k)), Value(k, batch)) << "round " << round << " key " << k;
        }
        return batch;
    }

    // Forks a saving child and kills it `delay` after it has started; with
    // `measure`, first times one whole batch into `batchTime`.
    bool KillChildAfter(std::chrono::microseconds delay, unsigned seed, bool measure = false) {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            RunSavingChild(env.GameDataPath(), fds[1], seed);
        }
        ::close(fds[1]);
        if (pid < 0) {
            ::close(fds[0]);
            return false;
        }
        bool started = ReadByte(fds[0], 10000) == 'r';
        if (started && measure) {
            const auto begin = std::chrono::steady_clock::now();
            started = ReadByte(fds[0], 10000) == 'b';
            batchTime = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);
        }
        if (started) std::this_thread::sleep_for(delay);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(fds[0]);
        return started && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    std::chrono::microseconds batchTime{0};
    test::StorageEnvironment env;
};

TEST_F(StorageCrashTest, EveryKeyLoadsWholeAfterAKillAtAnyMoment) {
    {
        test::ConsoleCapture quiet;
        StorageManager first;
        first.SetPath_GameData(env.GameDataPath());
        first.InitF();
        for (const auto& [key, value] : Batch(1)) {
            ASSERT_TRUE(first.SaveGameDataSafe(key, value));
            first.SetStringF(key, "1");
        }
        ASSERT_TRUE(first.SaveF());
    }
    std::mt19937 rng(std::random_device{}());
    int64_t last = CheckFreshLoad(0);
    // One timed batch sets the range of the kill times: from the start of
    // saving to a little beyond the end of the first batch, so that most kills
    // fall inside a batch and some after one has finished. A disk-full child
    // (see RunSavingChild) could not be timed, so the seed of the timed child
    // is re-drawn until it is a normal one.
    unsigned seed = rng();
    while (std::mt19937(seed)() % 4 == 0) seed = rng();
    ASSERT_TRUE(KillChildAfter(std::chrono::microseconds(0), seed, true));
    last = CheckFreshLoad(0);
    // Capped so that a slow disk keeps the test short; the progress check
    // below then only holds when the range still reaches past one batch.
    const int64_t range = std::min<int64_t>(batchTime.count() * 3 / 2, kMaxKillDelay.count());
    std::uniform_int_distribution<int64_t> delay(0, range);
    int advanced = 0;
    for (int round = 1; round <= kKills; ++round) {
        ASSERT_TRUE(KillChildAfter(std::chrono::microseconds(delay(rng)), rng())) << "round " << round;
        const int64_t batch = CheckFreshLoad(round);
        if (HasFailure()) return;
        EXPECT_GE(batch, last) << "round " << round;
        if (batch > last) ++advanced;
        last = batch;
    }
    // Batches did complete between kills: the kills fell while saving was
    // under way, not only before it began.
    if (range > batchTime.count()) {
        EXPECT_GT(advanced, 0);
    }
    RecordProperty("batch_time_us", static_cast<int>(batchTime.count()));
    RecordProperty("rounds_with_progress", advanced);
}

}  // namespace
}  // namespace cove
