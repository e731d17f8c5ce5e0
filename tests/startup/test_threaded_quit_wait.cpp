// An orderly quit right after a save: the upload started by the background
// batch is waited for (bounded) and its end reaches the upload hook after
// the reply's own handling; a server that never answers is cut off at the
// bound and named in the log.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/storage_manager.h"
#include "core/thread_worker.h"
#include "net/http/game_http.h"
#include "net/http/requests_in_flight.h"
#include "startup/runtime_wiring.h"
#include "tests/core/test_storage_fixture.h"

namespace cove {
namespace {

using namespace std::chrono_literals;

void Pump() {
    net::GameHttp::Instance()->onUpdateMainThread();
}

class QuitWaitTest : public ::testing::Test {
protected:
    // `answerAfter`: how long the game data server takes; none: it never
    // answers until the test lets it go.
    void StartServer(std::optional<std::chrono::milliseconds> answerAfter) {
        server.Post("/player/updateplayer", [this, answerAfter](const httplib::Request& request,
                                                                httplib::Response& response) {
            std::unique_lock lock(mutex);
            uploads.push_back(request.body);
            if (answerAfter) {
                lock.unlock();
                std::this_thread::sleep_for(*answerAfter);  // the server is slow, not a wait for the test
            } else {
                released.wait(lock, [this] { return release; });
            }
            response.set_content(R"({"info":{"result":"7"},"data":{}})", "application/json");
        });
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        serverThread = std::thread([this] { server.listen_after_bind(); });
        for (int i = 0; i < 5000 && !server.is_running(); ++i) std::this_thread::sleep_for(1ms);
        net::GameHttp::Instance()->AddUrl("4", "http://127.0.0.1:" + std::to_string(port), "", "", "sign",
                                          1001);

        storage.SetPath_GameData(env.GameDataPath());
        storage.SetWorker(&worker);
        storage.SetUploader(GameServerUploader());
        storage.SetScriptRunner([this](const std::string&) { events.push_back("restart"); });
        storage.SetOnUploadDone([this](int state, const std::string& result) {
            events.push_back("done " + std::to_string(state) + " " + result);
        });
        storage.InitF();
        worker.Start();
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
    // Saves, then quits at once as the session does: the worker drained, then the wait.
    std::vector<std::string> SaveAndQuit(std::chrono::milliseconds bound) {
        storage.SetStorage({{"board", "1,2,3"}}, 1700000000, true);
        worker.Drain();
        return net::RequestsInFlight::Instance().WaitAtQuit(bound, &Pump);
    }

    test::ConsoleCapture console;
    test::StorageEnvironment env;
    httplib::Server server;
    int port = 0;
    std::thread serverThread;
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::vector<std::string> uploads;
    std::vector<std::string> events;
    StorageManager storage;
    ThreadWorker worker{1ms};
};

TEST_F(QuitWaitTest, TheQuitEndsAfterASlowServersReply) {
    StartServer(500ms);
    // A bound far above the server's time: the quit ends with the reply, not at the bound.
    const auto cutOff = SaveAndQuit(60s);
    EXPECT_TRUE(cutOff.empty());
    EXPECT_EQ(net::RequestsInFlight::Instance().Count(), 0u);
    std::lock_guard lock(mutex);
    EXPECT_EQ(uploads.size(), 1u);
    // The reply was handled before the quit went on, and the hook heard of it.
    EXPECT_EQ(events, std::vector<std::string>{"done 2 7"});
    EXPECT_FALSE(console.Contains("cut off"));
}

TEST_F(QuitWaitTest, AServerThatNeverAnswersIsCutOffAtTheBound) {
    StartServer(std::nullopt);
    const auto cutOff = SaveAndQuit(300ms);
    EXPECT_EQ(cutOff, std::vector<std::string>{"/player/updateplayer"});
    EXPECT_TRUE(console.Contains("###### Quit: cut off after 300 ms: /player/updateplayer"));
    EXPECT_EQ(net::RequestsInFlight::Instance().Count(), 0u);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(uploads.size(), 1u);
    }
    // The stopped exchange still ends with a failure report, which the hook hears.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (events.empty() && std::chrono::steady_clock::now() < deadline) {
        Pump();
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].starts_with("done ")) << events[0];
    EXPECT_NE(events[0], "done 2 7");
}

}  // namespace
}  // namespace cove
