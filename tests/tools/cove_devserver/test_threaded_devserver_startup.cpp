// The start-up's own downloads against the dev server: the record and the
// run settings through VersionConfig.DownloadInfo (HEAD, then GET), a file
// the server lacks, a GET dropped by a fault, and the development key
// request against the key endpoint.
#include <gtest/gtest.h>

#include "platform/services.h"
#include "startup/version_config.h"
#include "tests/startup/startup_fixture.h"
#include "tests/tools/cove_devserver/devserver_fixture.h"

namespace cove::devserver::test {
namespace {

class DevServerStartup : public DevServerTest {
protected:
    void SetUp() override {
        DevServerOptions options;
        options.service.devKeys = true;
        StartServer(options);
        // The start-up fixture's app version.
        const auto dir = buildDir / "content" / cove::test::kAppVersion;
        std::filesystem::create_directories(dir);
        cove::test::WriteFileBytes(dir / "record_list.bytes", "SERVED-RECORD");
        cove::test::WriteFileBytes(dir / "test_inf.bytes", "url_id = 0\n");
        VersionConfig::FTP_URL = server->addresses().content;
    }
    void TearDown() override {
        VersionConfig::FTP_URL.reset();
        DevServerTest::TearDown();
    }
    std::optional<int> Download(const std::string& file) {
        std::optional<int> code;
        boot.engine->Tasks().Start(VersionConfig::DownloadInfo([&](int c) { code = c; }, file));
        boot.StepUntil([&] { return code.has_value(); });
        return code;
    }
    void Fault(const std::string& spec) {
        std::string error;
        auto rule = ParseFaultRule(spec, &error);
        ASSERT_TRUE(rule) << error;
        server->faults().Add(*rule);
    }

    cove::test::StartupFixture boot;
    cove::test::ConsoleCapture console;
};

TEST_F(DevServerStartup, DownloadInfoStoresTheRecordAndTheRunSettings) {
    EXPECT_EQ(Download("/record_list.bytes"), 0);
    EXPECT_EQ(cove::test::ReadFileBytes(boot.Persistent() / "record_list.bytes"), "SERVED-RECORD");
    EXPECT_EQ(Download("/test_inf.bytes"), 0);
    EXPECT_EQ(cove::test::ReadFileBytes(boot.Persistent() / "test_inf.bytes"), "url_id = 0\n");
    const std::string log = ReadData("requests.jsonl");
    EXPECT_NE(log.find("\"method\":\"HEAD\",\"route\":\"/1.0.3/record_list.bytes\""), std::string::npos)
        << log;
}

TEST_F(DevServerStartup, AMissingFileIsOneAndADroppedGetIsTwo) {
    std::filesystem::remove(buildDir / "content" / cove::test::kAppVersion / "test_inf.bytes");
    EXPECT_EQ(Download("/test_inf.bytes"), 1);
    // A drop leaves the HEAD (no body) whole and cuts the GET.
    Fault("content:drop=4,path=/1.0.3/record_list.bytes");
    boot.WriteStoredRecord("kept");
    EXPECT_EQ(Download("/record_list.bytes"), 2);
    EXPECT_EQ(cove::test::ReadFileBytes(boot.Persistent() / "record_list.bytes"), "kept");
}

TEST_F(DevServerStartup, TheDevelopmentKeyRequestGetsTheRecordKey) {
    Services::Build().Set(std::string(VersionConfig::DEV_KEY_ENDPOINT_SETTING), server->addresses().key);
    std::optional<std::string> key;
    VersionConfig::RequestEncryptKey([&](const std::string& k) { key = k; });
    boot.StepUntil([&] { return key.has_value(); });
    EXPECT_EQ(key, std::string(kRecordKey));
    EXPECT_EQ(VersionConfig::KeyFromReply(KeyService::KeyReply("another-key-0123")), "another-key-0123");
}

}  // namespace
}  // namespace cove::devserver::test
