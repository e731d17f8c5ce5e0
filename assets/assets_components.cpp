#include "assets/assets_components.h"

#include "assets/asset_manager.h"
#include "assets/sprite_atlas_mgr.h"
#include "engine/reflection.h"

namespace cove {

void RegisterAssetsComponents() {
    RegisterComponentTypes<AssetManager, SpriteAtlasMgr>();
}

}  // namespace cove
