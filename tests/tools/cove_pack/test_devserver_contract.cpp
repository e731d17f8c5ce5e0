// What `cove-pack build` writes for the dev server is what the dev server
// reads: addresses, endpoint secrets and the per-file config listing.
#include <gtest/gtest.h>

#include "tests/tools/cove_pack/pack_fixture.h"
#include "tools/cove_devserver/dev_build.h"

namespace cove {
namespace {

TEST(DevServerContract, TheDevServerLoadsTheBuildsServerFiles) {
    test::PackProject p;
    p.WriteProjectFile();
    p.WriteSources();
    auto result =
        p.Build({"uc=http://127.0.0.1:5001", "gs=http://127.0.0.1:5002", "sdk=http://127.0.0.1:5003"});
    ASSERT_TRUE(result.ok) << result.errors[0];

    std::string error;
    auto build = devserver::LoadDevBuild(p.out(), &error);
    ASSERT_TRUE(build) << error;
    EXPECT_EQ("com.example.test", build->package);
    EXPECT_EQ("1.0.0", build->appVersion);
    EXPECT_EQ("Android", build->platform);
    EXPECT_EQ(std::vector<std::string>{"0"}, build->groups);
    EXPECT_EQ("http://127.0.0.1:1", build->urls.at("content"));
    EXPECT_EQ("http://127.0.0.1:5001", build->urls.at("uc"));
    EXPECT_EQ(p.secrets().record_key, build->recordKey);
    ASSERT_TRUE(build->Secret("3"));
    EXPECT_EQ(p.secrets().server_info.at("0").at("3").secret, build->Secret("3")->secret);
    EXPECT_EQ("c3", build->Secret("3")->channel);
    EXPECT_EQ(p.secrets().server_info.at("0").at("4").sign, build->Secret("4")->sign);
    EXPECT_EQ(p.out() / "content", build->contentDir);

    const auto* item = build->FindConfig("Config/comm/item.bytes");
    ASSERT_TRUE(item);
    EXPECT_EQ(test::OpensslMd5(build->configDir / "Config/comm/item.bytes"), item->digest);
    EXPECT_EQ((std::vector<std::string>{"Config/comm", "Config/s1"}), build->configFolders);
}

TEST(DevServerContract, ListingFoldersMayHaveSeveralPartsThatStayInside) {
    test::PackProject p;
    p.WriteProjectFile();
    p.WriteSources();
    ASSERT_TRUE(p.Build().ok);
    const auto listing = p.out() / "servers/config_files.json";
    const std::string good = test::ReadFileBytes(listing);
    struct Case {
        std::string folder;
        bool loads;
    };
    const Case cases[] = {{"Config/comm", true},   {"comm", true},    {"../x", false},
                          {"Config/../..", false}, {"/abs", false},   {"Config//comm", false},
                          {"Config/", false},      {R"(a\\b)", false}};  // JSON text: a backslash
    for (const auto& c : cases) {
        std::string text = good;
        const std::string entry = "\"Config/comm\": {";
        text.replace(text.find(entry), entry.size(), "\"" + c.folder + "\": {");
        test::WriteFileBytes(listing, text);
        std::string error;
        EXPECT_EQ(c.loads, devserver::LoadDevBuild(p.out(), &error).has_value()) << c.folder << ": " << error;
    }
}

}  // namespace
}  // namespace cove
