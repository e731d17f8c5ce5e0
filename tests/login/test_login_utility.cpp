// The login SDK's helpers on their own: address checks, the query text,
// the small text helpers, device facts and the tutorial report.
#include <gtest/gtest.h>

#include "core/md5_tools.h"
#include "login/login_sdk_manager.h"
#include "login/login_utility.h"
#include "platform/activity_tools.h"
#include "platform/fake_app_services.h"
#include "platform/services.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

TEST(LoginSDKManagerIsEmail, AcceptsAddressesByThePattern) {
    struct Case {
        const char* address;
        bool valid;
    };
    const Case cases[] = {
        {"ana@example.org", true},
        {"ana.maria@mail.example.com", true},
        {"a_b-c@x.io", true},
        {"  ana@example.org  ", true},  // spaces around
        {"\tana@example.org\n", true},
        {"ana.m\xc3\xbcller@example.org", true},  // Unicode letters after the first dot
        {"ana@b\xc3\xbc"
         "cher.de",
         true},                                // and in the domain
        {"m\xc3\xbcller@example.org", false},  // but not before the first dot
        {"ana@example", false},                // missing top-level domain
        {"ana@example.c", false},              // too short
        {"ana@example.toolong", false},        // too long
        {"ana@@example.org", false},
        {"ana example@example.org", false},  // a space inside
        {".ana@example.org", false},
        {"ana.@example.org", false},
        {"", false},
        {"@example.org", false},
    };
    for (const Case& c : cases) EXPECT_EQ(LoginSDKManager::IsEmail(c.address), c.valid) << c.address;
}

TEST(LoginUtilityEmailIsMatch, UsesItsOwnStricterPattern) {
    EXPECT_TRUE(LoginUtility::EmailIsMatch("a-b.c@d-e.fg"));
    EXPECT_FALSE(LoginUtility::EmailIsMatch(" a@b.cd"));
    EXPECT_FALSE(LoginUtility::EmailIsMatch("a@bcd"));
}

TEST(LoginUtility, TranslateDataKeepsInsertionOrderAndEncodesValues) {
    EXPECT_EQ(LoginUtility::TranslateData({}), "");
    EXPECT_EQ(LoginUtility::TranslateData({{"b", "2"}, {"a", "1"}}), "?b=2&a=1");
    // A value cannot add a parameter or cut the query.
    EXPECT_EQ(LoginUtility::TranslateData({{"email", "a&sig=x#y"}}), "?email=a%26sig%3Dx%23y");
}

TEST(LoginUtility, SigningIsTheGamePacketsSigning) {
    net::ParamMap params{{"version", "1.0"}, {"channel", "7"}, {"Email", "x"}};
    EXPECT_EQ(LoginUtility::SortNetData(params), (std::vector<std::string>{"channel", "Email", "version"}));
    EXPECT_EQ(LoginUtility::GetPacketSign(params, "k"), MD5Tools::NetMD5("channel=7Email=xversion=1.0k"));
    EXPECT_EQ(LoginUtility::MD5String("\xc3\xa9t\xc3\xa9"), MD5Tools::NetMD5("?t?"));
}

TEST(LoginUtility, StringFormatDicTakesPairsOnly) {
    net::ParamMap out = LoginUtility::StringFormatDic("a|1;b|2|3;c;d|;|e;a|9");
    std::vector<std::pair<std::string, std::string>> entries(out.begin(), out.end());
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{{"a", "9"}, {"d", ""}, {"", "e"}}));
    EXPECT_TRUE(LoginUtility::StringFormatDic("").empty());
}

TEST(LoginUtility, EscapeStrEscapesBackslashesFirst) {
    const std::string input = std::string("a\\'\"\n\t\r\b\f\a\v") + '\0' + "z";
    EXPECT_EQ(LoginUtility::EscapeStr(input), "a\\\\\\'\\\"\\n\\t\\r\\b\\f\\a\\v\\0z");
}

class FixedTools : public ActivityTools {
public:
    std::optional<std::string> advertising;
    std::string GetDeviceUID() override { return "phone-uid"; }
    std::string GetOsVersion() override { return "14"; }
    std::optional<std::string> GetAdvertisingId() override { return advertising; }
};

TEST(LoginUtility, DeviceFactsComeFromTheAppServicesAndThePhoneLayer) {
    Services::InstallFakes();
    test::ConsoleCapture console;
    EXPECT_EQ(LoginUtility::GetAdvertisingID(), "");  // desktop: no advertising information
    EXPECT_EQ(LoginUtility::Platform_GetOsVersion(), "");
    auto tools = std::make_shared<FixedTools>();
    Services::Set<ActivityTools>(tools);
    EXPECT_EQ(LoginUtility::GetAdvertisingID(), "");
    tools->advertising = "";
    EXPECT_EQ(LoginUtility::GetAdvertisingID(), "none");
    tools->advertising = "ad-1";
    EXPECT_EQ(LoginUtility::GetAdvertisingID(), "ad-1");
    EXPECT_EQ(LoginUtility::Platform_GetDeviceUID(), "phone-uid");
    EXPECT_EQ(LoginUtility::GetOSVer(), "14");

    auto app = std::make_shared<FakeAppServices>();
    app->device.deviceUniqueIdentifier = "uid-secret-5";
    Services::SetApp(app);
    EXPECT_EQ(LoginUtility::GetDeviceUID(), "uid-secret-5");
    EXPECT_TRUE(console.Contains("=> uid:"));
    EXPECT_FALSE(console.Contains("uid-secret-5"));
    Services::Reset();
}

TEST(LoginUtilityGuide, ReportsPresentAndMissingKnownSteps) {
    std::string report = LoginUtility::GuideReport({"2", "7"});
    EXPECT_EQ(report.find("<color=green>根据存档数据获取玩家缺失的引导数据（红色为缺失数据）</color>"), 0u);
    EXPECT_NE(report.find("<color=white>2: 合成仙子花</color>"), std::string::npos);
    EXPECT_NE(report.find("<color=red>3: 合成第一个英雄</color>"), std::string::npos);
    EXPECT_NE(report.find("<color=red>100: 首次出现特殊订单弹指引引导</color>"), std::string::npos);
    EXPECT_EQ(report.find("7: "), std::string::npos);  // no description, no line
    size_t separators = 0;
    for (size_t at = report.find("下一阶段"); at != std::string::npos; at = report.find("下一阶段", at + 1))
        ++separators;
    EXPECT_EQ(separators, 10u);
}

TEST(LoginUtilityGuide, ReadsTheSaveAndRefusesUidsThatLeaveTheFolder) {
    test::TempDir dir;
    Services::InstallFakes();
    auto app = std::make_shared<FakeAppServices>();
    app->persistentDataPath = dir.str();
    Services::SetApp(app);
    test::ConsoleCapture console;
    std::filesystem::create_directories(dir / "GameData");
    test::WriteFileBytes(dir / "GameData" / "p1_net_1.bytes", R"({"14":{"map_1":{"flags":{"3":1}}}})");
    EXPECT_TRUE(LoginUtility::InputGuideInfo("p1"));
    EXPECT_TRUE(console.Contains("<color=white>3: 合成第一个英雄</color>"));
    EXPECT_FALSE(LoginUtility::InputGuideInfo("p2"));  // no save
    test::WriteFileBytes(dir / "x_net_1.bytes", R"({"14":{}})");
    EXPECT_FALSE(LoginUtility::InputGuideInfo("../x"));
    Services::Reset();
}

}  // namespace
}  // namespace cove
