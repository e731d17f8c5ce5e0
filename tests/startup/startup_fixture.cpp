#include "tests/startup/startup_fixture.h"

#include <chrono>
#include <thread>

#include "assets/asset_bundle_config.h"
#include "core/aes.h"
#include "core/rijndael.h"
#include "core/xxtea.h"
#include "platform/services.h"
#include "startup/version_config.h"

namespace cove::test {

StartupFixture::StartupFixture() {
    Services::InstallFakes();
    app = std::make_shared<FakeAppServices>();
    app->packageIdentifier = kPackageId;
    app->appVersion = kAppVersion;
    app->dataPath = Package().string();
    app->persistentDataPath = Persistent().string();
    app->streamingAssetsPath = (Package() / "StreamingAssets").string();
    Services::SetApp(app);
    std::filesystem::create_directories(Persistent());
    std::filesystem::create_directories(Package() / "Resources" / "Config");

    VersionConfig::ClearSection();
    VersionConfig::FTP_URL.reset();
    AssetBundleConfig::ECode = kOldBundleKey;
    XXTEA::SetEncryptKey(std::string("OLDSIGN"), std::string("old-script-key16"));
    AES::Instance().SetEncryptKey(std::string(kOldConfigKey), false);
    Rijndael::Instance().SetEncryptKey(std::string(kOldTextKey));

    resources = std::make_unique<Resources>(Package() / "Resources");
    engine = std::make_unique<Engine>();
    engine->SetBuiltinResources(resources.get());
}

StartupFixture::~StartupFixture() {
    engine.reset();
    VersionConfig::ClearSection();
    VersionConfig::FTP_URL.reset();
    Services::Reset();
}

void StartupFixture::WriteBuiltInRecord(const std::string& text) {
    WriteFileBytes(Package() / "Resources" / "Config" / "record_list.bytes", text);
}

void StartupFixture::WriteStoredRecord(const std::string& text) {
    WriteFileBytes(Persistent() / "record_list.bytes", text);
}

void StartupFixture::WriteSettings(const std::string& text) {
    WriteFileBytes(Persistent() / "test_inf.bytes", text);
}

bool StartupFixture::StoredRecordExists() const {
    return std::filesystem::exists(Persistent() / "record_list.bytes");
}

bool StartupFixture::StepUntil(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace cove::test
