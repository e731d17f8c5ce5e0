#pragma once
// Meshes for the 2D scene: triangles with 32-bit indices and, per vertex, a
// position, an 8-bit colour and a UV. A MeshFilter holds one; a
// MeshRenderer on the same node draws it with its material (the sea surface
// and the mesh effects build theirs in code).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/renderer.h"

namespace cove {

// A colour at 8 bits per channel.
struct Color32 {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    friend bool operator==(Color32, Color32) = default;
    // Each channel rounded from 0..1 (clamped).
    static Color32 From(Color c);
    Color ToColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
};

class Mesh : public Object {
public:
    explicit Mesh(std::string name = {});

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    // Setting the positions keeps colours and UVs only when their count
    // still matches; the others are dropped (drawn white and at UV 0).
    void SetVertices(std::vector<Vec3> vertices);
    // Counts must match the vertices' (else false and nothing changes).
    bool SetColors(std::vector<Color32> colors);
    bool SetUVs(std::vector<Vec2> uvs);
    // Three indices per triangle, each below the vertex count (else false
    // and nothing changes).
    bool SetTriangles(std::vector<uint32_t> indices);
    void Clear();

    const std::vector<Vec3>& vertices() const { return vertices_; }
    const std::vector<Color32>& colors() const { return colors_; }
    const std::vector<Vec2>& uv() const { return uv_; }
    const std::vector<uint32_t>& triangles() const { return indices_; }
    size_t vertexCount() const { return vertices_.size(); }

    // Bumped by every change, so that a renderer knows when to upload again.
    uint64_t version() const { return version_; }

private:
    std::string name_;
    std::vector<Vec3> vertices_;
    std::vector<Color32> colors_;
    std::vector<Vec2> uv_;
    std::vector<uint32_t> indices_;
    uint64_t version_ = 0;
};

// Holds the mesh a MeshRenderer draws.
class MeshFilter : public Component {
    COVE_COMPONENT(MeshFilter)
public:
    // Made on first use, so that code can fill `mesh()` at once.
    const std::shared_ptr<Mesh>& mesh();
    const std::shared_ptr<Mesh>& sharedMesh() const { return mesh_; }
    void SetMesh(std::shared_ptr<Mesh> mesh) { mesh_ = std::move(mesh); }

private:
    std::shared_ptr<Mesh> mesh_;
};

// Draws the node's MeshFilter mesh in the node's space, vertex colours
// multiplied by the material's "_Color" (white when unset).
class MeshRenderer : public Renderer {
    COVE_COMPONENT(MeshRenderer)
public:
    // The mesh to draw: the MeshFilter's on the same node; nullptr without one.
    std::shared_ptr<Mesh> DrawnMesh() const;

protected:
    const char* DefaultShaderName() const override { return BuiltinShaders::kVertexColor; }
};

}  // namespace cove
