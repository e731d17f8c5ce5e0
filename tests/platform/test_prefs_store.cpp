#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "platform/desktop/sqlite_prefs_store.h"
#include "platform/memory_prefs_store.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

// One suite over both backends.
struct Backend {
    const char* name;
    std::function<std::unique_ptr<PrefsStore>(const std::string& dir)> make;
};

class PrefsStoreContract : public ::testing::TestWithParam<Backend> {
protected:
    test::TempDir dir;
    std::unique_ptr<PrefsStore> store = GetParam().make(dir.str());
};

TEST_P(PrefsStoreContract, StoresIntegersAndTextsOneValuePerKey) {
    EXPECT_FALSE(store->HasKey("level"));
    EXPECT_EQ(store->GetInt("level", 9), 9);
    ASSERT_TRUE(store->SetInt("level", 42));
    EXPECT_TRUE(store->HasKey("level"));
    EXPECT_EQ(store->GetInt("level"), 42);
    EXPECT_EQ(store->GetString("level", "none"), "none") << "an integer is not a text";

    ASSERT_TRUE(store->SetString("level", "high"));
    EXPECT_EQ(store->GetString("level"), "high");
    EXPECT_EQ(store->GetInt("level", -1), -1);

    ASSERT_TRUE(store->SetInt("big", INT64_MIN));
    EXPECT_EQ(store->GetInt("big"), INT64_MIN);
    ASSERT_TRUE(store->SetString("empty", ""));
    EXPECT_TRUE(store->HasKey("empty"));
    EXPECT_EQ(store->GetString("empty", "x"), "");
}

TEST_P(PrefsStoreContract, KeysAndValuesAreDataNeverCode) {
    const std::string keys[] = {
        "it's", "a\"b", "x'); DROP TABLE prefs; --", "%_*", std::string("nul\0byte", 8), "名前"};
    for (auto& k : keys) ASSERT_TRUE(store->SetString(k, k + "=value"));
    for (auto& k : keys) EXPECT_EQ(store->GetString(k), k + "=value") << k;
    EXPECT_FALSE(store->HasKey("%"));
    const std::string binary("\x00\xff\x01", 3);
    ASSERT_TRUE(store->SetString("bin", binary));
    EXPECT_EQ(store->GetString("bin"), binary);
}

TEST_P(PrefsStoreContract, DeletesOneKeyOrAll) {
    store->SetInt("a", 1);
    store->SetString("b", "2");
    ASSERT_TRUE(store->DeleteKey("a"));
    EXPECT_FALSE(store->HasKey("a"));
    EXPECT_TRUE(store->HasKey("b"));
    EXPECT_TRUE(store->DeleteKey("never-there"));
    ASSERT_TRUE(store->DeleteAll());
    EXPECT_FALSE(store->HasKey("b"));
}

INSTANTIATE_TEST_SUITE_P(
    Backends, PrefsStoreContract,
    ::testing::Values(Backend{"memory",
                              [](const std::string&) { return std::make_unique<MemoryPrefsStore>(); }},
                      Backend{"sqlite",
                              [](const std::string& dir) {
                                  return std::make_unique<SqlitePrefsStore>(dir + "/prefs.sqlite3");
                              }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SqlitePrefsStore, EverySetSurvivesAProcessThatEndsWithoutClosing) {
    test::TempDir dir;
    std::string path = dir.str() + "/prefs.sqlite3";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SqlitePrefsStore store(path);
        bool ok = store.SetInt("coins", 1250) && store.SetString("name", "Ada") && store.SetInt("gone", 1) &&
                  store.DeleteKey("gone");
        _exit(ok ? 0 : 1);  // no destructors, no close: as if the process were killed
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    SqlitePrefsStore reopened(path);
    ASSERT_TRUE(reopened.IsOpen());
    EXPECT_EQ(reopened.GetInt("coins"), 1250);
    EXPECT_EQ(reopened.GetString("name"), "Ada");
    EXPECT_FALSE(reopened.HasKey("gone"));
}

TEST(SqlitePrefsStore, AnUnopenableFileIsReportedAndEveryCallFails) {
    test::ConsoleCapture console;
    test::TempDir dir;
    SqlitePrefsStore store(dir.str() + "/missing-folder/prefs.sqlite3");
    EXPECT_FALSE(store.IsOpen());
    EXPECT_FALSE(store.SetInt("a", 1));
    EXPECT_EQ(store.GetInt("a", 5), 5);
    EXPECT_TRUE(
        console.Contains("Preferences store " + dir.str() + "/missing-folder/prefs.sqlite3: cannot open"));
}

}  // namespace
}  // namespace cove
