#include "assets/asset.h"

#include <array>

namespace cove {
namespace {

constexpr std::array<const char*, 15> kTypeNames = {"Object",
                                                    "Text",
                                                    "Bytes",
                                                    "Texture",
                                                    "Sprite",
                                                    "SpriteAtlas",
                                                    "Template",
                                                    "Material",
                                                    "AudioClip",
                                                    "AnimationClip",
                                                    "AnimatorController",
                                                    "AnimatorOverrideController",
                                                    "SkeletonData",
                                                    "Manifest",
                                                    "Font"};

}  // namespace

const char* AssetTypeName(AssetType type) {
    auto index = static_cast<size_t>(type);
    return index < kTypeNames.size() ? kTypeNames[index] : "Unknown";
}

std::optional<AssetType> AssetTypeFromName(std::string_view name) {
    for (size_t i = 0; i < kTypeNames.size(); ++i)
        if (name == kTypeNames[i]) return static_cast<AssetType>(i);
    return std::nullopt;
}

bool AssetTypeMatches(AssetType requested, AssetType actual) {
    if (requested == AssetType::Object || requested == actual) return true;
    return requested == AssetType::Text && actual == AssetType::Bytes;
}

AssetPtr Asset::FindSubAsset(AssetType type, std::string_view name) const {
    for (const auto& sub : subAssets_)
        if (AssetTypeMatches(type, sub->type()) && (name.empty() || sub->name() == name)) return sub;
    return nullptr;
}

void Asset::Destroy() {
    destroyed_ = true;
    data_ = {};
    storage_.reset();
    engineObject_.reset();
    for (auto& sub : subAssets_) sub->Destroy();
}

}  // namespace cove
