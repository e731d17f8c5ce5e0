#pragma once
// Assets as the bundle layer hands them out: a type tag, a name, the payload
// bytes and the sub-assets (the sprites of a texture or of an atlas). Assets
// that the engine models as objects of its own (textures, sprites, templates)
// carry that object too, attached by the engine-side half of the loader.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cove {

// The kinds of asset a bundle holds. `Object` asks for any kind.
enum class AssetType : uint8_t {
    Object = 0,
    Text = 1,
    Bytes = 2,
    Texture = 3,
    Sprite = 4,
    SpriteAtlas = 5,
    Template = 6,
    Material = 7,
    AudioClip = 8,
    AnimationClip = 9,
    AnimatorController = 10,
    AnimatorOverrideController = 11,
    SkeletonData = 12,
    Manifest = 13,
    Font = 14,  // TrueType / OpenType font file bytes, for the renderer
};

const char* AssetTypeName(AssetType type);
std::optional<AssetType> AssetTypeFromName(std::string_view name);
// Whether an asset of kind `actual` answers a request for `requested`: any
// kind answers `Object`, and bytes answer a request for a text asset.
bool AssetTypeMatches(AssetType requested, AssetType actual);

class Asset;
using AssetPtr = std::shared_ptr<Asset>;

class Asset {
public:
    Asset(AssetType type, std::string name, std::string data)
        : type_(type),
          name_(std::move(name)),
          storage_(std::make_shared<const std::string>(std::move(data))),
          data_(*storage_) {}
    // A payload that is a view into `storage` (its bundle's body), which the
    // asset holds for as long as it lives: nothing is copied.
    Asset(AssetType type, std::string name, std::shared_ptr<const std::string> storage, std::string_view data)
        : type_(type), name_(std::move(name)), storage_(std::move(storage)), data_(data) {}
    virtual ~Asset() = default;
    Asset(const Asset&) = delete;
    Asset& operator=(const Asset&) = delete;

    AssetType type() const { return type_; }
    // The asset's path in its bundle ("Assets/ResPackage/UI/Main/Bg.png"); a
    // sub-asset's name is its own ("gold").
    const std::string& name() const { return name_; }
    // The payload: the text of a text asset, the encoded image of a texture
    // or sprite, the source of a template.
    std::string_view data() const { return data_; }
    std::string_view text() const { return data_; }

    const std::vector<AssetPtr>& subAssets() const { return subAssets_; }
    void AddSubAsset(AssetPtr sub) { subAssets_.push_back(std::move(sub)); }
    // The first sub-asset of `type` named `name` (any name when empty).
    AssetPtr FindSubAsset(AssetType type, std::string_view name = {}) const;

    // Closing a bundle with "destroy loaded assets" destroys what it handed out.
    bool destroyed() const { return destroyed_; }
    void Destroy();

    // The engine object made from this asset, if the engine side made one.
    const std::shared_ptr<void>& engineObject() const { return engineObject_; }
    void SetEngineObject(std::shared_ptr<void> object) { engineObject_ = std::move(object); }
    template <typename T>
    T* EngineObjectAs() const {
        return static_cast<T*>(engineObject_.get());
    }

private:
    AssetType type_;
    std::string name_;
    std::shared_ptr<const std::string> storage_;
    std::string_view data_;
    std::vector<AssetPtr> subAssets_;
    std::shared_ptr<void> engineObject_;
    bool destroyed_ = false;
};

}  // namespace cove
