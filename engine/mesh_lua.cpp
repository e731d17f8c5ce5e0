// Renderers, meshes and mesh holders for scripts.
//   local mesh = node:GetComponent("MeshFilter").mesh
//   mesh:SetVertices({ Vector3.New(0, 0, 0), ... }); mesh:SetTriangles({ 0, 1, 2 })
//   renderer.sortingOrder = 40000    -- clamped to 32767
#include <optional>

#include "engine/detail/engine_bindings.h"
#include "engine/mesh.h"

namespace cove::detail {

namespace {

std::vector<Color> ColorsOf(const Mesh& m) {
    std::vector<Color> out;
    out.reserve(m.colors().size());
    for (Color32 c : m.colors()) out.push_back(c.ToColor());
    return out;
}

}  // namespace

void BindMeshes(lua_State* L) {
    lua::BindComponentType<Renderer>("Renderer");
    lua::Class<Renderer>(L, "Renderer")
        .Base<Component>()
        .Property(
            "sortingLayerID", [](const Renderer& r) { return r.sortingLayerID(); },
            [](Renderer& r, int id) { r.SetSortingLayerID(id); })
        .Property(
            "sortingLayerName", [](const Renderer& r) { return r.sortingLayerName(); },
            [](Renderer& r, const std::string& name) {
                if (!r.SetSortingLayerName(name)) throw lua::ScriptError("no sorting layer is named " + name);
            })
        .Property(
            "sortingOrder", [](const Renderer& r) { return r.sortingOrder(); },
            [](Renderer& r, int64_t order) { r.SetSortingOrder(order); })
        .Property(
            "sharedMaterial", [](const Renderer& r) { return r.sharedMaterial(); },
            [](Renderer& r, std::shared_ptr<Material> m) { r.SetSharedMaterial(std::move(m)); })
        .Property(
            "material", [](const Renderer& r) { return r.material(); },
            [](Renderer& r, std::shared_ptr<Material> m) { r.SetSharedMaterial(std::move(m)); })
        // Per-renderer overrides of the material's properties.
        .Method("SetPropertyFloat",
                [](Renderer& r, const std::string& k, float v) {
                    MaterialPropertyBlock b = r.propertyBlock();
                    b.SetFloat(k, v);
                    r.SetPropertyBlock(std::move(b));
                })
        .Method("SetPropertyInt",
                [](Renderer& r, const std::string& k, int v) {
                    MaterialPropertyBlock b = r.propertyBlock();
                    b.SetInt(k, v);
                    r.SetPropertyBlock(std::move(b));
                })
        .Method("SetPropertyColor",
                [](Renderer& r, const std::string& k, const Color& v) {
                    MaterialPropertyBlock b = r.propertyBlock();
                    b.SetColor(k, v);
                    r.SetPropertyBlock(std::move(b));
                })
        .Method("ClearPropertyBlock", [](Renderer& r) { r.SetPropertyBlock({}); })
        .Property(
            "castShadows", [](const Renderer& r) { return r.castShadows; },
            [](Renderer& r, bool on) { r.castShadows = on; })
        .Property(
            "receiveShadows", [](const Renderer& r) { return r.receiveShadows; },
            [](Renderer& r, bool on) { r.receiveShadows = on; });
    lua::Class<Mesh>(L, "Mesh")
        .Static("New", [] { return std::make_shared<Mesh>(); })
        .Property("vertexCount", [](const Mesh& m) { return static_cast<int64_t>(m.vertexCount()); })
        .Property("vertices", [](const Mesh& m) { return m.vertices(); })
        .Property("uv", [](const Mesh& m) { return m.uv(); })
        .Property("colors", &ColorsOf)
        .Property("triangles",
                  [](const Mesh& m) { return std::vector<int64_t>(m.triangles().begin(), m.triangles().end()); })
        .Method("SetVertices", [](Mesh& m, std::vector<Vec3> v) { m.SetVertices(std::move(v)); })
        .Method("SetUVs", [](Mesh& m, std::vector<Vec2> uv) { return m.SetUVs(std::move(uv)); })
        .Method("SetColors",
                [](Mesh& m, const std::vector<Color>& colors) {
                    std::vector<Color32> c;
                    c.reserve(colors.size());
                    for (Color v : colors) c.push_back(Color32::From(v));
                    return m.SetColors(std::move(c));
                })
        // Indices from 0; false (nothing changed) when one is out of range.
        .Method("SetTriangles",
                [](Mesh& m, const std::vector<int64_t>& indices) {
                    std::vector<uint32_t> out;
                    out.reserve(indices.size());
                    for (int64_t i : indices) {
                        if (i < 0 || i > static_cast<int64_t>(UINT32_MAX)) return false;
                        out.push_back(static_cast<uint32_t>(i));
                    }
                    return m.SetTriangles(std::move(out));
                })
        .Method("Clear", &Mesh::Clear);
    lua::BindComponentType<MeshFilter>("MeshFilter");
    lua::Class<MeshFilter>(L, "MeshFilter")
        .Base<Component>()
        .Property(
            "mesh", [](MeshFilter& f) { return f.mesh(); },
            [](MeshFilter& f, std::shared_ptr<Mesh> m) { f.SetMesh(std::move(m)); })
        .Property(
            "sharedMesh", [](const MeshFilter& f) { return f.sharedMesh(); },
            [](MeshFilter& f, std::shared_ptr<Mesh> m) { f.SetMesh(std::move(m)); });
    lua::BindComponentType<MeshRenderer>("MeshRenderer");
    lua::Class<MeshRenderer>(L, "MeshRenderer").Base<Renderer>();
}

}  // namespace cove::detail
