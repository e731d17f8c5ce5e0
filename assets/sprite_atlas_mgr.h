#pragma once
// Turns a sprite path into a sprite by loading the folder's atlas on demand
// and caching it by tag for the life of the process. It also answers the
// late-binding requests of drawn content that refers to an atlas that is not
// loaded yet.
//
// Sprite path convention: ".../<folder ending in Sprite>/<atlas tag>/<sprite
// file>". The atlas of tag T is "Atlas/T.spriteatlas" below the asset root.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "assets/sprite_atlas.h"
#include "engine/mono_singleton.h"
#include "engine/reflection.h"

namespace cove {

// The atlas-request event: content that refers to an atlas by
// tag raises it; the listener loads the atlas and hands it to the callback.
class AtlasRequests {
public:
    using Callback = std::function<void(std::shared_ptr<SpriteAtlas>)>;
    using Listener = std::function<void(const std::string& tag, Callback callback)>;

    static int Subscribe(Listener listener);
    static void Unsubscribe(int token);
    // False when nobody listens.
    static bool Raise(const std::string& tag, Callback callback);
};

class SpriteAtlasMgr : public MonoSingleton<SpriteAtlasMgr> {
    COVE_COMPONENT(SpriteAtlasMgr)

public:
    // Logs that the manager exists; the boot component calls it right after
    // starting the logger so that atlas requests find a listener.
    void Init() override;
    // The sprite of a path by the convention above; none with an error line.
    std::shared_ptr<Sprite> GetSprite(const std::string& spritePath);
    // The atlas tag of a path that follows the sprite convention; none for
    // any other path (nothing logged).
    static std::optional<std::string> AtlasTagOf(const std::string& spritePath);
    // The cached atlas, or a synchronous bundle load of it (failures are not
    // cached, so the next call tries again).
    std::shared_ptr<SpriteAtlas> LoadAtlas(const std::string& tag);
    void RequestAtlas(const std::string& tag, const AtlasRequests::Callback& callback);

    std::map<std::string, std::shared_ptr<SpriteAtlas>> m_DictAtlas;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    int requestToken_ = 0;
};

}  // namespace cove
