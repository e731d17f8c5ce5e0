#pragma once
// The whole-pixel size at which a picture of `pictureW` x `pictureH` covers
// an area of `areaW` x `areaH` keeping its aspect: the side that matches the
// area is rounded up to whole pixels, the other follows (also rounded up) and
// overflows. Callers make sure all four are above zero.
#include <cmath>
#include <utility>

namespace cove::detail {

inline std::pair<double, double> CoverSize(double pictureW, double pictureH, double areaW, double areaH) {
    if (pictureW / pictureH > areaW / areaH) {  // wider than the area: fit the height
        const double height = std::ceil(areaH);
        // Multiplied first: whole results stay whole.
        return {std::ceil(pictureW * height / pictureH), height};
    }
    const double width = std::ceil(areaW);
    return {width, std::ceil(pictureH * width / pictureW)};
}

}  // namespace cove::detail
