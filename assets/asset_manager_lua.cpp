// AssetManager for scripts: every operation except Log and the generic
// loaders, plus the asset objects it hands over. This folder's registration
// function.
//
// Textures, sprites and atlases reach scripts as engine objects whose
// userdata shares their ownership: an object lives while its bundle is open
// (the bundle caches what it handed out) or while a script holds it, and
// goes when both have let go, so a script's sprite does not vanish when its
// bundle is released and an unused one does not stay behind.

#include <optional>
#include <string_view>

#include "assets/asset_manager.h"
#include "assets/engine_assets.h"
#include "engine/engine.h"
#include "engine/lua_engine.h"
#include "engine/ui.h"

namespace cove {

namespace detail {
void BindLanguageManager(lua_State* L);
}

namespace {

// An asset without an engine object of its own (material, audio, animation,
// skeletal data, text), as a value scripts own.
struct AssetRef {
    AssetPtr asset;
};

std::optional<AssetRef> Wrap(const AssetPtr& asset) {
    if (!asset) return std::nullopt;
    return AssetRef{asset};
}

std::vector<AssetRef> WrapAll(const std::vector<AssetPtr>& assets) {
    std::vector<AssetRef> out;
    for (const auto& a : assets) out.push_back({a});
    return out;
}

AssetManager::AssetCallback WrapThen(std::function<void(std::optional<AssetRef>)> callback) {
    if (!callback) return nullptr;
    return [callback = std::move(callback)](AssetPtr asset) { callback(Wrap(asset)); };
}

// Step-wise operations start on the manager; `done` (optional) runs at their end.
Task ThenCall(Task task, std::function<void()> done) {
    co_await std::move(task);
    if (done) done();
}

void BindAssetObjects(lua_State* L) {
    lua::Class<Texture>(L, "Texture")
        // A picture from PNG or JPEG bytes (a file a script read); nil when they are not one.
        .Static("Decode",
                [](std::string_view bytes, std::optional<std::string> name) {
                    return Texture::Decode(bytes, name.value_or("decoded"));
                })
        // A texture that cameras draw into (Camera.targetTexture); nil for a size outside 1..8192.
        .Static("NewRenderTexture",
                [](int width, int height, std::optional<std::string> name) {
                    return Texture::CreateRenderTexture(name.value_or("RenderTexture"), width, height);
                })
        .Property("name", [](const Texture& t) { return t.name(); })
        .Property("width", [](const Texture& t) { return t.width(); })
        .Property("height", [](const Texture& t) { return t.height(); })
        .Property("isRenderTexture", [](const Texture& t) { return t.isRenderTexture(); });
    lua::Class<Sprite>(L, "Sprite")
        .Property("name", [](const Sprite& s) { return s.name(); })
        .Property("texture", [](const Sprite& s) { return s.texture(); });
    lua::Class<SpriteAtlas>(L, "SpriteAtlas")
        .Property("tag", [](const SpriteAtlas& a) { return a.tag(); })
        .Property("spriteCount", [](const SpriteAtlas& a) { return static_cast<int64_t>(a.spriteCount()); })
        .Method("GetSprite", [](const SpriteAtlas& a, const std::string& name) { return a.GetSprite(name); });
    lua::Class<AssetRef>(L, "Asset")
        .Property("name", [](const AssetRef& r) { return r.asset->name(); })
        .Property("type", [](const AssetRef& r) { return std::string(AssetTypeName(r.asset->type())); })
        .Property("text", [](const AssetRef& r) { return r.asset->text(); })
        .Property("sprite", [](const AssetRef& r) { return EngineAssets::SpriteOf(r.asset); })
        .Property("texture", [](const AssetRef& r) { return EngineAssets::TextureOf(r.asset); })
        .Method("Instantiate", [](const AssetRef& r, Node* parent) -> Node* {
            auto root = EngineAssets::TemplateOf(r.asset);
            Engine* engine = Engine::Current();
            return root && engine ? engine->Instantiate(*root, parent) : nullptr;
        });
    lua::Class<AssetBundleManager>(L, "AssetBundleManager")
        .Method("UnloadAssetBundle",
                [](AssetBundleManager&, const std::string& n) { AssetBundleManager::UnloadAssetBundle(n); })
        .Method("Cleanup", [](AssetBundleManager&) { AssetBundleManager::Cleanup(); })
        .Property("LoadedCount",
                  [](const AssetBundleManager&) {
                      return static_cast<int64_t>(AssetBundleManager::GetLoadedABDic().size());
                  })
        .Property(
            "m_ActiveVariants",
            [](const AssetBundleManager&) { return AssetBundleManager::m_ActiveVariants(); },
            [](AssetBundleManager&, std::vector<std::string> v) {
                AssetBundleManager::m_ActiveVariants() = std::move(v);
            })
        .Property(
            "m_LogMode", [](const AssetBundleManager&) { return AssetBundleManager::GetLogMode(); },
            [](AssetBundleManager&, int v) { AssetBundleManager::SetLogMode(v); })
        .Property(
            "m_BaseDownloadingURL",
            [](const AssetBundleManager&) { return AssetBundleManager::GetBaseDownloadingURL(); },
            [](AssetBundleManager&, std::string v) {
                AssetBundleManager::SetBaseDownloadingURL(std::move(v));
            });
}

// What the UI kit's images show, resolved by this layer (the rest of the
// images' fields are bound with the UI kit).
void BindUiImages(lua_State* L) {
    lua::Class<Image>(L, "Image")
        .Property(
            "sprite", [](const Image& i) { return i.sprite; },
            [](Image& i, std::shared_ptr<Sprite> s) { i.sprite = std::move(s); });
    lua::Class<RawImage>(L, "RawImage")
        .Property(
            "texture", [](const RawImage& r) { return r.texture; },
            [](RawImage& r, std::shared_ptr<Texture> t) { r.texture = std::move(t); });
}

using Self = AssetManager;

void BindModes(lua::Class<AssetManager>& c) {
    c.Enum<Self::ResourceMode>("ResourceMode", {{"Local", Self::ResourceMode::Local},
                                                {"LocalSimulate", Self::ResourceMode::LocalSimulate},
                                                {"Internet", Self::ResourceMode::Internet}})
        .Method("Init", &Self::Init)
        .Method("IsLocalMode", &Self::IsLocalMode)
        .Method("IsUseLocalConfig", &Self::IsUseLocalConfig)
        .Method("IsUseLocalResource", &Self::IsUseLocalResource)
        .Method("IsUseLocalScript", &Self::IsUseLocalScript)
        .Method("IsPersistentScript", &Self::IsPersistentScript)
        .Method("IsPersistentConfig", &Self::IsPersistentConfig)
        .Method("IsDevLocalScript", &Self::IsDevLocalScript)
        .Property("m_ResourcesMode", [](const Self& m) { return static_cast<int>(m.m_ResourcesMode); });
}

void BindBundles(lua::Class<AssetManager>& c) {
    // `done(ok)`: whether the bundle manager started with its manifest.
    c.Method("InitABManager",
             [](Self& m, std::function<void(bool)> done) {
                 auto report = done ? std::function<void()>([&m, done] { done(m.IsABManagerReady()); })
                                    : std::function<void()>();
                 m.StartTask(ThenCall(m.InitABManager(), std::move(report)));
             })
        .Method("PreLoadAssetBundle",
                [](Self& m, const std::string& name, std::function<void()> done) {
                    m.StartTask(ThenCall(m.PreLoadAssetBundle(name), std::move(done)));
                })
        .Method("Cleanup", &Self::Cleanup)
        .Method("UnloadAssetBundle", &Self::UnloadAssetBundle)
        .Method("UnloadAssetBundleBase", &Self::UnloadAssetBundleBase)
        // The manager's state is class-level: scripts get one process-long
        // handle, never the component's own (which dies with it).
        .Method("ABManager",
                [](Self& m) -> AssetBundleManager* {
                    static AssetBundleManager handle;
                    return m.ABManager() ? &handle : nullptr;
                })
        .Static("GetRecycleTrans", [] { return AssetManager::GetRecycleTrans(); });
}

void BindConfigs(lua::Class<AssetManager>& c) {
    // Scripts call it on the instance; the class-level form stays for callers that use it.
    c.Overloads("GetPathMap", lua::Overload([](Self&, const std::string& path, int serverId) {
                    return AssetManager::GetPathMap(path, serverId);
                }),
                lua::Overload([](const std::string& path, int serverId) {
                    return AssetManager::GetPathMap(path, serverId);
                }))
        .Method("SetupConfigMap", &Self::SetupConfigMap)
        .Method("LoadConfigSync",
                [](Self& m, const std::string& name) {
                    std::string error;
                    auto text = m.LoadConfigSync(name, &error);
                    if (!error.empty()) throw lua::ScriptError("LoadConfigSync: " + error);
                    return text;
                })
        .Method("LoadConfigAsync", &Self::LoadConfigAsync)
        .Property(
            "m_DictConfigPaths", [](const Self& m) { return m.m_DictConfigPaths; },
            [](Self& m, std::optional<FileUtility::FilePathMap> map) {
                m.m_DictConfigPaths = std::move(map);
            });
}

void BindEngineLoaders(lua::Class<AssetManager>& c) {
    c.Method("LoadSpriteSync",
             [](Self& m, const std::string& n, std::optional<int> atlas) {
                 return m.LoadSpriteSync(n, atlas.value_or(1));
             })
        .Method("LoadSpriteAsync",
                [](Self& m, const std::string& n, int atlas, Self::SpriteCallback cb) {
                    m.LoadSpriteAsync(n, atlas, std::move(cb));
                })
        .Method("LoadTextureSync", [](Self& m, const std::string& n) { return m.LoadTextureSync(n); })
        .Method("LoadTextureAsync", [](Self& m, const std::string& n,
                                       Self::TextureCallback cb) { m.LoadTextureAsync(n, std::move(cb)); })
        .Method("LoadSpriteAtlasSync", [](Self& m, const std::string& n) { return m.LoadSpriteAtlasSync(n); })
        .Method("LoadSpriteAtlasAsync",
                [](Self& m, const std::string& n, Self::AtlasCallback cb) {
                    m.LoadSpriteAtlasAsync(n, std::move(cb));
                })
        .Method("LoadResourceTexture",
                [](Self& m, const std::string& n, Self::TextureCallback cb) {
                    m.LoadResourceTexture(n, std::move(cb));
                })
        .Method("LoadResourceSprite", [](Self& m, const std::string& n, Self::SpriteCallback cb) {
            m.LoadResourceSprite(n, std::move(cb));
        });
}

using SyncLoader = AssetPtr (Self::*)(const std::string&);
using AsyncLoader = void (Self::*)(const std::string&, Self::AssetCallback);

void BindAssetLoader(lua::Class<AssetManager>& c, const char* sync, SyncLoader load, const char* async,
                     AsyncLoader loadAsync) {
    if (sync) c.Method(sync, [load](Self& m, const std::string& n) { return Wrap((m.*load)(n)); });
    c.Method(async,
             [loadAsync](Self& m, const std::string& n, std::function<void(std::optional<AssetRef>)> cb) {
                 (m.*loadAsync)(n, WrapThen(std::move(cb)));
             });
}

void BindAssetLoaders(lua::Class<AssetManager>& c) {
    BindAssetLoader(c, "LoadMaterialAssetSync", &Self::LoadMaterialAssetSync, "LoadMaterialAssetAsync",
                    &Self::LoadMaterialAssetAsync);
    BindAssetLoader(c, "LoadObjectSync", &Self::LoadObjectSync, "LoadObjectAsync", &Self::LoadObjectAsync);
    BindAssetLoader(c, "LoadAnimationSync", &Self::LoadAnimationSync, "LoadAnimationAsync",
                    &Self::LoadAnimationAsync);
    BindAssetLoader(c, "LoadAnimatorRSync", &Self::LoadAnimatorRSync, "LoadAnimatorRAsync",
                    &Self::LoadAnimatorRAsync);
    BindAssetLoader(c, "LoadAnimatorOSync", &Self::LoadAnimatorOSync, "LoadAnimatorOAsync",
                    &Self::LoadAnimatorOAsync);
    BindAssetLoader(c, "LoadSkeletonDataAssetsSync", &Self::LoadSkeletonDataAssetsSync,
                    "LoadSkeletonDataAssetsAsync", &Self::LoadSkeletonDataAssetsAsync);
    BindAssetLoader(c, nullptr, nullptr, "LoadSoundAsync", &Self::LoadSoundAsync);
    c.Method("LoadTextAssetSync", &Self::LoadTextAssetSync)
        .Method("LoadTextAssetAsync", &Self::LoadTextAssetAsync)
        .Method("LoadAssetAll", [](Self& m, const std::string& n) { return WrapAll(m.LoadAssetAll(n)); })
        .Method("LoadSubAssetsSync",
                [](Self& m, const std::string& n) { return WrapAll(m.LoadSubAssetsSync(n)); })
        .Method("LoadSubAssetsSyncAuto",
                [](Self& m, const std::string& n) { return WrapAll(m.LoadSubAssetsSyncAuto(n)); });
}

}  // namespace

void RegisterAssetsBindings(lua_State* L) {
    BindAssetObjects(L);
    BindUiImages(L);
    lua::BindComponentType<AssetManager>("AssetManager");
    lua::Class<AssetManager> c(L, "AssetManager");
    c.Base<Component>().Singleton([] { return AssetManager::Instance(); });
    BindModes(c);
    BindBundles(c);
    BindConfigs(c);
    BindEngineLoaders(c);
    BindAssetLoaders(c);
    detail::BindLanguageManager(L);
}

}  // namespace cove
