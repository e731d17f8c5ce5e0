#include "assets/asset_bundle_manager.h"

#include <climits>

#include "assets/asset_bundle_config.h"
#include "assets/bundle_manifest.h"
#include "assets/cove_bundle_loader.h"
#include "base/console.h"
#include "base/format.h"

namespace cove {
namespace {

constexpr int kVariantNotFound = INT_MAX - 1;
constexpr const char* kNoManifestError =
    "Please initialize AssetBundleManifest by calling AssetBundleManager.Initialize()";

struct ManagerState {
    std::shared_ptr<BundleLoader> loader = std::make_shared<CoveBundleLoader>();
    AssetPtr manifest;
    std::map<std::string, std::shared_ptr<LoadedAssetBundle>> loaded;
    std::map<std::string, std::shared_ptr<BundleOpenRequest>> downloading;
    std::map<std::string, std::string> errors;
    std::vector<std::shared_ptr<AssetBundleLoadOperation>> inProgress;
    std::map<std::string, std::vector<std::string>> dependencies;
    std::vector<std::string> activeVariants;
    // Why the last start (Initialize) failed; empty while it runs or after success.
    std::string startError;
    int logMode = 0;
    std::string baseDownloadingURL;
};

ManagerState& S() {
    static ManagerState state;
    return state;
}

// "<name> is not a valid asset bundle." with the loader's path and reason.
std::string InvalidBundleText(const std::string& name, const std::string& reason) {
    std::string text = Format("{0} is not a valid asset bundle.", name);
    return reason.empty() ? text : text + " " + reason;
}

// Loads without a manifest: after a failed start, why it failed.
void ReportNoManifest() {
    const std::string& why = S().startError;
    if (why.empty())
        Console::Error(kNoManifestError);
    else
        Console::Error("The bundle manager did not start, so no bundle can be loaded: " + why);
}

std::string BeforeFirstDot(std::string_view name) {
    return std::string(name.substr(0, name.find('.')));
}

// The second "."-separated part, as a variant name.
std::string SecondPart(std::string_view name) {
    size_t dot = name.find('.');
    if (dot == std::string_view::npos) return {};
    std::string_view rest = name.substr(dot + 1);
    return std::string(rest.substr(0, rest.find('.')));
}

}  // namespace

void AssetBundleManager::SetLoader(std::shared_ptr<BundleLoader> loader) {
    S().loader = std::move(loader);
}

const std::shared_ptr<BundleLoader>& AssetBundleManager::Loader() {
    return S().loader;
}

std::shared_ptr<AssetBundleLoadManifestOperation> AssetBundleManager::Initialize() {
    return Initialize(AssetBundleConfig::PlatformName());
}

std::shared_ptr<AssetBundleLoadManifestOperation> AssetBundleManager::Initialize(
    const std::string& manifestAssetBundleName) {
    S().loader->SetKey(AssetBundleConfig::ECode);
    S().startError.clear();
    LoadAssetBundle(manifestAssetBundleName, true, true);
    auto operation = std::make_shared<AssetBundleLoadManifestOperation>(
        manifestAssetBundleName, BundleManifest::kAssetName, AssetType::Manifest);
    Track(operation);
    return operation;
}

std::shared_ptr<AssetBundleLoadAssetOperation> AssetBundleManager::LoadAssetAsync(
    const std::string& assetBundleName, const std::string& assetName, AssetType type) {
    std::string name = RemapVariantName(GetVariant(assetBundleName));
    LoadAssetBundle(name, false, true);
    auto operation = std::make_shared<AssetBundleLoadAssetOperationFull>(name, assetName, type);
    Track(operation);
    return operation;
}

BundlePtr AssetBundleManager::LoadBundleAsync(const std::string& assetBundleName) {
    std::string name = RemapVariantName(GetVariant(assetBundleName));
    if (LoadAssetBundle(name, false, false) == kOpenInFlight) return nullptr;
    auto it = S().loaded.find(name);
    return it == S().loaded.end() ? nullptr : it->second->m_AssetBundle;
}

AssetPtr AssetBundleManager::LoadAssetSync(const std::string& assetBundleName, const std::string& assetName,
                                           AssetType type) {
    BundlePtr bundle = LoadBundleAsync(assetBundleName);
    return bundle ? S().loader->LoadAsset(bundle, assetName, type) : nullptr;
}

std::shared_ptr<AssetBundleLoadBeforehandOperation> AssetBundleManager::PreLoadAssetBundle(
    const std::string& assetBundleName) {
    std::string name = GetVariant(assetBundleName);
    const int started = LoadAssetBundle(name, false, true);
    auto operation = std::make_shared<AssetBundleLoadBeforehandOperation>(name);
    // Without a manifest nothing was started: the operation ends at once
    // (the reason is on the console) rather than waiting for ever.
    if (started == kNoManifest) operation->m_DownloadingError = name + " was not preloaded: no bundle manifest";
    Track(operation);
    return operation;
}

void AssetBundleManager::UnloadAssetBundle(const std::string& assetBundleName) {
    Console::Log(
        Format("{0} assetbundle(s) in memory before unloading {1}", S().loaded.size(), assetBundleName));
    UnloadAssetBundleInternal(assetBundleName);
    UnloadDependencies(assetBundleName);
}

void AssetBundleManager::Cleanup() {
    ManagerState& s = S();
    auto loaded = std::move(s.loaded);
    s.loaded.clear();
    for (auto& [name, bundle] : loaded) bundle->Unload(false);
    s.downloading.clear();
    s.errors.clear();
    s.inProgress.clear();
    s.dependencies.clear();
    s.manifest.reset();
    s.startError.clear();
}

void AssetBundleManager::Shutdown() {
    Cleanup();
    if (S().loader) S().loader->Shutdown();
}

void AssetBundleManager::Update() {
    ManagerState& s = S();
    for (auto it = s.downloading.begin(); it != s.downloading.end();) {
        if (!it->second->IsDone()) {
            ++it;
            continue;
        }
        if (BundlePtr bundle = it->second->Bundle()) {
            s.loaded[it->first] = std::make_shared<LoadedAssetBundle>(s.loader, std::move(bundle));
        } else {
            std::string error = InvalidBundleText(it->first, it->second->Error());
            if (!s.errors.contains(it->first))
                s.errors[it->first] = std::move(error);
            else
                Console::Error(error);
        }
        it = s.downloading.erase(it);
    }
    for (size_t i = 0; i < s.inProgress.size();) {
        auto operation = s.inProgress[i];  // a step may clean the list up
        if (!operation->Update()) {
            if (i < s.inProgress.size() && s.inProgress[i] == operation)
                s.inProgress.erase(s.inProgress.begin() + i);
        } else {
            ++i;
        }
    }
}

LoadedAssetBundle* AssetBundleManager::GetLoadedAssetBundle(const std::string& assetBundleName,
                                                            std::string& error) {
    ManagerState& s = S();
    if (auto e = s.errors.find(assetBundleName); e != s.errors.end()) {
        error = e->second;
        return nullptr;
    }
    auto it = s.loaded.find(assetBundleName);
    if (it == s.loaded.end()) return nullptr;
    auto deps = s.dependencies.find(assetBundleName);
    if (deps == s.dependencies.end()) return it->second.get();
    for (const auto& dependency : deps->second) {
        // A dependency that failed to open fails the bundle instead of
        // leaving its operations waiting for ever.
        if (auto e = s.errors.find(dependency); e != s.errors.end()) {
            error = e->second;
            return nullptr;
        }
        if (!s.loaded.contains(dependency)) return nullptr;
    }
    return it->second.get();
}

const std::map<std::string, std::shared_ptr<LoadedAssetBundle>>& AssetBundleManager::GetLoadedABDic() {
    return S().loaded;
}

int AssetBundleManager::LoadAssetBundle(const std::string& assetBundleName, bool isLoadingAssetBundleManifest,
                                        bool isAsyc) {
    if (isLoadingAssetBundleManifest) return LoadAssetBundleInternal(assetBundleName, true, isAsyc);
    if (!S().manifest) {
        ReportNoManifest();
        return kNoManifest;
    }
    int result = LoadAssetBundleInternal(assetBundleName, false, isAsyc);
    if (result != kOpenStarted) return result;
    LoadDependencies(assetBundleName, isAsyc);
    return kOpenStarted;
}

int AssetBundleManager::LoadAssetBundleInternal(const std::string& assetBundleName,
                                                bool isLoadingAssetBundleManifest, bool isAsyc) {
    ManagerState& s = S();
    if (auto it = s.loaded.find(assetBundleName); it != s.loaded.end()) {
        it->second->m_ReferencedCount += 1;
        return kAlreadyLoaded;
    }
    if (s.downloading.contains(assetBundleName)) return kOpenInFlight;
    std::string path = AssetBundleConfig::GetAssetBundlePath(assetBundleName);
    if (isAsyc) {
        s.downloading[assetBundleName] = s.loader->OpenAsync(path);
    } else {
        std::string reason;
        BundlePtr bundle = s.loader->OpenSync(path, &reason);
        if (!bundle) Console::Error(InvalidBundleText(assetBundleName, reason));
        s.loaded[assetBundleName] = std::make_shared<LoadedAssetBundle>(s.loader, std::move(bundle));
    }
    return kOpenStarted;
}

void AssetBundleManager::LoadDependencies(const std::string& assetBundleName, bool isAsyc) {
    ManagerState& s = S();
    if (!s.manifest) {
        ReportNoManifest();
        return;
    }
    std::vector<std::string> dependencies = s.loader->GetAllDependencies(s.manifest, assetBundleName);
    if (dependencies.empty()) return;
    for (auto& dependency : dependencies) dependency = RemapVariantName(dependency);
    s.dependencies[assetBundleName] = dependencies;
    for (const auto& dependency : dependencies) LoadAssetBundleInternal(dependency, false, isAsyc);
}

void AssetBundleManager::UnloadAssetBundleInternal(const std::string& assetBundleName) {
    std::string error;
    LoadedAssetBundle* bundle = GetLoadedAssetBundle(assetBundleName, error);
    if (!bundle) return;
    if (--bundle->m_ReferencedCount == 0) {
        bundle->Close(false);
        S().loaded.erase(assetBundleName);
    }
}

void AssetBundleManager::UnloadDependencies(const std::string& assetBundleName) {
    ManagerState& s = S();
    auto it = s.dependencies.find(GetVariant(assetBundleName));
    if (it == s.dependencies.end()) return;
    std::vector<std::string> dependencies = std::move(it->second);
    s.dependencies.erase(it);
    for (const auto& dependency : dependencies) UnloadAssetBundleInternal(dependency);
}

std::string AssetBundleManager::GetVariant(const std::string& assetBundleName) {
    if (AssetBundleConfig::ABVariant.empty()) return assetBundleName;
    return assetBundleName + "." + AssetBundleConfig::ABVariant;
}

std::string AssetBundleManager::RemapVariantName(const std::string& assetBundleName) {
    ManagerState& s = S();
    if (!s.manifest) return assetBundleName;
    const std::string base = BeforeFirstDot(assetBundleName);
    int bestFit = INT_MAX;
    const std::string* best = nullptr;
    const std::vector<std::string> variants = s.loader->GetAllAssetBundlesWithVariant(s.manifest);
    for (const auto& candidate : variants) {
        if (BeforeFirstDot(candidate) != base) continue;
        const std::string variant = SecondPart(candidate);
        int position = kVariantNotFound;
        for (size_t i = 0; i < s.activeVariants.size(); ++i)
            if (s.activeVariants[i] == variant) {
                position = static_cast<int>(i);
                break;
            }
        if (position < bestFit) {
            bestFit = position;
            best = &candidate;
        }
    }
    if (!best) return assetBundleName;
    if (bestFit == kVariantNotFound)
        Console::Warning(
            "Ambigious asset bundle variant chosen because there was no matching active variant: " + *best);
    return *best;
}

const AssetPtr& AssetBundleManager::m_AssetBundleManifest() {
    return S().manifest;
}
void AssetBundleManager::SetManifest(AssetPtr manifest) {
    S().manifest = std::move(manifest);
}
void AssetBundleManager::SetStartError(std::string error) {
    Console::Error(error);
    S().startError = std::move(error);
}
const std::string& AssetBundleManager::StartError() {
    return S().startError;
}
std::vector<std::string>& AssetBundleManager::m_ActiveVariants() {
    return S().activeVariants;
}
const std::map<std::string, std::vector<std::string>>& AssetBundleManager::Dependencies() {
    return S().dependencies;
}
const std::map<std::string, std::string>& AssetBundleManager::DownloadingErrors() {
    return S().errors;
}
bool AssetBundleManager::IsDownloading(const std::string& assetBundleName) {
    return S().downloading.contains(assetBundleName);
}
size_t AssetBundleManager::InProgressCount() {
    return S().inProgress.size();
}
int AssetBundleManager::GetLogMode() {
    return S().logMode;
}
void AssetBundleManager::SetLogMode(int mode) {
    S().logMode = mode;
}
const std::string& AssetBundleManager::GetBaseDownloadingURL() {
    return S().baseDownloadingURL;
}
void AssetBundleManager::SetBaseDownloadingURL(std::string url) {
    S().baseDownloadingURL = std::move(url);
}

void AssetBundleManager::Track(std::shared_ptr<AssetBundleLoadOperation> operation) {
    S().inProgress.push_back(std::move(operation));
}

}  // namespace cove
