// The dev server's parts on plain values: fault rules, the POST encoding
// and its compressed body, byte ranges and validators, paths inside the content tree, the key reply,
// the signature check, password hashing and what the logs may show.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "base/base64.h"
#include "files/compress_tookit.h"
#include "tests/tools/cove_devserver/devserver_fixture.h"
#include "tools/cove_devserver/byte_ranges.h"
#include "tools/cove_devserver/content_service.h"
#include "tools/cove_devserver/faults.h"
#include "tools/cove_devserver/game_data_service.h"
#include "tools/cove_devserver/http_service.h"
#include "tools/cove_devserver/key_service.h"
#include "tools/cove_devserver/request_log.h"
#include "tools/cove_devserver/status_page.h"

namespace cove::devserver {
namespace {

std::string Describe(const RangePlan& plan) {
    if (plan.answer == RangeAnswer::Whole) return "whole";
    if (plan.answer == RangeAnswer::Unsatisfiable) return "416";
    std::string out;
    for (const auto& r : plan.ranges)
        out += (out.empty() ? "" : ",") + std::to_string(r.first) + "-" + std::to_string(r.last);
    return out;
}

TEST(ByteRanges, PlannedForAHundredBytes) {
    struct Case {
        std::vector<std::string> values;
        const char* plan;
    } cases[] = {
        {{}, "whole"},
        {{"bytes=0-9"}, "0-9"},
        {{"bytes=0-0"}, "0-0"},
        {{"Bytes = 90-"}, "90-99"},
        {{"bytes=-10"}, "90-99"},
        {{"bytes=-1000"}, "0-99"},
        {{"bytes=50-1000"}, "50-99"},
        {{"bytes=99999999999999999999999-"}, "416"},
        {{"bytes=0-99999999999999999999999"}, "0-99"},
        {{"bytes=100-"}, "416"},
        {{"bytes=-0"}, "416"},
        {{"bytes=100-200,-0"}, "416"},
        {{"bytes=100-200, 0-1"}, "0-1"},
        {{"bytes=0-1,,5-6"}, "0-1,5-6"},
        {{"bytes=5-6,0-1"}, "5-6,0-1"},
        {{"bytes=0-5,5-6"}, "whole"},  // overlapping
        {{"bytes=0-1,2-3,4-5,6-7,8-9,10-11,12-13,14-15,16-17,18-19,20-21,22-23,24-25,26-27,28-29,30-31,32-"
          "33"},
         "whole"},  // more than kMaxRanges
        {{"items=0-3"}, "whole"},
        {{"bytes=5-2"}, "whole"},
        {{"bytes=a-b"}, "whole"},
        {{"bytes=1-2-3"}, "whole"},
        {{"bytes= "}, "whole"},
        {{"bytes"}, "whole"},
        {{"bytes=+1-2"}, "whole"},
        {{"bytes=0-1", "bytes=2-3"}, "whole"},  // two headers
    };
    for (const auto& c : cases) {
        const std::string shown = c.values.empty() ? "" : c.values[0];
        EXPECT_EQ(c.plan, Describe(PlanRanges(c.values, 100))) << shown;
    }
    EXPECT_EQ("whole", Describe(PlanRanges({"bytes=0-"}, 0)));
}

TEST(ByteRanges, HttpDatesInEveryFormAClientMaySend) {
    const std::time_t when = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
    EXPECT_EQ("Sun, 06 Nov 1994 08:49:37 GMT", HttpDate(when));
    struct Case {
        const char* text;
        std::optional<std::time_t> parsed;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", when},
        {"Sunday, 06-Nov-94 08:49:37 GMT", when},
        {"Sun Nov  6 08:49:37 1994", when},
        {" Sun, 06 Nov 1994 08:49:37 GMT ", when},
        {"Sun, 06 Nov 1994 08:49:37 PST", std::nullopt},
        {"Sun, 06 Foo 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 25:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 GMT trailing", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(c.parsed, ParseHttpDate(c.text)) << c.text;
}

TEST(ByteRanges, EntityTagsMatchAsTheConditionsCompareThem) {
    const std::string tag = EntityTag(18, timespec{1700000000, 5});
    EXPECT_NE(tag, EntityTag(19, timespec{1700000000, 5}));
    EXPECT_NE(tag, EntityTag(18, timespec{1700000000, 6}));
    struct Case {
        std::string header;
        bool noneMatchHits;
        bool ifRangeHolds;
    } cases[] = {
        {tag, true, true},
        {"W/" + tag, true, false},  // weak for If-None-Match, not strong enough for If-Range
        {"\"a\", " + tag + " ,\"b\"", true, false},
        {"*", true, false},
        {"\"other\"", false, false},
        {tag.substr(1), false, false},  // no opening quote
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.noneMatchHits, NoneMatchHits(c.header, tag)) << c.header;
        EXPECT_EQ(c.ifRangeHolds, IfRangeHolds(c.header, tag, 1700000000)) << c.header;
    }
    EXPECT_TRUE(IfRangeHolds(HttpDate(1700000000), tag, 1700000000));
    EXPECT_FALSE(IfRangeHolds(HttpDate(1700000001), tag, 1700000000));
}

TEST(FaultRules, ParseWhatTheCommandLineGives) {
    struct Case {
        const char* text;
        bool ok;
        const char* described;
    } cases[] = {
        {"content:drop=100", true, "content:drop=100"},
        {"uc:status=404,path=/login,count=2", true, "uc:status=404,path=/login,count=2"},
        {"gs:delay", true, "gs:delay"},
        {"sdk:corrupt=3,p=0.5", true, "sdk:corrupt=3,p=0.5"},
        {"tcp:stall=200,path=/2", true, "tcp:stall=200,path=/2"},
        {"content:truncate=10", true, "content:truncate=10"},
        {"nowhere:drop", false, ""},
        {"content:explode", false, ""},
        {"content:status=200", false, ""},
        {"content:drop=-1", false, ""},
        {"content:drop,count=0", false, ""},
        {"content:drop,p=1.5", false, ""},
        {"content:drop,path=login", false, ""},
        {"content:drop,colour=red", false, ""},
        {"tcp:status=500", false, ""},
        {"tcp:truncate=3", false, ""},
        {"content", false, ""},
    };
    for (const auto& c : cases) {
        std::string error;
        auto rule = ParseFaultRule(c.text, &error);
        EXPECT_EQ(rule.has_value(), c.ok) << c.text << ": " << error;
        if (rule) {
            EXPECT_EQ(rule->Describe(), c.described);
        } else {
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
}

TEST(FaultRules, CountedRulesAreSpentAndPathsMatchByPrefix) {
    FaultBook book(1);
    std::string error;
    book.Add(*ParseFaultRule("uc:status=500,path=/debug/,count=2", &error));
    EXPECT_FALSE(book.Pick("uc", "/login"));
    EXPECT_FALSE(book.Pick("gs", "/debug/vercheckperfile"));
    EXPECT_TRUE(book.Pick("uc", "/debug/vercheckperfile"));
    EXPECT_TRUE(book.Pick("uc", "/debug/verupdateperfile"));
    EXPECT_FALSE(book.Pick("uc", "/debug/vercheckperfile"));
    EXPECT_TRUE(book.Rules().empty());
}

TEST(FaultRules, ProbabilityFollowsTheSeed) {
    auto draws = [](uint64_t seed) {
        FaultBook book(seed);
        std::string error;
        book.Add(*ParseFaultRule("content:drop,p=0.3", &error));
        std::string out;
        for (int i = 0; i < 200; ++i) out += book.Pick("content", "/x") ? '1' : '0';
        return out;
    };
    const std::string a = draws(42);
    EXPECT_EQ(a, draws(42));
    EXPECT_NE(a, draws(43));
    const auto fired = std::count(a.begin(), a.end(), '1');
    EXPECT_GT(fired, 30);
    EXPECT_LT(fired, 90);
}

TEST(PostEncoding, ParsesQuotedAndRawValues) {
    auto params = ParsePostEncoding(R"({"opt":"3","hero":"a\"b,c}","raw":[1,{"x":"]"}],"n":12,"e":""})");
    ASSERT_TRUE(params);
    Params expected{
        {"opt", "3"}, {"hero", R"(a\"b,c})"}, {"raw", R"([1,{"x":"]"}])"}, {"n", "12"}, {"e", ""}};
    EXPECT_EQ(*params, expected);
    EXPECT_EQ(ParsePostEncoding("{}")->size(), 0u);
}

TEST(PostEncoding, RefusesMalformedBodies) {
    for (const char* text : {"", "{", "[]", R"({"a":"b")", R"({"a":"b",})", R"({"a" "b"})", R"({"a":"b"}x)",
                             R"({"a":[1,2})", R"({a:"b"})", R"({"a":"unterminated})"})
        EXPECT_FALSE(ParsePostEncoding(text)) << text;
}

TEST(PostEncoding, UnescapesTheSaveEscapes) {
    EXPECT_EQ(UnescapeValue(R"(a\\b\'c\"d\ne\tf\rg\bh\fi\aj\vk\0l\q)"),
              std::string("a\\b'c\"d\ne\tf\rg\bh\fi\aj\vk") + std::string(1, '\0') + "l\\q");
    EXPECT_EQ(UnescapeValue("trailing\\"), "trailing\\");
}

TEST(RequestBody, ZipBodiesAreInflatedWithinTheLimit) {
    const std::string text = R"({"opt":"3"})";
    const std::string zipped = "zip:" + CompressTookit::Brocli(text) + std::string(1, '\0');
    EXPECT_EQ(DecodeRequestBody(zipped, 1 << 20), text);
    EXPECT_EQ(DecodeRequestBody(text, 1 << 20), text);
    EXPECT_FALSE(DecodeRequestBody(zipped, 5));
    std::string damaged = zipped;
    damaged[6] ^= 0x55;
    damaged[8] ^= 0x55;
    EXPECT_FALSE(DecodeRequestBody(damaged, 1 << 20));
    EXPECT_FALSE(DecodeRequestBody(zipped.substr(0, zipped.size() - 4) + std::string(1, '\0'), 1 << 20));
}

TEST(ContentTree, OnlyRegularFilesInsideTheTreeResolve) {
    cove::test::TempDir temp;
    test::WriteFixtureBuild(temp.path());
    const auto root = temp.path() / "content";
    EXPECT_TRUE(ResolveInTree(root, "/1.0.0/record_list.bytes"));
    EXPECT_TRUE(ResolveInTree(root, "//1.0.0//record_list.bytes"));
    for (const char* path :
         {"", "1.0.0/record_list.bytes", "/", "/1.0.0", "/../outside.txt", "/1.0.0/../../outside.txt",
          "/1.0.0/./record_list.bytes", "/1.0.0\\record_list.bytes", "/1.0.0/0/Android/escape.bytes",
          "/1.0.0/missing.bytes"})
        EXPECT_FALSE(ResolveInTree(root, path)) << path;
    EXPECT_FALSE(ResolveInTree(root, std::string("/1.0.0/record_list.bytes\0x", 26)));
}

TEST(Endpoints, ParseBaseUrlsAndHostPorts) {
    auto a = ParseEndpoint("http://127.0.0.1:18080");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->host, "127.0.0.1");
    EXPECT_EQ(a->port, 18080);
    EXPECT_EQ(ParseEndpoint("127.0.0.1:0")->port, 0);
    EXPECT_EQ(ParseEndpoint("http://[::1]:9/")->host, "::1");
    for (const char* bad : {"", "http://host", "http://host:99999", "http://host:80/path", ":80", "host:8x"})
        EXPECT_FALSE(ParseEndpoint(bad)) << bad;
}

TEST(KeyReply, CutsTheRecordKeyOutOfThePaddedText) {
    for (const std::string key : {"0123456789abcdef", "0123456789abcdef0123456789abcdef"}) {
        rapidjson::Document doc;
        doc.Parse(KeyService::KeyReply(key).c_str());
        ASSERT_TRUE(doc.IsObject());
        auto decoded = base64::Decode(doc["k"].GetString());
        ASSERT_TRUE(decoded);
        const int s = doc["s"].GetInt(), e = doc["e"].GetInt();
        ASSERT_GT(e, s);
        EXPECT_EQ(decoded->substr(s, e - s), key);
        EXPECT_GT(decoded->size(), key.size());
    }
    EXPECT_NE(KeyService::KeyReply("k"), KeyService::KeyReply("k"));
}

TEST(Signature, TheCheckRefusesEveryFaultOfASignedRequest) {
    ServiceOptions options;
    const std::string channel = "CH";
    const std::string now = std::to_string(UnixNow());
    auto signedParams = [&](Params p) {
        p.emplace_back("sig", test::Sign(p, "KEY"));
        return p;
    };
    // A good request with a second "sig" before or after the good one.
    auto withSecondSig = [&](bool after) {
        Params p = signedParams({{"uid", "u"}, {"timestamp", now}, {"channel", "CH"}});
        p.insert(after ? p.end() : p.begin(), {"sig", "0000"});
        return p;
    };
    const Params good = signedParams({{"uid", "u"}, {"timestamp", now}, {"channel", "CH"}});
    EXPECT_FALSE(CheckSigned(good, "KEY", &channel, options));

    struct Case {
        const char* name;
        Params params;
        int result;
    } cases[] = {
        {"wrong key", signedParams({{"uid", "u"}, {"timestamp", now}, {"channel", "CH"}}),
         kResultBadSignature},
        {"no sig", {{"uid", "u"}, {"timestamp", now}, {"channel", "CH"}}, kResultBadSignature},
        {"stale",
         signedParams({{"uid", "u"}, {"timestamp", std::to_string(UnixNow() - 301)}, {"channel", "CH"}}),
         kResultStaleTime},
        {"future",
         signedParams({{"uid", "u"}, {"timestamp", std::to_string(UnixNow() + 301)}, {"channel", "CH"}}),
         kResultStaleTime},
        {"no timestamp", signedParams({{"uid", "u"}, {"channel", "CH"}}), kResultStaleTime},
        {"bad timestamp", signedParams({{"uid", "u"}, {"timestamp", "12a"}, {"channel", "CH"}}),
         kResultStaleTime},
        {"other channel", signedParams({{"uid", "u"}, {"timestamp", now}, {"channel", "XX"}}),
         kResultBadSignature},
        {"duplicate", signedParams({{"uid", "u"}, {"uid", "v"}, {"timestamp", now}, {"channel", "CH"}}),
         kResultBadRequest},
        {"sig twice, the second wrong", withSecondSig(true), kResultBadRequest},
        {"sig twice, the first wrong", withSecondSig(false), kResultBadRequest},
    };
    cases[0].params.back().second = test::Sign(cases[0].params, "OTHER");
    for (auto& c : cases) {
        auto refused = CheckSigned(c.params, "KEY", &channel, options);
        ASSERT_TRUE(refused) << c.name;
        EXPECT_NE(refused->body.find("\"result\":\"" + std::to_string(c.result) + "\""), std::string::npos)
            << c.name << ": " << refused->body;
    }
    Params tampered = good;
    tampered[0].second = "someone-else";
    EXPECT_TRUE(CheckSigned(tampered, "KEY", &channel, options));
}

TEST(Passwords, AreSaltedAndVerifiedInConstantTime) {
    auto a = HashPassword("md5-of-password", 1000);
    auto b = HashPassword("md5-of-password", 1000);
    EXPECT_NE(a.salt, b.salt);
    EXPECT_NE(a.hash, b.hash);
    EXPECT_EQ(a.hash.size(), 64u);
    EXPECT_TRUE(VerifyPassword("md5-of-password", a));
    EXPECT_FALSE(VerifyPassword("md5-of-passwore", a));
    EXPECT_FALSE(VerifyPassword("md5-of-password", PasswordRecord{}));
}

TEST(Logs, CredentialsAreMaskedAndLinesAreJson) {
    auto masked = MaskParams({{"uid", "device"},
                              {"pass", "p"},
                              {"newpass", "n"},
                              {"user_sign", "s"},
                              {"fb_sign", "f"},
                              {"token", "t"},
                              {"sig", "x"},
                              {"code", "123456"},
                              {"email", "a@b.c"},
                              {"hero", std::string(500, 'h')}});
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(masked[i].second, "-masked-") << masked[i].first;
    EXPECT_EQ(masked[8].second, "a@b.c");
    EXPECT_LT(masked[9].second.size(), 200u);

    RequestEntry e;
    e.time = "T";
    e.server = "uc";
    e.route = "/a\"b\n";
    e.params = {{"k\"", "v\\"}};
    rapidjson::Document doc;
    doc.Parse(RequestLog::ToJsonLine(e).c_str());
    ASSERT_TRUE(doc.IsObject());
    EXPECT_STREQ(doc["route"].GetString(), "/a\"b\n");
    EXPECT_STREQ(doc["params"]["k\""].GetString(), "v\\");
}

TEST(StatusPage, EscapesEveryValue) {
    StatusData d;
    d.package = "<script>alert(1)</script>";
    d.faults = {"content:drop"};
    SdkAccount account;
    account.email = "\"><img src=x>@x.io";
    d.accounts = {account};
    const std::string html = RenderStatusPage(d);
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;"), std::string::npos);
    EXPECT_NE(html.find("content:drop"), std::string::npos);
}

}  // namespace
}  // namespace cove::devserver
