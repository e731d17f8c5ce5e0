#pragma once
// Opens asset bundles together with the bundles they depend on, counts
// references to open bundles, closes those no longer referenced and steps the
// load operations that the asset manager waits on. The manifest bundle gives
// the dependency graph.
//
// All state belongs to the class and is shared: a manager object is only a
// handle, and a second one resets nothing (Cleanup does). Main thread only.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_bundle_load_operation.h"
#include "assets/bundle_loader.h"
#include "assets/loaded_asset_bundle.h"

namespace cove {

class AssetBundleManager {
public:
    // Results of LoadAssetBundle / LoadAssetBundleInternal.
    static constexpr int kAlreadyLoaded = 1;
    static constexpr int kOpenInFlight = -1;
    static constexpr int kOpenStarted = 0;
    static constexpr int kNoManifest = -999;

    // The platform's bundle loader (a CoveBundleLoader until replaced).
    static void SetLoader(std::shared_ptr<BundleLoader> loader);
    static const std::shared_ptr<BundleLoader>& Loader();

    // Initialize(platform name).
    static std::shared_ptr<AssetBundleLoadManifestOperation> Initialize();
    // Installs the bundle key and starts loading the manifest.
    static std::shared_ptr<AssetBundleLoadManifestOperation> Initialize(
        const std::string& manifestAssetBundleName);

    static std::shared_ptr<AssetBundleLoadAssetOperation> LoadAssetAsync(const std::string& assetBundleName,
                                                                         const std::string& assetName,
                                                                         AssetType type);
    // A synchronous open, despite its name (dependencies open synchronously too).
    static BundlePtr LoadBundleAsync(const std::string& assetBundleName);
    static AssetPtr LoadAssetSync(const std::string& assetBundleName, const std::string& assetName,
                                  AssetType type);
    static std::shared_ptr<AssetBundleLoadBeforehandOperation> PreLoadAssetBundle(
        const std::string& assetBundleName);
    // Releases one reference (and, on the bundle's first release after its
    // first opening, one of each dependency).
    static void UnloadAssetBundle(const std::string& assetBundleName);
    // Closes everything and forgets all state, requests in flight included.
    static void Cleanup();
    // Cleanup, then the loader's threads stop and are joined (they start
    // again with the next step-wise open). The asset manager runs it in the
    // engine's teardown.
    static void Shutdown();
    // The frame step.
    static void Update();

    // The readiness test: the bundle when it and every recorded dependency are
    // open. A failed open of the bundle, or of one of its dependencies, sets
    // `error`.
    static LoadedAssetBundle* GetLoadedAssetBundle(const std::string& assetBundleName, std::string& error);
    static const std::map<std::string, std::shared_ptr<LoadedAssetBundle>>& GetLoadedABDic();

    static int LoadAssetBundle(const std::string& assetBundleName, bool isLoadingAssetBundleManifest = false,
                               bool isAsyc = true);
    static int LoadAssetBundleInternal(const std::string& assetBundleName, bool isLoadingAssetBundleManifest,
                                       bool isAsyc = true);
    static void LoadDependencies(const std::string& assetBundleName, bool isAsyc = true);
    static void UnloadAssetBundleInternal(const std::string& assetBundleName);
    static void UnloadDependencies(const std::string& assetBundleName);
    static std::string GetVariant(const std::string& assetBundleName);
    static std::string RemapVariantName(const std::string& assetBundleName);

    // The manifest asset (none until the manifest operation has loaded it).
    static const AssetPtr& m_AssetBundleManifest();
    static void SetManifest(AssetPtr manifest);
    // Why the last start failed (the manifest bundle did not open or held no
    // manifest); empty otherwise. Setting it logs it as an error; later loads
    // report it instead of asking for Initialize.
    static void SetStartError(std::string error);
    static const std::string& StartError();
    static std::vector<std::string>& m_ActiveVariants();
    // The dependencies recorded when a bundle was first loaded.
    static const std::map<std::string, std::vector<std::string>>& Dependencies();
    static const std::map<std::string, std::string>& DownloadingErrors();
    static bool IsDownloading(const std::string& assetBundleName);
    static size_t InProgressCount();

    // Present for the scripts; nothing uses them.
    static int GetLogMode();
    static void SetLogMode(int mode);
    static const std::string& GetBaseDownloadingURL();
    static void SetBaseDownloadingURL(std::string url);

private:
    static void Track(std::shared_ptr<AssetBundleLoadOperation> operation);
};

}  // namespace cove
