#include "assets/asset_manager.h"

#include "assets/asset_bundle_config.h"
#include "assets/bundle_manifest.h"
#include "assets/detail/asset_log.h"
#include "assets/engine_assets.h"
#include "assets/sprite_atlas_mgr.h"
#include "base/ascii.h"
#include "base/console.h"
#include "base/format.h"
#include "core/aes.h"
#include "engine/engine.h"
#include "engine/mono_singleton.h"
#include "engine/reflection.h"
#include "engine/resources.h"
#include "engine/ui.h"

namespace cove {
namespace {

Ref<AssetManager> g_instance;
Ref<Node> g_recycle;

constexpr const char* kRecycleNodeName = "list_inactive";

const char* BoolText(bool value) {
    return value ? "True" : "False";
}

Resources* BuiltinResources() {
    Engine* engine = Engine::Current();
    return engine ? engine->BuiltinResources() : nullptr;
}

// The config map key of a table name: the part after its last "/", unless
// that "/" is the first character.
std::string ConfigKey(const std::string& assetName) {
    size_t slash = assetName.rfind('/');
    return slash == std::string::npos || slash == 0 ? assetName : assetName.substr(slash + 1);
}

template <typename T>
std::function<void(AssetPtr)> Adapt(std::function<void(std::shared_ptr<T>)> callback,
                                    std::shared_ptr<T> (*extract)(const AssetPtr&)) {
    if (!callback) return nullptr;
    return [callback = std::move(callback), extract](AssetPtr asset) { callback(extract(asset)); };
}

}  // namespace

COVE_REGISTER_COMPONENT(AssetManager) {}

const char* ResourceModeName(AssetManager::ResourceMode mode) {
    switch (mode) {
        case AssetManager::ResourceMode::Local:
            return "Local";
        case AssetManager::ResourceMode::LocalSimulate:
            return "LocalSimulate";
        case AssetManager::ResourceMode::Internet:
            return "Internet";
    }
    return "";
}

AssetManager* AssetManager::Instance() {
    if (AssetManager* live = g_instance.Get(); live && !live->PendingDestroy()) return live;
    Engine* engine = Engine::Current();
    if (!engine) {
        Console::Error("AssetManager: no engine is running");
        return nullptr;
    }
    if (AssetManager* found = engine->FindComponentOfType<AssetManager>(true)) {
        g_instance = found;
        if (!g_recycle) g_recycle = found->node()->FindChild(kRecycleNodeName);
        return found;
    }
    Node* node = engine->CreateNode("AssetManager");
    engine->KeepAcrossScenes(node);
    AssetManager* created = node->AddComponent<AssetManager>();
    g_instance = created;
    node->SetParent(detail::ManagersNode(*engine), false);
    Node* recycle = engine->CreateNode(kRecycleNodeName, node);
    recycle->SetActive(false);
    g_recycle = recycle;
    return created;
}

Node* AssetManager::GetRecycleTrans() {
    return g_recycle.Get();
}

void AssetManager::Awake() {
    SetUiImageResolver({[](const std::string& path, Engine& engine) -> std::shared_ptr<Sprite> {
                            AssetManager* live = g_instance.Get();
                            return live ? live->ResolveUiSprite(path, engine) : nullptr;
                        },
                        [](const std::string& path, Engine& engine) -> std::shared_ptr<Texture> {
                            AssetManager* live = g_instance.Get();
                            return live ? live->ResolveUiTexture(path, engine) : nullptr;
                        }});
}

void AssetManager::Update() {
    if (!m_ABManager) return;
    AssetBundleManager::Loader()->SetWaitWhenPolled(node()->engine()->FastMode());
    AssetBundleManager::Update();
}

void AssetManager::OnDestroy() {
    if (g_instance.Get() != this) return;
    g_instance.Reset();
    SetUiImageResolver({});
}

// ---------------------------------------------------------------- modes

void AssetManager::Init(int resMode, bool isSimLocalRes, bool isSimLocalConfig, bool isPersistentConfig,
                        bool isSimLocalScript, bool isPersistentScript, bool isDevLocalScript) {
    m_ResourcesMode = ResourceMode::Internet;
    std::string modeName = resMode >= 0 && resMode <= 2 ? ResourceModeName(static_cast<ResourceMode>(resMode))
                                                        : std::to_string(resMode);
    assets_log::Info("****** InitManager:" + modeName + " LocalConfig : " + BoolText(isSimLocalConfig) +
                     " LocalRes :" + BoolText(isSimLocalRes));
}

bool AssetManager::IsLocalMode() const {
    return m_ResourcesMode == ResourceMode::Local;
}
bool AssetManager::IsUseLocalConfig() const {
    return IsLocalMode() || (m_ResourcesMode == ResourceMode::LocalSimulate && m_IsSimLocalConfig);
}
bool AssetManager::IsUseLocalResource() const {
    return IsLocalMode() || (m_ResourcesMode == ResourceMode::LocalSimulate && m_IsSimLocalRes);
}
bool AssetManager::IsUseLocalScript() const {
    return IsLocalMode() || (m_ResourcesMode == ResourceMode::LocalSimulate && m_IsSimLocalScript);
}
bool AssetManager::IsPersistentScript() const {
    return m_ResourcesMode == ResourceMode::Internet || m_IsPersistentScript;
}
bool AssetManager::IsPersistentConfig() const {
    return m_ResourcesMode == ResourceMode::Internet || m_IsPersistentConfig;
}
bool AssetManager::IsDevLocalScript() const {
    return m_IsDevLocalScript;
}

// ---------------------------------------------------------------- bundles

Task AssetManager::InitABManager() {
    if (m_ResourcesMode == ResourceMode::Local) {
        co_await NextFrame{};
        co_return;
    }
    m_ABManager = std::make_shared<AssetBundleManager>();
    node()->engine()->AtTeardown("AssetBundleManager", &AssetBundleManager::Shutdown);
    EngineAssets::InstallInto(*AssetBundleManager::Loader());
    auto operation = AssetBundleManager::Initialize();
    co_await operation->Wait();
}

bool AssetManager::IsABManagerReady() const {
    return m_ABManager && AssetBundleManager::m_AssetBundleManifest() != nullptr;
}

Task AssetManager::PreLoadAssetBundle(std::string assetBundleName) {
    if (!m_ABManager) {
        co_await NextFrame{};
        co_return;
    }
    auto operation = AssetBundleManager::PreLoadAssetBundle(assetBundleName);
    co_await operation->Wait();
}

void AssetManager::Cleanup() {
    if (m_ABManager) AssetBundleManager::Cleanup();
}

void AssetManager::UnloadAssetBundle(const std::string& assetName) {
    if (!m_ABManager) return;
    UnloadAssetBundleBase(
        AssetBundleConfig::GetAssetBundleName(AssetBundleConfig::GetAssetFullPath(assetName)));
}

void AssetManager::UnloadAssetBundleBase(const std::string& assetBundleName) {
    if (m_ABManager) AssetBundleManager::UnloadAssetBundle(assetBundleName);
}

// ---------------------------------------------------------------- configs

FileUtility::FilePathMap AssetManager::GetPathMap(const std::string& path, int serverId) {
    FileUtility::FilePathMap map;
    FileUtility::GetFilePathMap(path + "/s" + std::to_string(serverId), map, "*.bytes");
    FileUtility::GetFilePathMap(path + "/comm", map, "*.bytes");
    return map;
}

void AssetManager::SetupConfigMap(int serverId) {
    m_DictConfigPaths = GetPathMap(AssetBundleConfig::GetPersistentDataPath() + "/Config", serverId);
}

std::optional<std::string> AssetManager::LoadConfigSync(const std::string& assetName, std::string* error) {
    if (IsPersistentConfig()) {
        const std::string key = ConfigKey(assetName);
        std::string path;
        if (m_DictConfigPaths && m_DictConfigPaths->contains(key)) {
            path = m_DictConfigPaths->at(key);
        } else {
            path = Format("{0}/{1}/{2}", AssetBundleConfig::GetPersistentDataPath(),
                          AssetBundleConfig::STR_PATH_NAME_CONFIG, assetName);
            Console::Warning(Format("****** out of map:{0}", assetName));
        }
        if (auto bytes = FileUtility::SafeReadAllBytes(path)) {
            Console::Log("load 0\xEF\xBC\x9A" + key);
            std::string reason;
            auto text = AES::Instance().DecryptToStr(*bytes, &reason);
            if (!text && error) *error = key + ": " + reason;
            return text;
        }
    }
    size_t dot = assetName.find('.');
    if (dot == std::string::npos) {
        if (error) *error = assetName + ": no built-in table name (the name has no extension)";
        return std::nullopt;
    }
    const std::string name = assetName.substr(0, dot);
    Resources* resources = BuiltinResources();
    auto text = resources ? resources->LoadText(name) : std::nullopt;
    if (!text) return std::nullopt;
    Console::Log("load 2\xEF\xBC\x9A" + name);
    return text;
}

void AssetManager::LoadConfigAsync(const std::string& assetName, TextCallback callback) {
    AssetCallback deliver = nullptr;
    if (callback) {
        deliver = [callback, assetName](AssetPtr asset) {
            if (!asset) {
                assets_log::Error("###### LoadConfigAsync null :" + assetName);
                callback(std::nullopt);
                return;
            }
            callback(std::string(asset->text()));
        };
    }
    StartAsync(assetName, AssetType::Text, std::move(deliver), true);
}

// ---------------------------------------------------------------- generic loaders

std::optional<AssetManager::Target> AssetManager::Locate(const std::string& assetName) {
    Target target;
    target.fullPath = AssetBundleConfig::GetAssetFullPath(assetName);
    target.bundle = AssetBundleConfig::GetAssetBundleName(target.fullPath);
    if (target.bundle.empty()) return std::nullopt;
    return target;
}

AssetPtr AssetManager::LoadAssetSync(const std::string& assetName, AssetType type) {
    if (!m_ABManager) {
        assets_log::Error("###### LoadAssetSync m_ABManager null : " + assetName);
        return nullptr;
    }
    auto target = Locate(assetName);
    if (!target) return nullptr;
    return AssetBundleManager::LoadAssetSync(target->bundle, target->fullPath, type);
}

AssetPtr AssetManager::LoadAssetSyncAuto(const std::string& assetName, AssetType type) {
    AssetPtr asset = LoadAssetSync(assetName, type);
    if (!asset) assets_log::Error("###### LoadAssetSyncAuto : " + assetName);
    return asset;
}

Task AssetManager::LoadAssetAsync(std::string assetBundleName, std::string assetName, AssetType type,
                                  AssetCallback callback, bool quietWhenMissing) {
    if (!m_ABManager) {
        assets_log::Error("###### LoadAssetAsync m_ABManager null");
        co_return;
    }
    auto target = Locate(assetName);
    auto operation =
        target ? AssetBundleManager::LoadAssetAsync(target->bundle, target->fullPath, type) : nullptr;
    if (!operation) {
        assets_log::Error("###### LoadAssetAsync null");
        // A name with no bundle still gets its answer, on a later frame as
        // every asynchronous load does.
        co_await NextFrame{};
        if (callback) callback(nullptr);
        co_return;
    }
    co_await operation->Wait();
    AssetPtr asset = operation->GetAsset(type);
    if (!asset && !quietWhenMissing) assets_log::Error("###### LoadAssetBaseAsync null :" + assetName);
    if (callback) callback(asset);
}

void AssetManager::StartAsync(const std::string& assetName, AssetType type, AssetCallback callback,
                              bool quietWhenMissing) {
    StartTask(LoadAssetAsync("", assetName, type, std::move(callback), quietWhenMissing));
}

void AssetManager::LoadAssetBaseAsync(const std::string& assetBundleName, const std::string& assetName,
                                      AssetType type, AssetCallback callback) {
    StartTask(LoadAssetAsync(assetBundleName, assetName, type, std::move(callback)));
}

void AssetManager::LoadAssetBaseAsyncAuto(const std::string& assetBundleName, const std::string& assetName,
                                          AssetType type, AssetCallback callback) {
    LoadAssetBaseAsync(assetBundleName, assetName, type, std::move(callback));
}

// ---------------------------------------------------------------- typed loaders

std::shared_ptr<Sprite> AssetManager::LoadSpriteSync(const std::string& assetName, int isNeedAtlas) {
    if (isNeedAtlas == 1) {
        SpriteAtlasMgr* atlases = SpriteAtlasMgr::Instance();
        if (auto sprite = atlases ? atlases->GetSprite(assetName) : nullptr) return sprite;
    }
    return EngineAssets::SpriteOf(LoadAssetSyncAuto(assetName, AssetType::Sprite));
}

Task AssetManager::DeliverNextFrame(std::function<void()> deliver) {
    co_await NextFrame{};
    deliver();
}

void AssetManager::LoadSpriteAsync(const std::string& assetName, int isNeedAtlas, SpriteCallback callback) {
    if (!callback) {
        assets_log::Error("###### LoadSpriteAsync null callback: " + assetName);
        return;
    }
    SpriteAtlasMgr* atlases = isNeedAtlas == 1 ? SpriteAtlasMgr::Instance() : nullptr;
    if (atlases) {
        if (auto sprite = atlases->GetSprite(assetName)) {
            StartTask(DeliverNextFrame([callback, sprite] { callback(sprite); }));
            return;
        }
    }
    LoadAssetBaseAsyncAuto("", assetName, AssetType::Sprite,
                           Adapt(std::move(callback), &EngineAssets::SpriteOf));
}

std::shared_ptr<Texture> AssetManager::LoadTextureSync(const std::string& assetName) {
    return EngineAssets::TextureOf(LoadAssetSyncAuto(assetName, AssetType::Texture));
}
void AssetManager::LoadTextureAsync(const std::string& assetName, TextureCallback callback) {
    LoadAssetBaseAsyncAuto("", assetName, AssetType::Texture,
                           Adapt(std::move(callback), &EngineAssets::TextureOf));
}

std::shared_ptr<SpriteAtlas> AssetManager::LoadSpriteAtlasSync(const std::string& assetName) {
    return EngineAssets::AtlasOf(LoadAssetSyncAuto(assetName, AssetType::SpriteAtlas));
}
void AssetManager::LoadSpriteAtlasAsync(const std::string& assetName, AtlasCallback callback) {
    LoadAssetBaseAsyncAuto("", assetName, AssetType::SpriteAtlas,
                           Adapt(std::move(callback), &EngineAssets::AtlasOf));
}

AssetPtr AssetManager::LoadMaterialAssetSync(const std::string& n) {
    return LoadAssetSyncAuto(n, AssetType::Material);
}
void AssetManager::LoadMaterialAssetAsync(const std::string& n, AssetCallback c) {
    LoadAssetBaseAsyncAuto("", n, AssetType::Material, std::move(c));
}
AssetPtr AssetManager::LoadObjectSync(const std::string& n) {
    return LoadAssetSyncAuto(n, AssetType::Object);
}
void AssetManager::LoadObjectAsync(const std::string& n, AssetCallback c) {
    LoadAssetBaseAsyncAuto("", n, AssetType::Object, std::move(c));
}
AssetPtr AssetManager::LoadAnimationSync(const std::string& n) {
    return LoadAssetSyncAuto(n, AssetType::AnimationClip);
}
void AssetManager::LoadAnimationAsync(const std::string& n, AssetCallback c) {
    LoadAssetBaseAsyncAuto("", n, AssetType::AnimationClip, std::move(c));
}
AssetPtr AssetManager::LoadAnimatorRSync(const std::string& n) {
    return LoadAssetSyncAuto(n, AssetType::AnimatorController);
}
void AssetManager::LoadAnimatorRAsync(const std::string& n, AssetCallback c) {
    LoadAssetBaseAsyncAuto("", n, AssetType::AnimatorController, std::move(c));
}
AssetPtr AssetManager::LoadAnimatorOSync(const std::string& n) {
    return LoadAssetSyncAuto(n, AssetType::AnimatorOverrideController);
}
void AssetManager::LoadAnimatorOAsync(const std::string& n, AssetCallback c) {
    LoadAssetBaseAsyncAuto("", n, AssetType::AnimatorOverrideController, std::move(c));
}
AssetPtr AssetManager::LoadSkeletonDataAssetsSync(const std::string& n) {
    return LoadAssetSyncAuto(n, AssetType::SkeletonData);
}
void AssetManager::LoadSkeletonDataAssetsAsync(const std::string& n, AssetCallback c) {
    LoadAssetBaseAsyncAuto("", n, AssetType::SkeletonData, std::move(c));
}
void AssetManager::LoadSoundAsync(const std::string& n, AssetCallback c) {
    LoadAssetBaseAsyncAuto("", n, AssetType::AudioClip, std::move(c));
}

std::optional<std::string> AssetManager::LoadTextAssetSync(const std::string& assetName) {
    AssetPtr asset = LoadAssetSyncAuto(assetName, AssetType::Text);
    if (!asset) return std::nullopt;
    return std::string(asset->text());
}

void AssetManager::LoadTextAssetAsync(const std::string& assetName, TextCallback callback) {
    AssetCallback deliver = nullptr;
    if (callback)
        deliver = [callback](AssetPtr asset) {
            callback(asset ? std::optional<std::string>(std::string(asset->text())) : std::nullopt);
        };
    StartAsync(assetName, AssetType::Text, std::move(deliver), true);
}

// ---------------------------------------------------------------- whole bundles

std::vector<AssetPtr> AssetManager::LoadAssetAll(const std::string& assetName) {
    if (!m_ABManager) {
        assets_log::Error("###### LoadAssetSync m_ABManager null : " + assetName);
        return {};
    }
    auto target = Locate(assetName);
    BundlePtr bundle = target ? AssetBundleManager::LoadBundleAsync(target->bundle) : nullptr;
    return bundle ? AssetBundleManager::Loader()->LoadAllAssets(bundle) : std::vector<AssetPtr>{};
}

std::vector<AssetPtr> AssetManager::LoadSubAssetsSync(const std::string& assetName, AssetType type) {
    if (!m_ABManager) {
        assets_log::Error("###### LoadAssetSync m_ABManager null : " + assetName);
        return {};
    }
    auto target = Locate(assetName);
    BundlePtr bundle = target ? AssetBundleManager::LoadBundleAsync(target->bundle) : nullptr;
    return bundle ? AssetBundleManager::Loader()->LoadAssetWithSubAssets(bundle, assetName, type)
                  : std::vector<AssetPtr>{};
}

std::vector<AssetPtr> AssetManager::LoadSubAssetsSync(const std::string& assetName) {
    return LoadSubAssetsSync(assetName, AssetType::Object);
}

std::vector<AssetPtr> AssetManager::LoadSubAssetsSyncAuto(const std::string& assetName) {
    auto assets = LoadSubAssetsSync(assetName, AssetType::Object);
    if (assets.empty()) assets_log::Error("###### LoadSubAssetsSyncAuto : " + assetName);
    return assets;
}

std::vector<std::shared_ptr<Sprite>> AssetManager::LoadSubSpritesSync(const std::string& assetName) {
    std::vector<std::shared_ptr<Sprite>> sprites;
    for (const auto& asset : LoadSubAssetsSync(assetName, AssetType::Sprite))
        if (auto sprite = EngineAssets::SpriteOf(asset)) sprites.push_back(std::move(sprite));
    return sprites;
}

// ---------------------------------------------------------------- UI images

bool AssetManager::BundleListed(const std::string& bundle) {
    auto* manifest = dynamic_cast<const BundleManifest*>(AssetBundleManager::m_AssetBundleManifest().get());
    if (!manifest) return true;
    const std::string name = AssetBundleManager::RemapVariantName(AssetBundleManager::GetVariant(bundle));
    for (const auto& listed : manifest->GetAllAssetBundles())
        if (listed == name) return true;
    return false;
}

bool AssetManager::UiUsesBundles() const {
    return m_ABManager && AssetBundleManager::m_AssetBundleManifest() && !IsUseLocalResource();
}

AssetPtr AssetManager::LoadForUi(const std::string& path, AssetType type) {
    if (!UiUsesBundles()) return nullptr;
    const std::string full = AssetBundleConfig::GetAssetFullPath(path);
    if (full.find('/', std::string_view(AssetBundleConfig::GetLocalAssetDataPath()).size()) ==
        std::string::npos)
        return nullptr;  // no folder: no bundle to ask
    const std::string bundle = AssetBundleConfig::GetAssetBundleName(full);
    if (bundle.empty() || !BundleListed(bundle)) return nullptr;
    const std::string name = AssetBundleManager::RemapVariantName(AssetBundleManager::GetVariant(bundle));
    const auto& loaded = AssetBundleManager::GetLoadedABDic();
    if (auto it = loaded.find(name); it != loaded.end())
        return it->second->m_AssetBundle
                   ? AssetBundleManager::Loader()->LoadAsset(it->second->m_AssetBundle, full, type)
                   : nullptr;
    AssetPtr asset = AssetBundleManager::LoadAssetSync(bundle, full, type);
    AssetBundleManager::UnloadAssetBundle(bundle);
    return asset;
}

std::shared_ptr<Sprite> AssetManager::ResolveUiSprite(const std::string& path, Engine& engine) {
    if (UiUsesBundles()) {
        const auto tag = SpriteAtlasMgr::AtlasTagOf(path);
        SpriteAtlasMgr* atlases =
            tag && BundleListed("atlas/" + AsciiLower(*tag)) ? SpriteAtlasMgr::Instance() : nullptr;
        if (auto sprite = atlases ? atlases->GetSprite(path) : nullptr) return sprite;
        if (auto sprite = EngineAssets::SpriteOf(LoadForUi(path, AssetType::Sprite))) return sprite;
    }
    Resources* resources = engine.BuiltinResources();
    auto sprite = resources ? resources->LoadSprite(path) : nullptr;
    if (!sprite) assets_log::Warning("###### Image: no sprite " + path);
    return sprite;
}

std::shared_ptr<Texture> AssetManager::ResolveUiTexture(const std::string& path, Engine& engine) {
    if (auto texture = EngineAssets::TextureOf(LoadForUi(path, AssetType::Texture))) return texture;
    Resources* resources = engine.BuiltinResources();
    auto texture = resources ? resources->LoadTexture(path) : nullptr;
    if (!texture) assets_log::Warning("###### RawImage: no texture " + path);
    return texture;
}

// ---------------------------------------------------------------- built-in resources

void AssetManager::LoadResourceTexture(const std::string& assetName, TextureCallback callback) {
    Resources* resources = BuiltinResources();
    auto texture = resources ? resources->LoadTexture(assetName) : nullptr;
    if (callback && texture) callback(texture);
}

void AssetManager::LoadResourceSprite(const std::string& assetName, SpriteCallback callback) {
    Resources* resources = BuiltinResources();
    auto sprite = resources ? resources->LoadSprite(assetName) : nullptr;
    if (callback && sprite) callback(sprite);
}

}  // namespace cove
