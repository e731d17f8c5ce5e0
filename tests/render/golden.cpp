/*
 * Checks a rendered image against a stored PNG and returns an empty string on a match, otherwise a
 * description of the fault. With COVE_UPDATE_GOLDENS set to 1 it rewrites the stored image instead
 * of comparing. A failed comparison leaves its images in goldens_out under the working directory.
 * The rasteriser settings are environment variables read by Mesa, so they must be set before a
 * graphics context is created.
 */
#include "tests/render/golden.h"

#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>

#include "render/screen_renderer.h"

#ifndef COVE_GOLDEN_DIR
#error "COVE_GOLDEN_DIR names the folder of the golden images"
#endif

namespace cove::test {

namespace fs = std::filesystem;

void UseSoftwareRasteriser() {
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    // The final 0 keeps a thread count already set by the caller.
    setenv("LP_NUM_THREADS", "2", 0);
}

std::string CompareWithGolden(const std::string& name, const render::ReadBackImage& image) {
    fs::path golden = fs::path(COVE_GOLDEN_DIR) / (name + ".png");
    const char* update = std::getenv("COVE_UPDATE_GOLDENS");
    if (update && std::string(update) == "1") {
        std::string error;
        if (!render::WritePng(golden.string(), image, &error)) return error;
        return {};
    }
    int w = 0, h = 0, channels = 0;
    // Asking for 4 channels gives RGBA whatever the file holds, which the index i * 4 relies on.
    stbi_uc* data = stbi_load(golden.string().c_str(), &w, &h, &channels, 4);
    std::string fault;
    render::ReadBackImage diff = image;
    if (!data) {
        fault = "no golden image " + golden.string() + " (COVE_UPDATE_GOLDENS=1 writes it)";
    } else if (w != image.width || h != image.height) {
        fault = "size " + std::to_string(image.width) + "x" + std::to_string(image.height) + ", golden " +
                std::to_string(w) + "x" + std::to_string(h);
    } else {
        size_t differing = 0, pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
        for (size_t i = 0; i < pixels; ++i) {
            bool differs = false;
            // Alpha is left out. A channel off by 8 still passes, 9 does not.
            for (size_t c = 0; c < 3; ++c)
                differs = differs || std::abs(int(image.rgba[i * 4 + c]) - int(data[i * 4 + c])) > 8;
            diff.rgba[i * 4] = differs ? 255 : image.rgba[i * 4] / 4;
            diff.rgba[i * 4 + 1] = differs ? 0 : image.rgba[i * 4 + 1] / 4;
            diff.rgba[i * 4 + 2] = differs ? 0 : image.rgba[i * 4 + 2] / 4;
            differing += differs ? 1 : 0;
        }
        // Tolerates one pixel in a thousand: of 10000, 10 may differ and 11 fail.
        if (differing * 1000 > pixels)
            fault = std::to_string(differing) + " of " + std::to_string(pixels) + " pixels differ";
    }
    if (data) stbi_image_free(data);
    if (fault.empty()) return {};
    fs::create_directories("goldens_out");
    render::WritePng("goldens_out/" + name + ".actual.png", image);
    if (!diff.rgba.empty() && data) render::WritePng("goldens_out/" + name + ".diff.png", diff);
    return name + ": " + fault + " (actual and difference in " + fs::absolute("goldens_out").string() + ")";
}

}  // namespace cove::test
