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
#include "script/all_bindings.h"
#include "script/lua_manager.h"
#include "startup/app.h"
#include "startup/game.h"
#include "startup/runtime_wiring.h"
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

COVE_REGISTER_PROGRAM_COMPONENT(PackBootWatch) {}

// Starts the update once the game shell runs, as a successful login would,
// and ends the run with 42 once the script program has started.
class PackUpdateStarter : public Component {
    COVE_COMPONENT(PackUpdateStarter)

protected:
    void Update() override {
        if (LuaManager* lua = LuaManager::Peek(); lua && lua->IsGameStart) return node()->engine()->Quit(42);
        App* app = node()->engine()->FindComponentOfType<App>();
        if (started_ || !app || !app->GameStarted()) return;
        started_ = true;
        Game::Instance()->DoUpdate();
    }

private:
    bool started_ = false;
};

COVE_REGISTER_PROGRAM_COMPONENT(PackUpdateStarter) {}

namespace {

namespace fs = std::filesystem;

// The content tree of a build, served file by file.
void ServeContent(test::LoopbackHttpServer& server, const fs::path& content) {
    server.Get(R"(/(.+))", [content](const httplib::Request& req, httplib::Response& res) {
        const std::string rel = req.matches[1];
        if (rel.find("..") != std::string::npos || !fs::is_regular_file(content / rel)) {
            res.status = 404;
            return;
        }
        res.set_content(test::ReadFileBytes(content / rel), "application/octet-stream");
    });
    server.Start();
}

void WriteRecordKey(const test::PackProject& p) {
    fs::create_directories(p.dir() / "home");
    test::WritePrivateFile(p.dir() / "home/secrets.json",
                         R"({"record_key": ")" + p.secrets().record_key + R"("})");
}

TEST(PackBoot, TheBuiltPackageBootsToTheGameShellAgainstTheBuiltContent) {
    test::ConsoleCapture console;
    test::PackProject p;
    p.WriteProjectFile();
    p.WriteSources();
    p.Write(
        "scenes/Boot.scene",
        pack::DefaultBootScene(0, false, R"({"name": "Watch", "components": [{"type": "PackBootWatch"}]})"));

    test::LoopbackHttpServer server;
    const fs::path content = p.out() / "content";
    ServeContent(server, content);
    auto built = p.Build({"content=" + server.Base()});
    ASSERT_TRUE(built.ok) << built.errors[0];
    WriteRecordKey(p);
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

// Through the update to the script program: the shipped archives unpack, the
// versions match the server's, the bundles open, and "Main" (decrypted from
// the unpacked modules, requiring another one) ends the run with its code.
TEST(PackBoot, TheBuiltPackageUpdatesAndStartsMain) {
    test::ConsoleCapture console;
    test::PackProject p;
    p.WriteProjectFile();
    p.WriteSources();
    p.Write("scripts/Main.lua",
            "local hello = require('ui.hello')\n"
            "function Main() LogMan.Info('****** Main ran: ' .. hello.Name()) end\n");
    p.Write("assets/shader/note.txt", "shaders");
    p.Write("scenes/Boot.scene",
            pack::DefaultBootScene(0, false,
                                   R"({"name": "Starter", "components": [{"type": "PackUpdateStarter"}]})"));
    test::LoopbackHttpServer server;
    ServeContent(server, p.out() / "content");
    auto built = p.Build({"content=" + server.Base()});
    ASSERT_TRUE(built.ok) << built.errors[0];
    WriteRecordKey(p);
    if (fs::is_directory(COVE_BASE_PACKAGE_DIR "/Resources"))
        fs::copy(COVE_BASE_PACKAGE_DIR "/Resources", p.out() / "package/Resources",
                 fs::copy_options::recursive | fs::copy_options::skip_existing);

    // As a program that hosts scripts does at start.
    InstallRuntimeWiring();
    RegisterAllBindings();
    Game::Release();
    HostOptions options;
    options.appHome = (p.dir() / "home").string();
    options.packagePath = (p.out() / "package").string();
    options.frameLimit = 1200;  // paced at 60 per second: twenty seconds at most
    const int code = Host(options).Run();
    EXPECT_EQ(42, code) << "the script program did not start";
    EXPECT_TRUE(console.Contains("****** Main ran: hello"));
    if (code != 42)
        for (const std::string& line : console.Messages()) ADD_FAILURE() << line;
    const fs::path persistent = p.dir() / "home/persistent/HotData/Android";
    EXPECT_TRUE(fs::is_regular_file(persistent / "LuaScripts/ui/hello.lua.bytes"));

    LogMan::Release();
    Services::Reset();
    Game::Release();
    VersionConfig::ClearSection();
}

}  // namespace
}  // namespace cove
