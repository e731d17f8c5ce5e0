#pragma once
// A large map out of many sprite tiles: the sub-images of one asset, each
// placed on a grid by the cell its name carries (widgets/tile_info.h). The
// tiles are laid out by a step-wise task, 500 per frame, so that a map of
// thousands of tiles never freezes a frame; GetPer reports the progress.
//
// Each tile is a node "<image name>_<x>x<y>" under the map's node with a
// sprite renderer, local scale 1/0.88 (neighbours overlap slightly) and local
// position (x * m_Width / 128, -y * m_Height / 128, 0). Images whose name has
// no cell are left out, with one warning line for the map.
#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/reflection.h"
#include "engine/texture.h"
#include "widgets/tile_info.h"

namespace cove {

class MapTiled : public Component {
    COVE_COMPONENT(MapTiled)
public:
    static constexpr int kTilesPerFrame = 500;
    static constexpr float kTileScale = 1.1363636f;  // 1 / 0.88
    static constexpr float kGridStep = 0.0078125f;   // 1 / 128

    std::string m_Path;  // asset name of the tile image set
    int m_Tick = 0;      // tiles placed so far
    int m_Count = 0;     // tiles to place
    float m_Width = 1;   // grid step factor along x
    float m_Height = 1;  // grid step factor along y
    std::vector<std::shared_ptr<Sprite>> m_Sprites;
    std::vector<TileInfo> m_List;

    // m_Tick / m_Count: 0 before the map has started, 1 for a map without tiles.
    float GetPer() const;
    // Parses `sprites` into m_List and starts the loading task (what the
    // first frame does with the sub-images of m_Path).
    void BuildFrom(std::vector<std::shared_ptr<Sprite>> sprites);

protected:
    // Loads the sub-images of m_Path through the asset manager (unless
    // m_Sprites was filled before the first frame) and builds.
    void Start() override;

private:
    Task LoadingTiles();
    void PlaceTile(const TileInfo& tile);
    bool built_ = false;
    TaskScheduler::TaskId loading_ = 0;
};

}  // namespace cove
