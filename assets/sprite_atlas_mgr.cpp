#include "assets/sprite_atlas_mgr.h"

#include <vector>

#include "assets/asset_manager.h"
#include "assets/detail/asset_log.h"
#include "base/text_util.h"
#include "engine/reflection.h"

namespace cove {
namespace {

struct RequestListeners {
    std::vector<std::pair<int, AtlasRequests::Listener>> listeners;
    int nextToken = 1;
};

RequestListeners& Listeners() {
    static RequestListeners listeners;
    return listeners;
}

std::string SpriteName(const std::string& file) {
    size_t dot = file.rfind('.');
    return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

}  // namespace

int AtlasRequests::Subscribe(Listener listener) {
    auto& l = Listeners();
    l.listeners.emplace_back(l.nextToken, std::move(listener));
    return l.nextToken++;
}

void AtlasRequests::Unsubscribe(int token) {
    auto& list = Listeners().listeners;
    std::erase_if(list, [token](const auto& entry) { return entry.first == token; });
}

bool AtlasRequests::Raise(const std::string& tag, Callback callback) {
    auto listeners = Listeners().listeners;  // a listener may unsubscribe
    for (auto& [token, listener] : listeners) listener(tag, callback);
    return !listeners.empty();
}

COVE_REGISTER_COMPONENT(SpriteAtlasMgr) {}

void SpriteAtlasMgr::Init() {
    assets_log::Info("****** SpriteAtlasMgr");
}

std::shared_ptr<SpriteAtlas> SpriteAtlasMgr::LoadAtlas(const std::string& tag) {
    if (auto it = m_DictAtlas.find(tag); it != m_DictAtlas.end()) return it->second;
    AssetManager* assets = AssetManager::Instance();
    const std::string path = std::string("Atlas/") + tag;
    auto atlas = assets ? assets->LoadSpriteAtlasSync(path + ".spriteatlas") : nullptr;
    if (atlas) {
        m_DictAtlas[tag] = atlas;
        assets_log::Info("****** Loaded Atlas : " + path);
    }
    return atlas;
}

std::shared_ptr<Sprite> SpriteAtlasMgr::GetSprite(const std::string& spritePath) {
    if (spritePath.empty()) {
        assets_log::Error("###### GetSprite : null");
        return nullptr;
    }
    auto reject = [&](const char* reason) -> std::shared_ptr<Sprite> {
        assets_log::Error("###### GetSprite : " + spritePath + "\nExpt: " + reason);
        return nullptr;
    };
    const std::vector<std::string> parts = SplitText(spritePath, '/');
    if (parts.size() < 2) return reject("Path Error!!");
    // Two segments leave no folder to carry the "Sprite" suffix.
    if (parts.size() == 2 || !parts[parts.size() - 3].ends_with("Sprite")) return reject("Dir Name Err!!");
    auto atlas = LoadAtlas(parts[parts.size() - 2]);
    if (!atlas) return reject("Atlas Null!!");
    return atlas->GetSprite(SpriteName(parts.back()));
}

std::optional<std::string> SpriteAtlasMgr::AtlasTagOf(const std::string& spritePath) {
    const std::vector<std::string> parts = SplitText(spritePath, '/');
    if (parts.size() < 3 || !parts[parts.size() - 3].ends_with("Sprite")) return std::nullopt;
    return parts[parts.size() - 2];
}

void SpriteAtlasMgr::RequestAtlas(const std::string& tag, const AtlasRequests::Callback& callback) {
    assets_log::Info("****** RequestAtlas : " + tag);
    auto atlas = LoadAtlas(tag);
    if (callback) callback(atlas);
}

void SpriteAtlasMgr::OnEnable() {
    requestToken_ = AtlasRequests::Subscribe(
        [this](const std::string& tag, AtlasRequests::Callback callback) { RequestAtlas(tag, callback); });
}

void SpriteAtlasMgr::OnDisable() {
    AtlasRequests::Unsubscribe(requestToken_);
    requestToken_ = 0;
}

}  // namespace cove
