#include "tests/tools/cove_devserver/devserver_fixture.h"

#include <rapidjson/document.h>

#include <fstream>
#include <random>

#include "net/http/game_url.h"
#include "net/http/http_packet.h"

namespace cove::devserver::test {
namespace {

void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

std::string BigBundleBytes() {
    std::mt19937 random(7);
    std::string out(300 * 1024, '\0');
    for (char& c : out) c = static_cast<char>(random() & 0xFF);
    return out;
}

void WriteFixtureBuild(const std::filesystem::path& root) {
    const auto content = root / "content";
    Write(content / "1.0.0/record_list.bytes", "RECORD-CIPHER-TEXT");
    Write(content / "1.0.0/test_inf.bytes", "is_sdk = 1\n");
    const auto res = content / "1.0.0/0/Android";
    Write(res / "vapp.bytes", "VAPP");
    Write(res / "vres.bytes", "VRES");
    Write(res / "vcom.bytes", "VCOM");
    Write(res / "LuaScripts/Main.lua.bytes", "0123456789abcdefghijklmnopqrstuvwxyz");
    Write(res / "Config/comm/item.bytes", "ITEM-TABLE");
    Write(res / "bundles/big.ab", BigBundleBytes());
    Write(root / "outside.txt", "OUTSIDE");
    std::filesystem::create_symlink("../../../outside.txt", res / "escape.bytes");

    const std::string servers =
        R"({"env":"dev","package":"com.cove.merge","app_version":"1.0.0","res_version":"1",
      "platform":"Android","groups":["0"],"content":"http://127.0.0.1:0","key":"http://127.0.0.1:0",
      "uc":"http://127.0.0.1:0","gs":"http://127.0.0.1:0","sdk":"http://127.0.0.1:0","tcp":"127.0.0.1:0",
      "url_id":"0","config_files":"config_files.json"})";
    Write(root / "servers/servers.json", servers);
    const std::string secrets = std::string(R"({"record_key":")") + kRecordKey +
                                R"(","server_info":{"0":{"1":{"secret":")" + kSdkSecret +
                                R"(","sign":"","channel":")" + kSdkChannel +
                                R"("},"2":{"secret":"","sign":"","channel":""},"3":{"secret":")" + kUcSecret +
                                R"(","sign":"","channel":")" + kUcChannel +
                                R"("},"4":{"secret":"","sign":")" + kGsSign + R"(","channel":""}}}})";
    Write(root / "servers/secrets.json", secrets);
    std::filesystem::permissions(root / "servers/secrets.json",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    Write(
        root / "servers/config_files.json",
        R"({"ver":"cfg-7","folders":{"comm":{"item.bytes":"d1","hero.bytes":"d2"},"s1":{"level.bytes":"d3"}}})");
    Write(root / "servers/config/comm/item.bytes", "ITEM-BYTES");
    Write(root / "servers/config/comm/hero.bytes", std::string("HERO\0BYTES", 10));
    Write(root / "servers/config/s1/level.bytes", "LEVEL");
}

std::string Sign(const std::vector<std::pair<std::string, std::string>>& params, const std::string& secret) {
    net::ParamMap map;
    for (const auto& [k, v] : params)
        if (k != "sig") map.Set(k, v);
    return net::GameUrl::GetPacketSign(map, secret);
}

namespace {

std::string Query(std::vector<std::pair<std::string, std::string>> params, const std::string& secret,
                  const std::string& channel, bool escape) {
    auto has = [&](const std::string& k) {
        for (const auto& p : params)
            if (p.first == k) return true;
        return false;
    };
    if (!has("timestamp")) params.emplace_back("timestamp", std::to_string(UnixNow()));
    if (!channel.empty() && !has("channel")) params.emplace_back("channel", channel);
    if (!has("sig")) params.emplace_back("sig", Sign(params, secret));
    auto text = [escape](const std::string& t) { return escape ? net::HttpPacket::EscapeQueryText(t) : t; };
    std::string out;
    for (const auto& [k, v] : params) out += (out.empty() ? "?" : "&") + text(k) + "=" + text(v);
    return out;
}

}  // namespace

std::string SignedQuery(std::vector<std::pair<std::string, std::string>> params, const std::string& secret,
                        const std::string& channel) {
    return Query(std::move(params), secret, channel, true);
}

std::string RawSignedQuery(std::vector<std::pair<std::string, std::string>> params, const std::string& secret,
                           const std::string& channel) {
    return Query(std::move(params), secret, channel, false);
}

void DevServerTest::StartServer(DevServerOptions extra) {
    server.reset();
    buildDir = temp / "build";
    if (!std::filesystem::exists(buildDir)) WriteFixtureBuild(buildDir);
    extra.buildDir = buildDir;
    extra.dataDir = temp / "data";
    extra.freePorts = true;
    extra.echoLog = false;
    extra.service.passwordIterations = 1000;
    // Five HTTP servers per test, several tests at once under sanitizers: a
    // few workers each are plenty.
    if (extra.service.threads == ServiceOptions{}.threads) extra.service.threads = 8;
    server = std::make_unique<DevServer>(extra);
    std::string error;
    ASSERT_TRUE(server->Start(&error)) << error;
}

httplib::Client DevServerTest::Client(const std::string& base) const {
    httplib::Client client(base);
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    return client;
}

httplib::Result DevServerTest::UcGet(const std::string& path,
                                     std::vector<std::pair<std::string, std::string>> params) {
    return Client(server->addresses().uc)
        .Get((path + SignedQuery(std::move(params), kUcSecret, kUcChannel)).c_str());
}

httplib::Result DevServerTest::SdkGet(const std::string& path,
                                      std::vector<std::pair<std::string, std::string>> params) {
    params.insert(params.begin(), {"version", "1.0"});
    return Client(server->addresses().sdk)
        .Get((path + SignedQuery(std::move(params), kSdkSecret, kSdkChannel)).c_str());
}

std::pair<std::string, std::string> DevServerTest::DeviceLogin(const std::string& uid) {
    auto r = UcGet("/login", {{"uid", uid}, {"idLogin", "0"}, {"lang", "zh"}});
    if (!r || r->status != 200) return {};
    rapidjson::Document doc;
    doc.Parse(r->body.c_str());
    if (!doc.IsObject() || !doc.HasMember("data")) return {};
    return {doc["data"]["token"].GetString(), std::to_string(doc["data"]["userId"].GetInt64())};
}

std::string DevServerTest::ReadData(const std::string& name) const {
    return cove::test::ReadFileBytes(temp / "data" / name);
}

}  // namespace cove::devserver::test
