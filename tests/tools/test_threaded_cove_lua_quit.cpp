// cove-lua, run as the program itself: a script saves with an upload and
// quits in the same frame (or is sent SIGTERM). The quit waits for the game
// data server's reply (which the upload hook hears), and ends at its bound,
// naming the request, when the server never answers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace cove {
namespace {

using namespace std::chrono_literals;

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class CoveLuaQuit : public ::testing::Test {
protected:
    // `answerAfter`: how long the game data server takes; none: it never
    // answers until the test ends.
    void StartServer(std::optional<std::chrono::milliseconds> answerAfter, int quitWaitMs) {
        test::WriteFileBytes(home / "package" / "build_settings.json",
                             "{\"quit_wait_ms\": " + std::to_string(quitWaitMs) + "}");
        server.Post("/player/updateplayer", [this, answerAfter](const httplib::Request&,
                                                                httplib::Response& response) {
            std::unique_lock lock(mutex);
            ++uploads;
            arrived.notify_all();
            if (answerAfter) {
                lock.unlock();
                std::this_thread::sleep_for(*answerAfter);  // a slow server, not a wait for the test
            } else {
                released.wait(lock, [this] { return release; });
            }
            response.set_content(R"({"info":{"result":"7"},"data":{}})", "application/json");
        });
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        serverThread = std::thread([this] { server.listen_after_bind(); });
        for (int i = 0; i < 5000 && !server.is_running(); ++i) std::this_thread::sleep_for(1ms);
    }
    void TearDown() override {
        {
            std::lock_guard lock(mutex);
            release = true;
        }
        released.notify_all();
        server.stop();
        if (serverThread.joinable()) serverThread.join();
    }
    int Run() {
        const std::string command =
            Quoted(COVE_LUA_PROGRAM) + " --fast --frames 600 --home " + Quoted(home.path().string()) + " " +
            Quoted(std::string(COVE_TOOLS_TEST_LUA_DIR) + "/save_and_quit.lua") + " " + std::to_string(port) +
            " > " + Quoted((home / "out.txt").string()) + " 2>&1";
        const int status = std::system(command.c_str());
        output = test::ReadFileBytes(home / "out.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Starts cove-lua with the script in "wait" mode, sends it SIGTERM once
    // the upload has reached the server, and returns its exit code.
    int RunAndTerminateAfterTheUpload() {
        const std::string out = (home / "out.txt").string();
        const std::string script = std::string(COVE_TOOLS_TEST_LUA_DIR) + "/save_and_quit.lua";
        const std::string portText = std::to_string(port);
        const char* program = COVE_LUA_PROGRAM;
        std::vector<std::string> args = {program, "--frames", "100000", "--home", home.path().string(),
                                         script,  portText,   "wait"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return -1;
        {
            std::unique_lock lock(mutex);
            arrived.wait_for(lock, 20s, [this] { return uploads > 0; });
        }
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        output = test::ReadFileBytes(home / "out.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int Uploads() {
        std::lock_guard lock(mutex);
        return uploads;
    }

    test::TempDir home;
    httplib::Server server;
    int port = 0;
    std::thread serverThread;
    std::mutex mutex;
    std::condition_variable released, arrived;
    bool release = false;
    int uploads = 0;
    std::string output;
};

TEST_F(CoveLuaQuit, TheQuitWaitsForTheUploadsReply) {
    // A bound far above the server's time: the quit ends with the reply, not at the bound.
    StartServer(500ms, 60000);
    EXPECT_EQ(Run(), 0) << output;
    EXPECT_EQ(Uploads(), 1);
    EXPECT_NE(output.find("upload done: state 2, result 7"), std::string::npos) << output;
    EXPECT_NE(output.find("Quit: waiting up to 60000 ms for 1 game-server request(s)"), std::string::npos)
        << output;
    EXPECT_EQ(output.find("cut off"), std::string::npos) << output;
}

TEST_F(CoveLuaQuit, SigtermQuitsInOrderAndWaitsForTheUpload) {
    StartServer(500ms, 60000);
    EXPECT_EQ(RunAndTerminateAfterTheUpload(), 128 + SIGTERM) << output;
    EXPECT_EQ(Uploads(), 1);
    EXPECT_NE(output.find("upload done: state 2, result 7"), std::string::npos) << output;
}

TEST_F(CoveLuaQuit, AServerThatNeverAnswersIsCutOffAtTheBound) {
    StartServer(std::nullopt, 400);
    EXPECT_EQ(Run(), 0) << output;
    EXPECT_EQ(Uploads(), 1);
    EXPECT_NE(output.find("Quit: cut off after 400 ms: /player/updateplayer"), std::string::npos) << output;
    EXPECT_EQ(output.find("upload done: state 2"), std::string::npos) << output;
}

}  // namespace
}  // namespace cove
