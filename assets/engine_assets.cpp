#include "assets/engine_assets.h"

#include <rapidjson/document.h>
#include <zlib.h>

#include <algorithm>
#include <mutex>
#include <string_view>
#include <unordered_map>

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

// The textures decoded from bundle images, by name and image bytes, while
// anything holds them: loading the same image again (its bundle closed and
// opened in between) shares the pixels instead of decoding a second copy.
class DecodedTextures {
public:
    std::shared_ptr<Texture> Get(std::string_view bytes, const std::string& name) {
        const std::string key = Key(bytes, name);
        std::lock_guard lock(mutex_);
        if (auto it = live_.find(key); it != live_.end())
            if (auto texture = it->second.lock()) return texture;
        auto texture = Texture::Decode(bytes, name);
        if (!texture) return nullptr;
        live_[key] = texture;
        // Entries of textures that are gone are dropped now and then, so the
        // map stays as large as what is alive.
        if (live_.size() > 2 * sweptSize_ + 64) {
            std::erase_if(live_, [](const auto& entry) { return entry.second.expired(); });
            sweptSize_ = live_.size();
        }
        return texture;
    }

private:
    static std::string Key(std::string_view bytes, const std::string& name) {
        uLong crc = crc32(0L, Z_NULL, 0);
        for (size_t done = 0; done < bytes.size();) {
            const auto piece = static_cast<uInt>(std::min<size_t>(bytes.size() - done, 1u << 30));
            crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + done), piece);
            done += piece;
        }
        return name + '\n' + std::to_string(bytes.size()) + '\n' + std::to_string(crc);
    }

    std::mutex mutex_;  // images decode on the loader's thread too
    std::unordered_map<std::string, std::weak_ptr<Texture>> live_;
    size_t sweptSize_ = 0;
};

std::shared_ptr<Texture> DecodeShared(std::string_view bytes, const std::string& name) {
    static DecodedTextures* textures = new DecodedTextures();  // lives to the end of the process
    return textures->Get(bytes, name);
}

// An atlas sprite (or a lone one) carries its own image.
void DecodeOwnImage(Asset& sprite) {
    if (auto texture = DecodeShared(sprite.data(), sprite.name())) {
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
            asset.SetEngineObject(DecodeShared(asset.data(), FileStem(asset.name())));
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
        asset.SetEngineObject(DecodeShared(asset.data(), FileStem(asset.name())));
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
