#include "engine/material.h"

#include <algorithm>

#include "engine/texture.h"

namespace cove {

namespace {

std::vector<std::shared_ptr<const Shader>> MakeBuiltins() {
    auto make = [](const char* name, int passes) {
        auto s = std::make_shared<Shader>();
        s->name = name;
        s->passCount = passes;
        s->builtIn = true;
        return std::shared_ptr<const Shader>(std::move(s));
    };
    using namespace BuiltinShaders;
    return {make(kUiDefault, 1),   make(kText, 1),   make(kSprite, 1), make(kVertexColor, 1),
            make(kBlur, 3),        make(kCircle, 1), make(kSea, 1),    make(kBlit, 1)};
}

const std::vector<std::shared_ptr<const Shader>>& Builtins() {
    static const auto builtins = MakeBuiltins();
    return builtins;
}

std::map<std::string, std::shared_ptr<const Shader>, std::less<>>& ProjectShaders() {
    static std::map<std::string, std::shared_ptr<const Shader>, std::less<>> shaders;
    return shaders;
}

std::map<std::string, std::shared_ptr<Material>, std::less<>>& NamedMaterials() {
    static std::map<std::string, std::shared_ptr<Material>, std::less<>> materials;
    return materials;
}

}  // namespace

std::shared_ptr<const Shader> ShaderRegistry::Find(std::string_view name) {
    for (const auto& s : Builtins())
        if (s->name == name) return s;
    auto& project = ProjectShaders();
    auto it = project.find(name);
    return it != project.end() ? it->second : nullptr;
}

bool ShaderRegistry::Register(Shader shader) {
    for (const auto& s : Builtins())
        if (s->name == shader.name) return false;
    if (shader.name.empty()) return false;
    shader.builtIn = false;
    if (!shader.passes.empty()) shader.passCount = static_cast<int>(shader.passes.size());
    std::string name = shader.name;
    ProjectShaders()[name] = std::make_shared<const Shader>(std::move(shader));
    return true;
}

std::vector<std::string> ShaderRegistry::Names() {
    std::vector<std::string> names;
    for (const auto& s : Builtins()) names.push_back(s->name);
    for (const auto& [name, s] : ProjectShaders()) names.push_back(name);
    return names;
}

void ShaderRegistry::ClearProjectShaders() {
    ProjectShaders().clear();
}

Material::Material(std::shared_ptr<const Shader> shader, std::string name)
    : Object("Material"), name_(std::move(name)), shader_(std::move(shader)) {
    if (!shader_) shader_ = ShaderRegistry::Find(BuiltinShaders::kUiDefault);
    if (name_.empty()) name_ = shader_->name;
}

std::shared_ptr<Material> Material::Create(std::string_view shaderName, std::string name) {
    auto shader = ShaderRegistry::Find(shaderName);
    return shader ? std::make_shared<Material>(std::move(shader), std::move(name)) : nullptr;
}

std::shared_ptr<Material> Material::Clone() const {
    auto copy = std::make_shared<Material>(shader_, name_);
    copy->floats_ = floats_;
    copy->ints_ = ints_;
    copy->colors_ = colors_;
    copy->textures_ = textures_;
    return copy;
}

void Material::SetFloat(const std::string& key, float value) {
    floats_[key] = value;
    ++version_;
}
void Material::SetInt(const std::string& key, int value) {
    ints_[key] = value;
    ++version_;
}
void Material::SetColor(const std::string& key, Color value) {
    colors_[key] = value;
    ++version_;
}
void Material::SetTexture(const std::string& key, std::shared_ptr<Texture> texture) {
    textures_[key] = std::move(texture);
    ++version_;
}

float Material::GetFloat(const std::string& key, float fallback) const {
    auto it = floats_.find(key);
    if (it != floats_.end()) return it->second;
    auto i = ints_.find(key);
    return i != ints_.end() ? static_cast<float>(i->second) : fallback;
}
int Material::GetInt(const std::string& key, int fallback) const {
    auto it = ints_.find(key);
    if (it != ints_.end()) return it->second;
    auto f = floats_.find(key);
    return f != floats_.end() ? static_cast<int>(f->second) : fallback;
}
Color Material::GetColor(const std::string& key, Color fallback) const {
    auto it = colors_.find(key);
    return it != colors_.end() ? it->second : fallback;
}
std::shared_ptr<Texture> Material::GetTexture(const std::string& key) const {
    auto it = textures_.find(key);
    return it != textures_.end() ? it->second : nullptr;
}
bool Material::HasProperty(const std::string& key) const {
    return floats_.count(key) || ints_.count(key) || colors_.count(key) || textures_.count(key);
}

std::shared_ptr<Material> MaterialRegistry::Find(std::string_view name) {
    auto& named = NamedMaterials();
    if (auto it = named.find(name); it != named.end()) return it->second;
    auto material = Material::Create(name);
    if (material) named.emplace(std::string(name), material);
    return material;
}

void MaterialRegistry::Register(const std::string& name, std::shared_ptr<Material> material) {
    if (material) NamedMaterials()[name] = std::move(material);
    else NamedMaterials().erase(name);
}

void MaterialRegistry::Clear() {
    NamedMaterials().clear();
}

}  // namespace cove
