// The kill drill: a 100-file update is killed with SIGKILL at random points,
// again and again, each time resuming from what the last one left. After
// every kill each file the stored list names is whole (its MD5 is its
// listed digest), and the run that finally completes fetches only files the
// stored list did not yet hold.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "hotupdate/resource_downloader.h"
#include "tests/hotupdate/update_fixture.h"

extern char** environ;

namespace cove {
namespace {

namespace fs = std::filesystem;

// COVE_KILL_DRILL_RUNS overrides the number of killed runs.
int DrillRuns() {
    const char* runs = std::getenv("COVE_KILL_DRILL_RUNS");
    return runs ? std::max(1, std::atoi(runs)) : 50;
}

class KillDrill : public test::UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        std::mt19937 random(17);
        std::vector<std::pair<std::string, std::string>> list;
        for (int i = 0; i < 100; ++i) {
            std::string path = "res/" + std::to_string(i % 7) + "/file" + std::to_string(i) + ".bin";
            std::string bytes(2000 + random() % 60000, '\0');
            for (char& c : bytes) c = static_cast<char>(random());
            server.Put(path, bytes);
            digests[path] = test::Md5(bytes);
            list.emplace_back(path, digests[path]);
        }
        server.SetDelay(std::chrono::milliseconds(4));
        server.Start();
        listFile = (home / "server_list.txt").string();
        test::WriteFileBytes(listFile, test::ListText(list));
    }

    pid_t Spawn() {
        std::string childPath = COVE_DRILL_CHILD, homeArg = home.str(), dirArg = server.Dir();
        char* args[] = {childPath.data(), homeArg.data(), dirArg.data(), listFile.data(), nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, childPath.c_str(), &quiet, nullptr, args, environ), 0);
        posix_spawn_file_actions_destroy(&quiet);
        return pid;
    }
    int Wait(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }
    // Every file the stored list names is the listed file.
    std::set<std::string> CheckInstalled(int run) {
        std::set<std::string> complete;
        KVTextTool stored = StoredList();
        for (auto entry : stored.GetDict()) {
            std::string path(entry.key), digest(entry.value);
            EXPECT_EQ(digest, digests[path]) << "run " << run << ": " << path;
            EXPECT_EQ(test::Md5(test::ReadFileBytes(Saved(path))), digest) << "run " << run << ": " << path;
            complete.insert(path);
        }
        return complete;
    }

    std::map<std::string, std::string> digests;
    std::string listFile;
};

TEST_F(KillDrill, UpdatesKilledAtRandomPointsNeverInstallABadFileAndResume) {
    std::mt19937 random(4242);
    std::uniform_int_distribution<int> served(0, 110);
    std::uniform_int_distribution<int> extraMs(0, 8);
    int killedMidway = 0;
    for (int run = 0; run < DrillRuns(); ++run) {
        // The kill point: after a random number of requests of this run have
        // reached the server (the child may also have ended by then).
        size_t base = server.RequestedPaths().size();
        size_t target = base + static_cast<size_t>(served(random));
        pid_t pid = Spawn();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (server.RequestedPaths().size() < target && std::chrono::steady_clock::now() < deadline &&
               waitpid(pid, nullptr, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(extraMs(random)));
        kill(pid, SIGKILL);
        int status = Wait(pid);
        if (WIFSIGNALED(status)) ++killedMidway;
        CheckInstalled(run);
        if (StoredList().GetDict().size() == digests.size()) {
            fs::remove_all(SavePath());  // all done already: the next run starts from nothing
            fs::remove_all(ResourceDownloader::PartialDir(SavePath()));
        }
    }
    EXPECT_GT(killedMidway, 0);

    std::set<std::string> before = CheckInstalled(DrillRuns());
    size_t seen = server.RequestedPaths().size();
    pid_t last = Spawn();
    ASSERT_EQ(WEXITSTATUS(Wait(last)), 0);
    std::set<std::string> after = CheckInstalled(DrillRuns() + 1);
    EXPECT_EQ(after.size(), digests.size());
    std::vector<std::string> requested = server.RequestedPaths();
    for (size_t i = seen; i < requested.size(); ++i)
        EXPECT_EQ(before.count(requested[i]), 0u) << requested[i] << " was complete and fetched again";
}

}  // namespace
}  // namespace cove
