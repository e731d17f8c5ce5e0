// The program itself: started on a fixture build with free ports, it writes
// its addresses, serves, obeys `ctl`, and stops cleanly on SIGTERM and SIGINT.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "tests/tools/cove_devserver/devserver_fixture.h"

extern char** environ;

namespace cove::devserver::test {
namespace {

// Runs the program with `args`; its output goes to `log`.
pid_t Spawn(std::vector<std::string> args, const std::filesystem::path& log) {
    args.insert(args.begin(), COVE_DEVSERVER_BIN);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The bounds of the waits below are generous on purpose: under a machine
// kept busy the program may take seconds to start or to stop.
constexpr int kWaitSteps = 6000;  // of 10 ms

int WaitExit(pid_t pid) {
    int status = 0;
    for (int i = 0; i < kWaitSteps; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -2;
}

std::optional<rapidjson::Document> WaitAddresses(const std::filesystem::path& file) {
    for (int i = 0; i < kWaitSteps; ++i) {
        std::error_code ec;
        if (std::filesystem::file_size(file, ec) > 0 && !ec) {
            rapidjson::Document doc;
            doc.Parse(cove::test::ReadFileBytes(file).c_str());
            if (doc.IsObject()) return doc;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

class DevServerProgram : public ::testing::Test {
protected:
    void SetUp() override { WriteFixtureBuild(temp / "build"); }
    pid_t Start() {
        return Spawn({"--build", (temp / "build").string(), "--data", (temp / "data").string(), "--addresses",
                      (temp / "addresses.json").string(), "--free-ports", "--dev-keys", "--fault",
                      "content:status=404,path=/1.0.0/test_inf.bytes,count=1"},
                     temp / "server.txt");
    }
    int Ctl(std::vector<std::string> args) {
        args.insert(args.begin(), {"ctl", "--data", (temp / "data").string()});
        pid_t pid = Spawn(args, temp / "ctl.txt");
        return pid < 0 ? -1 : WaitExit(pid);
    }
    cove::test::TempDir temp;
};

TEST_F(DevServerProgram, ServesUntilSigtermAndWritesItsAddresses) {
    pid_t pid = Start();
    ASSERT_GT(pid, 0);
    auto addresses = WaitAddresses(temp / "addresses.json");
    ASSERT_TRUE(addresses) << cove::test::ReadFileBytes(temp / "server.txt");
    for (const char* name : {"content", "key", "uc", "gs", "sdk", "tcp"})
        EXPECT_TRUE((*addresses)[name].IsString() && (*addresses)[name].GetStringLength() > 0) << name;
    httplib::Client content((*addresses)["content"].GetString());
    content.set_connection_timeout(60);
    content.set_read_timeout(60);
    auto status = [&content] {
        auto r = content.Get("/1.0.0/test_inf.bytes");
        return r ? r->status : -1;
    };
    EXPECT_EQ(status(), 404);  // the fault from the command line
    EXPECT_EQ(status(), 200);

    EXPECT_EQ(Ctl({"fault", "content:status=500,count=1"}), 0);
    EXPECT_EQ(status(), 500);
    EXPECT_EQ(Ctl({"fault", "content:nonsense"}), 1);
    EXPECT_EQ(Ctl({"restart", "nobody"}), 1);
    EXPECT_EQ(Ctl({"state"}), 0);
    EXPECT_NE(cove::test::ReadFileBytes(temp / "ctl.txt").find("\"addresses\""), std::string::npos);

    ::kill(pid, SIGTERM);
    EXPECT_EQ(WaitExit(pid), 0);
    EXPECT_FALSE(std::filesystem::exists(temp / "data" / "admin.json"));
    EXPECT_NE(cove::test::ReadFileBytes(temp / "data" / "server.log").find("stopped"), std::string::npos);
    EXPECT_EQ(Ctl({"state"}), 1);
}

TEST_F(DevServerProgram, SigintStopsItToo) {
    pid_t pid = Start();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitAddresses(temp / "addresses.json"));
    ::kill(pid, SIGINT);
    EXPECT_EQ(WaitExit(pid), 0);
}

TEST_F(DevServerProgram, ABadBuildIsReportedWithoutStarting) {
    std::filesystem::remove(temp / "build" / "servers" / "secrets.json");
    pid_t pid = Start();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitExit(pid), 1);
    EXPECT_NE(cove::test::ReadFileBytes(temp / "server.txt").find("secrets.json"), std::string::npos);
}

}  // namespace
}  // namespace cove::devserver::test
