// Downloads from the content server (HEAD, then GET, under the app version)
// and the development key request, against a real loopback server.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/services.h"
#include "startup/version_config.h"
#include "tests/startup/content_server.h"
#include "tests/startup/startup_fixture.h"

namespace cove {
namespace {

using test::ContentServer;

class Download : public ::testing::Test {
protected:
    Download() { VersionConfig::FTP_URL = server.Base(); }

    // Runs DownloadInfo for `file` to its outcome.
    std::optional<int> Run(const std::string& file) {
        std::optional<int> code;
        boot.engine->Tasks().Start(VersionConfig::DownloadInfo([&](int c) { code = c; }, file));
        boot.StepUntil([&] { return code.has_value(); });
        return code;
    }

    test::StartupFixture boot;
    test::ConsoleCapture console;
    ContentServer server;
};

TEST_F(Download, AsksHeadThenGetUnderTheAppVersionAndStoresTheBody) {
    server.Serve("test_inf.bytes", "url_id = 2\n");
    EXPECT_EQ(Run("/test_inf.bytes"), 0);
    EXPECT_EQ(test::ReadFileBytes(boot.Persistent() / "test_inf.bytes"), "url_id = 2\n");
    const std::vector<std::string> expected = {"HEAD /1.0.3/test_inf.bytes", "GET /1.0.3/test_inf.bytes"};
    EXPECT_EQ(server.Seen(), expected);
    for (const test::SeenRequest& r : server.Requests()) EXPECT_TRUE(r.params.empty()) << "no cache-busting";
}

TEST_F(Download, MissingOnTheServerIsOneAndNoGetIsSent) {
    server.Missing("record_list.bytes");
    boot.WriteStoredRecord("kept");
    EXPECT_EQ(Run("/record_list.bytes"), 1);
    EXPECT_EQ(server.Seen().size(), 1u);
    EXPECT_EQ(test::ReadFileBytes(boot.Persistent() / "record_list.bytes"), "kept");
}

TEST_F(Download, FailedGetIsTwoAndLeavesTheStoredFile) {
    server.FailGet("record_list.bytes");
    boot.WriteStoredRecord("kept");
    EXPECT_EQ(Run("/record_list.bytes"), 2);
    EXPECT_EQ(test::ReadFileBytes(boot.Persistent() / "record_list.bytes"), "kept");
}

TEST_F(Download, NoServerIsOne) {
    VersionConfig::FTP_URL = "http://127.0.0.1:" + std::to_string(test::LoopbackHttpServer::RefusedPort());
    EXPECT_EQ(Run("/test_inf.bytes"), 1);
    VersionConfig::FTP_URL.reset();
    EXPECT_EQ(Run("/test_inf.bytes"), 1) << "no content server address at all";
}

TEST_F(Download, FailedWriteStillReportsZeroWithTheWritesErrorLine) {
    server.Serve("test_inf.bytes", "is_sdk = 1\n");
    std::filesystem::create_directories(boot.Persistent() / "test_inf.bytes");  // a folder in the way
    EXPECT_EQ(Run("/test_inf.bytes"), 0);
    bool writeError = false;
    for (const test::CapturedLine& line : console.Lines())
        writeError = writeError || (line.type == ConsoleMessageType::Error &&
                                    line.message.find("test_inf.bytes") != std::string::npos);
    EXPECT_TRUE(writeError) << "the write reports its own failure";
}

TEST_F(Download, StoppedEarlyReportsNothing) {
    server.Serve("test_inf.bytes", "x");
    server.Hold("test_inf.bytes");
    bool called = false;
    auto id = boot.engine->Tasks().Start(
        VersionConfig::DownloadInfo([&](int) { called = true; }, "/test_inf.bytes"));
    ASSERT_TRUE(server.WaitForRequests(1));
    boot.engine->Tasks().Stop(id);
    server.ReleaseAll();
    for (int i = 0; i < 10; ++i) boot.Frame();
    EXPECT_FALSE(called);
    EXPECT_FALSE(std::filesystem::exists(boot.Persistent() / "test_inf.bytes"));
}

class KeyRequest : public ::testing::Test {
protected:
    // Asks the key server and steps until the request's task has ended.
    std::optional<std::string> Ask() {
        std::optional<std::string> key;
        VersionConfig::RequestEncryptKey([&](const std::string& k) { key = k; });
        size_t before = server.Requests().size();
        if (!server.WaitForRequests(before + 1)) return key;
        boot.StepUntil([&] { return key.has_value() || boot.engine->Tasks().Count() == 0; });
        return key;
    }

    test::StartupFixture boot;
    test::ConsoleCapture console;
    ContentServer server;
};

TEST_F(KeyRequest, GetsTheEndpointAndCutsTheKeyOutOfTheReply) {
    Services::Build().Set(std::string(VersionConfig::DEV_KEY_ENDPOINT_SETTING), server.Base() + "/");
    // "xxrecord-key-16bytyy"
    server.SetKeyReply(R"({"k": "eHhyZWNvcmQta2V5LTE2Ynl0eXk=", "s": 2, "e": 18})");
    EXPECT_EQ(Ask(), "record-key-16byt");
    ASSERT_FALSE(server.Requests().empty());
    EXPECT_EQ(server.Requests().back().method, "GET");
    EXPECT_EQ(server.Requests().back().path, "/security/jmk.php");
}

TEST_F(KeyRequest, IndicesOutsideTheKeyAreIgnored) {
    Services::Build().Set(std::string(VersionConfig::DEV_KEY_ENDPOINT_SETTING), server.Base());
    server.SetKeyReply(R"({"k": "eHhyZWNvcmQta2V5LTE2Ynl0eXk=", "s": 2, "e": 99})");
    EXPECT_FALSE(Ask().has_value());
    EXPECT_EQ(server.Requests().size(), 1u) << "the request was answered";
}

TEST_F(KeyRequest, NoEndpointSettingAsksNobody) {
    bool called = false;
    VersionConfig::RequestEncryptKey([&](const std::string&) { called = true; });
    for (int i = 0; i < 10; ++i) boot.Frame();
    EXPECT_FALSE(called);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(boot.engine->Tasks().Count(), 0u);
}

}  // namespace
}  // namespace cove
