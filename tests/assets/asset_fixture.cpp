#include "tests/assets/asset_fixture.h"

#include <chrono>
#include <thread>

#include "assets/cove_bundle_loader.h"
#include "core/aes.h"

namespace cove::test {

AssetFixture::AssetFixture() {
    AssetBundleManager::Cleanup();
    AssetBundleManager::SetLoader(std::make_shared<CoveBundleLoader>());
    AES::Instance().SetEncryptKey(std::string(kConfigKey), false);
    engine = std::make_unique<Engine>();
    resources = std::make_unique<Resources>(tree.dir() / "builtin");
    engine->SetBuiltinResources(resources.get());
    assets = AssetManager::Instance();
}

AssetFixture::~AssetFixture() {
    AssetBundleManager::Cleanup();
    engine.reset();
}

void AssetFixture::AddBuiltin(const std::string& relativePath, const std::string& content) {
    auto path = tree.dir() / "builtin" / relativePath;
    std::filesystem::create_directories(path.parent_path());
    WriteFileBytes(path, content);
}

void AssetFixture::AddHotConfig(const std::string& relativePath, const std::string& plainText) {
    auto path = HotConfigRoot() / relativePath;
    std::filesystem::create_directories(path.parent_path());
    WriteFileBytes(path, plainText.empty() ? std::string() : *AES::Instance().Encrypt(plainText));
}

bool AssetFixture::StepUntil(const std::function<bool()>& done, int minFrames) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 0; i < minFrames || std::chrono::steady_clock::now() < deadline; ++i) {
        if (done()) return true;
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the background reader
    }
    return done();
}

bool AssetFixture::StartBundles() {
    auto id = assets->StartTask(assets->InitABManager());
    return StepUntil([&] { return id == 0 || !engine->Tasks().IsRunning(id); }) &&
           AssetBundleManager::m_AssetBundleManifest() != nullptr;
}

}  // namespace cove::test
