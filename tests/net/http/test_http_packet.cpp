// Packets on their own: endpoint digit, the two wire encodings, signing and
// the common and device parameters, and the masking of log lines.
#include <gtest/gtest.h>

#include "core/md5_tools.h"
#include "net/http/credential_mask.h"
#include "net/http/game_http.h"
#include "net/http/game_url.h"
#include "net/http/http_packet.h"
#include "platform/fake_app_services.h"
#include "platform/services.h"
#include "base/time_stamp.h"

namespace cove::net {
namespace {

HttpPacket MakePacket(HTTPMethods method, ParamMap params) {
    HttpPacket packet;
    packet.Method = method;
    packet.Params = std::move(params);
    return packet;
}

TEST(HttpPacket, TheTenThousandsDigitOfTheIdPicksTheEndpoint) {
    struct Case {
        int id;
        int channel;
        bool valid;
    };
    for (const Case& c : {Case{30001, 3, true}, Case{40000, 4, true}, Case{10004, 1, true}, Case{9999, 0, true},
                          Case{-1, 0, false}, Case{123456, 2, true}, Case{0, 0, true}}) {
        HttpPacket packet;
        packet.Id = c.id;
        EXPECT_EQ(packet.GetChannelType(), c.channel) << c.id;
        EXPECT_EQ(packet.IsVaild(), c.valid) << c.id;
    }
}

TEST(ParamMap, RewritingAKeyKeepsItsPlace) {
    ParamMap params{{"b", "1"}, {"a", "2"}};
    params.Set("b", "3");
    params.Set("c", "4");
    std::vector<std::pair<std::string, std::string>> entries(params.begin(), params.end());
    EXPECT_EQ(entries, (decltype(entries){{"b", "3"}, {"a", "2"}, {"c", "4"}}));
}

TEST(HttpPacket, EncodesParametersPerMethodInInsertionOrder) {
    ParamMap params{{"uid", "u1"}, {"lang", "en"}, {"data", "[1,2]"}};
    std::map<std::string, std::string> replace{{"data", "[1,2]"}};
    struct Case {
        HTTPMethods method;
        std::string expected;
    };
    for (const Case& c : {Case{HTTPMethods::Get, "?uid=u1&lang=en&data=%5B1,2%5D"},
                          Case{HTTPMethods::Post, R"({"uid":"u1","lang":"en","data":[1,2]})"},
                          Case{HTTPMethods::Head, ""}, Case{HTTPMethods::Put, ""}, Case{HTTPMethods::Delete, ""},
                          Case{HTTPMethods::Patch, ""}}) {
        HttpPacket packet = MakePacket(c.method, params);
        packet.ReplaceParams = replace;
        EXPECT_EQ(packet.TranslateData(), c.expected) << static_cast<int>(c.method);
    }
}

TEST(HttpPacket, PostWithoutReplacementQuotesEveryValueAndAnEmptyMapIsAnEmptyObject) {
    EXPECT_EQ(MakePacket(HTTPMethods::Post, {{"a", "1"}, {"b", ""}}).TranslateData(), R"({"a":"1","b":""})");
    EXPECT_EQ(MakePacket(HTTPMethods::Post, {}).TranslateData(), "{}");
    EXPECT_EQ(MakePacket(HTTPMethods::Get, {}).TranslateData(), "");
}

// Only what could change the query, or what a URL cannot carry, is
// encoded: a server that splits the query without decoding it still reads
// e-mail addresses, paths and times as they were signed.
TEST(HttpPacket, QueryValuesThatWouldChangeTheRequestArePercentEncoded) {
    struct Case {
        std::string value;
        std::string wire;
    };
    for (const Case& c : {Case{"plain-Value_1.0~", "plain-Value_1.0~"}, Case{"a&b=c", "a%26b%3Dc"},
                          Case{"x #y", "x%20%23y"}, Case{"50%", "50%25"}, Case{"\xC3\xA9", "%C3%A9"},
                          Case{"a+b/c?", "a%2Bb/c?"}, Case{"me@example.com", "me@example.com"},
                          Case{"12:30,(1)*!$'", "12:30,(1)*!$'"}, Case{"a;b", "a%3Bb"}, Case{"YQ==", "YQ%3D%3D"},
                          Case{"tab\tline\n", "tab%09line%0A"}}) {
        EXPECT_EQ(MakePacket(HTTPMethods::Get, {{"k", c.value}}).TranslateData(), "?k=" + c.wire) << c.value;
    }
    EXPECT_EQ(MakePacket(HTTPMethods::Get, {{"a b", "1"}}).TranslateData(), "?a%20b=1");
}

TEST(GameUrl, SortsKeysInCultureAwareOrder) {
    ParamMap params;
    for (const char* key : {"dataId", "B", "timestamp", "datab", "b", "1x", "a", "Channel", "channel"}) params.Set(key, "v");
    EXPECT_EQ(GameUrl::SortNetData(params),
              (std::vector<std::string>{"1x", "a", "b", "B", "channel", "Channel", "datab", "dataId", "timestamp"}));
}

TEST(GameUrl, SignsSortedPairsFollowedByTheKey) {
    ParamMap params{{"timestamp", "T"}, {"lang", "L"}, {"channel", "C"}};
    EXPECT_EQ(GameUrl::GetPacketSign(params, "S"), MD5Tools::NetMD5("channel=Clang=Ltimestamp=TS"));
    // Not byte order: "dataId" follows "datab".
    ParamMap mixed{{"dataId", "1"}, {"datab", "2"}};
    EXPECT_EQ(GameUrl::GetPacketSign(mixed, "K"), MD5Tools::NetMD5("datab=2dataId=1K"));
}

TEST(GameUrl, GetSignedEndpointAddsChannelBeforeSigningAndPostSignedOnesDoNot) {
    GameUrl getSigned("http://h", "CH", "SECRET", "SIGN", false, false);
    HttpPacket get = MakePacket(HTTPMethods::Get, {{"lang", "L"}, {"timestamp", "T"}});
    getSigned.SetPacketSignParams(get);
    EXPECT_EQ(get.Params.Get("channel"), "CH");
    EXPECT_EQ(get.Params.Get("sig"), MD5Tools::NetMD5("channel=CHlang=Ltimestamp=TSECRET"));

    GameUrl postSigned("http://h", "CH", "SECRET", "SIGN", true, true);
    HttpPacket post = MakePacket(HTTPMethods::Post, {{"lang", "L"}, {"timestamp", "T"}});
    postSigned.SetPacketSignParams(post);
    EXPECT_FALSE(post.Params.Contains("channel"));
    EXPECT_EQ(post.Params.Get("sig"), MD5Tools::NetMD5("lang=Ltimestamp=TSIGN"));
}

TEST(GameUrl, CallerSuppliedChannelAndSignatureStay) {
    GameUrl endpoint("http://h", "CH", "SECRET", "", false, false);
    HttpPacket packet = MakePacket(HTTPMethods::Get, {{"channel", "mine"}, {"sig", "given"}});
    endpoint.SetPacketSignParams(packet);
    EXPECT_EQ(packet.Params.Get("channel"), "mine");
    EXPECT_EQ(packet.Params.Get("sig"), "given");
}

TEST(GameHttp, CommonParamsFillAMissingOrZeroTimestampAndAMissingLang) {
    GameHttp& http = *GameHttp::Instance();
    http.SetLang("de");
    struct Case {
        ParamMap params;
        bool timestampKept;
        std::string lang;
    };
    for (Case& c : std::vector<Case>{{{}, false, "de"},
                                     {{{"timestamp", "0"}}, false, "de"},
                                     {{{"timestamp", ""}, {"lang", ""}}, false, ""},
                                     {{{"timestamp", "42"}, {"lang", "fr"}}, true, "fr"}}) {
        HttpPacket packet = MakePacket(HTTPMethods::Get, c.params);
        int64_t before = UnixTimeSeconds();
        http.AddCommonParams(packet);
        int64_t after = UnixTimeSeconds();
        if (c.timestampKept) {
            EXPECT_EQ(packet.Params.Get("timestamp"), "42");
        } else {
            int64_t sent = std::stoll(packet.Params.Get("timestamp"));
            EXPECT_GE(sent, before);
            EXPECT_LE(sent, after);
        }
        EXPECT_EQ(packet.Params.Get("lang"), c.lang);
    }
    http.SetLang("");
}

TEST(GameHttp, DeviceParamsFillOnlyKeysTheCallerLeftEmpty) {
    auto app = std::make_shared<FakeAppServices>();
    app->screenWidth = 720;
    app->screenHeight = 1280;
    app->reachability = NetworkReachability::ViaCarrier;
    Services::SetApp(app);
    ParamMap params{{"res", ""}, {"net", ""}, {"model", "keep"}, {"deviceUniqueIdentifier", ""},
                    {"systemMemorySize", ""}, {"other", ""}};
    GameHttp::AddDeviceParams(&params);
    EXPECT_EQ(params.Get("res"), "720_1280");
    EXPECT_EQ(params.Get("net"), "1");
    EXPECT_EQ(params.Get("model"), "keep");
    EXPECT_EQ(params.Get("deviceUniqueIdentifier"), app->device.deviceUniqueIdentifier);
    EXPECT_EQ(params.Get("systemMemorySize"), "4096");
    EXPECT_EQ(params.Get("other"), "");
    EXPECT_FALSE(params.Contains("os"));
    EXPECT_FALSE(params.Contains("maxTextureSize"));
    EXPECT_EQ(params.size(), 6u);
    GameHttp::AddDeviceParams(nullptr);
    Services::Reset();
}

TEST(CredentialMask, MasksCredentialParametersInBothEncodings) {
    ParamMap params{{"uid", "LOGIN-TOKEN"}, {"lang", "en"}, {"password", "pw"}, {"sig", "abc"}};
    HttpPacket get = MakePacket(HTTPMethods::Get, params);
    EXPECT_EQ(get.EncodeParams(get.Params, true), "?uid=-masked-&lang=en&password=-masked-&sig=-masked-");
    HttpPacket post = MakePacket(HTTPMethods::Post, params);
    post.ReplaceParams = std::map<std::string, std::string>{{"password", "{\"raw\":1}"}};
    EXPECT_EQ(post.EncodeParams(post.Params, true),
              R"({"uid":"-masked-","lang":"en","password":-masked-,"sig":"-masked-"})");
}

TEST(CredentialMask, MasksCredentialMembersOfReplyTexts) {
    struct Case {
        std::string text;
        std::string masked;
    };
    for (const Case& c : std::vector<Case>{
             {R"({"info":{"result":"0"},"data":{"token":"T0K","userGroup":"g"}})",
              R"({"info":{"result":"0"},"data":{"token":"-masked-","userGroup":"g"}})"},
             {R"({"Token" : "a\"b", "n":1})", R"({"Token" : "-masked-", "n":1})"},
             {R"({"access_token":12345,"x":"token"})", R"({"access_token":-masked-,"x":"token"})"},
             {"not json at all", "not json at all"},
             {R"({"token":)", R"({"token":-masked-)"},
         }) {
        EXPECT_EQ(MaskCredentialMembers(c.text), c.masked) << c.text;
    }
}

}  // namespace
}  // namespace cove::net
