#pragma once
// A sprite atlas as the engine sees it: a tag and the sprites packed under it.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.h"
#include "engine/texture.h"

namespace cove {

class SpriteAtlas : public Object {
public:
    explicit SpriteAtlas(std::string tag) : Object("SpriteAtlas"), tag_(std::move(tag)) {
        RememberName(tag_);
    }

    const std::string& tag() const { return tag_; }
    // The first sprite of that name; nullptr when the atlas has none.
    std::shared_ptr<Sprite> GetSprite(std::string_view name) const;
    std::vector<std::shared_ptr<Sprite>> GetSprites() const { return sprites_; }
    size_t spriteCount() const { return sprites_.size(); }
    void Add(std::shared_ptr<Sprite> sprite);

private:
    std::string tag_;
    std::vector<std::shared_ptr<Sprite>> sprites_;
};

}  // namespace cove
