// A package built by cove-pack boots in the host against its own content
// tree, served by a loopback server: the boot component decrypts the built-in
// record with the record key of the app home, installs the record's keys,
// fetches the built record and run settings, and starts the game shell.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "core/aes.h"
#include "core/log_man.h"
#include "core/rijndael.h"
#include "engine/engine.h"
#include "engine/node.h"
#include "platform/services.h"
#include "startup/app.h"
#include "startup/game.h"
#include "startup/version_config.h"
#include "tests/net/http/loopback_http_server.h"
#include "tests/tools/cove_pack/pack_fixture.h"
#include "tools/cove_host/host.h"

namespace cove {

namespace {
bool g_shellStarted = false;
}  // namespace

// Ends the host's run once the game shell has started.
class PackBootWatch : public Component {
    COVE_COMPONENT(PackBootWatch)

protected:
    void Update() override {
        App* app = node()->engine()->FindComponentOfType<App>();
        if (!app || !app->GameStarted()) return;
        g_shellStarted = true;
        node()->engine()->Quit(0);
    }
};

COVE_REGISTER_COMPONENT(PackBootWatch) {}

namespace {

namespace fs = std::filesystem;

TEST(PackBoot, TheBuiltPackageBootsToTheGameShellAgainstTheBuiltContent) {
    test::ConsoleCapture console;
    test::PackProject p;
    p.WriteProjectFile();
    p.WriteSources();
    p.Write(
        "scenes/Boot.scene",
        pack::DefaultBootScene(0, false, R"({"name": "Watch", "components": [{"type": "PackBootWatch"}]})"));

    // The content server: the built tree, file by file.
    test::LoopbackHttpServer server;
    const fs::path content = p.out() / "content";
    server.Get(R"(/(.+))", [content](const httplib::Request& req, httplib::Response& res) {
        const std::string rel = req.matches[1];
        auto bytes = rel.find("..") == std::string::npos ? std::optional(test::ReadFileBytes(content / rel))
                                                         : std::nullopt;
        if (!bytes || !fs::is_regular_file(content / rel)) {
            res.status = 404;
            return;
        }
        res.set_content(*bytes, "application/octet-stream");
    });
    server.Start();
    auto built = p.Build({"content=" + server.Base()});
    ASSERT_TRUE(built.ok) << built.errors[0];

    fs::create_directories(p.dir() / "home");
    test::WriteFileBytes(p.dir() / "home/secrets.json",
                         R"({"record_key": ")" + p.secrets().record_key + R"("})");
    g_shellStarted = false;
    Game::Release();
    HostOptions options;
    options.appHome = (p.dir() / "home").string();
    options.packagePath = (p.out() / "package").string();
    options.frameLimit = 600;  // paced at 60 per second: ten seconds at most
    EXPECT_EQ(0, Host(options).Run());
    EXPECT_TRUE(g_shellStarted) << "the game shell never started";

    std::vector<std::string> seen;
    for (const auto& r : server.Requests()) seen.push_back(r.method + " " + r.path);
    for (const char* request : {"HEAD /1.0.0/record_list.bytes", "GET /1.0.0/record_list.bytes",
                                "HEAD /1.0.0/test_inf.bytes", "GET /1.0.0/test_inf.bytes"})
        EXPECT_NE(seen.end(), std::find(seen.begin(), seen.end(), request)) << request;
    EXPECT_EQ(server.Base(), VersionConfig::FTP_URL);
    EXPECT_EQ(p.secrets().encrypt_key, Rijndael::Instance().GetKeyName());
    EXPECT_EQ(p.secrets().aes_key, AES::Instance().GetKeyName());
    const fs::path persistent = p.dir() / "home/persistent";
    EXPECT_EQ(test::ReadFileBytes(content / "1.0.0/record_list.bytes"),
              test::ReadFileBytes(persistent / "record_list.bytes"));
    EXPECT_EQ(test::ReadFileBytes(content / "1.0.0/test_inf.bytes"),
              test::ReadFileBytes(persistent / "test_inf.bytes"));
    EXPECT_FALSE(console.Contains("record_list error"));
    for (const std::string& line : console.Messages()) {
        EXPECT_EQ(std::string::npos, line.find(p.secrets().record_key)) << line;
        EXPECT_EQ(std::string::npos, line.find(p.secrets().aes_key)) << line;
    }

    LogMan::Release();
    Services::Reset();
    Game::Release();
    VersionConfig::ClearSection();
}

}  // namespace
}  // namespace cove
