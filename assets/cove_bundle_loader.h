#pragma once
// The bundle loader over Cove's own bundle files (assets/bundle_file.h).
// Step-wise opens read and decrypt on one background thread of the loader,
// so that a large bundle does not stall frames; everything else runs on the
// caller's (main) thread.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "assets/bundle_loader.h"

namespace cove {

class CoveBundleLoader : public BundleLoader {
public:
    // Runs on the main thread for every asset the loader makes (sub-assets
    // first), before it is handed out: the engine side attaches its objects
    // (textures, sprites, templates) here.
    using AssetRealizer = std::function<void(Asset& asset, Asset* parent)>;

    CoveBundleLoader();
    ~CoveBundleLoader() override;

    void SetRealizer(AssetRealizer realizer) { realizer_ = std::move(realizer); }
    // The part of realizing that is safe on any thread (decoding images); a
    // step-wise asset load runs it on the loader's thread, and the realizer
    // on the main thread only finishes what is left.
    void SetDecoder(AssetRealizer decoder) { decoder_ = std::move(decoder); }

    void SetKey(std::string_view key) override;
    BundlePtr OpenSync(const std::string& path, std::string* error = nullptr) override;
    std::shared_ptr<BundleOpenRequest> OpenAsync(const std::string& path) override;
    AssetPtr LoadAsset(const BundlePtr& bundle, std::string_view name, AssetType type) override;
    std::shared_ptr<AssetLoadRequest> LoadAssetAsync(const BundlePtr& bundle, std::string_view name,
                                                     AssetType type) override;
    std::vector<AssetPtr> LoadAssetWithSubAssets(const BundlePtr& bundle, std::string_view name,
                                                 AssetType type) override;
    std::vector<AssetPtr> LoadAllAssets(const BundlePtr& bundle) override;
    void Close(const BundlePtr& bundle, bool unloadAllLoadedObjects) override;
    std::vector<std::string> GetAllDependencies(const AssetPtr& manifest,
                                                std::string_view bundleName) override;
    std::vector<std::string> GetAllAssetBundlesWithVariant(const AssetPtr& manifest) override;
    void Shutdown() override;
    void SetWaitWhenPolled(bool wait) override { waitWhenPolled_->store(wait); }

    class Bundle;
    class OpenRequest;
    class AssetRequest;

private:
    // A job runs on the worker; its `abandon` finishes it as failed instead.
    struct Job {
        std::function<void()> run;
        std::function<void()> abandon;
    };

    void EnsureWorker();
    void WorkerLoop();
    void Enqueue(Job job);
    // The row a request for `name` as `type` is answered from, and whether the
    // answer is that row's first sprite (a texture asked for as a sprite).
    std::optional<std::pair<uint32_t, bool>> Pick(const Bundle& bundle, std::string_view name,
                                                  AssetType type) const;
    AssetPtr Realize(Bundle& bundle, uint32_t index);

    std::string key_;
    AssetRealizer realizer_;
    AssetRealizer decoder_;
    // Shared with the requests, which may outlive the loader.
    std::shared_ptr<std::atomic<bool>> waitWhenPolled_ = std::make_shared<std::atomic<bool>>(false);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace cove
