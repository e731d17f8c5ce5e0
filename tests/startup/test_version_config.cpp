// The package record: loading either copy, installing its keys, the failures
// and the fallback to the built-in copy; the section's entries; the run
// settings; the local development key file; the key server's reply.
#include <gtest/gtest.h>

#include <filesystem>

#include "assets/asset_bundle_config.h"
#include "core/aes.h"
#include "core/rijndael.h"
#include "core/xxtea.h"
#include "startup/app.h"
#include "startup/version_config.h"
#include "tests/startup/startup_fixture.h"

namespace cove {
namespace {

using test::EncryptRecord;
using test::RecordJson;
using test::RecordSection;
using test::StartupFixture;

bool ScriptSignIs(const std::string& sign) {
    auto encrypted = XXTEA::Encrypt("probe");
    return encrypted && encrypted->rfind(sign, 0) == 0;
}

// The section's keys are all in force.
void ExpectKeysOf(const RecordSection& s) {
    EXPECT_EQ(AssetBundleConfig::ECode, s.bundleKey);
    EXPECT_TRUE(ScriptSignIs(s.scriptSign));
    EXPECT_EQ(AES::Instance().GetKeyName(), s.configKey);
    EXPECT_EQ(Rijndael::Instance().GetKeyName(), s.textKey);
}

// No key of any record was installed.
void ExpectOldKeys() {
    EXPECT_EQ(AssetBundleConfig::ECode, StartupFixture::kOldBundleKey);
    EXPECT_TRUE(ScriptSignIs("OLDSIGN"));
    EXPECT_EQ(AES::Instance().GetKeyName(), StartupFixture::kOldConfigKey);
    EXPECT_EQ(Rijndael::Instance().GetKeyName(), StartupFixture::kOldTextKey);
}

class Record : public ::testing::Test {
protected:
    StartupFixture boot;
    test::ConsoleCapture console;
};

TEST_F(Record, GetInfoBeforeAnyLoadIsNoneForEveryKeyAndSetupFtpGivesNone) {
    for (const char* key : {"ftp", "aes_key", "server_info", "", "nothing"}) {
        EXPECT_FALSE(VersionConfig::GetInfo(key).has_value()) << key;
        EXPECT_EQ(VersionConfig::GetJson(key), nullptr) << key;
    }
    VersionConfig::FTP_URL = "http://stale";
    VersionConfig::SetupFTP(0);
    EXPECT_FALSE(VersionConfig::FTP_URL.has_value());
}

TEST_F(Record, BuiltInCopyLoadsTheSectionAndInstallsItsKeys) {
    RecordSection s;
    s.ftp = "http://content.test/base";
    boot.WriteBuiltInRecord(EncryptRecord(RecordJson(s)));
    VersionConfig::LoadRecord(std::string(test::kRecordKey));
    ExpectKeysOf(s);
    EXPECT_EQ(VersionConfig::GetInfo("ftp"), "http://content.test/base");
    ASSERT_NE(VersionConfig::GetJson("server_info"), nullptr);
    EXPECT_TRUE(VersionConfig::GetJson("server_info")->IsObject());
    VersionConfig::SetupFTP(7);
    EXPECT_EQ(VersionConfig::FTP_URL, "http://content.test/base");
}

// Base64 wrapped in lines of 64, as command-line encoders write it.
std::string Wrapped(const std::string& base64) {
    std::string out;
    for (size_t i = 0; i < base64.size(); i += 64) out += base64.substr(i, 64) + "\n";
    return out;
}

TEST_F(Record, EitherCopyMayCarryAByteOrderMarkAndLineBreaks) {
    struct Case {
        const char* name;
        bool stored;
        std::string before, after;
        bool wrapped = false;
    };
    const Case cases[] = {
        {"built-in, UTF-8 mark", false, "\xEF\xBB\xBF", ""},
        {"built-in, mark and CR LF", false, "\xEF\xBB\xBF", "\r\n"},
        {"built-in, line feed", false, "", "\n"},
        {"built-in, wrapped lines", false, "", "", true},
        {"stored, UTF-8 mark", true, "\xEF\xBB\xBF", "\n"},
        {"stored, wrapped lines", true, "", "", true},
    };
    for (const Case& c : cases) {
        RecordSection s;
        s.ftp = std::string("http://") + (c.stored ? "stored" : "built-in");
        std::string base64 = EncryptRecord(RecordJson(s));
        ASSERT_GT(base64.size(), 128u);
        std::string text = c.before + (c.wrapped ? Wrapped(base64) : base64) + c.after;
        boot.WriteBuiltInRecord(c.stored ? EncryptRecord(RecordJson(RecordSection{})) : text);
        if (c.stored) boot.WriteStoredRecord(text);
        console.Clear();
        VersionConfig::LoadRecord(std::string(test::kRecordKey));
        EXPECT_FALSE(console.Contains("record_list error")) << c.name;
        EXPECT_EQ(VersionConfig::GetInfo("ftp"), s.ftp) << c.name;
        ExpectKeysOf(s);
    }
}

TEST_F(Record, GetInfoGivesStringsAsTheyAreAndOtherValuesAsJsonText) {
    ASSERT_TRUE(
        VersionConfig::SetSection(R"({"s": "text", "n": 12, "b": true, "o": {"a": [1, 2]}, "z": null})"));
    EXPECT_EQ(VersionConfig::GetInfo("s"), "text");
    EXPECT_EQ(VersionConfig::GetInfo("n"), "12");
    EXPECT_EQ(VersionConfig::GetInfo("b"), "true");
    EXPECT_EQ(VersionConfig::GetInfo("o"), R"({"a":[1,2]})");
    EXPECT_FALSE(VersionConfig::GetInfo("z").has_value());
}

TEST_F(Record, StoredCopyTakesPrecedenceOverTheBuiltInOne) {
    RecordSection builtIn, stored;
    stored.textKey = "stored-text-key!";
    stored.ftp = "http://stored";
    boot.WriteBuiltInRecord(EncryptRecord(RecordJson(builtIn)));
    boot.WriteStoredRecord(EncryptRecord(RecordJson(stored)));
    VersionConfig::LoadRecord(std::string(test::kRecordKey));
    ExpectKeysOf(stored);
    EXPECT_EQ(VersionConfig::GetInfo("ftp"), "http://stored");
}

TEST_F(Record, AFolderInPlaceOfTheStoredCopyIsNoStoredCopy) {
    RecordSection s;
    boot.WriteBuiltInRecord(EncryptRecord(RecordJson(s)));
    std::filesystem::create_directories(boot.Persistent() / "record_list.bytes");
    VersionConfig::LoadRecord(std::string(test::kRecordKey));
    ExpectKeysOf(s);
}

TEST_F(Record, StoredCopyUnderAnotherKeyIsDeletedAndTheBuiltInCopyLoaded) {
    RecordSection builtIn, stored;
    stored.ftp = "http://stored";
    boot.WriteBuiltInRecord(EncryptRecord(RecordJson(builtIn)));
    boot.WriteStoredRecord(EncryptRecord(RecordJson(stored), "another-key-16by"));
    VersionConfig::LoadRecord(std::string(test::kRecordKey));

    EXPECT_TRUE(console.Contains("record_list error :1")) << "state 1: the stored copy failed";
    EXPECT_FALSE(boot.StoredRecordExists());
    ExpectKeysOf(builtIn);
    EXPECT_EQ(VersionConfig::GetInfo("ftp"), builtIn.ftp);
    for (const std::string& line : console.Messages()) {
        EXPECT_EQ(line.find(test::kRecordKey), std::string::npos) << line;
        EXPECT_EQ(line.find("another-key-16by"), std::string::npos) << line;
    }
}

TEST_F(Record, FailingBuiltInCopyIsNotRetriedAndInstallsNoKey) {
    struct Case {
        const char* name;
        std::string text;
    };
    RecordSection noConfigKey;
    noConfigKey.withConfigKey = false;
    const Case cases[] = {
        {"other key", EncryptRecord(RecordJson(RecordSection{}), "another-key-16by")},
        {"not Base64", "%%% not base64 %%%"},
        {"not JSON", EncryptRecord("{\"com.cove.boot\": ")},
        {"a key text missing", EncryptRecord(RecordJson(noConfigKey))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        console.Clear();
        boot.WriteBuiltInRecord(c.text);
        VersionConfig::LoadRecord(std::string(test::kRecordKey));
        int errors = 0;
        for (const std::string& line : console.Messages())
            if (line.find("record_list error :") != std::string::npos) {
                ++errors;
                EXPECT_NE(line.find("record_list error :-1"), std::string::npos) << line;
            }
        EXPECT_EQ(errors, 1) << "reported once, not retried";
        ExpectOldKeys();
        EXPECT_EQ(VersionConfig::Section(), nullptr);
    }
}

TEST_F(Record, MissingKeyTextNamesTheMemberNotAnyKey) {
    RecordSection s;
    s.withConfigKey = false;
    boot.WriteBuiltInRecord(EncryptRecord(RecordJson(s)));
    VersionConfig::LoadRecord(std::string(test::kRecordKey));
    EXPECT_TRUE(console.Contains("\"aes_key\""));
    EXPECT_FALSE(console.Contains(s.textKey));
    EXPECT_FALSE(console.Contains(s.scriptKey));
}

TEST_F(Record, RecordWithoutThisPackageInstallsNoKeysAndKeepsTheSection) {
    ASSERT_TRUE(VersionConfig::SetSection(R"({"ftp": "http://earlier"})"));
    boot.WriteStoredRecord(EncryptRecord(RecordJson(RecordSection{}, "com.someone.else")));
    VersionConfig::LoadRecord(std::string(test::kRecordKey));
    EXPECT_TRUE(console.Contains("###### Package name not exsit ! com.cove.boot"));
    ExpectOldKeys();
    EXPECT_EQ(VersionConfig::GetInfo("ftp"), "http://earlier");
    EXPECT_TRUE(boot.StoredRecordExists()) << "a record for other packages is not a damaged one";
}

TEST_F(Record, NoKeyOrNoCopyLoadsNothing) {
    VersionConfig::LoadRecord(std::nullopt);
    EXPECT_TRUE(console.Contains("###### LoadRecord null key"));
    VersionConfig::LoadRecord(std::string(test::kRecordKey));
    EXPECT_TRUE(console.Contains("###### LoadRecord null data:-1"));
    ExpectOldKeys();
}

TEST_F(Record, ReloadingReplacesTheSectionAndReinstallsEveryKey) {
    RecordSection first, second;
    second.bundleKey = "bundle-two";
    second.scriptSign = "SIGNTWO";
    second.configKey = "config-two-16byt";
    second.textKey = "text-two-16bytes";
    second.ftp = "http://two";
    boot.WriteBuiltInRecord(EncryptRecord(RecordJson(first)));
    VersionConfig::LoadRecord(std::string(test::kRecordKey));
    ExpectKeysOf(first);
    boot.WriteStoredRecord(EncryptRecord(RecordJson(second)));
    VersionConfig::LoadRecord(std::string(test::kRecordKey));
    ExpectKeysOf(second);
    EXPECT_EQ(VersionConfig::GetInfo("ftp"), "http://two");
}

TEST_F(Record, RecordOfNullKeepsTheSectionAndReinstallsItsKeys) {
    RecordSection s;
    ASSERT_TRUE(VersionConfig::SetSection(test::SectionJson(s)));
    boot.WriteBuiltInRecord(EncryptRecord("null"));
    VersionConfig::LoadRecord(std::string(test::kRecordKey));
    ExpectKeysOf(s);
    EXPECT_FALSE(console.Contains("record_list error"));
}

TEST_F(Record, SafeDeleteChannelFileRemovesThePersistentFile) {
    boot.WriteStoredRecord("x");
    EXPECT_TRUE(VersionConfig::SafeDeleteChannelFile("/record_list.bytes"));
    EXPECT_FALSE(boot.StoredRecordExists());
    EXPECT_TRUE(VersionConfig::SafeDeleteChannelFile("/record_list.bytes")) << "already gone";
}

// --- run settings ---

class RunSettings : public ::testing::Test {
protected:
    StartupFixture boot;
    test::ConsoleCapture console;
    App app;
};

TEST_F(RunSettings, ApplyEachKeyWithItsConversion) {
    app.m_IsSDK = true;
    app.m_UrlID = 4;
    app.m_IsPersistentLua = true;
    boot.WriteSettings(
        "res_mode = 2\nis_persistent_lua = 0\nis_persistent_config = 3\nis_local_config = 1\n"
        "is_local_res = 1\nis_local_script = 1\nis_sdk = yes\nurl_id = -1\n");
    VersionConfig::SetupSetting(app);
    EXPECT_EQ(app.m_ResourcesMode, 2);
    EXPECT_FALSE(app.m_IsPersistentLua);
    EXPECT_TRUE(app.m_IsPersistentConfig);
    EXPECT_TRUE(app.m_IsSimLocalConfig);
    EXPECT_TRUE(app.m_IsSimLocalRes);
    EXPECT_TRUE(app.m_IsSimLocalScript);
    EXPECT_FALSE(app.m_IsSDK) << "\"yes\" reads as 0";
    EXPECT_EQ(app.m_UrlID, 4) << "-1 leaves the field";
}

TEST_F(RunSettings, TwoTurnsTheSdkOnAndMissingOrEmptyKeysLeaveFields) {
    app.m_UrlID = 3;
    app.m_ResourcesMode = 1;
    boot.WriteSettings("is_sdk = 2\nres_mode =\n");
    VersionConfig::SetupSetting(app);
    EXPECT_TRUE(app.m_IsSDK);
    EXPECT_EQ(app.m_UrlID, 3);
    EXPECT_EQ(app.m_ResourcesMode, 1);
}

TEST_F(RunSettings, NoFileOrAnEmptyOneChangesNothing) {
    app.m_UrlID = 5;
    VersionConfig::SetupSetting(app);
    boot.WriteSettings("");
    VersionConfig::SetupSetting(app);
    EXPECT_EQ(app.m_UrlID, 5);
}

// --- development key lookup ---

class DevKeyFile : public ::testing::Test {
protected:
    // The development script folder, two levels above the data folder.
    std::filesystem::path KeyFile() const {
        return std::filesystem::path(AssetBundleConfig::GetDevScriptPath()) / "secret.bytes";
    }

    StartupFixture boot;
    test::ConsoleCapture console;
};

TEST_F(DevKeyFile, ItsTextIsTheKeyAndTheRecordLoadsAtOnce) {
    RecordSection s;
    boot.WriteBuiltInRecord(EncryptRecord(RecordJson(s)));
    test::WriteFileBytes(KeyFile(), test::kRecordKey);
    std::optional<std::string> handed;
    EXPECT_TRUE(VersionConfig::AutoLoadRecord([&](const std::string& k) { handed = k; }, false));
    EXPECT_EQ(handed, test::kRecordKey);
    ExpectKeysOf(s);
}

TEST_F(DevKeyFile, ATrailingLineBreakIsPartOfTheKeySoTheLoadFails) {
    for (const char* end : {"\n", "\r\n"}) {
        console.Clear();
        boot.WriteBuiltInRecord(EncryptRecord(RecordJson(RecordSection{})));
        test::WriteFileBytes(KeyFile(), std::string(test::kRecordKey) + end);
        std::optional<std::string> handed;
        EXPECT_TRUE(VersionConfig::AutoLoadRecord([&](const std::string& k) { handed = k; }, true));
        ASSERT_TRUE(handed.has_value());
        EXPECT_EQ(handed->size(), std::string(test::kRecordKey).size() + std::string(end).size());
        EXPECT_TRUE(console.Contains("record_list error :-1"));
        ExpectOldKeys();
    }
}

TEST_F(DevKeyFile, NoFileAndLocalOnlyAsksNobody) {
    bool called = false;
    EXPECT_FALSE(VersionConfig::AutoLoadRecord([&](const std::string&) { called = true; }, true));
    EXPECT_FALSE(called);
}

TEST(KeyServerReply, CutsTheKeyOutOfTheDecodedText) {
    // "xxrecord-key-16bytyy" in Base64
    const std::string k = "eHhyZWNvcmQta2V5LTE2Ynl0eXk=";
    struct Case {
        std::string reply;
        std::optional<std::string> key;
    };
    const Case cases[] = {
        {R"({"k": ")" + k + R"(", "s": 2, "e": 18})", "record-key-16byt"},
        {R"({"k": ")" + k + R"(", "s": "2", "e": "18"})", "record-key-16byt"},
        {R"({"k": ")" + k + R"(", "e": 6})", "xxreco"},
        {R"({"k": ")" + k + R"(", "s": 0, "e": 20})", "xxrecord-key-16bytyy"},
        {R"({"k": ")" + k + R"(", "s": 2, "e": 21})", std::nullopt},     // past the end
        {R"({"k": ")" + k + R"(", "s": -1, "e": 5})", std::nullopt},     // before the start
        {R"({"k": ")" + k + R"(", "s": 9, "e": 5})", std::nullopt},      // reversed
        {R"({"k": ")" + k + R"(", "s": 2})", std::nullopt},              // no "e"
        {R"({"k": ")" + k + R"(", "s": 0, "e": 0})", std::nullopt},      // e not above 0
        {R"({"k": "", "s": 0, "e": 4})", std::nullopt},                  // empty k
        {R"({"s": 0, "e": 4})", std::nullopt},                           // no k
        {R"({"k": "***", "s": 0, "e": 2})", std::nullopt},               // not Base64
        {R"({"k": ")" + k + R"(", "s": "two", "e": 5})", std::nullopt},  // not an integer
        {"not json", std::nullopt},
        {"[1, 2]", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(VersionConfig::KeyFromReply(c.reply), c.key) << c.reply;
}

}  // namespace
}  // namespace cove
