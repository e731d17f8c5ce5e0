// The update decision and the path rules, on plain values.
#include <gtest/gtest.h>

#include "hotupdate/content_path.h"
#include "hotupdate/version_update.h"

namespace cove {
namespace {

struct VersionCase {
    const char* server;
    const char* local;
    bool need;
    bool malformed;
};

TEST(VersionUpdateDecision, EachPlaceIsComparedOnItsOwn) {
    const VersionCase cases[] = {
        {"12", "9", true, false},
        {"9", "12", false, false},
        {"1.0.10", "1.0.9", true, false},
        {"1.2.0", "2.1.0", true, false},
        {"1.2.3", "1.2.3", false, false},
        {"", "1", false, false},
        {"1.2", "1.1", false, false},
        {"1.2.3", "0", false, false},
        {"abc", "5", false, false},
        {"5", "abc", true, false},
        {"1.0.0.9", "1.0.0.1", false, false},
        {"1.x.0", "1.0.0", false, true},
        {"1.0.0", "1.0.beta", false, true},
        {"1. 2 .3", "1.2.2", true, false},
    };
    for (const VersionCase& c : cases) {
        bool malformed = !c.malformed;
        EXPECT_EQ(VersionUpdate::CheckVersionIsNeedUpdate(c.server, c.local, &malformed), c.need)
            << c.server << " vs " << c.local;
        EXPECT_EQ(malformed, c.malformed) << c.server << " vs " << c.local;
    }
}

TEST(VersionUpdateDecision, ProcessesShowTheirTexts) {
    EXPECT_EQ(VersionUpdate::TextIdOf(EM_PROCESS_TYPE::CHECK_OLD_FILE), 1023);
    EXPECT_EQ(VersionUpdate::TextIdOf(EM_PROCESS_TYPE::PACK_0_UNZIP), 1024);
    EXPECT_EQ(VersionUpdate::TextIdOf(EM_PROCESS_TYPE::PACK_1_GET), 1025);
    EXPECT_EQ(VersionUpdate::TextIdOf(EM_PROCESS_TYPE::RES_LIST_SERVER), 1005);
    EXPECT_EQ(VersionUpdate::TextIdOf(EM_PROCESS_TYPE::LOADING_GAME), 1004);
    EXPECT_EQ(VersionUpdate::TextIdOf(EM_PROCESS_TYPE::START_GAME), 1009);
    EXPECT_EQ(VersionUpdate::TextIdOf(EM_PROCESS_TYPE::NOTHING), 0);
    EXPECT_EQ(VersionUpdate::TextIdOf(static_cast<EM_PROCESS_TYPE>(99)), 0);
}

TEST(ContentPaths, OnlyPlainRelativePathsAreSafe) {
    for (const char* ok : {"a", "a/b.bin", "LuaScripts/Main.lua.bytes", "x..y/z", ".hidden/f"})
        EXPECT_TRUE(IsSafeContentPath(ok)) << ok;
    for (std::string bad :
         {std::string(""), std::string("/etc/passwd"), std::string("../x"), std::string("a/../../x"),
          std::string("a/.."), std::string("./a"), std::string("a//b"), std::string("a/"),
          std::string("a\\b"), std::string("C:/x"), std::string("c:x"), std::string("a\0b", 3)})
        EXPECT_FALSE(IsSafeContentPath(bad)) << bad;
}

}  // namespace
}  // namespace cove
