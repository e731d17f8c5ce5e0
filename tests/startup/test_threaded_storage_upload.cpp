// The upload of a background batch as start-up wires it, end to end:
// HttpMono.SendToGS from the worker thread to a game data server on loopback,
// which checks the compressed body and its signature, and whose restart
// reply reaches the script host on the main thread.
#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "core/md5_tools.h"
#include "core/storage_manager.h"
#include "core/thread_worker.h"
#include "net/http/game_http.h"
#include "startup/runtime_wiring.h"
#include "tests/core/test_storage_fixture.h"

namespace cove {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSignWord = "testsign123";

std::optional<std::string> BrotliDecode(std::string_view packed) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    std::string out;
    size_t availableIn = packed.size();
    auto* nextIn = reinterpret_cast<const uint8_t*>(packed.data());
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        uint8_t buffer[4096];
        size_t availableOut = sizeof buffer;
        uint8_t* nextOut = buffer;
        result = BrotliDecoderDecompressStream(state, &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
        out.append(reinterpret_cast<char*>(buffer), sizeof buffer - availableOut);
    }
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    return out;
}

// The POST encoding {"key":"value",...}: values as written (still escaped).
std::optional<std::vector<std::pair<std::string, std::string>>> ParsePostFields(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> fields;
    size_t i = 0;
    auto expect = [&](char c) { return i < text.size() && text[i++] == c; };
    if (!expect('{')) return std::nullopt;
    while (i < text.size() && text[i] != '}') {
        if (!expect('"')) return std::nullopt;
        size_t keyEnd = text.find('"', i);
        if (keyEnd == std::string_view::npos) return std::nullopt;
        std::string key(text.substr(i, keyEnd - i));
        i = keyEnd + 1;
        if (!expect(':') || !expect('"')) return std::nullopt;
        std::string value;
        while (i < text.size() && text[i] != '"') {
            if (text[i] == '\\' && i + 1 < text.size()) value += text[i++];
            value += text[i++];
        }
        if (!expect('"')) return std::nullopt;
        fields.emplace_back(std::move(key), std::move(value));
        if (i < text.size() && text[i] == ',') ++i;
    }
    if (!expect('}') || i != text.size()) return std::nullopt;
    return fields;
}

// The signature order: letters alphabetically regardless of case, a
// lower-case letter before its upper-case twin.
bool SignOrder(const std::string& a, const std::string& b) {
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string la = lower(a), lb = lower(b);
    if (la != lb) return la < lb;
    return a > b;
}

std::string ExpectedSignature(std::vector<std::pair<std::string, std::string>> fields) {
    std::erase_if(fields, [](const auto& f) { return f.first == "sig"; });
    std::sort(fields.begin(), fields.end(), [](const auto& x, const auto& y) { return SignOrder(x.first, y.first); });
    std::string text;
    for (const auto& [key, value] : fields) text += key + "=" + value;
    return MD5Tools::NetMD5(text + kSignWord);
}

struct ServerLog {
    std::mutex mutex;
    std::vector<std::string> bodies;
    std::vector<std::string> userAgents;
};

class StorageUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.Post("/player/updateplayer", [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard lock(log.mutex);
                log.bodies.push_back(request.body);
                log.userAgents.push_back(request.get_header_value("User-Agent"));
            }
            response.set_content(R"({"info":{"result":3},"data":{}})", "application/json");
        });
        server.set_tcp_nodelay(true);
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        serverThread = std::thread([this] { server.listen_after_bind(); });
        for (int i = 0; i < 5000 && !server.is_running(); ++i) std::this_thread::sleep_for(1ms);
        net::GameHttp::Instance()->AddUrl("4", "http://127.0.0.1:" + std::to_string(port), "", "", kSignWord, 1001);

        storage.SetPath_GameData(env.GameDataPath());
        storage.SetWorker(&worker);
        storage.SetUploader(GameServerUploader());
        storage.SetScriptRunner([this](const std::string& chunk) {
            chunks.push_back(chunk);
            chunkThreads.push_back(std::this_thread::get_id());
        });
        storage.InitF();
        worker.Start();
    }
    void TearDown() override {
        server.stop();
        if (serverThread.joinable()) serverThread.join();
    }

    test::ConsoleCapture console;
    test::StorageEnvironment env;
    httplib::Server server;
    int port = 0;
    std::thread serverThread;
    ServerLog log;
    std::vector<std::string> chunks;
    std::vector<std::thread::id> chunkThreads;
    StorageManager storage;
    ThreadWorker worker{1ms};
};

TEST_F(StorageUploadTest, SendsTheSignedCompressedBatchAndObeysTheRestartReply) {
    storage.SetStorage({{"hero", "lv \"9\"\tok"}, {"bag", "b1"}}, 1700000000, true);
    // The frame loop: one finished request per frame.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The reply may come back before the worker has written the index.
    while ((chunks.empty() || !console.Contains("****** Save Done")) && std::chrono::steady_clock::now() < deadline) {
        net::GameHttp::Instance()->onUpdateMainThread();
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_EQ(chunks, std::vector<std::string>{"DebugConsole(\"restart\", 0, 0)"});
    EXPECT_EQ(chunkThreads[0], std::this_thread::get_id());
    EXPECT_TRUE(console.Contains("****** Save Done"));

    std::lock_guard lock(log.mutex);
    ASSERT_EQ(log.bodies.size(), 1u);
    const std::string& body = log.bodies[0];
    ASSERT_GE(body.size(), 5u);
    EXPECT_EQ(body.substr(0, 4), "zip:");
    EXPECT_EQ(body.back(), '\0');
    std::optional<std::string> text = BrotliDecode(std::string_view(body).substr(4, body.size() - 5));
    ASSERT_TRUE(text);
    auto fields = ParsePostFields(*text);
    ASSERT_TRUE(fields) << *text;

    std::map<std::string, std::string> byKey(fields->begin(), fields->end());
    EXPECT_EQ(byKey["opt"], "3");
    EXPECT_EQ(byKey["hero"], R"(lv \"9\"\tok)");
    EXPECT_EQ(byKey["bag"], "b1");
    EXPECT_EQ(byKey["dataId"], "hero|bag|");
    EXPECT_FALSE(byKey["timestamp"].empty());
    EXPECT_EQ(byKey.count("channel"), 0u);  // the game data server is POST-signed
    EXPECT_EQ(byKey["sig"], ExpectedSignature(*fields));
    EXPECT_EQ((*fields)[0].first, "opt");
    EXPECT_EQ(log.userAgents[0], "||" + byKey["timestamp"]);
}

}  // namespace
}  // namespace cove
