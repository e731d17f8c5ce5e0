#pragma once
// Golden-image checks: an image is compared with tests/render/goldens/NAME.png;
// it fails when more than 0.1% of the pixels differ by more than 8 in a
// channel. On failure the actual image and a difference image (differing
// pixels red) are written next to the test binary (goldens_out/).
// COVE_UPDATE_GOLDENS=1 rewrites the golden instead.
#include <string>

#include "render/draw_list.h"

namespace cove::test {

// Empty when the image matches; else what differs.
std::string CompareWithGolden(const std::string& name, const render::ReadBackImage& image);

// Forces Mesa's software rasteriser (a developer's GPU never changes a
// result) at 2 threads unless set; call before the first context opens.
void UseSoftwareRasteriser();

}  // namespace cove::test
