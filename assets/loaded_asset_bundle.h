#pragma once
// An open bundle as the bundle manager counts it.
#include <functional>
#include <memory>
#include <vector>

#include "assets/bundle_loader.h"

namespace cove {

class LoadedAssetBundle {
public:
    LoadedAssetBundle(std::shared_ptr<BundleLoader> loader, BundlePtr bundle)
        : m_AssetBundle(std::move(bundle)), loader_(std::move(loader)) {}

    // None when a synchronous open found no valid file.
    BundlePtr m_AssetBundle;
    int m_ReferencedCount = 1;
    // Run by Unload, after the bundle is closed.
    std::vector<std::function<void()>> unload;

    // Closes the bundle (loaded assets stay alive unless the flag is set),
    // then runs the `unload` callbacks.
    void Unload(bool unloadAllLoadedObjects);
    // Closes the bundle without running the callbacks (the release path).
    void Close(bool unloadAllLoadedObjects);

private:
    std::shared_ptr<BundleLoader> loader_;
};

}  // namespace cove
