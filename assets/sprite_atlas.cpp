#include "assets/sprite_atlas.h"

namespace cove {

std::shared_ptr<Sprite> SpriteAtlas::GetSprite(std::string_view name) const {
    for (const auto& sprite : sprites_)
        if (sprite->name() == name) return sprite;
    return nullptr;
}

void SpriteAtlas::Add(std::shared_ptr<Sprite> sprite) {
    if (sprite) sprites_.push_back(std::move(sprite));
}

}  // namespace cove
