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
        children_.resize(content_.entries.size());
        for (uint32_t i = 0; i < content_.entries.size(); ++i) {
            const auto& e = content_.entries[i];
            if (e.parent != BundleFile::kNoParent) {
                children_[e.parent].push_back(i);
                continue;
            }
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
    // The sub-asset rows of a row, in file order.
    const std::vector<uint32_t>& Children(uint32_t index) const { return children_[index]; }
    void CloseNow(bool destroyAssets) {
        if (destroyAssets)
            for (auto& asset : cache_)
                if (asset) asset->Destroy();
        closed_ = true;
        cache_.clear();
        children_.clear();
        byName_.clear();
        content_ = {};
    }

private:
    std::string path_;
    BundleFile::Content content_;
    std::map<std::string, std::vector<uint32_t>, std::less<>> byName_;
    std::vector<AssetPtr> cache_;
    std::vector<std::vector<uint32_t>> children_;
    bool closed_ = false;
};

class CoveBundleLoader::OpenRequest : public BundleOpenRequest {
public:
    explicit OpenRequest(std::shared_ptr<std::atomic<bool>> waitWhenPolled)
        : waitWhenPolled_(std::move(waitWhenPolled)) {}
    bool IsDone() const override {
        if (!done_.load(std::memory_order_acquire) && waitWhenPolled_->load()) done_.wait(false);
        return done_.load(std::memory_order_acquire);
    }
    BundlePtr Bundle() const override { return IsDone() ? bundle_ : nullptr; }
    std::string Error() const override { return IsDone() ? error_ : std::string(); }
    void Finish(BundlePtr bundle, std::string error) {
        bundle_ = std::move(bundle);
        error_ = std::move(error);
        done_.store(true, std::memory_order_release);
        done_.notify_all();
    }

private:
    std::shared_ptr<std::atomic<bool>> waitWhenPolled_;
    mutable std::atomic<bool> done_{false};
    BundlePtr bundle_;
    std::string error_;
};

namespace {

// Runs on the loader's thread as well, where nothing may escape. On failure
// `error` names the path and why (never the key).
BundlePtr OpenFile(const std::string& path, const std::string& key, std::string& error) {
    try {
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::u8path(path), ec)) {
            error = path + ": missing";
            return nullptr;
        }
        auto bytes = FileUtility::ReadWholeFile(path);
        if (!bytes) {
            error = path + ": not a readable file";
            return nullptr;
        }
        BundleFile::Failure failure{};
        auto content = BundleFile::Open(std::move(*bytes), key, &failure);
        if (!content) {
            error = path + ": " + BundleFile::FailureText(failure);
            return nullptr;
        }
        return std::make_shared<CoveBundleLoader::Bundle>(path, std::move(*content));
    } catch (const std::exception&) {  // out of memory for a large bundle
        error = path + ": too large to open";
        return nullptr;
    }
}

}  // namespace

CoveBundleLoader::CoveBundleLoader() = default;

CoveBundleLoader::~CoveBundleLoader() {
    Shutdown();
}

void CoveBundleLoader::Shutdown() {
    std::deque<Job> abandoned;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        abandoned.swap(jobs_);
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    for (auto& job : abandoned)
        if (job.abandon) job.abandon();
    std::lock_guard lock(mutex_);
    stopping_ = false;
}

void CoveBundleLoader::SetKey(std::string_view key) {
    key_ = std::string(key);
}

BundlePtr CoveBundleLoader::OpenSync(const std::string& path, std::string* error) {
    std::string why;
    BundlePtr bundle = OpenFile(path, key_, why);
    if (error) *error = std::move(why);
    return bundle;
}

std::shared_ptr<BundleOpenRequest> CoveBundleLoader::OpenAsync(const std::string& path) {
    auto request = std::make_shared<OpenRequest>(waitWhenPolled_);
    Enqueue({[request, path, key = key_] {
                 std::string error;
                 BundlePtr bundle = OpenFile(path, key, error);
                 request->Finish(std::move(bundle), std::move(error));
             },
             [request, path] { request->Finish(nullptr, path + ": not opened (the loader stopped)"); }});
    return request;
}

void CoveBundleLoader::Enqueue(Job job) {
    EnsureWorker();
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void CoveBundleLoader::EnsureWorker() {
    if (!worker_.joinable()) worker_ = std::thread([this] { WorkerLoop(); });
}

void CoveBundleLoader::WorkerLoop() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;  // Shutdown finishes what is still queued
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job.run();
        // OpenSSL keeps per-thread state; drop it while idle, so that a loader
        // left running by a host that skipped Shutdown holds none at exit.
        OPENSSL_thread_stop();
    }
}

AssetPtr CoveBundleLoader::Realize(Bundle& bundle, uint32_t index) {
    AssetPtr& cached = bundle.Cached(index);
    if (cached) return cached;
    const auto& content = bundle.content();
    const auto& entry = content.entries[index];
    if (entry.type == AssetType::Manifest) {
        cached = BundleManifest::Parse(entry.name, std::string(content.Payload(entry)));
        return cached;
    }
    auto asset = std::make_shared<Asset>(entry.type, entry.name, content.storage, content.Payload(entry));
    for (uint32_t i : bundle.Children(index)) {
        const auto& sub = content.entries[i];
        auto subAsset = std::make_shared<Asset>(sub.type, sub.name, content.storage, content.Payload(sub));
        if (realizer_) realizer_(*subAsset, asset.get());
        asset->AddSubAsset(std::move(subAsset));
    }
    if (realizer_) realizer_(*asset, nullptr);
    cached = std::move(asset);
    return cached;
}

std::optional<std::pair<uint32_t, bool>> CoveBundleLoader::Pick(const Bundle& bundle, std::string_view name,
                                                                AssetType type) const {
    const auto* candidates = bundle.Candidates(name);
    if (!candidates) return std::nullopt;
    const auto& entries = bundle.content().entries;
    for (uint32_t index : *candidates) {
        AssetType actual = entries[index].type;
        if (AssetTypeMatches(type, actual)) return std::pair{index, false};
        // A texture imported as sprites answers a sprite request with its first sprite.
        if (type == AssetType::Sprite && actual == AssetType::Texture) {
            for (uint32_t child : bundle.Children(index))
                if (entries[child].type == AssetType::Sprite) return std::pair{index, true};
        }
    }
    return std::nullopt;
}

AssetPtr CoveBundleLoader::LoadAsset(const BundlePtr& handle, std::string_view name, AssetType type) {
    auto* bundle = dynamic_cast<Bundle*>(handle.get());
    if (!bundle || bundle->closed()) return nullptr;
    auto pick = Pick(*bundle, name, type);
    if (!pick) return nullptr;
    AssetPtr asset = Realize(*bundle, pick->first);
    return asset && pick->second ? asset->FindSubAsset(AssetType::Sprite) : asset;
}

// A step-wise asset load: the loader's thread makes the asset and its
// sub-assets and decodes their images; the first look at the finished
// request on the main thread realizes the rest and caches the asset with
// its bundle (unless a synchronous load got there first).
class CoveBundleLoader::AssetRequest : public AssetLoadRequest {
public:
    AssetRequest(std::weak_ptr<BundleHandle> bundle, uint32_t index, bool firstSprite, AssetRealizer realizer,
                 std::shared_ptr<std::atomic<bool>> waitWhenPolled)
        : bundle_(std::move(bundle)),
          index_(index),
          firstSprite_(firstSprite),
          realizer_(std::move(realizer)),
          waitWhenPolled_(std::move(waitWhenPolled)) {}

    bool IsDone() const override {
        if (!done_.load(std::memory_order_acquire) && waitWhenPolled_->load()) done_.wait(false);
        return done_.load(std::memory_order_acquire);
    }
    AssetPtr Asset() const override {
        if (!IsDone()) return nullptr;
        if (!finished_) Complete();
        return answer_;
    }
    // On the loader's thread.
    void Finish(AssetPtr prepared) {
        prepared_ = std::move(prepared);
        done_.store(true, std::memory_order_release);
        done_.notify_all();
    }

private:
    void Complete() const {
        finished_ = true;
        AssetPtr asset = std::move(prepared_);
        auto handle = bundle_.lock();
        auto* bundle = dynamic_cast<Bundle*>(handle.get());
        if (bundle && !bundle->closed() && bundle->Cached(index_)) {
            asset = bundle->Cached(index_);
        } else if (asset) {
            if (realizer_) {
                for (const auto& sub : asset->subAssets()) realizer_(*sub, asset.get());
                realizer_(*asset, nullptr);
            }
            if (bundle && !bundle->closed()) bundle->Cached(index_) = asset;
        }
        answer_ = asset && firstSprite_ ? asset->FindSubAsset(AssetType::Sprite) : asset;
    }

    std::weak_ptr<BundleHandle> bundle_;
    uint32_t index_;
    bool firstSprite_;
    AssetRealizer realizer_;
    std::shared_ptr<std::atomic<bool>> waitWhenPolled_;
    mutable std::atomic<bool> done_{false};
    mutable AssetPtr prepared_;
    mutable AssetPtr answer_;
    mutable bool finished_ = false;
};

std::shared_ptr<AssetLoadRequest> CoveBundleLoader::LoadAssetAsync(const BundlePtr& handle,
                                                                   std::string_view name, AssetType type) {
    auto* bundle = dynamic_cast<Bundle*>(handle.get());
    if (!bundle || bundle->closed()) return std::make_shared<DoneAssetRequest>(nullptr);
    auto pick = Pick(*bundle, name, type);
    if (!pick) return std::make_shared<DoneAssetRequest>(nullptr);
    const uint32_t index = pick->first;
    if (bundle->Cached(index) || bundle->content().entries[index].type == AssetType::Manifest)
        return std::make_shared<DoneAssetRequest>(LoadAsset(handle, name, type));

    auto request = std::make_shared<AssetRequest>(handle, index, pick->second, realizer_, waitWhenPolled_);
    // What the job reads is copied or shared here: the bundle itself belongs
    // to the main thread (and may close meanwhile).
    const auto& content = bundle->content();
    std::vector<BundleFile::IndexEntry> rows{content.entries[index]};
    for (uint32_t child : bundle->Children(index)) rows.push_back(content.entries[child]);
    Enqueue({[request, rows = std::move(rows), storage = content.storage, body = content.body,
              decoder = decoder_] {
                 AssetPtr asset;
                 try {
                     auto payload = [&](const BundleFile::IndexEntry& e) {
                         return body.substr(e.offset, e.size);
                     };
                     asset =
                         std::make_shared<cove::Asset>(rows[0].type, rows[0].name, storage, payload(rows[0]));
                     for (size_t i = 1; i < rows.size(); ++i) {
                         auto sub = std::make_shared<cove::Asset>(rows[i].type, rows[i].name, storage,
                                                                  payload(rows[i]));
                         if (decoder) decoder(*sub, asset.get());
                         asset->AddSubAsset(std::move(sub));
                     }
                     if (decoder) decoder(*asset, nullptr);
                 } catch (const std::exception&) {  // out of memory for a large image
                     asset.reset();
                 }
                 request->Finish(std::move(asset));
             },
             [request] { request->Finish(nullptr); }});
    return request;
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
