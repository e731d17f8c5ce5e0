#pragma once
// Small content trees packed into bundles inside a temporary folder, and a
// loader decorator whose step-wise opens finish only when a test says so.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "assets/bundle_loader.h"
#include "tests/support/test_support.h"
#include "tools/cove_pack/bundle_packer.h"

namespace cove::test {

inline constexpr const char* kBundleKey = "bundle-key-for-tests";

// The message of a console line without what LogMan adds to an entry (the
// caller line and the level and time line); plain console lines pass as they are.
std::string LogText(const std::string& line);
// LogText of every captured line of the type.
std::vector<std::string> Logged(const ConsoleCapture& capture, ConsoleMessageType type);
// Polls `done` until it holds or the bound passes (work on the loader's thread).
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(10));
// A small PNG image of one colour.
std::string MakePng(int width, int height, uint32_t rgba = 0xff0000ffu);

// A source tree "src/Assets/ResPackage/..." and the two content roots
// "persistent/HotData/Android" and "shipped/HotData/Android".
class BundleTree {
public:
    BundleTree();
    ~BundleTree();

    // A file below "Assets/ResPackage/".
    void Add(const std::string& relativePath, const std::string& content);
    // Packs the tree into the shipped root (or the persistent one).
    pack::BundlePackResult Pack(bool intoPersistent = false, const std::string& key = kBundleKey);

    std::filesystem::path ShippedRoot() const;
    std::filesystem::path PersistentRoot() const;
    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
};

// Wraps a real loader; step-wise opens stay pending until Release(path part)
// or ReleaseAll. Everything else passes through.
class GatedLoader : public BundleLoader {
public:
    explicit GatedLoader(std::shared_ptr<BundleLoader> inner) : inner_(std::move(inner)) {}

    // Lets every pending open whose path ends with `suffix` finish.
    void Release(const std::string& suffix);
    void ReleaseAll();
    // Waits (bounded) until the inner opens of released requests are done.
    bool WaitReleasedDone();
    int OpenAsyncCount() const { return openAsyncCount_; }

    void SetKey(std::string_view key) override { inner_->SetKey(key); }
    BundlePtr OpenSync(const std::string& path, std::string* error = nullptr) override {
        return inner_->OpenSync(path, error);
    }
    std::shared_ptr<BundleOpenRequest> OpenAsync(const std::string& path) override;
    AssetPtr LoadAsset(const BundlePtr& b, std::string_view n, AssetType t) override {
        return inner_->LoadAsset(b, n, t);
    }
    std::shared_ptr<AssetLoadRequest> LoadAssetAsync(const BundlePtr& b, std::string_view n,
                                                     AssetType t) override {
        return inner_->LoadAssetAsync(b, n, t);
    }
    std::vector<AssetPtr> LoadAssetWithSubAssets(const BundlePtr& b, std::string_view n,
                                                 AssetType t) override {
        return inner_->LoadAssetWithSubAssets(b, n, t);
    }
    std::vector<AssetPtr> LoadAllAssets(const BundlePtr& b) override { return inner_->LoadAllAssets(b); }
    void Close(const BundlePtr& b, bool all) override { inner_->Close(b, all); }
    std::vector<std::string> GetAllDependencies(const AssetPtr& m, std::string_view n) override {
        return inner_->GetAllDependencies(m, n);
    }
    std::vector<std::string> GetAllAssetBundlesWithVariant(const AssetPtr& m) override {
        return inner_->GetAllAssetBundlesWithVariant(m);
    }

    class Gate;

private:
    std::shared_ptr<BundleLoader> inner_;
    std::vector<std::shared_ptr<Gate>> gates_;
    int openAsyncCount_ = 0;
};

}  // namespace cove::test
