// Every HTTP server of the dev server against a plain HTTP client: the
// content tree with ranges and escapes, the key endpoint, signature and time
// stamp refusals, logins, the config routes, the save upload with a 1 MB
// compressed body and the restart order, the login SDK accounts, concurrent
// requests, ctl, the logs and the status page.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <unistd.h>

#include <cstdlib>
#include <random>
#include <regex>
#include <thread>

#include "base/base64.h"
#include "core/md5_tools.h"
#include "files/compress_tookit.h"
#include "tests/tools/cove_devserver/devserver_fixture.h"
#include "tools/cove_devserver/ctl_client.h"
#include "tools/cove_devserver/login_sdk_service.h"

namespace cove::devserver::test {
namespace {

rapidjson::Document Json(const std::string& text) {
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    return doc;
}

// "info"."result" as text, whether the reply carries a text or a number.
std::string Result(const httplib::Result& r) {
    if (!r) return "<no reply>";
    auto doc = Json(r->body);
    if (!doc.IsObject() || !doc.HasMember("info") || !doc["info"].HasMember("result")) return "<not json>";
    const auto& result = doc["info"]["result"];
    return result.IsString()  ? result.GetString()
           : result.IsInt64() ? std::to_string(result.GetInt64())
                              : "<?>";
}

using DevServerHttp = DevServerTest;

TEST_F(DevServerHttp, ContentFilesWithHeadRangesAndIgnoredQuery) {
    auto client = Client(server->addresses().content);
    auto get = client.Get((std::string(kResDir) + "/LuaScripts/Main.lua.bytes?t=123456").c_str());
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 200);
    EXPECT_EQ(get->body, "0123456789abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(get->get_header_value("Content-Length"), "36");

    auto head = client.Head("/1.0.0/record_list.bytes");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->get_header_value("Content-Length"), "18");
    EXPECT_TRUE(head->body.empty());

    auto range = client.Get((std::string(kResDir) + "/bundles/big.ab").c_str(),
                            {httplib::make_range_header({{1000, 1999}})});
    ASSERT_TRUE(range);
    EXPECT_EQ(range->status, 206);
    EXPECT_EQ(range->body, BigBundleBytes().substr(1000, 1000));
    EXPECT_EQ(range->get_header_value("Content-Range"), "bytes 1000-1999/307200");

    auto tail = client.Get((std::string(kResDir) + "/bundles/big.ab").c_str(), {{"Range", "bytes=307000-"}});
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->status, 206);
    EXPECT_EQ(tail->body, BigBundleBytes().substr(307000));

    auto beyond = client.Get("/1.0.0/record_list.bytes", {{"Range", "bytes=100-"}});
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->status, 416);
    EXPECT_EQ(beyond->get_header_value("Content-Range"), "bytes */18");

    auto missing = client.Get("/1.0.0/none.bytes");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

TEST_F(DevServerHttp, NothingOutsideTheContentTreeIsServed) {
    auto client = Client(server->addresses().content);
    for (const char* path :
         {"/../outside.txt", "/1.0.0/../../outside.txt", "/%2e%2e/outside.txt",
          "/1.0.0/%2E%2E/%2e%2e/outside.txt", "/1.0.0/..%2f..%2foutside.txt", "/1.0.0/0/Android/escape.bytes",
          "/..%5coutside.txt", "/%2e%2e%2foutside.txt", "/1.0.0/record_list.bytes%00.txt"}) {
        auto r = client.Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_NE(r->status, 200) << path;
        EXPECT_EQ(r->body.find("OUTSIDE"), std::string::npos) << path;
    }
}

TEST_F(DevServerHttp, KeyEndpointOnlyWithTheDevelopmentFlag) {
    EXPECT_TRUE(server->addresses().key.empty());
    DevServerOptions withKeys;
    withKeys.service.devKeys = true;
    StartServer(withKeys);
    auto r = Client(server->addresses().key).Get("/security/jmk.php");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    auto doc = Json(r->body);
    auto decoded = base64::Decode(doc["k"].GetString());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->substr(doc["s"].GetInt(), doc["e"].GetInt() - doc["s"].GetInt()), kRecordKey);
    EXPECT_EQ(ReadData("requests.jsonl").find(kRecordKey), std::string::npos);
}

TEST_F(DevServerHttp, UserCentreRefusesBadSignaturesAndStaleTimeStampsAndLogsThem) {
    auto client = Client(server->addresses().uc);
    const std::string good =
        SignedQuery({{"uid", "dev-1"}, {"idLogin", "0"}, {"lang", "zh"}}, kUcSecret, kUcChannel);
    struct Case {
        const char* name;
        std::string query;
        const char* result;
    } cases[] = {
        {"other secret", SignedQuery({{"uid", "dev-1"}, {"idLogin", "0"}}, "wrong", kUcChannel), "1001"},
        {"tampered", std::regex_replace(good, std::regex("uid=dev-1"), "uid=dev-2"), "1001"},
        {"stale",
         SignedQuery({{"uid", "dev-1"}, {"timestamp", std::to_string(UnixNow() - 400)}}, kUcSecret,
                     kUcChannel),
         "1002"},
        {"other channel", SignedQuery({{"uid", "dev-1"}}, kUcSecret, "other"), "1001"},
        {"no sig", "?uid=dev-1&timestamp=" + std::to_string(UnixNow()) + "&channel=" + kUcChannel, "1001"},
    };
    for (const auto& c : cases) {
        auto r = client.Get(("/login" + c.query).c_str());
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->status, 403) << c.name;
        EXPECT_EQ(Result(r), c.result) << c.name << ": " << r->body;
    }
    auto ok = client.Get(("/login" + good).c_str());
    ASSERT_TRUE(ok);
    EXPECT_EQ(Result(ok), "0") << ok->body;
    const std::string log = ReadData("server.log");
    EXPECT_NE(log.find("uc refused GET /login: bad signature"), std::string::npos) << log;
    EXPECT_NE(log.find("uc refused GET /login: stale timestamp"), std::string::npos) << log;
}

// Clients that follow the wire form to the letter send their values without
// percent-encoding, as they signed them; Cove's own client encodes them.
TEST_F(DevServerHttp, UnescapedQueriesAreCheckedAsTheyWereSigned) {
    const std::string pass = "5f4dcc3b5aa765d61d8327deb882cf99";
    auto raw = [&](const std::string& base, const std::string& path,
                   std::vector<std::pair<std::string, std::string>> p, const std::string& secret,
                   const std::string& channel) {
        auto client = Client(base);
        client.set_url_encode(false);
        return client.Get((path + RawSignedQuery(std::move(p), secret, channel)).c_str());
    };
    const std::string& sdk = server->addresses().sdk;
    const std::string& uc = server->addresses().uc;
    auto registered = raw(sdk, "/register",
                          {{"version", "1.0"}, {"email", "a+b@example.com"}, {"pass", pass}, {"lang", ""}},
                          kSdkSecret, kSdkChannel);
    ASSERT_TRUE(registered);
    EXPECT_EQ(Result(registered), "0") << registered->body;
    // The e-mail kept its "+": the encoded form of the same text logs in.
    EXPECT_EQ(Result(SdkGet("/login", {{"email", "a+b@example.com"}, {"pass", pass}})), "0");
    EXPECT_EQ(Result(raw(sdk, "/login", {{"version", "1.0"}, {"email", "a+b@example.com"}, {"pass", pass}},
                         kSdkSecret, kSdkChannel)),
              "0");

    auto rawDevice =
        raw(uc, "/login", {{"uid", "dev+1%41"}, {"idLogin", "0"}, {"lang", "en"}}, kUcSecret, kUcChannel);
    ASSERT_EQ(Result(rawDevice), "0") << rawDevice->body;
    auto encodedDevice = UcGet("/login", {{"uid", "dev+1%41"}, {"idLogin", "0"}, {"lang", "en"}});
    EXPECT_EQ(Json(rawDevice->body)["data"]["userId"].GetInt64(),
              Json(encodedDevice->body)["data"]["userId"].GetInt64());

    // Either reading must still carry the right signature.
    std::string forged = RawSignedQuery({{"uid", "dev+1"}, {"idLogin", "0"}}, "other-secret", kUcChannel);
    auto client = Client(uc);
    client.set_url_encode(false);
    auto refused = client.Get(("/login" + forged).c_str());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    EXPECT_EQ(Result(refused), "1001");
}

TEST_F(DevServerHttp, DeviceLoginGivesATokenAndGroupPerDevice) {
    auto [tokenA, userA] = DeviceLogin("device-A");
    auto [tokenA2, userA2] = DeviceLogin("device-A");
    auto [tokenB, userB] = DeviceLogin("device-B");
    EXPECT_EQ(tokenA.size(), 32u);
    EXPECT_NE(tokenA, tokenA2);
    EXPECT_EQ(userA, userA2);
    EXPECT_NE(userA, userB);
    auto r = UcGet("/login", {{"uid", "device-A"}, {"idLogin", "0"}, {"lang", "zh"}});
    EXPECT_STREQ(Json(r->body)["data"]["userGroup"].GetString(), "0");
    EXPECT_EQ(UcGet("/login", {{"idLogin", "0"}})->status, 400);
}

TEST_F(DevServerHttp, SdkLoginTokenIsCheckedByTheUserCentre) {
    auto login = SdkGet("/login", {{"user_sign", "md5-of-device"}});
    ASSERT_EQ(Result(login), "0");
    const std::string sdkToken = Json(login->body)["data"]["token"].GetString();
    auto game = UcGet("/loginen2", {{"uid", sdkToken}, {"idLogin", "0"}, {"lang", "zh"}});
    EXPECT_EQ(Result(game), "0");
    auto unknown = UcGet("/loginen2", {{"uid", "not-a-token"}, {"idLogin", "0"}, {"lang", "zh"}});
    EXPECT_EQ(Result(unknown), "1004");
    // The device login and the SDK login of the same text are different players.
    auto device = UcGet("/login", {{"uid", sdkToken}, {"idLogin", "0"}, {"lang", "zh"}});
    EXPECT_NE(Json(device->body)["data"]["userId"].GetInt64(), Json(game->body)["data"]["userId"].GetInt64());
}

TEST_F(DevServerHttp, ConfigListingAndFileBytesComeFromTheBuild) {
    auto list = UcGet("/debug/vercheckperfile",
                      {{"version", kAppVersion}, {"sid", "1"}, {"pkg", ""}, {"preCheck", "0"}});
    ASSERT_EQ(Result(list), "0") << list->body;
    auto doc = Json(list->body);
    EXPECT_STREQ(doc["data"]["ver"].GetString(), "comm|s1");
    EXPECT_STREQ(doc["data"]["comm"]["item.bytes"].GetString(), "d1");
    EXPECT_STREQ(doc["data"]["s1"]["level.bytes"].GetString(), "d3");

    auto file = UcGet("/debug/verupdateperfile", {{"version", kAppVersion}, {"confver", "comm/hero.bytes"}});
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    EXPECT_EQ(file->body, std::string("HERO\0BYTES", 10));
    for (const char* bad :
         {"comm/none.bytes", "../secrets.json", "comm/../../servers/secrets.json", "comm"}) {
        auto r = UcGet("/debug/verupdateperfile", {{"version", kAppVersion}, {"confver", bad}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 404) << bad;
    }
}

// The game data upload as the runtime sends it: the POST encoding, signed
// with the sign key, optionally "zip:" + brotli + NUL.
httplib::Result Upload(httplib::Client& client, const std::string& token,
                       std::vector<std::pair<std::string, std::string>> params, bool zip,
                       const std::string& key = kGsSign, const std::string& channel = "") {
    const std::string stamp = std::to_string(UnixNow());
    params.emplace_back("timestamp", stamp);
    params.emplace_back("lang", "");
    if (!channel.empty()) params.emplace_back("channel", channel);
    params.emplace_back("sig", Sign(params, key));
    std::string body = "{";
    for (const auto& [k, v] : params) body += "\"" + k + "\":\"" + v + "\",";
    body.back() = '}';
    if (zip) body = "zip:" + CompressTookit::Brocli(body) + std::string(1, '\0');
    return client.Post("/player/updateplayer", {{"User-Agent", "1.0.0|" + token + "|" + stamp}}, body,
                       "application/octet-stream");
}

TEST_F(DevServerHttp, SavesAreKeptPerUserAndCtlRestartOrdersOneRestart) {
    auto [token, user] = DeviceLogin("device-save");
    ASSERT_FALSE(token.empty());
    auto client = Client(server->addresses().gs);
    // 1 MB of save text that compresses poorly, escaped the way saves are sent.
    std::mt19937 random(3);
    std::string big;
    while (big.size() < (1u << 20)) big += static_cast<char>('a' + random() % 26);
    auto r = Upload(client, token,
                    {{"opt", "3"}, {"hero", R"({\"lv\":3}\n)"}, {"bag", big}, {"dataId", "hero|bag|"}}, true);
    ASSERT_TRUE(r);
    EXPECT_EQ(Result(r), "0") << r->body;
    const int64_t id = std::stoll(user);
    EXPECT_EQ(server->store().LoadSave(id, "hero"), "{\"lv\":3}\n");
    EXPECT_EQ(server->store().LoadSave(id, "bag"), big);

    auto ctl = RunCtl(temp / "data", "restart", user);
    EXPECT_TRUE(ctl.ok) << ctl.text;
    EXPECT_EQ(Result(Upload(client, token, {{"opt", "3"}, {"hero", "x"}, {"dataId", "hero|"}}, false)), "3");
    EXPECT_EQ(Result(Upload(client, token, {{"opt", "3"}, {"hero", "y"}, {"dataId", "hero|"}}, true)), "0");
    EXPECT_FALSE(RunCtl(temp / "data", "restart", "no-such-user").ok);
}

TEST_F(DevServerHttp, UploadsWithoutAValidSignatureTokenOrAgentAreRefused) {
    auto [token, user] = DeviceLogin("device-refuse");
    auto client = Client(server->addresses().gs);
    EXPECT_EQ(Result(Upload(client, "unknown-token", {{"opt", "3"}, {"dataId", ""}}, true)), "1004");
    const std::string stamp = std::to_string(UnixNow());
    std::vector<std::pair<std::string, std::string>> p{
        {"opt", "3"}, {"hero", "v"}, {"dataId", "hero|"}, {"timestamp", stamp}};
    p.emplace_back("sig", Sign(p, "not-the-sign-key"));
    std::string body = "{";
    for (const auto& [k, v] : p) body += "\"" + k + "\":\"" + v + "\",";
    body.back() = '}';
    auto bad = client.Post("/player/updateplayer", {{"User-Agent", "1.0.0|" + token + "|" + stamp}}, body,
                           "text/plain");
    EXPECT_EQ(bad->status, 403);
    EXPECT_EQ(Result(bad), "1001");
    auto noAgent = client.Post("/player/updateplayer", {{"User-Agent", "curl"}}, "{}", "text/plain");
    EXPECT_EQ(noAgent->status, 403);  // unsigned: the signature check comes first
    auto damaged =
        client.Post("/player/updateplayer", std::string("zip:garbage") + std::string(1, '\0'), "text/plain");
    EXPECT_EQ(damaged->status, 400);
    EXPECT_FALSE(server->store().LoadSave(std::stoll(user), "hero"));
}

// An entry's "flag" chooses how its clients sign: POST-signed entries with
// "sign" and no "channel", the others with "secret" and "channel".
TEST_F(DevServerHttp, EntriesAreCheckedWithTheKeyTheirFlagChooses) {
    std::string secrets =
        std::string(R"({"record_key":")") + kRecordKey + R"(","server_info":{"0":{"1":{"secret":")" +
        kSdkSecret + R"(","sign":"","channel":")" + kSdkChannel +
        R"(","flag":0},"2":{"secret":"","sign":"","channel":"","flag":1},)" + R"("3":{"secret":")" +
        kUcSecret + R"(","sign":"ucsign12345","channel":")" + kUcChannel +
        R"(","flag":1},"4":{"secret":"gsecret","sign":")" + kGsSign + R"(","channel":"gch","flag":1000}}}})";
    cove::test::WriteFileBytes(buildDir / "servers/secrets.json", secrets);
    std::filesystem::permissions(buildDir / "servers/secrets.json",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    StartServer({});

    auto uc = Client(server->addresses().uc);
    const std::vector<std::pair<std::string, std::string>> login{{"uid", "dev-f"}, {"idLogin", "0"}};
    auto withSecret = uc.Get(("/login" + SignedQuery(login, kUcSecret, kUcChannel)).c_str());
    EXPECT_EQ(Result(withSecret), "1001");
    auto withSign = uc.Get(("/login" + SignedQuery(login, "ucsign12345", "")).c_str());
    ASSERT_EQ(Result(withSign), "0") << withSign->body;
    const std::string token = Json(withSign->body)["data"]["token"].GetString();

    auto gs = Client(server->addresses().gs);
    const std::vector<std::pair<std::string, std::string>> save{
        {"opt", "3"}, {"hero", "x"}, {"dataId", "hero|"}};
    EXPECT_EQ(Result(Upload(gs, token, save, true)), "1001");
    EXPECT_EQ(Result(Upload(gs, token, save, true, "gsecret", "other")), "1001");
    EXPECT_EQ(Result(Upload(gs, token, save, true, "gsecret", "gch")), "0");
}

// The login SDK's clients read "info"."result" as an integer; the game
// servers' clients compare its text.
TEST_F(DevServerHttp, LoginSdkResultsAreNumbersAndGameServerResultsTexts) {
    struct Case {
        const char* name;
        httplib::Result reply;
        bool number;
        int64_t result;
    };
    Case cases[] = {
        {"sdk success", SdkGet("/login", {{"user_sign", "device-md5"}}), true, 0},
        {"sdk account error", SdkGet("/register", {{"email", "not-an-email"}, {"pass", "p"}}), true,
         kSdkBadParameter},
        {"sdk refusal", Client(server->addresses().sdk).Get("/login?version=1.0&user_sign=x"), true, 1001},
        {"sdk missing version",
         Client(server->addresses().sdk)
             .Get(("/login" + SignedQuery({{"user_sign", "x"}}, kSdkSecret, kSdkChannel)).c_str()),
         true, 1003},
        {"uc success", UcGet("/login", {{"uid", "d"}, {"idLogin", "0"}}), false, 0},
        {"uc refusal", Client(server->addresses().uc).Get("/login?uid=d"), false, 1001},
    };
    for (auto& c : cases) {
        ASSERT_TRUE(c.reply) << c.name;
        auto doc = Json(c.reply->body);
        ASSERT_TRUE(doc.IsObject() && doc.HasMember("info") && doc["info"].HasMember("result")) << c.name;
        const auto& result = doc["info"]["result"];
        if (c.number) {
            ASSERT_TRUE(result.IsInt64()) << c.name << ": " << c.reply->body;
            EXPECT_EQ(result.GetInt64(), c.result) << c.name;
        } else {
            ASSERT_TRUE(result.IsString()) << c.name << ": " << c.reply->body;
            EXPECT_EQ(result.GetString(), std::to_string(c.result)) << c.name;
        }
    }
}

// The sign-in pages send the digest of a social sign-in; an automatic login
// may send the remembered value itself, and must reach the same account.
TEST_F(DevServerHttp, SocialLoginWithTheRememberedValueReachesTheDigestsAccount) {
    for (const char* name : {"fb_sign", "gg_sign", "ap_sign"}) {
        const std::string remembered = std::string("remembered-") + name;
        auto first = SdkGet("/login", {{name, MD5Tools::MD5String(remembered)}});
        ASSERT_EQ(Result(first), "0") << name;
        const size_t accounts = server->store().Accounts(100).size();
        auto again = SdkGet("/login", {{name, remembered}});
        ASSERT_EQ(Result(again), "0") << name;
        EXPECT_EQ(server->store().Accounts(100).size(), accounts) << name;
        EXPECT_EQ(Json(again->body)["data"]["binding"].GetInt(),
                  Json(first->body)["data"]["binding"].GetInt())
            << name;
    }
    // A guest's sign value is always the device digest: no second reading.
    const size_t accounts = server->store().Accounts(100).size();
    ASSERT_EQ(Result(SdkGet("/login", {{"user_sign", MD5Tools::MD5String("device-9")}})), "0");
    ASSERT_EQ(Result(SdkGet("/login", {{"user_sign", "device-9"}})), "0");
    EXPECT_EQ(server->store().Accounts(100).size(), accounts + 2);
}

TEST_F(DevServerHttp, SdkAccountsRegisterLogInRecoverAndBind) {
    const std::string pass = "5f4dcc3b5aa765d61d8327deb882cf99";
    EXPECT_EQ(Result(SdkGet("/register", {{"email", "Player@Example.com"}, {"pass", pass}, {"lang", ""}})),
              "0");
    EXPECT_EQ(Result(SdkGet("/register", {{"email", "player@example.com"}, {"pass", pass}, {"lang", ""}})),
              std::to_string(kSdkEmailTaken));
    EXPECT_EQ(Result(SdkGet("/register", {{"email", "not-an-email"}, {"pass", pass}})),
              std::to_string(kSdkBadParameter));
    EXPECT_EQ(Result(SdkGet("/login", {{"email", "player@example.com"}, {"pass", "wrong"}})),
              std::to_string(kSdkWrongPassword));
    EXPECT_EQ(Result(SdkGet("/login", {{"email", "nobody@example.com"}, {"pass", pass}})),
              std::to_string(kSdkNoSuchEmail));
    auto login = SdkGet("/login", {{"email", "player@example.com"}, {"pass", pass}});
    ASSERT_EQ(Result(login), "0");
    auto data = Json(login->body);
    EXPECT_EQ(data["data"]["binding"].GetInt(), 1);
    const std::string token = data["data"]["token"].GetString();

    // Recovery: the code reaches the server log, never the request log.
    EXPECT_EQ(Result(SdkGet("/findmypass", {{"email", "player@example.com"}})), "0");
    std::smatch m;
    const std::string log = ReadData("server.log");
    ASSERT_TRUE(std::regex_search(log, m, std::regex("recovery code for player@example.com: (\\d{6})")));
    const std::string code = m[1];
    EXPECT_EQ(Result(SdkGet("/findmypass", {{"email", "player@example.com"},
                                            {"code", "000000" == code ? "111111" : "000000"},
                                            {"newpass", "n"}})),
              std::to_string(kSdkBadCode));
    EXPECT_EQ(Result(SdkGet("/findmypass",
                            {{"email", "player@example.com"}, {"code", code}, {"newpass", "newpass-md5"}})),
              "0");
    EXPECT_EQ(Result(SdkGet("/findmypass",
                            {{"email", "player@example.com"}, {"code", code}, {"newpass", "again"}})),
              std::to_string(kSdkBadCode));
    EXPECT_EQ(Result(SdkGet("/login", {{"email", "player@example.com"}, {"pass", pass}})),
              std::to_string(kSdkWrongPassword));
    EXPECT_EQ(Result(SdkGet("/resetpass",
                            {{"email", "player@example.com"}, {"pass", "newpass-md5"}, {"newpass", pass}})),
              "0");
    EXPECT_EQ(Result(SdkGet("/login", {{"email", "player@example.com"}, {"pass", pass}})), "0");

    // Binding a Facebook sign-in, then the same one from another account.
    auto bind = SdkGet("/binding", {{"fb_sign", "fb-user-md5"}, {"token", token}});
    ASSERT_EQ(Result(bind), "0");
    EXPECT_EQ(Json(bind->body)["data"]["binding"].GetInt(), 1 | 2);
    auto guest = SdkGet("/login", {{"user_sign", "other-device"}});
    const std::string guestToken = Json(guest->body)["data"]["token"].GetString();
    EXPECT_EQ(Json(guest->body)["data"]["binding"].GetInt(), 0);
    EXPECT_EQ(Result(SdkGet("/binding", {{"fb_sign", "fb-user-md5"}, {"token", guestToken}})),
              std::to_string(kSdkSignInTaken));
    EXPECT_EQ(Result(SdkGet("/binding", {{"fb_sign", "fb-other"}, {"token", token}})),
              std::to_string(kSdkAlreadyBound));
    EXPECT_EQ(Result(SdkGet("/binding", {{"fb_sign", "x"}, {"token", "bogus"}})),
              std::to_string(kSdkUnknownToken));
    auto fb = SdkGet("/login", {{"fb_sign", "fb-user-md5"}});
    EXPECT_EQ(Json(fb->body)["data"]["binding"].GetInt(), 3);

    // What was logged: no password digest, no token, no code, no signature.
    const std::string requests = ReadData("requests.jsonl");
    for (const std::string& secret :
         {pass, token, guestToken, code, std::string("fb-user-md5"), std::string("newpass-md5")})
        EXPECT_EQ(requests.find(secret), std::string::npos) << secret;
    EXPECT_EQ(requests.find(kSdkSecret), std::string::npos);
    EXPECT_EQ(ReadData("server.log").find(pass), std::string::npos);
    for (const char* file : {"devserver.sqlite", "devserver.sqlite-wal"})
        for (const std::string& secret : {pass, token, code})
            EXPECT_EQ(ReadData(file).find(secret), std::string::npos) << file;
    EXPECT_NE(ReadData("devserver.sqlite-wal").find("player@example.com"),
              std::string::npos);  // the check sees the data
    EXPECT_EQ(std::filesystem::status(temp / "data").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

TEST_F(DevServerHttp, SdkRoutesNeedTheirSignatureToo) {
    auto r =
        Client(server->addresses().sdk)
            .Get(("/login" + SignedQuery({{"version", "1.0"}, {"user_sign", "u"}}, kUcSecret, kSdkChannel))
                     .c_str());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
    EXPECT_EQ(Result(r), "1001");
}

TEST_F(DevServerHttp, ConcurrentRequestsAreAllAnswered) {
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([&, t] {
            auto content = Client(server->addresses().content);
            for (int i = 0; i < 10; ++i) {
                auto [token, user] = DeviceLogin("concurrent-" + std::to_string(t));
                auto file = content.Get((std::string(kResDir) + "/bundles/big.ab").c_str());
                if (!token.empty() && file && file->body.size() == 307200) ++ok;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), 160);
}

TEST_F(DevServerHttp, StatusPageAndAdminRoutes) {
    DeviceLogin("device-status");
    RunCtl(temp / "data", "fault", "content:delay=1,path=/nothing");
    auto page = Client(server->addresses().content).Get("/_status");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->get_header_value("Content-Type").find("text/html"), std::string::npos);
    EXPECT_NE(page->body.find("content:delay=1,path=/nothing"), std::string::npos);
    EXPECT_NE(page->body.find("/login"), std::string::npos);
    EXPECT_EQ(page->body.find("<script"), std::string::npos);
    // The content version, and a page that reloads itself without a script.
    EXPECT_NE(page->body.find("Content version 1"), std::string::npos);
    EXPECT_NE(page->body.find("<meta http-equiv=\"refresh\" content=\"5\">"), std::string::npos);
    auto state = RunCtl(temp / "data", "state", "");
    ASSERT_TRUE(state.ok) << state.text;
    EXPECT_TRUE(Json(state.text).IsObject());
    EXPECT_TRUE(RunCtl(temp / "data", "clear", "").ok);
    EXPECT_TRUE(server->faults().Rules().empty());
    // Without the token the admin routes refuse.
    auto refused = Client(server->addresses().content).Post("/_admin/clear", "", "text/plain");
    EXPECT_EQ(refused->status, 403);
    server.reset();
    EXPECT_FALSE(RunCtl(temp / "data", "state", "").ok);
}

TEST_F(DevServerHttp, FaultsApplyPerServerAndRouteOnEveryHttpServer) {
    DevServerOptions options;
    options.service.devKeys = true;
    options.faults = {"key:status=503,count=1", "uc:status=503,path=/login,count=1", "sdk:status=503,count=1",
                      "gs:status=503,count=1", "uc:truncate=10,path=/debug/,count=1"};
    StartServer(options);
    EXPECT_EQ(Client(server->addresses().key).Get("/security/jmk.php")->status, 503);
    EXPECT_EQ(Client(server->addresses().key).Get("/security/jmk.php")->status, 200);
    EXPECT_EQ(UcGet("/login", {{"uid", "d"}})->status, 503);
    EXPECT_EQ(Result(UcGet("/login", {{"uid", "d"}})), "0");
    EXPECT_EQ(SdkGet("/login", {{"user_sign", "s"}})->status, 503);
    EXPECT_EQ(Result(SdkGet("/login", {{"user_sign", "s"}})), "0");
    EXPECT_EQ(Client(server->addresses().gs).Post("/player/updateplayer", "{}", "text/plain")->status, 503);
    auto cut = UcGet("/debug/vercheckperfile", {{"version", kAppVersion}});
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->body.size(), 10u);
    EXPECT_FALSE(Json(cut->body).IsObject());
    EXPECT_TRUE(server->faults().Rules().empty());
    // The status routes never take faults, so ctl can always clear them.
    std::string error;
    server->faults().Add(*ParseFaultRule("content:status=500", &error));
    EXPECT_EQ(Client(server->addresses().content).Get("/_status")->status, 200);
    EXPECT_EQ(Client(server->addresses().content).Get("/1.0.0/test_inf.bytes")->status, 500);
}

// The first of the usual Chromium program names found on PATH, or empty.
std::string FindChromium() {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string dirs = path;
    for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
        size_t start = 0;
        while (start <= dirs.size()) {
            size_t end = dirs.find(':', start);
            if (end == std::string::npos) end = dirs.size();
            const auto candidate = std::filesystem::path(dirs.substr(start, end - start)) / name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
            start = end + 1;
        }
    }
    return {};
}

TEST_F(DevServerHttp, StatusPageLoadsInHeadlessChromiumWithoutConsoleErrors) {
    const std::string chromium = FindChromium();
    // scripts/install-deps installs Chromium, so only a developer's own
    // machine may lack it; CI never skips.
    if (chromium.empty()) {
        if (std::getenv("CI")) FAIL() << "no Chromium on PATH in CI (scripts/install-deps installs it)";
        GTEST_SKIP() << "no Chromium on PATH: the status page is not checked in a browser here";
    }
    DeviceLogin("device-browser");
    ASSERT_EQ(Client(server->addresses().content).Get((std::string(kResDir) + "/bundles/big.ab").c_str())->status, 200);
    const auto out = temp / "chromium.txt";
    // Chromium refuses to run as root without its sandbox turned off.
    const std::string sandbox = ::geteuid() == 0 ? " --no-sandbox" : "";
    const std::string command = chromium + " --headless --disable-gpu --no-first-run" + sandbox +
                                " --disable-background-networking --disable-component-update --disable-sync" +
                                " --enable-logging=stderr --v=0 --user-data-dir=" + (temp / "profile").string() +
                                " --dump-dom " + server->addresses().content + "/_status > " + out.string() + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << cove::test::ReadFileBytes(out);
    const std::string text = cove::test::ReadFileBytes(out);
    EXPECT_NE(text.find("Recent requests"), std::string::npos) << text;
    EXPECT_NE(text.find("Content version 1"), std::string::npos) << text;
    EXPECT_NE(text.find("bundles/big.ab"), std::string::npos) << text;
    EXPECT_EQ(text.find(":CONSOLE("), std::string::npos) << text;
}

}  // namespace
}  // namespace cove::devserver::test
