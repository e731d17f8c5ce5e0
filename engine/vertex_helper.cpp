#include "engine/vertex_helper.h"

namespace cove {

COVE_REGISTER_COMPONENT(BaseMeshEffect) {}

void VertexHelper::Clear() {
    vertices_.clear();
    indices_.clear();
}

void VertexHelper::AddVert(Vec3 position, Color32 color, Vec2 uv0) {
    vertices_.push_back({position, color, uv0});
}

void VertexHelper::AddTriangle(uint32_t a, uint32_t b, uint32_t c) {
    indices_.insert(indices_.end(), {a, b, c});
}

void VertexHelper::AddQuad(Vec2 posMin, Vec2 posMax, Vec2 uvMin, Vec2 uvMax, Color32 color) {
    auto start = static_cast<uint32_t>(vertices_.size());
    AddVert({posMin.x, posMin.y, 0}, color, {uvMin.x, uvMin.y});
    AddVert({posMin.x, posMax.y, 0}, color, {uvMin.x, uvMax.y});
    AddVert({posMax.x, posMax.y, 0}, color, {uvMax.x, uvMax.y});
    AddVert({posMax.x, posMin.y, 0}, color, {uvMax.x, uvMin.y});
    AddTriangle(start, start + 1, start + 2);
    AddTriangle(start + 2, start + 3, start);
}

std::vector<UIVertex> VertexHelper::GetUIVertexStream() const {
    std::vector<UIVertex> stream;
    stream.reserve(indices_.size());
    for (uint32_t i : indices_)
        if (i < vertices_.size()) stream.push_back(vertices_[i]);
    return stream;
}

void VertexHelper::AddUIVertexTriangleStream(const std::vector<UIVertex>& stream) {
    Clear();
    vertices_ = stream;
    indices_.resize(stream.size() - stream.size() % 3);
    for (size_t i = 0; i < indices_.size(); ++i) indices_[i] = static_cast<uint32_t>(i);
}

}  // namespace cove
