// Save data survives the process being killed at any moment: a child process
// runs background batch saves in a loop and is killed with SIGKILL at random
// times; after every kill a fresh load must find each key at the value of one
// whole batch, with an index that passes its digest check.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "core/format.h"
#include "core/storage_manager.h"
#include "core/thread_worker.h"
#include "tests/core/test_storage_fixture.h"

namespace cove {
namespace {

using namespace std::chrono_literals;

constexpr int kKeys = 8;
constexpr int kKills = 200;
constexpr int kMaxKillDelayUs = 30000;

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

// The child: batch after batch in the background until it is killed. In some
// runs the disk "fills up" after a few writes, so batches fail from then on.
[[noreturn]] void RunSavingChild(const std::string& gameData, int readyFd, unsigned seed) {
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
        ThreadWorker worker(0ms);
        storage.SetWorker(&worker);
        worker.Start();
        int64_t batch = std::stoll(storage.GetStringF(Key(0)).value_or("0"));
        const char ready = 'r';
        if (::write(readyFd, &ready, 1) != 1) ::_exit(2);
        for (;;) {
            ++batch;
            storage.SetStorage(Batch(batch), batch, true);
            while (worker.PendingJobs() > 0) std::this_thread::sleep_for(100us);
        }
    } catch (...) {
    }
    ::_exit(3);
}

bool WaitReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1;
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

    // Forks a saving child, kills it after `delayUs` once it is running.
    bool KillChildAfter(int delayUs, unsigned seed) {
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
        const bool started = WaitReadable(fds[0], 10000);
        ::close(fds[0]);
        if (started) std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return started && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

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
    std::uniform_int_distribution<int> delay(0, kMaxKillDelayUs);
    int64_t last = CheckFreshLoad(0);
    int advanced = 0;
    for (int round = 1; round <= kKills; ++round) {
        ASSERT_TRUE(KillChildAfter(delay(rng), rng())) << "round " << round;
        const int64_t batch = CheckFreshLoad(round);
        if (HasFailure()) return;
        EXPECT_GE(batch, last) << "round " << round;
        if (batch > last) ++advanced;
        last = batch;
    }
    // Batches did complete between kills: the kills fell while saving was
    // under way, not only before it began.
    EXPECT_GT(advanced, 0);
    RecordProperty("batches_between_kills", static_cast<int>(last));
}

}  // namespace
}  // namespace cove
