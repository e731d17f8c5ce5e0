#pragma once
// Golden-image checks: an image is compared with tests/render/goldens/NAME.png;
// it fails when more than 0.1% of the pixels differ by more than 8 in a
// channel. On failure the actual image and a difference image (differing
// pixels red) are written next to the test binary (goldens_out/).
// COVE_UPDATE_GOLDENS=1 rewrites the golden instead.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/texture.h"
#include "engine/ui.h"
#include "render/draw_list.h"
#include "render/screen_renderer.h"

namespace cove::test {

// Empty when the image matches; else what differs.
std::string CompareWithGolden(const std::string& name, const render::ReadBackImage& image);

// Forces Mesa's software rasteriser (a developer's GPU never changes a
// result) at 2 threads unless set; call before the first context opens.
void UseSoftwareRasteriser();

// The size of the frames the golden images hold.
inline constexpr int kGoldenWidth = 360, kGoldenHeight = 640;

// A texture of `w` x `h` pixels, each from `pixel`.
std::shared_ptr<Texture> MakeTexture(const std::string& name, int w, int h,
                                     const std::function<Color32(int x, int y)>& pixel);

// An engine drawn by the GLES backend into an offscreen golden-sized frame,
// with a canvas of that size.
class GlCanvasTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Places `node` at `r`, measured from the parent's lower-left corner.
    static RectTransform* Place(Node* node, Rect r);
    // Draws a frame now and reads it back.
    render::ReadBackImage Frame();

    std::unique_ptr<Engine> engine;
    std::unique_ptr<render::ScreenRenderer> renderer;
    Node* canvas = nullptr;
};

}  // namespace cove::test
