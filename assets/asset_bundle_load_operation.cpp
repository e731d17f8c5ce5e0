#include "assets/asset_bundle_load_operation.h"

#include "assets/asset_bundle_manager.h"
#include "base/console.h"

#include <functional>

namespace cove {

WaitUntil AssetBundleLoadOperation::Wait() {
    auto self = shared_from_this();
    std::function<bool()> done = [self] { return self->IsDone(); };
    return WaitUntil{done};
}

bool AssetBundleLoadAssetOperationFull::Update() {
    if (m_Request) return false;
    LoadedAssetBundle* bundle =
        AssetBundleManager::GetLoadedAssetBundle(m_AssetBundleName, m_DownloadingError);
    if (!bundle) return true;
    m_Request = AssetBundleManager::Loader()->LoadAssetAsync(bundle->m_AssetBundle, m_AssetName, m_Type);
    return false;
}

bool AssetBundleLoadAssetOperationFull::IsDone() {
    if (!m_Request && !m_DownloadingError.empty()) {
        Console::Error(m_DownloadingError);
        return true;
    }
    return m_Request && m_Request->IsDone();
}

AssetPtr AssetBundleLoadAssetOperationFull::GetAsset(AssetType type) const {
    if (!m_Request || !m_Request->IsDone()) return nullptr;
    AssetPtr asset = m_Request->Asset();
    return asset && AssetTypeMatches(type, asset->type()) ? asset : nullptr;
}

bool AssetBundleLoadManifestOperation::Update() {
    AssetBundleLoadAssetOperationFull::Update();
    if (!m_Request && !m_DownloadingError.empty()) {
        if (!failed_) AssetBundleManager::SetStartError(m_DownloadingError);
        failed_ = true;
        return true;
    }
    if (m_Request && m_Request->IsDone()) {
        AssetPtr manifest = m_Request->Asset();
        if (!manifest)
            AssetBundleManager::SetStartError(m_AssetBundleName + " holds no " + m_AssetName +
                                              ": it is not a manifest bundle");
        AssetBundleManager::SetManifest(std::move(manifest));
        return false;
    }
    return true;
}

bool AssetBundleLoadBeforehandOperation::Update() {
    if (m_loadedBundle) return false;
    if (AssetBundleManager::GetLoadedAssetBundle(m_AssetBundleName, m_DownloadingError)) {
        m_loadedBundle = true;
        return false;
    }
    return true;
}

bool AssetBundleLoadBeforehandOperation::IsDone() {
    if (!m_DownloadingError.empty()) {
        Console::Error(m_DownloadingError);
        return true;
    }
    return m_loadedBundle;
}

}  // namespace cove
