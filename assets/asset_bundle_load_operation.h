#pragma once
// The step-wise load operations of the bundle manager. The manager steps
// each one every frame (Update: true = keep stepping) until it reports that
// it needs no more steps; tasks wait on IsDone.
#include <memory>
#include <string>

#include "assets/bundle_loader.h"
#include "base/task.h"

namespace cove {

class AssetBundleLoadOperation : public std::enable_shared_from_this<AssetBundleLoadOperation> {
public:
    virtual ~AssetBundleLoadOperation() = default;
    virtual bool Update() = 0;
    virtual bool IsDone() = 0;
    // For `co_await op->Wait();` in a step-wise task: pending while IsDone is false.
    WaitUntil Wait();
};

class AssetBundleLoadAssetOperation : public AssetBundleLoadOperation {
public:
    // The loaded asset when it is of `type` (any kind for `Object`), or none.
    virtual AssetPtr GetAsset(AssetType type = AssetType::Object) const = 0;
};

class AssetBundleLoadAssetOperationFull : public AssetBundleLoadAssetOperation {
public:
    AssetBundleLoadAssetOperationFull(std::string bundleName, std::string assetName, AssetType type)
        : m_AssetBundleName(std::move(bundleName)), m_AssetName(std::move(assetName)), m_Type(type) {}

    bool Update() override;
    bool IsDone() override;
    AssetPtr GetAsset(AssetType type = AssetType::Object) const override;

    std::string m_AssetBundleName;
    std::string m_AssetName;
    std::string m_DownloadingError;
    AssetType m_Type;
    std::shared_ptr<AssetLoadRequest> m_Request;
};

class AssetBundleLoadManifestOperation : public AssetBundleLoadAssetOperationFull {
public:
    using AssetBundleLoadAssetOperationFull::AssetBundleLoadAssetOperationFull;
    // Stores the manifest with the manager once its asset has loaded; a
    // manifest bundle that did not open or holds no manifest is the start's
    // failure (AssetBundleManager::StartError).
    bool Update() override;

private:
    bool failed_ = false;
};

class AssetBundleLoadBeforehandOperation : public AssetBundleLoadOperation {
public:
    explicit AssetBundleLoadBeforehandOperation(std::string bundleName)
        : m_AssetBundleName(std::move(bundleName)) {}

    bool Update() override;
    bool IsDone() override;

    std::string m_AssetBundleName;
    std::string m_DownloadingError;
    bool m_loadedBundle = false;
};

}  // namespace cove
