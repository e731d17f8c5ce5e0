#pragma once
// A save folder in a temporary directory, in-memory platform services and an
// installed record key, for the save-data suites.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/rijndael.h"
#include "core/storage_manager.h"
#include "files/file_utility.h"
#include "platform/fake_app_services.h"
#include "platform/memory_prefs_store.h"
#include "platform/services.h"
#include "tests/support/test_support.h"

namespace cove::test {

inline constexpr const char* kTestRecordKey = "cove-test-key-16";

// Installs the fakes and the record key; the save folder is
// <temp>/GameData/ as Init makes it.
class StorageEnvironment {
public:
    StorageEnvironment() : app(std::make_shared<FakeAppServices>()), prefs(std::make_shared<MemoryPrefsStore>()) {
        app->persistentDataPath = dir.str();
        Services::SetApp(app);
        Services::SetPrefs(prefs);
        Rijndael::Instance().SetEncryptKey(std::string(kTestRecordKey));
        std::filesystem::create_directories(GameData());
    }
    ~StorageEnvironment() {
        FileUtility::SetReplaceHookForTesting({});
        Services::Reset();
    }

    std::filesystem::path GameData() const { return dir / "GameData"; }
    std::string GameDataPath() const { return GameData().string() + "/"; }

    // A manager over the save folder with the index loaded, as a fresh start finds it.
    std::unique_ptr<StorageManager> FreshManager() const {
        auto manager = std::make_unique<StorageManager>();
        manager->SetPath_GameData(GameDataPath());
        manager->InitF();
        return manager;
    }

    // The decrypted content of a file in the save folder.
    std::string Plain(const std::string& fileName) const {
        return Rijndael::Instance().DecryptBase64(ReadFileBytes(GameData() / fileName)).value_or("<undecodable>");
    }
    bool Exists(const std::string& fileName) const { return std::filesystem::exists(GameData() / fileName); }

    // The index file written with `text` (digest line included by the caller).
    void WriteIndexText(const std::string& text) const {
        WriteFileBytes(GameData() / "info.bytes", Rijndael::Instance().EncryptBase64(text).value_or(""));
    }

    TempDir dir;
    std::shared_ptr<FakeAppServices> app;
    std::shared_ptr<MemoryPrefsStore> prefs;
};

// Makes every replacing write whose target name contains `fragment` fail as a
// full disk would, until cleared.
inline void FailWritesTo(const std::string& fragment) {
    FileUtility::SetReplaceHookForTesting([fragment](const std::string&, const std::string& target) {
        return std::filesystem::path(target).filename().string().find(fragment) == std::string::npos;
    });
}

}  // namespace cove::test
