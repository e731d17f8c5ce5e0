#include "assets/engine_assets.h"

#include <rapidjson/document.h>

#include "assets/cove_bundle_loader.h"
#include "engine/scene_loader.h"

namespace cove::EngineAssets {
namespace {

std::string FileStem(const std::string& name) {
    std::string file = name.substr(name.rfind('/') + 1);
    size_t dot = file.rfind('.');
    return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

float Number(const rapidjson::Value& array, rapidjson::SizeType i, float fallback) {
    return array.IsArray() && i < array.Size() && array[i].IsNumber() ? array[i].GetFloat() : fallback;
}

// A slice of a texture: {"rect": [x, y, w, h], "pivot": [x, y]}; an empty
// payload covers the whole texture.
std::shared_ptr<Sprite> SliceOf(const Asset& sprite, const std::shared_ptr<Texture>& texture) {
    if (!texture) return nullptr;
    if (sprite.data().empty()) {
        auto whole = Sprite::FromTexture(texture);
        whole->SetName(sprite.name());
        return whole;
    }
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(sprite.data().data(), sprite.data().size());
    if (doc.HasParseError() || !doc.IsObject()) return nullptr;
    static const rapidjson::Value none;
    const auto& rect = doc.HasMember("rect") ? doc["rect"] : none;
    const auto& pivot = doc.HasMember("pivot") ? doc["pivot"] : none;
    Rect r{Number(rect, 0, 0), Number(rect, 1, 0), Number(rect, 2, float(texture->width())),
           Number(rect, 3, float(texture->height()))};
    return std::make_shared<Sprite>(sprite.name(), texture, r,
                                    Vec2{Number(pivot, 0, 0.5f), Number(pivot, 1, 0.5f)});
}

// An atlas sprite (or a lone one) carries its own image.
void DecodeOwnImage(Asset& sprite) {
    if (auto texture = Texture::Decode(sprite.data(), sprite.name())) {
        auto made = Sprite::FromTexture(texture);
        made->SetName(sprite.name());
        sprite.SetEngineObject(made);
    }
}

void RealizeSprite(Asset& asset, Asset* parent) {
    if (parent && parent->type() == AssetType::Texture) {
        Realize(*parent, nullptr);
        asset.SetEngineObject(SliceOf(asset, std::static_pointer_cast<Texture>(parent->engineObject())));
        return;
    }
    DecodeOwnImage(asset);
}

void RealizeAtlas(Asset& asset) {
    auto atlas = std::make_shared<SpriteAtlas>(FileStem(asset.name()));
    for (const auto& sub : asset.subAssets()) {
        if (sub->type() != AssetType::Sprite) continue;
        Realize(*sub, &asset);
        atlas->Add(SpriteOf(sub));
    }
    asset.SetEngineObject(atlas);
}

}  // namespace

void Realize(Asset& asset, Asset* parent) {
    if (asset.engineObject() || asset.destroyed()) return;
    switch (asset.type()) {
        case AssetType::Texture:
            asset.SetEngineObject(Texture::Decode(asset.data(), FileStem(asset.name())));
            break;
        case AssetType::Sprite:
            RealizeSprite(asset, parent);
            break;
        case AssetType::SpriteAtlas:
            RealizeAtlas(asset);
            break;
        case AssetType::Template:
            asset.SetEngineObject(
                std::shared_ptr<Node>(SceneLoader::ParseTemplate(asset.data(), asset.name())));
            break;
        default:
            break;
    }
}

void Decode(Asset& asset, Asset* parent) {
    if (asset.engineObject() || asset.destroyed()) return;
    if (asset.type() == AssetType::Texture)
        asset.SetEngineObject(Texture::Decode(asset.data(), FileStem(asset.name())));
    else if (asset.type() == AssetType::Sprite && !(parent && parent->type() == AssetType::Texture))
        DecodeOwnImage(asset);
}

void InstallInto(BundleLoader& loader) {
    if (auto* cove = dynamic_cast<CoveBundleLoader*>(&loader)) {
        cove->SetRealizer(&Realize);
        cove->SetDecoder(&Decode);
    }
}

std::shared_ptr<Texture> TextureOf(const AssetPtr& asset) {
    if (!asset || asset->type() != AssetType::Texture) return nullptr;
    return std::static_pointer_cast<Texture>(asset->engineObject());
}

std::shared_ptr<Sprite> SpriteOf(const AssetPtr& asset) {
    if (!asset || asset->type() != AssetType::Sprite) return nullptr;
    return std::static_pointer_cast<Sprite>(asset->engineObject());
}

std::shared_ptr<SpriteAtlas> AtlasOf(const AssetPtr& asset) {
    if (!asset || asset->type() != AssetType::SpriteAtlas) return nullptr;
    return std::static_pointer_cast<SpriteAtlas>(asset->engineObject());
}

std::shared_ptr<Node> TemplateOf(const AssetPtr& asset) {
    if (!asset || asset->type() != AssetType::Template) return nullptr;
    return std::static_pointer_cast<Node>(asset->engineObject());
}

}  // namespace cove::EngineAssets
