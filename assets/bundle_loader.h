#pragma once
// What the bundle manager needs from the platform's bundle loader. The
// manager never reads bundle bytes itself; a loader opens files, decrypts
// them with the installed key and hands out assets. CoveBundleLoader is the
// implementation over Cove's own bundle file format; tests may put another
// behind the same interface.
//
// All calls come from the main thread. Step-wise requests report through a
// done flag that the frame loop polls.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset.h"

namespace cove {

// An open bundle. Opaque to the manager.
class BundleHandle {
public:
    virtual ~BundleHandle() = default;
    // The file the bundle was opened from.
    virtual const std::string& Path() const = 0;
};
using BundlePtr = std::shared_ptr<BundleHandle>;

// A step-wise open of a bundle file.
class BundleOpenRequest {
public:
    virtual ~BundleOpenRequest() = default;
    virtual bool IsDone() const = 0;
    // The opened bundle once done; none when the file did not open.
    virtual BundlePtr Bundle() const = 0;
    // Once done without a bundle: the file's path and why it did not open.
    virtual std::string Error() const { return {}; }
};

// A step-wise asset load from an open bundle.
class AssetLoadRequest {
public:
    virtual ~AssetLoadRequest() = default;
    virtual bool IsDone() const = 0;
    // The asset once done; none when the bundle has no such asset.
    virtual AssetPtr Asset() const = 0;
};

class BundleLoader {
public:
    virtual ~BundleLoader() = default;

    // The bundle decryption key (a secret: implementations never log it).
    virtual void SetKey(std::string_view key) = 0;

    // None when the file does not open; `error` then names the path and why.
    virtual BundlePtr OpenSync(const std::string& path, std::string* error = nullptr) = 0;
    virtual std::shared_ptr<BundleOpenRequest> OpenAsync(const std::string& path) = 0;

    // Assets by name: the full path in the bundle, or the file name with or
    // without its extension. None when there is no asset of that name and type.
    virtual AssetPtr LoadAsset(const BundlePtr& bundle, std::string_view name, AssetType type) = 0;
    virtual std::shared_ptr<AssetLoadRequest> LoadAssetAsync(const BundlePtr& bundle, std::string_view name,
                                                             AssetType type) = 0;
    // The asset followed by its sub-assets of the type (all kinds for
    // `Object`); empty when there is no such asset.
    virtual std::vector<AssetPtr> LoadAssetWithSubAssets(const BundlePtr& bundle, std::string_view name,
                                                         AssetType type) = 0;
    virtual std::vector<AssetPtr> LoadAllAssets(const BundlePtr& bundle) = 0;

    // Closes the bundle. With `unloadAllLoadedObjects` the assets it handed
    // out are destroyed; otherwise they stay alive with their holders.
    virtual void Close(const BundlePtr& bundle, bool unloadAllLoadedObjects) = 0;

    // From a loaded manifest asset: every dependency of `bundleName` (direct
    // and indirect), and the bundles whose names carry a variant suffix.
    virtual std::vector<std::string> GetAllDependencies(const AssetPtr& manifest,
                                                        std::string_view bundleName) = 0;
    virtual std::vector<std::string> GetAllAssetBundlesWithVariant(const AssetPtr& manifest) = 0;

    // Stops and joins the loader's threads, if it has any: step-wise requests
    // not yet started finish as failed. A later step-wise request starts them
    // again. Called from the engine's teardown, before the process's exit
    // clean-up (a thread still decrypting then would run on freed state).
    virtual void Shutdown() {}

    // With `wait` set, polling a step-wise request that is still running
    // waits for it to finish. The frame loop's fast mode sets it: frames
    // then take no real time, and a request must still complete on the frame
    // after it started instead of thousands of frames later.
    virtual void SetWaitWhenPolled(bool wait) {}
};

}  // namespace cove
