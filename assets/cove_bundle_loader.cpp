#include "assets/cove_bundle_loader.h"

#include <openssl/crypto.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "assets/bundle_file.h"
#include "assets/bundle_manifest.h"
#include "base/ascii.h"
#include "files/file_utility.h"

namespace cove {
namespace {


class DoneAssetRequest : public AssetLoadRequest {
public:
    explicit DoneAssetRequest(AssetPtr asset) : asset_(std::move(asset)) {}
    bool IsDone() const override { return true; }
    AssetPtr Asset() const override { return asset_; }

private:
    AssetPtr asset_;
};

}  // namespace

class CoveBundleLoader::Bundle : public BundleHandle {
public:
    Bundle(std::string path, BundleFile::Content content)
        : path_(std::move(path)), content_(std::move(content)) {
        cache_.resize(content_.entries.size());
        for (uint32_t i = 0; i < content_.entries.size(); ++i) {
            const auto& e = content_.entries[i];
            if (e.parent != BundleFile::kNoParent) continue;
            std::string_view name = e.name;
            std::string_view file = name.substr(name.rfind('/') + 1);
            size_t dot = file.rfind('.');
            std::string_view stem = dot == std::string_view::npos || dot == 0 ? file : file.substr(0, dot);
            for (std::string key :
                 {std::string(name), AsciiLower(name), std::string(file), std::string(stem)}) {
                auto& list = byName_[key];
                if (list.empty() || list.back() != i) list.push_back(i);
            }
        }
    }
    const std::string& Path() const override { return path_; }

    bool closed() const { return closed_; }
    const BundleFile::Content& content() const { return content_; }
    const std::vector<uint32_t>* Candidates(std::string_view name) const {
        auto it = byName_.find(std::string(name));
        if (it == byName_.end()) it = byName_.find(AsciiLower(name));
        return it == byName_.end() ? nullptr : &it->second;
    }
    AssetPtr& Cached(uint32_t index) { return cache_[index]; }
    void CloseNow(bool destroyAssets) {
        if (destroyAssets)
            for (auto& asset : cache_)
                if (asset) asset->Destroy();
        closed_ = true;
        cache_.clear();
        byName_.clear();
        content_ = {};
    }

private:
    std::string path_;
    BundleFile::Content content_;
    std::map<std::string, std::vector<uint32_t>, std::less<>> byName_;
    std::vector<AssetPtr> cache_;
    bool closed_ = false;
};

class CoveBundleLoader::OpenRequest : public BundleOpenRequest {
public:
    bool IsDone() const override { return done_.load(std::memory_order_acquire); }
    BundlePtr Bundle() const override { return IsDone() ? bundle_ : nullptr; }
    void Finish(BundlePtr bundle) {
        bundle_ = std::move(bundle);
        done_.store(true, std::memory_order_release);
    }

private:
    std::atomic<bool> done_{false};
    BundlePtr bundle_;
};

namespace {

// Runs on the loader's thread as well, where nothing may escape.
BundlePtr OpenFile(const std::string& path, const std::string& key) {
    try {
        auto bytes = FileUtility::ReadWholeFile(path);
        if (!bytes) return nullptr;
        auto content = BundleFile::Open(*bytes, key);
        if (!content) return nullptr;
        return std::make_shared<CoveBundleLoader::Bundle>(path, std::move(*content));
    } catch (const std::exception&) {  // out of memory for a large bundle
        return nullptr;
    }
}

}  // namespace

CoveBundleLoader::CoveBundleLoader() = default;

CoveBundleLoader::~CoveBundleLoader() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void CoveBundleLoader::SetKey(std::string_view key) {
    key_ = std::string(key);
}

BundlePtr CoveBundleLoader::OpenSync(const std::string& path) {
    return OpenFile(path, key_);
}

std::shared_ptr<BundleOpenRequest> CoveBundleLoader::OpenAsync(const std::string& path) {
    auto request = std::make_shared<OpenRequest>();
    EnsureWorker();
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back([request, path, key = key_] { request->Finish(OpenFile(path, key)); });
    }
    wake_.notify_one();
    return request;
}

void CoveBundleLoader::EnsureWorker() {
    if (!worker_.joinable()) worker_ = std::thread([this] { WorkerLoop(); });
}

void CoveBundleLoader::WorkerLoop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;  // requests still queued are abandoned, never done
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
        // OpenSSL keeps per-thread state; it is dropped after every job because
        // a loader destroyed during exit joins this thread after OpenSSL's own
        // clean-up, which would otherwise leave that state behind.
        OPENSSL_thread_stop();
    }
}

AssetPtr CoveBundleLoader::Realize(Bundle& bundle, uint32_t index) {
    AssetPtr& cached = bundle.Cached(index);
    if (cached) return cached;
    const auto& content = bundle.content();
    const auto& entry = content.entries[index];
    std::string payload(content.Payload(entry));
    if (entry.type == AssetType::Manifest) {
        cached = BundleManifest::Parse(entry.name, std::move(payload));
        return cached;
    }
    auto asset = std::make_shared<Asset>(entry.type, entry.name, std::move(payload));
    for (uint32_t i = index + 1; i < content.entries.size(); ++i) {
        const auto& sub = content.entries[i];
        if (sub.parent != index) continue;
        auto subAsset = std::make_shared<Asset>(sub.type, sub.name, std::string(content.Payload(sub)));
        if (realizer_) realizer_(*subAsset, asset.get());
        asset->AddSubAsset(std::move(subAsset));
    }
    if (realizer_) realizer_(*asset, nullptr);
    cached = std::move(asset);
    return cached;
}

AssetPtr CoveBundleLoader::LoadAsset(const BundlePtr& handle, std::string_view name, AssetType type) {
    auto* bundle = dynamic_cast<Bundle*>(handle.get());
    if (!bundle || bundle->closed()) return nullptr;
    const auto* candidates = bundle->Candidates(name);
    if (!candidates) return nullptr;
    for (uint32_t index : *candidates) {
        AssetType actual = bundle->content().entries[index].type;
        if (AssetTypeMatches(type, actual)) return Realize(*bundle, index);
        // A texture imported as sprites answers a sprite request with its first sprite.
        if (type == AssetType::Sprite && actual == AssetType::Texture) {
            if (auto sprite = Realize(*bundle, index)->FindSubAsset(AssetType::Sprite)) return sprite;
        }
    }
    return nullptr;
}

std::shared_ptr<AssetLoadRequest> CoveBundleLoader::LoadAssetAsync(const BundlePtr& bundle,
                                                                   std::string_view name, AssetType type) {
    return std::make_shared<DoneAssetRequest>(LoadAsset(bundle, name, type));
}

std::vector<AssetPtr> CoveBundleLoader::LoadAssetWithSubAssets(const BundlePtr& bundle, std::string_view name,
                                                               AssetType type) {
    AssetPtr main = LoadAsset(bundle, name, AssetType::Object);
    if (!main) return {};
    std::vector<AssetPtr> out;
    if (AssetTypeMatches(type, main->type())) out.push_back(main);
    for (const auto& sub : main->subAssets())
        if (AssetTypeMatches(type, sub->type())) out.push_back(sub);
    return out;
}

std::vector<AssetPtr> CoveBundleLoader::LoadAllAssets(const BundlePtr& handle) {
    auto* bundle = dynamic_cast<Bundle*>(handle.get());
    if (!bundle || bundle->closed()) return {};
    std::vector<AssetPtr> out;
    const auto& entries = bundle->content().entries;
    for (uint32_t i = 0; i < entries.size(); ++i) {
        if (entries[i].parent != BundleFile::kNoParent) continue;
        auto asset = Realize(*bundle, i);
        if (!asset) continue;
        out.push_back(asset);
        for (const auto& sub : asset->subAssets()) out.push_back(sub);
    }
    return out;
}

void CoveBundleLoader::Close(const BundlePtr& handle, bool unloadAllLoadedObjects) {
    if (auto* bundle = dynamic_cast<Bundle*>(handle.get())) bundle->CloseNow(unloadAllLoadedObjects);
}

std::vector<std::string> CoveBundleLoader::GetAllDependencies(const AssetPtr& manifest,
                                                              std::string_view bundleName) {
    auto* m = dynamic_cast<BundleManifest*>(manifest.get());
    return m ? m->GetAllDependencies(bundleName) : std::vector<std::string>{};
}

std::vector<std::string> CoveBundleLoader::GetAllAssetBundlesWithVariant(const AssetPtr& manifest) {
    auto* m = dynamic_cast<BundleManifest*>(manifest.get());
    return m ? m->GetAllAssetBundlesWithVariant() : std::vector<std::string>{};
}

}  // namespace cove
