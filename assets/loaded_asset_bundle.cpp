#include "assets/loaded_asset_bundle.h"

namespace cove {

void LoadedAssetBundle::Close(bool unloadAllLoadedObjects) {
    if (m_AssetBundle && loader_) loader_->Close(m_AssetBundle, unloadAllLoadedObjects);
}

void LoadedAssetBundle::Unload(bool unloadAllLoadedObjects) {
    Close(unloadAllLoadedObjects);
    auto callbacks = std::move(unload);
    unload.clear();
    for (auto& callback : callbacks)
        if (callback) callback();
}

}  // namespace cove
