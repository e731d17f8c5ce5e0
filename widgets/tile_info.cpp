/*
 * Reads a tile's grid cell out of its image's name: FromName cuts out the pieces on either side of
 * the "x", and ParsePiece turns each into a number.
 */
#include "widgets/tile_info.h"

#include <charconv>

namespace cove {

namespace {

int32_t ParsePiece(std::string_view piece) {
    while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
    // from_chars accepts a minus sign but no plus.
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    int32_t value = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // The number must use up the whole piece, so "12a" gives 0, not 12.
    return ec == std::errc() && end == piece.data() + piece.size() ? value : 0;
}

}  // namespace

std::optional<TileInfo> TileInfo::FromName(std::string_view name) {
    size_t underscore = name.find('_');
    if (underscore == std::string_view::npos) return std::nullopt;
    std::string_view cell = name.substr(underscore + 1);
    cell = cell.substr(0, cell.find('_'));
    size_t x = cell.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    std::string_view row = cell.substr(x + 1);
    // A second "x" ends the row: "map_12x7x3" gives row 7.
    row = row.substr(0, row.find('x'));
    TileInfo tile;
    tile.m_X = ParsePiece(cell.substr(0, x));
    tile.m_Y = ParsePiece(row);
    return tile;
}

}  // namespace cove
