#include "engine/mesh.h"

#include <algorithm>
#include <cmath>

#include "engine/node.h"

namespace cove {

COVE_REGISTER_COMPONENT(MeshFilter) {}

COVE_REGISTER_COMPONENT(MeshRenderer) {
    type.Base<Renderer>();
}

Color32 Color32::From(Color c) {
    auto channel = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

Mesh::Mesh(std::string name) : Object("Mesh"), name_(std::move(name)) {}

void Mesh::SetVertices(std::vector<Vec3> vertices) {
    vertices_ = std::move(vertices);
    if (colors_.size() != vertices_.size()) colors_.clear();
    if (uv_.size() != vertices_.size()) uv_.clear();
    bool indicesFit = std::all_of(indices_.begin(), indices_.end(),
                                  [n = vertices_.size()](uint32_t i) { return i < n; });
    if (!indicesFit) indices_.clear();
    ++version_;
}

bool Mesh::SetColors(std::vector<Color32> colors) {
    if (!colors.empty() && colors.size() != vertices_.size()) return false;
    colors_ = std::move(colors);
    ++version_;
    return true;
}

bool Mesh::SetUVs(std::vector<Vec2> uvs) {
    if (!uvs.empty() && uvs.size() != vertices_.size()) return false;
    uv_ = std::move(uvs);
    ++version_;
    return true;
}

bool Mesh::SetTriangles(std::vector<uint32_t> indices) {
    if (indices.size() % 3 != 0) return false;
    for (uint32_t i : indices)
        if (i >= vertices_.size()) return false;
    indices_ = std::move(indices);
    ++version_;
    return true;
}

void Mesh::Clear() {
    vertices_.clear();
    colors_.clear();
    uv_.clear();
    indices_.clear();
    ++version_;
}

const std::shared_ptr<Mesh>& MeshFilter::mesh() {
    if (!mesh_) mesh_ = std::make_shared<Mesh>(name());
    return mesh_;
}

std::shared_ptr<Mesh> MeshRenderer::DrawnMesh() const {
    auto* filter = GetComponent<MeshFilter>();
    return filter ? filter->sharedMesh() : nullptr;
}

}  // namespace cove
