#pragma once
// One tile of a tiled map: its image and its grid cell.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/texture.h"

namespace cove {

struct TileInfo {
    std::shared_ptr<Sprite> m_Sprite;
    int32_t m_X = 0;  // column
    int32_t m_Y = 0;  // row, growing downwards

    // The cell written in a tile image's name: any text, "_", the column,
    // "x", the row ("map_12x7"); the text after the first "_" runs up to a
    // second "_", if any. A piece that is not a signed decimal 32-bit
    // integer reads as 0. None when the name has no "_" or no "x" after it.
    static std::optional<TileInfo> FromName(std::string_view name);
};

}  // namespace cove
