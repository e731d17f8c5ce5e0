#include "tests/render/golden.h"

#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>

#include "platform/services.h"
#include "render/gl_context.h"
#include "render/screen_renderer.h"

#ifndef COVE_GOLDEN_DIR
#error "COVE_GOLDEN_DIR names the folder of the golden images"
#endif

namespace cove::test {

namespace fs = std::filesystem;

void UseSoftwareRasteriser() {
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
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
            for (size_t c = 0; c < 3; ++c)
                differs = differs || std::abs(int(image.rgba[i * 4 + c]) - int(data[i * 4 + c])) > 8;
            diff.rgba[i * 4] = differs ? 255 : image.rgba[i * 4] / 4;
            diff.rgba[i * 4 + 1] = differs ? 0 : image.rgba[i * 4 + 1] / 4;
            diff.rgba[i * 4 + 2] = differs ? 0 : image.rgba[i * 4 + 2] / 4;
            differing += differs ? 1 : 0;
        }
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

std::shared_ptr<Texture> MakeTexture(const std::string& name, int w, int h,
                                     const std::function<Color32(int x, int y)>& pixel) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Color32 c = pixel(x, y);
            size_t at = (static_cast<size_t>(y) * w + x) * 4;
            px[at] = c.r, px[at + 1] = c.g, px[at + 2] = c.b, px[at + 3] = c.a;
        }
    return std::make_shared<Texture>(name, w, h, std::move(px));
}

void GlCanvasTest::SetUp() {
    UseSoftwareRasteriser();
    Services::InstallFakes();
    engine = std::make_unique<Engine>();
    std::string error;
    ASSERT_TRUE(render::GlContext::MakeCurrent(&error)) << error;
    render::BuildOptions options;
    options.width = kGoldenWidth;
    options.height = kGoldenHeight;
    options.clearColor = {0.1f, 0.1f, 0.12f, 1};
    renderer = std::make_unique<render::ScreenRenderer>(*engine, options);
    canvas = engine->CreateNode("Canvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>()->size = {kGoldenWidth, kGoldenHeight};
}

void GlCanvasTest::TearDown() {
    renderer.reset();
    engine.reset();
    Services::Reset();
}

RectTransform* GlCanvasTest::Place(Node* node, Rect r) {
    auto* rt = node->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = {0, 0};
    rt->pivot = {0, 0};
    rt->anchoredPosition = {r.x, r.y};
    rt->sizeDelta = {r.width, r.height};
    return rt;
}

render::ReadBackImage GlCanvasTest::Frame() {
    EXPECT_TRUE(renderer->DrawNow());
    return renderer->ReadScreen();
}

}  // namespace cove::test
