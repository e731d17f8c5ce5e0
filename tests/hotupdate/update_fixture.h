#pragma once
// What the update tests share: an engine stepped by hand, fake app services
// over a temporary app home, the text cipher's key, and a content server.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_bundle_config.h"
#include "core/kv_text_tool.h"
#include "core/md5_tools.h"
#include "core/rijndael.h"
#include "engine/engine.h"
#include "files/file_utility.h"
#include "platform/fake_app_services.h"
#include "platform/services.h"
#include "tests/hotupdate/content_server.h"
#include "tests/support/test_support.h"

namespace cove::test {

inline constexpr const char* kTextKey = "0123456789abcdef";

inline std::string Md5(const std::string& bytes) {
    return MD5Tools::MD5Bytes(bytes);
}
inline std::string Encrypt(const std::string& text) {
    return Rijndael::Instance().EncryptBase64(text).value_or("");
}
inline std::string Decrypt(const std::string& text) {
    return Rijndael::Instance().DecryptBase64(text).value_or("");
}

// Key-value text of path -> digest, in the order given.
inline std::string ListText(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string text;
    for (const auto& [path, digest] : entries) text += path + " = " + digest + "\n";
    return text;
}

class UpdateFixture : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_shared<FakeAppServices>();
        app->persistentDataPath = (home / "persistent").string();
        app->streamingAssetsPath = (home / "streaming").string();
        app->dataPath = (home / "data").string();
        Services::InstallFakes();
        Services::SetApp(app);
        AssetBundleConfig::SetPlatformPaths(app->persistentDataPath, app->streamingAssetsPath, app->dataPath);
        AssetBundleConfig::SetPlatformName("Android");
        Rijndael::Instance().SetEncryptKey(std::string(kTextKey));
        engine = std::make_unique<Engine>();
    }
    void TearDown() override {
        engine.reset();
        Services::Reset();
    }

    std::string SavePath() const { return (home / "persistent" / "HotData" / "Android").string(); }
    std::string ShippedPath() const { return (home / "streaming" / "HotData" / "Android").string(); }
    std::filesystem::path Saved(const std::string& rel) const {
        return std::filesystem::path(SavePath()) / rel;
    }
    void WriteSaved(const std::string& rel, const std::string& bytes) {
        std::filesystem::create_directories(Saved(rel).parent_path());
        WriteFileBytes(Saved(rel), bytes);
    }
    bool Exists(const std::filesystem::path& p) const { return std::filesystem::exists(p); }
    // The stored local list, decrypted and parsed.
    KVTextTool StoredList() const {
        auto bytes = FileUtility::SafeReadAllText(Saved("vcom.bytes").string());
        return KVTextTool(bytes && !bytes->empty() ? Decrypt(*bytes) : std::string());
    }
    void Frame() { engine->Step(1.0 / 60); }
    // Steps frames until `done`, within the usual bounded wait.
    bool StepUntil(const std::function<bool()>& done) {
        return PumpFrames([this] { Frame(); }, done);
    }

    TempDir home;
    std::shared_ptr<FakeAppServices> app;
    std::unique_ptr<Engine> engine;
    ContentServer server;
    ConsoleCapture console;
};

}  // namespace cove::test
