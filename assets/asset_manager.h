#pragma once
// The one entry point through which the runtime and the scripts obtain
// content: game assets from bundles, configuration tables (encrypted files in
// the hot-update root, or the app's built-in plain copies), and a few images
// straight from the built-in resources.
//
// Asset names are paths relative to "Assets/ResPackage/" (or full paths with
// that prefix); the bundle that holds an asset is derived from its path.
// Loaders never fail outward for missing content: they return or deliver
// none and log an error line. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/asset.h"
#include "assets/asset_bundle_manager.h"
#include "assets/sprite_atlas.h"
#include "base/task.h"
#include "engine/component.h"
#include "engine/reflection.h"
#include "engine/texture.h"
#include "files/file_utility.h"

namespace cove {

class AssetManager : public Component {
    COVE_COMPONENT(AssetManager)

public:
    enum class ResourceMode : int { Local = 0, LocalSimulate = 1, Internet = 2 };

    using AssetCallback = std::function<void(AssetPtr)>;
    using SpriteCallback = std::function<void(std::shared_ptr<Sprite>)>;
    using TextureCallback = std::function<void(std::shared_ptr<Texture>)>;
    using AtlasCallback = std::function<void(std::shared_ptr<SpriteAtlas>)>;
    using TextCallback = std::function<void(std::optional<std::string>)>;

    // Found in the scene, or created on a node "AssetManager" under
    // "Managers" with the hidden recycle node "list_inactive" below it.
    // nullptr when no engine runs.
    static AssetManager* Instance();
    // The recycle node on which scripts park pooled objects.
    static Node* GetRecycleTrans();

    // --- resource mode: the system always runs in Internet mode ---
    void Init(int resMode, bool isSimLocalRes, bool isSimLocalConfig, bool isPersistentConfig,
              bool isSimLocalScript, bool isPersistentScript, bool isDevLocalScript);
    bool IsLocalMode() const;
    bool IsUseLocalConfig() const;
    bool IsUseLocalResource() const;
    bool IsUseLocalScript() const;
    bool IsPersistentScript() const;
    bool IsPersistentConfig() const;
    bool IsDevLocalScript() const;

    // --- bundles ---
    // Creates the bundle manager and waits for the manifest (step-wise).
    Task InitABManager();
    // Whether the bundle manager runs with its manifest: true once
    // InitABManager succeeded (a failure is logged, and later loads say why).
    bool IsABManagerReady() const;
    Task PreLoadAssetBundle(std::string assetBundleName);
    void Cleanup();
    void UnloadAssetBundle(const std::string& assetName);
    void UnloadAssetBundleBase(const std::string& assetBundleName);
    AssetBundleManager* ABManager() const { return m_ABManager.get(); }
    void Log(int logType, const std::string& text) {}

    // --- configuration tables ---
    // "*.bytes" under path/s<serverId>, then under path/comm; the first file
    // of a name wins, later ones are reported as skipped.
    static FileUtility::FilePathMap GetPathMap(const std::string& path, int serverId);
    void SetupConfigMap(int serverId);
    // The decrypted hot-update table, or the built-in plain copy. None when
    // neither exists; also none, with `error` set, when a hot-update file
    // does not decrypt (an empty file) or no built-in name can be formed.
    std::optional<std::string> LoadConfigSync(const std::string& assetName, std::string* error = nullptr);
    void LoadConfigAsync(const std::string& assetName, TextCallback callback);

    // --- typed loaders ---
    std::shared_ptr<Sprite> LoadSpriteSync(const std::string& assetName, int isNeedAtlas = 1);
    void LoadSpriteAsync(const std::string& assetName, int isNeedAtlas, SpriteCallback callback);
    std::shared_ptr<Texture> LoadTextureSync(const std::string& assetName);
    void LoadTextureAsync(const std::string& assetName, TextureCallback callback);
    std::shared_ptr<SpriteAtlas> LoadSpriteAtlasSync(const std::string& assetName);
    void LoadSpriteAtlasAsync(const std::string& assetName, AtlasCallback callback);
    // Kinds without an engine object of their own come back as assets.
    AssetPtr LoadMaterialAssetSync(const std::string& assetName);
    void LoadMaterialAssetAsync(const std::string& assetName, AssetCallback callback);
    AssetPtr LoadObjectSync(const std::string& assetName);
    void LoadObjectAsync(const std::string& assetName, AssetCallback callback);
    AssetPtr LoadAnimationSync(const std::string& assetName);
    void LoadAnimationAsync(const std::string& assetName, AssetCallback callback);
    AssetPtr LoadAnimatorRSync(const std::string& assetName);
    void LoadAnimatorRAsync(const std::string& assetName, AssetCallback callback);
    AssetPtr LoadAnimatorOSync(const std::string& assetName);
    void LoadAnimatorOAsync(const std::string& assetName, AssetCallback callback);
    AssetPtr LoadSkeletonDataAssetsSync(const std::string& assetName);
    void LoadSkeletonDataAssetsAsync(const std::string& assetName, AssetCallback callback);
    void LoadSoundAsync(const std::string& assetName, AssetCallback callback);
    std::optional<std::string> LoadTextAssetSync(const std::string& assetName);
    // Silent when the asset is missing: the callback gets none.
    void LoadTextAssetAsync(const std::string& assetName, TextCallback callback);

    // --- generic loaders (C++ only) ---
    AssetPtr LoadAssetSync(const std::string& assetName, AssetType type);
    // LoadAssetSync, with an error line when nothing came back.
    AssetPtr LoadAssetSyncAuto(const std::string& assetName, AssetType type);
    // Start the step-wise load and return at once; `assetBundleName` is not
    // used (the bundle follows from the asset's path).
    void LoadAssetBaseAsync(const std::string& assetBundleName, const std::string& assetName, AssetType type,
                            AssetCallback callback);
    void LoadAssetBaseAsyncAuto(const std::string& assetBundleName, const std::string& assetName,
                                AssetType type, AssetCallback callback);
    Task LoadAssetAsync(std::string assetBundleName, std::string assetName, AssetType type,
                        AssetCallback callback, bool quietWhenMissing = false);

    // --- whole bundles and sub-assets (opened synchronously) ---
    std::vector<AssetPtr> LoadAssetAll(const std::string& assetName);
    // The asset named exactly `assetName` followed by its sub-assets.
    std::vector<AssetPtr> LoadSubAssetsSync(const std::string& assetName);
    // The same, with an error line when nothing came back.
    std::vector<AssetPtr> LoadSubAssetsSyncAuto(const std::string& assetName);
    // Only the asset and sub-assets of `type`.
    std::vector<AssetPtr> LoadSubAssetsSync(const std::string& assetName, AssetType type);
    // The sprites among LoadSubAssetsSync (the slices of a texture).
    std::vector<std::shared_ptr<Sprite>> LoadSubSpritesSync(const std::string& assetName);

    // --- built-in resources (synchronous; callback only when found) ---
    void LoadResourceTexture(const std::string& assetName, TextureCallback callback);
    void LoadResourceSprite(const std::string& assetName, SpriteCallback callback);

    ResourceMode m_ResourcesMode = ResourceMode::Internet;
    bool m_IsSimLocalConfig = false;
    bool m_IsSimLocalRes = false;
    bool m_IsSimLocalScript = false;
    bool m_IsDevLocalScript = false;
    bool m_IsPersistentScript = false;
    bool m_IsPersistentConfig = false;
    // Config file name -> full path; none until SetupConfigMap. Scripts may
    // read and replace it.
    std::optional<FileUtility::FilePathMap> m_DictConfigPaths;

    // What an Image's or RawImage's path names: with bundles in use (the
    // resource mode), an atlas sprite, then the asset in its bundle; else, or
    // when no bundle has it, the built-in resource. A bundle that was not
    // open is opened only for the load (its reference count comes back to
    // where it was); one that is open keeps its count.
    std::shared_ptr<Sprite> ResolveUiSprite(const std::string& path, Engine& engine);
    std::shared_ptr<Texture> ResolveUiTexture(const std::string& path, Engine& engine);

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    struct Target {
        std::string fullPath;
        std::string bundle;
    };
    // The asset's full path and bundle; none (after the bundle-name error
    // line) for a name with no folder below the root.
    static std::optional<Target> Locate(const std::string& assetName);
    static Task DeliverNextFrame(std::function<void()> deliver);
    // Whether the manifest lists the bundle (true when the manifest cannot say).
    static bool BundleListed(const std::string& bundle);
    // Bundles are asked for UI images once the manager runs with its manifest
    // and the resource mode does not say local resources.
    bool UiUsesBundles() const;
    AssetPtr LoadForUi(const std::string& path, AssetType type);
    void StartAsync(const std::string& assetName, AssetType type, AssetCallback callback,
                    bool quietWhenMissing);

    std::shared_ptr<AssetBundleManager> m_ABManager;
};

const char* ResourceModeName(AssetManager::ResourceMode mode);

}  // namespace cove
