#pragma once
// A small content build written for each test (the tree cove-pack build
// produces), and a dev server on free loopback ports serving it.
#include <gtest/gtest.h>
#include "tools/cove_devserver/http_lib.h"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/cove_devserver/dev_server.h"

namespace cove::devserver::test {

inline constexpr const char* kRecordKey = "0123456789abcdef";
inline constexpr const char* kSdkSecret = "0f0e0d0c0b0a09080706050403020100";
inline constexpr const char* kSdkChannel = "sdkchannel000000000000000000000a";
inline constexpr const char* kUcSecret = "aaaabbbbccccddddeeeeffff00001111";
inline constexpr const char* kUcChannel = "ucchannel0000000000000000000000b";
inline constexpr const char* kGsSign = "gsign123abc";
inline constexpr const char* kAppVersion = "1.0.0";
inline constexpr const char* kResDir = "/1.0.0/0/Android";

// Writes the build under `root`: content/, servers/{servers,secrets,config_files}.json
// and servers/config/. A file "outside.txt" sits beside content/, and
// content holds a link that points out of the tree.
void WriteFixtureBuild(const std::filesystem::path& root);
// The bytes of the fixture's large bundle (300 KB, not compressible).
std::string BigBundleBytes();

// "?k=v&…" with percent-encoded keys and values, "timestamp" (now unless
// given), "channel" (when not empty) and a "sig" over all of them.
std::string SignedQuery(std::vector<std::pair<std::string, std::string>> params, const std::string& secret,
                        const std::string& channel);
// The same query with nothing percent-encoded: "?k=v&…" as a client sends
// it that writes its values as it signed them.
std::string RawSignedQuery(std::vector<std::pair<std::string, std::string>> params, const std::string& secret,
                           const std::string& channel);
std::string Sign(const std::vector<std::pair<std::string, std::string>>& params, const std::string& secret);

class DevServerTest : public ::testing::Test {
protected:
    void SetUp() override { StartServer({}); }
    void TearDown() override { server.reset(); }

    // (Re)starts the server with these options on top of the fixture's.
    void StartServer(DevServerOptions extra);
    httplib::Client Client(const std::string& base) const;
    // A signed GET to the user centre or the login SDK.
    httplib::Result UcGet(const std::string& path, std::vector<std::pair<std::string, std::string>> params);
    httplib::Result SdkGet(const std::string& path, std::vector<std::pair<std::string, std::string>> params);
    // Game token and user id of a device login.
    std::pair<std::string, std::string> DeviceLogin(const std::string& uid);
    std::string ReadData(const std::string& name) const;

    cove::test::TempDir temp;
    std::filesystem::path buildDir;
    std::unique_ptr<DevServer> server;
};

}  // namespace cove::devserver::test
