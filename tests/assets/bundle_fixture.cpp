#include "tests/assets/bundle_fixture.h"

#include <chrono>
#include <thread>

#include "assets/asset_bundle_config.h"

namespace cove::test {

BundleTree::BundleTree() {
    AssetBundleConfig::SetPlatformPaths((dir_ / "persistent").string(), (dir_ / "shipped").string(),
                                        (dir_ / "data").string());
    AssetBundleConfig::SetPlatformName("Android");
    AssetBundleConfig::ECode = kBundleKey;
}

BundleTree::~BundleTree() = default;

void BundleTree::Add(const std::string& relativePath, const std::string& content) {
    auto path = dir_ / "src" / "Assets" / "ResPackage" / relativePath;
    std::filesystem::create_directories(path.parent_path());
    WriteFileBytes(path, content);
}

pack::BundlePackResult BundleTree::Pack(bool intoPersistent, const std::string& key) {
    pack::BundlePackOptions options{dir_ / "src", intoPersistent ? PersistentRoot() : ShippedRoot(), key, "Android"};
    return pack::PackBundles(options);
}

std::filesystem::path BundleTree::ShippedRoot() const { return dir_ / "shipped" / "HotData" / "Android"; }
std::filesystem::path BundleTree::PersistentRoot() const { return dir_ / "persistent" / "HotData" / "Android"; }

class GatedLoader::Gate : public BundleOpenRequest {
public:
    Gate(std::string path, std::shared_ptr<BundleOpenRequest> inner) : path(std::move(path)), inner(std::move(inner)) {}
    bool IsDone() const override { return released && inner->IsDone(); }
    BundlePtr Bundle() const override { return IsDone() ? inner->Bundle() : nullptr; }

    std::string path;
    std::shared_ptr<BundleOpenRequest> inner;
    bool released = false;
};

std::shared_ptr<BundleOpenRequest> GatedLoader::OpenAsync(const std::string& path) {
    ++openAsyncCount_;
    auto gate = std::make_shared<Gate>(path, inner_->OpenAsync(path));
    gates_.push_back(gate);
    return gate;
}

void GatedLoader::Release(const std::string& suffix) {
    for (auto& gate : gates_)
        if (gate->path.ends_with(suffix)) gate->released = true;
    WaitReleasedDone();
}

void GatedLoader::ReleaseAll() {
    for (auto& gate : gates_) gate->released = true;
    WaitReleasedDone();
}

bool GatedLoader::WaitReleasedDone() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        bool all = true;
        for (auto& gate : gates_)
            if (gate->released && !gate->inner->IsDone()) all = false;
        if (all) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace cove::test
