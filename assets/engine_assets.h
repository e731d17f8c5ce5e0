#pragma once
// The engine-side half of the bundle loader: turns bundle assets that the
// engine models as objects into those objects (textures, sprites, sprite
// atlases, templates) and reads them back. The other kinds (materials, audio,
// animation, skeletal data) stay opaque assets with their type tag.
#include <memory>

#include "assets/asset.h"
#include "assets/bundle_loader.h"
#include "assets/sprite_atlas.h"
#include "engine/node.h"
#include "engine/texture.h"

namespace cove::EngineAssets {

// Attaches the engine object to `asset` (and, for a sprite of a texture, to
// the texture first). Does nothing for an asset that has one, or for kinds
// without an engine object. `parent` is the asset that holds a sub-asset.
void Realize(Asset& asset, Asset* parent);
// The part of Realize that is safe on any thread: decoding the image of a
// texture, or of a sprite that carries its own. Realize finishes the rest.
void Decode(Asset& asset, Asset* parent);
// Makes `loader` realize every asset it loads (decoding images of step-wise
// loads on its own thread), when it is Cove's own loader.
void InstallInto(BundleLoader& loader);

std::shared_ptr<Texture> TextureOf(const AssetPtr& asset);
std::shared_ptr<Sprite> SpriteOf(const AssetPtr& asset);
std::shared_ptr<SpriteAtlas> AtlasOf(const AssetPtr& asset);
// The template's detached root node; instantiate it with Engine::Instantiate.
std::shared_ptr<Node> TemplateOf(const AssetPtr& asset);

}  // namespace cove::EngineAssets
