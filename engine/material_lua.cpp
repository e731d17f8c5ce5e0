// Shaders, materials and sorting layers for scripts.
//   local mat = Material.New("MyImage/Circle"); mat:SetFloat("_R", 0.4)
//   image.material = mat
//   local id = SortingLayer.NameToID("Sea")       -- nil when there is none
#include <optional>

#include "engine/detail/engine_bindings.h"
#include "engine/material.h"
#include "engine/sorting_layers.h"
#include "engine/texture.h"

namespace cove::detail {

namespace {

struct ShaderApi {};
struct SortingLayerApi {};

}  // namespace

void BindMaterials(lua_State* L) {
    lua::Class<ShaderApi>(L, "Shader")
        // Whether a shader of that name exists (built in or from the project).
        .Static("Find", [](const std::string& name) -> std::optional<std::string> {
            auto shader = ShaderRegistry::Find(name);
            return shader ? std::optional<std::string>(shader->name) : std::nullopt;
        })
        .Static("Names", [] { return ShaderRegistry::Names(); });
    lua::Class<Material>(L, "Material")
        // nil when no shader has that name.
        .Static("New", [](const std::string& shaderName) { return Material::Create(shaderName); })
        .Static("Find", [](const std::string& name) { return MaterialRegistry::Find(name); })
        .Property(
            "name", [](const Material& m) { return m.name(); }, [](Material& m, std::string n) { m.SetName(n); })
        .Property("shaderName", [](const Material& m) { return m.shaderName(); })
        .Property("passCount", [](const Material& m) { return m.passCount(); })
        .Property(
            "mainTexture", [](const Material& m) { return m.mainTexture(); },
            [](Material& m, std::shared_ptr<Texture> t) { m.SetMainTexture(std::move(t)); })
        .Method("SetFloat", &Material::SetFloat)
        .Method("SetInt", &Material::SetInt)
        .Method("SetColor", &Material::SetColor)
        .Method("SetTexture", &Material::SetTexture)
        .Method("GetFloat", [](const Material& m, const std::string& k) { return m.GetFloat(k); })
        .Method("GetInt", [](const Material& m, const std::string& k) { return m.GetInt(k); })
        .Method("GetColor", [](const Material& m, const std::string& k) { return m.GetColor(k); })
        .Method("GetTexture", &Material::GetTexture)
        .Method("HasProperty", &Material::HasProperty)
        .Method("Clone", &Material::Clone);
    lua::Class<SortingLayerApi>(L, "SortingLayer")
        .Static("NameToID",
                [](const std::string& name) { return SortingLayers::Current().IdOf(name); })
        .Static("IDToName", [](int id) -> std::optional<std::string> {
            const SortingLayer* l = SortingLayers::Current().FindById(id);
            return l ? std::optional<std::string>(l->name) : std::nullopt;
        })
        .Static("IsValid", [](int id) { return SortingLayers::Current().IsValid(id); })
        // The layers' names in drawing order (the project's list).
        .Static("Names", [] {
            std::vector<std::string> names;
            for (const SortingLayer& l : SortingLayers::Current().layers()) names.push_back(l.name);
            return names;
        })
        .Static("GetLayerValueFromID", [](int id) { return SortingLayers::Current().RankOf(id); });
}

}  // namespace cove::detail
