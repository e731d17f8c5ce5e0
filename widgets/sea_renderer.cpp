#include "widgets/sea_renderer.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

#include "base/console.h"
#include "base/format.h"
#include "engine/node.h"

namespace cove {

COVE_REGISTER_COMPONENT(SeaRenderer) {
    type.Field("seaWidth", &SeaRenderer::seaWidth)
        .Field("seaHeight", &SeaRenderer::seaHeight)
        .Field("seaAttenuation", &SeaRenderer::seaAttenuation)
        .Field("seaWaveAmplitude", &SeaRenderer::seaWaveAmplitude)
        .Field("seaWaveM", &SeaRenderer::seaWaveM)
        .Field("seaColor", &SeaRenderer::seaColor)
        .Property<std::string>(
            "seaMaterial",
            [](const SeaRenderer& s) { return s.seaMaterial ? s.seaMaterial->name() : std::string(); },
            [](SeaRenderer& s, std::string name) { s.seaMaterial = MaterialRegistry::Find(name); });
}

namespace {

float Alpha(float attenuation, int64_t rowsAbove) {
    return std::clamp(1.0f - attenuation * static_cast<float>(rowsAbove), 0.0f, 1.0f);
}

}  // namespace

std::optional<SeaRenderer::Grid> SeaRenderer::BuildGrid() const {
    if (seaWidth < 0 || seaHeight < 0) {
        Console::Error(Format("###### SeaRenderer '{0}': the sea size {1} x {2} is negative", name(),
                              seaWidth, seaHeight));
        return std::nullopt;
    }
    const int64_t w = seaWidth, h = seaHeight;
    const int64_t cells = w * h;  // at most (2^31)^2: fits 64 bits
    constexpr int64_t kMaxVertices = int64_t{std::numeric_limits<uint32_t>::max()} + 1;
    if (cells > kMaxVertices / 4) {
        Console::Error(
            Format("###### SeaRenderer '{0}': {1} x {2} cells need more vertices than 32-bit indices "
                   "can number",
                   name(), seaWidth, seaHeight));
        return std::nullopt;
    }
    Grid grid;
    try {
        grid.vertices.resize(static_cast<size_t>(cells * 4));
        grid.indices.resize(static_cast<size_t>(cells * 6));
        grid.colors.resize(static_cast<size_t>(cells * 4));
    } catch (const std::bad_alloc&) {
        Console::Error(
            Format("###### SeaRenderer '{0}': no memory for {1} x {2} cells", name(), seaWidth, seaHeight));
        return std::nullopt;
    } catch (const std::length_error&) {
        Console::Error(
            Format("###### SeaRenderer '{0}': no memory for {1} x {2} cells", name(), seaWidth, seaHeight));
        return std::nullopt;
    }
    const int64_t halfW = (w * kCellSize) / 2, halfH = (h * kCellSize) / 2;
    for (int64_t i = 0; i < w; ++i) {
        for (int64_t j = 0; j < h; ++j) {
            const int64_t cell = i * h + j;
            const auto g = static_cast<size_t>(cell * 4);
            const float x0 = static_cast<float>(i * kCellSize - halfW), x1 = x0 + kCellSize;
            const float y0 = static_cast<float>(j * kCellSize - halfH), y1 = y0 + kCellSize;
            grid.vertices[g] = {x0, y0, 0};
            grid.vertices[g + 1] = {x1, y0, 0};
            grid.vertices[g + 2] = {x1, y1, 0};
            grid.vertices[g + 3] = {x0, y1, 0};
            const auto k = static_cast<size_t>(cell * 6);
            const auto gi = static_cast<uint32_t>(g);
            const uint32_t order[6] = {gi, gi + 2, gi + 1, gi, gi + 3, gi + 2};
            std::copy(order, order + 6, grid.indices.begin() + static_cast<std::ptrdiff_t>(k));
            const float lower = Alpha(seaAttenuation, h - j), upper = Alpha(seaAttenuation, h - j - 1);
            grid.colors[g] = grid.colors[g + 1] = {seaWaveAmplitude, kGreen, seaWaveM, lower};
            grid.colors[g + 2] = grid.colors[g + 3] = {seaWaveAmplitude, kGreen, seaWaveM, upper};
        }
    }
    return grid;
}

bool SeaRenderer::Build() {
    MeshFilter* filter = node()->GetComponent<MeshFilter>();
    if (!filter) filter = node()->AddComponent<MeshFilter>();
    MeshRenderer* renderer = node()->GetComponent<MeshRenderer>();
    if (!renderer) renderer = node()->AddComponent<MeshRenderer>();
    seaMeshFilter = Ref<MeshFilter>(filter);
    seaMeshRenderer = Ref<MeshRenderer>(renderer);

    // The renderer's own copy, so that its colour does not change the shared material.
    std::shared_ptr<Material> material =
        seaMaterial ? seaMaterial->Clone() : Material::Create(BuiltinShaders::kSea, "seaMaterial");
    renderer->SetSharedMaterial(material);

    if (!seaMesh) {
        seaMesh = std::make_shared<Mesh>("seaMesh");
        filter->SetMesh(seaMesh);
    }
    seaMesh->Clear();
    std::optional<Grid> grid = BuildGrid();
    if (material) material->SetColor("_SeaColor", seaColor);
    if (!grid) return false;
    std::vector<Color32> colors;
    colors.reserve(grid->colors.size());
    for (const Color& c : grid->colors) colors.push_back(Color32::From(c));
    seaMesh->SetVertices(std::move(grid->vertices));
    seaMesh->SetColors(std::move(colors));
    seaMesh->SetTriangles(std::move(grid->indices));
    return true;
}

}  // namespace cove
