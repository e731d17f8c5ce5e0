#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/log_man.h"
#include "core/md5_tools.h"
#include "core/storage_manager.h"
#include "tests/core/test_storage_fixture.h"

namespace cove {
namespace {

namespace fs = std::filesystem;

std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

class StorageManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        storage.SetPath_GameData(env.GameDataPath());
        storage.SetUploader([this](net::ParamMap, StorageManager::ReplyHandler) { ++uploads; });
        storage.InitF();
        console.Clear();
    }

    test::ConsoleCapture console;
    test::StorageEnvironment env;
    StorageManager storage;
    int uploads = 0;
};

TEST_F(StorageManagerTest, InitPreparesTheSaveFolderUnderPersistentData) {
    fs::remove_all(env.GameData());
    StorageManager fresh;
    fresh.Init();
    EXPECT_EQ(fresh.Path_GameData(), env.dir.str() + "/GameData/");
    EXPECT_TRUE(fs::is_directory(env.GameData()));
    EXPECT_TRUE(console.Contains("****** StorageManager:" + env.dir.str() + "/GameData/"));
    // No index yet: the table starts empty, and that is no error.
    EXPECT_TRUE(console.Messages(ConsoleMessageType::Error).empty());
    EXPECT_FALSE(fresh.GetStringF("hero"));
}

// Kills during saves leave temporaries; opening the folder removes those
// whose writer is gone.
TEST_F(StorageManagerTest, InitRemovesTheTemporariesThatKilledSavesLeft) {
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string stale = ".hero_0.bytes.tmp-" + std::to_string(child) + "-4";
    const std::string live = ".hero_1.bytes.tmp-" + std::to_string(::getppid()) + "-0";
    test::WriteFileBytes(env.GameData() / stale, "half");
    test::WriteFileBytes(env.GameData() / live, "in flight");
    StorageManager fresh;
    fresh.Init();
    EXPECT_FALSE(env.Exists(stale));
    EXPECT_TRUE(env.Exists(live));
    EXPECT_TRUE(console.Contains("______removed 1 unfinished save file(s)"));
}

TEST_F(StorageManagerTest, SlotWritesAlternateBetweenTheTwoFiles) {
    const std::pair<std::string, std::string> expected[] = {{"0", "first"}, {"1", "second"}, {"0", "third"}};
    for (const auto& [slot, value] : expected) {
        ASSERT_TRUE(storage.SaveGameDataSafe("hero", value));
        EXPECT_EQ(storage.GetStringF("hero_last"), slot);
        EXPECT_EQ(env.Plain("hero_" + slot + ".bytes"), value);
    }
    EXPECT_EQ(env.Plain("hero_1.bytes"), "second");  // the older copy stays
}

TEST_F(StorageManagerTest, ChangeSaveLastNameFlipsAnythingButZeroToZero) {
    const std::pair<const char*, const char*> cases[] = {{"0", "1"}, {"1", "0"}, {"", "0"}, {"7", "0"}};
    for (const auto& [before, after] : cases) {
        storage.SetStringF("k_last", before);
        EXPECT_EQ(storage.ChangeSaveLastName("k_last"), after) << before;
        EXPECT_EQ(storage.GetStringF("k_last"), after);
    }
    EXPECT_EQ(storage.ChangeSaveLastName("never_set_last"), "0");
}

TEST_F(StorageManagerTest, SlotReadNeedsATimeStamp) {
    ASSERT_TRUE(storage.SaveGameDataSafe("hero", "data"));
    EXPECT_FALSE(storage.LoadGameDataSafe("hero"));  // slot entry, no time stamp
    storage.SetStringF("hero", "");
    EXPECT_FALSE(storage.LoadGameDataSafe("hero"));
    storage.SetStringF("hero", "1700000000");
    EXPECT_EQ(storage.LoadGameDataSafe("hero"), "data");
}

TEST_F(StorageManagerTest, AFailedSlotWriteKeepsTheIndexOnTheLastGoodCopy) {
    ASSERT_TRUE(storage.SaveGameDataSafe("hero", "good"));
    storage.SetStringF("hero", "1");
    test::FailWritesTo("hero_1");
    EXPECT_FALSE(storage.SaveGameDataSafe("hero", "lost"));
    EXPECT_EQ(storage.GetStringF("hero_last"), "0");
    EXPECT_EQ(storage.LoadGameDataSafe("hero"), "good");
}

TEST_F(StorageManagerTest, IndexIsADigestLineAndTheKeyValueText) {
    storage.SetStringF("hero", "1700000000");
    storage.SetStringF("hero_last", "1");
    ASSERT_TRUE(storage.SaveF());
    const std::string body = "hero = 1700000000\nhero_last = 1\n";
    EXPECT_EQ(env.Plain("info.bytes"), MD5Tools::MD5String(body) + "\n" + body);

    auto reloaded = env.FreshManager();
    EXPECT_EQ(reloaded->GetStringF("hero"), "1700000000");
    EXPECT_EQ(reloaded->GetStringF("hero_last"), "1");
}

TEST_F(StorageManagerTest, SavingTheIndexBeforeItWasLoadedLeavesTheFileAlone) {
    storage.SetStringF("hero", "1");
    ASSERT_TRUE(storage.SaveF());
    const std::string onDisk = test::ReadFileBytes(env.GameData() / "info.bytes");
    StorageManager early;
    early.SetPath_GameData(env.GameDataPath());
    EXPECT_FALSE(early.SaveF());
    EXPECT_EQ(test::ReadFileBytes(env.GameData() / "info.bytes"), onDisk);
}

TEST_F(StorageManagerTest, IndexOfDigestLineAndEmptyBodyLoadsAnEmptyTable) {
    env.WriteIndexText(MD5Tools::MD5String("") + "\n");
    storage.SetStringF("stale", "1");
    storage.InitF();
    EXPECT_FALSE(storage.GetStringF("stale"));
    EXPECT_TRUE(console.Messages(ConsoleMessageType::Error).empty());
}

TEST_F(StorageManagerTest, DamagedIndexIsReportedAndKeepsTheTableInMemory) {
    const std::string body = "hero = 5\n";
    struct Case {
        const char* name;
        std::string fileText;  // already encrypted
        const char* error;
    };
    const std::string good = MD5Tools::MD5String(body) + "\n" + body;
    const Case cases[] = {
        {"short", Rijndael::Instance().EncryptBase64(std::string(32, 'a')).value(), "###### GameInfo char err"},
        {"wrong digest", Rijndael::Instance().EncryptBase64(std::string(32, '0') + "\n" + body).value(),
         "###### GameInfo md5 err"},
        {"upper-case digest",
         Rijndael::Instance().EncryptBase64(UpperAscii(MD5Tools::MD5String(body)) + "\n" + body).value(),
         "###### GameInfo md5 err"},
        {"changed body", Rijndael::Instance().EncryptBase64(good + "bag = 1\n").value(), "###### GameInfo md5 err"},
        {"not base64", "%%%% not base64 %%%%", "###### GameInfo md5 err"},
        {"not the cipher", "QUJDRA==", "###### GameInfo md5 err"},
    };
    for (const Case& c : cases) {
        storage.SetStringF("kept", "yes");
        test::WriteFileBytes(env.GameData() / "info.bytes", c.fileText);
        console.Clear();
        storage.InitF();
        EXPECT_TRUE(console.Contains(c.error)) << c.name;
        EXPECT_EQ(storage.GetStringF("kept"), "yes") << c.name;
        EXPECT_FALSE(storage.GetStringF("hero")) << c.name;
    }
}

TEST_F(StorageManagerTest, DataFilesHoldTheCipherText) {
    ASSERT_TRUE(storage.SaveGameData("hero", "{\"lv\":3}"));
    EXPECT_EQ(test::ReadFileBytes(env.GameData() / "hero.bytes"),
              Rijndael::Instance().EncryptBase64("{\"lv\":3}").value());
    EXPECT_EQ(storage.LoadGameData("hero"), "{\"lv\":3}");
    EXPECT_EQ(storage.GetSecretStr(storage.GetSecretStr("abc", true), false), "abc");
}

TEST_F(StorageManagerTest, EmptyAndMissingDataReadAsTheEmptyText) {
    ASSERT_TRUE(storage.SaveGameData("empty", ""));
    EXPECT_EQ(test::ReadFileBytes(env.GameData() / "empty.bytes"), "");
    EXPECT_TRUE(console.Contains("##### EncryptBase64"));
    console.Clear();
    EXPECT_EQ(storage.LoadGameData("empty"), "");
    EXPECT_EQ(storage.LoadGameData("missing"), "");
    EXPECT_EQ(console.Messages(ConsoleMessageType::Error),
              (std::vector<std::string>{"##### DecryptBase64", "##### DecryptBase64"}));
}

TEST_F(StorageManagerTest, AFailedEncryptionIsAFailedWriteNotAnEmptySave) {
    ASSERT_TRUE(storage.SaveGameData("hero", "good"));
    Rijndael::Instance().SetEncryptKey(std::string("short"));
    EXPECT_FALSE(storage.SaveGameData("hero", "new"));
    Rijndael::Instance().SetEncryptKey(std::string(test::kTestRecordKey));
    EXPECT_EQ(storage.LoadGameData("hero"), "good");
}

TEST_F(StorageManagerTest, KeysThatWouldLeaveTheSaveFolderAreRefused) {
    const std::string refused[] = {"../hero", "a/b", "a\\b", "/etc/passwd", "..", std::string("a\0b", 3),
                                   "k=v", "line\nbreak", "quote\"d", " padded", "padded\t",
                                   // Unicode spaces the index text trims: no-break, ideographic.
                                   "\xC2\xA0hero", "hero\xC2\xA0", "\xE3\x80\x80hero", "hero\xE3\x80\x80"};
    for (const std::string& key : refused) {
        console.Clear();
        EXPECT_FALSE(storage.SaveGameData(key, "x")) << key;
        EXPECT_FALSE(storage.SaveGameDataSafe(key, "x")) << key;
        EXPECT_EQ(storage.LoadGameData(key), "") << key;
        EXPECT_EQ(console.Messages(ConsoleMessageType::Error).size(), 3u) << key;
    }
    EXPECT_FALSE(fs::exists(env.dir / "hero.bytes"));
    for (const std::string key : {"hero", "Bag-2", "a_b.c", "x.y.z", "UPPER_lower-09", "slot:1", "C:hero"}) {
        EXPECT_TRUE(storage.SaveGameDataSafe(key, "ok")) << key;
        EXPECT_TRUE(env.Exists(key + "_0.bytes")) << key;
    }
}

TEST_F(StorageManagerTest, LocalBatchSavesUnderLocalKeysWithoutUploading) {
    storage.SetStorage({{"hero", "h1"}, {"bag", "b1"}}, 1700000000123, false);
    EXPECT_TRUE(console.Contains("****** Save local Done"));
    EXPECT_EQ(uploads, 0);
    EXPECT_TRUE(env.Exists("herolocal_0.bytes"));
    EXPECT_FALSE(env.Exists("hero_0.bytes"));

    auto reloaded = env.FreshManager();
    EXPECT_EQ(reloaded->GetStringF("herolocal"), "1700000000123");
    EXPECT_EQ(reloaded->LoadGameDataSafe("herolocal"), "h1");
    EXPECT_EQ(reloaded->LoadGameDataSafe("baglocal"), "b1");
}

TEST_F(StorageManagerTest, LocalBatchWithAFailedWriteReloadsTheIndex) {
    storage.SetStorage({{"hero", "h1"}, {"bag", "b1"}}, 1, false);
    test::FailWritesTo("baglocal");
    console.Clear();
    storage.SetStorage({{"hero", "h2"}, {"bag", "b2"}}, 2, false);
    EXPECT_TRUE(console.Contains("###### Save local fail"));
    EXPECT_FALSE(console.Contains("****** Save local Done"));
    // The reload dropped the new slot of hero: both keys read the first batch.
    EXPECT_EQ(storage.GetStringF("herolocal"), "1");
    EXPECT_EQ(storage.LoadGameDataSafe("herolocal"), "h1");
    EXPECT_EQ(storage.LoadGameDataSafe("baglocal"), "b1");
}

TEST_F(StorageManagerTest, OutdatedFilesOfAKeyAreDeletedAndTheIndexKept) {
    for (const char* name : {"hero_v2_0.bytes", "hero_v3_1.bytes", "info.bytes", "bag_0.bytes", "superhero_1.bytes"})
        test::WriteFileBytes(env.GameData() / name, "x");
    storage.ClearOutDatedFiles({});
    EXPECT_TRUE(env.Exists("hero_v2_0.bytes"));

    storage.ClearOutDatedFiles({{"hero", "_v3"}, {"info", "_v9"}, {"", "_v1"}});
    EXPECT_FALSE(env.Exists("hero_v2_0.bytes"));
    EXPECT_FALSE(env.Exists("superhero_1.bytes"));  // its name holds the key
    for (const char* kept : {"hero_v3_1.bytes", "info.bytes", "bag_0.bytes"}) EXPECT_TRUE(env.Exists(kept)) << kept;
    auto warnings = console.Messages(ConsoleMessageType::Warning);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].rfind("______del outdated data: ", 0), 0u);
}

TEST_F(StorageManagerTest, ClearGameDataEmptiesFolderAndPreferencesButKeepsTheIndexInMemory) {
    storage.SetStorage({{"hero", "h"}}, 5, false);
    env.prefs->SetString("foreign", "x");
    storage.ClearGameData();
    EXPECT_TRUE(fs::is_directory(env.GameData()));
    EXPECT_TRUE(fs::is_empty(env.GameData()));
    EXPECT_FALSE(env.prefs->HasKey("foreign"));
    EXPECT_EQ(storage.GetStringF("herolocal"), "5");
}

TEST_F(StorageManagerTest, OnlyAFinishedReplyWithResultThreeRestartsTheGame) {
    struct Case {
        int state;
        const char* reply;
        bool restarts;
    };
    const Case cases[] = {
        {2, R"({"info":{"result":3}})", true},
        {2, R"({"info":{"result":"3"},"data":{}})", true},
        {2, R"({"info":{"result":5}})", false},
        {2, R"({"info":{"result":"03"}})", false},
        {2, R"({"info":{}})", false},
        {2, R"({"info":3})", false},
        {2, R"({"result":3})", false},
        {2, "", false},
        {2, "not json", false},
        {2, "[3]", false},
        {3, R"({"info":{"result":3}})", false},
        {6, R"({"info":{"result":3}})", false},
    };
    std::vector<std::string> chunks;
    storage.SetScriptRunner([&](const std::string& chunk) { chunks.push_back(chunk); });
    for (const Case& c : cases) {
        chunks.clear();
        storage.OnSaveReply(c.state, c.reply);
        EXPECT_EQ(chunks, c.restarts ? std::vector<std::string>{"DebugConsole(\"restart\", 0, 0)"}
                                     : std::vector<std::string>{})
            << c.state << " " << c.reply;
    }
    // A reply nested far deeper than the stack could follow by recursion.
    chunks.clear();
    storage.OnSaveReply(2, "{\"info\":" + std::string(1 << 20, '['));
    EXPECT_TRUE(chunks.empty());
}

}  // namespace
}  // namespace cove
