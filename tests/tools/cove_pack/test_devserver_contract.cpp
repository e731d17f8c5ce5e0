// What `cove-pack build` writes for the dev server is what the dev server
// reads: addresses, endpoint secrets and the per-file config listing.
#include <gtest/gtest.h>

#include <set>

#include "tests/tools/cove_pack/pack_fixture.h"
#include "tools/cove_devserver/dev_build.h"
#include "tools/cove_pack/pack_secrets.h"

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
    // The flags tell the dev server which key each entry's clients sign with.
    EXPECT_EQ(0, build->Secret("3")->flag);
    EXPECT_EQ(1001, build->Secret("4")->flag);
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

// `cove-devserver --build` binds every server where the build says: the
// worked examples must give each its own port.
TEST(DevServerContract, EachExampleGivesEveryServerItsOwnAddress) {
    for (const char* example : {"minimal", "merge"}) {
        test::TempDir dir;
        std::string error;
        ASSERT_TRUE(pack::WriteSecretsFile(dir / "keys.json", pack::PackSecrets::Generate({"0"}), error))
            << error;
        pack::BuildOptions options;
        options.project = std::filesystem::path(COVE_SOURCE_DIR) / "examples" / example;
        options.secretsFile = dir / "keys.json";
        options.out = dir / "out";
        auto result = pack::BuildProject(options);
        ASSERT_TRUE(result.ok) << example << ": " << result.errors[0];
        auto build = devserver::LoadDevBuild(dir / "out", &error);
        ASSERT_TRUE(build) << example << ": " << error;
        std::set<std::pair<std::string, int>> seen;
        for (const std::string& url : {build->urls.at("content"), build->urls.at("key"), build->urls.at("uc"),
                                       build->urls.at("gs"), build->urls.at("sdk"), "http://" + build->tcp}) {
            auto endpoint = devserver::ParseEndpoint(url);
            ASSERT_TRUE(endpoint) << example << ": " << url;
            EXPECT_TRUE(seen.emplace(endpoint->host, endpoint->port).second)
                << example << ": " << url << " twice";
        }
    }
}

}  // namespace
}  // namespace cove
