#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/build_settings.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

TEST(BuildSettings, ReadsFlatAndNestedValues) {
    BuildSettings s;
    ASSERT_TRUE(s.LoadText(R"({ "first_scene": "Scenes/Main.scene", "url_id": 2, "is_sdk": true, "ratio": 0.5,
                                "server": { "uc": { "url": "http://127.0.0.1:8080", "channel": "7" } } })",
                           "build_settings.json"));
    EXPECT_EQ(s.GetString("first_scene"), "Scenes/Main.scene");
    EXPECT_EQ(s.GetInt("url_id"), 2);
    EXPECT_TRUE(s.GetBool("is_sdk"));
    EXPECT_DOUBLE_EQ(s.GetDouble("ratio"), 0.5);
    EXPECT_EQ(s.GetString("server.uc.url"), "http://127.0.0.1:8080");
    EXPECT_EQ(s.GetInt("server.uc.channel"), 7);
    EXPECT_EQ(s.GetInt("first_scene", -1), -1) << "not a number";
    EXPECT_EQ(s.Get("missing"), std::nullopt);
}

TEST(BuildSettings, RejectsFilesThatAreNotSettings) {
    test::ConsoleCapture console;
    BuildSettings s;
    EXPECT_FALSE(s.LoadText("[1]", "a.json"));
    EXPECT_FALSE(s.LoadText(R"({ "list": [1, 2] })", "b.json"));
    EXPECT_FALSE(s.LoadText("{ broken", "c.json"));
    EXPECT_FALSE(s.LoadFile("/nonexistent/build_settings.json", true));
    EXPECT_EQ(console.Messages(ConsoleMessageType::Error),
              (std::vector<std::string>{
                  "Build settings a.json: not a JSON object",
                  "Build settings b.json: values must be strings, numbers, booleans or objects",
                  "Build settings c.json: Missing a name for object member."}));
}

TEST(BuildSettings, SecretsComeFromTheEnvironmentThenTheSecretsFileOnly) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "secrets.json",
                         R"({ "record_key": "file-key-0123456", "uc_secret": "file-secret" })");
    BuildSettings s;
    s.LoadText(R"({ "record_key": "packaged-key-must-not-be-used" })", "build_settings.json");
    EXPECT_EQ(s.GetSecret("record_key"), std::nullopt) << "no secrets file set: packaged values never count";
    s.SetSecretsFile((dir / "secrets.json").string());
    EXPECT_EQ(s.GetSecret("record_key"), "file-key-0123456");

    EXPECT_EQ(BuildSettings::SecretEnvironmentName("uc.secret-1"), "COVE_SECRET_UC_SECRET_1");
    setenv("COVE_SECRET_UC_SECRET", "env-secret", 1);
    EXPECT_EQ(s.GetSecret("uc_secret"), "env-secret");
    unsetenv("COVE_SECRET_UC_SECRET");
    EXPECT_EQ(s.GetSecret("uc_secret"), "file-secret");
    EXPECT_EQ(s.GetSecret("absent"), std::nullopt);

    test::ConsoleCapture console;
    test::WriteFileBytes(dir / "secrets.json", R"({ "record_key": "leak-me" )");
    EXPECT_EQ(s.GetSecret("record_key"), std::nullopt);
    EXPECT_TRUE(console.Contains("is not a JSON object"));
    EXPECT_FALSE(console.Contains("leak-me"));
}

}  // namespace
}  // namespace cove
