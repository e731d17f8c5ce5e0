#pragma once
// Shaders and materials as engine data, free of any graphics API: widgets
// and scripts find shaders by name, make materials and set their named
// properties; the renderer (a higher layer) compiles a shader's program the
// first time something draws with it.
//
// Built-in shader names are known here so that they can be found in a run
// that never draws; their programs live with the renderer. A project adds
// its own shaders (GLSL ES sources, from its "shader" bundle) by name.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"

namespace cove {

class Texture;

// Names of the built-in shaders.
namespace BuiltinShaders {
inline constexpr const char* kUiDefault = "UI/Default";
inline constexpr const char* kText = "UI/Text";
inline constexpr const char* kSprite = "Sprites/Default";
// Meshes coloured per vertex (and textured when a "_MainTex" is set).
inline constexpr const char* kVertexColor = "Cove/VertexColor";
// Three passes: down-sample, then a horizontal and a vertical blur, spread by "_DownSampleValue".
inline constexpr const char* kBlur = "Custom/Blur/BlurEffect";
// A disc of radius "_R" (in UV units of the image) cut from the image.
inline constexpr const char* kCircle = "MyImage/Circle";
// The sea surface: waves from the vertex colours, tinted by "_SeaColor".
inline constexpr const char* kSea = "Cove/Sea";
// Copies a texture as it is (the window's blit, plain render-target copies).
inline constexpr const char* kBlit = "Hidden/Blit";
}  // namespace BuiltinShaders

class Shader {
public:
    std::string name;
    int passCount = 1;
    bool builtIn = false;
    // GLSL ES 3.00 sources of a project shader, one pair per pass; empty for
    // built-ins (the renderer has theirs).
    struct Pass {
        std::string vertexSource;
        std::string fragmentSource;
    };
    std::vector<Pass> passes;
};

// Every shader known by name. Main thread.
namespace ShaderRegistry {
// The shader named `name`; nullptr when neither built in nor registered.
std::shared_ptr<const Shader> Find(std::string_view name);
// Adds or replaces a project shader (built-ins cannot be replaced: false).
bool Register(Shader shader);
// Built-ins first, then project shaders in name order.
std::vector<std::string> Names();
// Removes the project's shaders (a new package is loading).
void ClearProjectShaders();
}  // namespace ShaderRegistry

class Material : public Object {
public:
    // A material of `shader`, without properties.
    explicit Material(std::shared_ptr<const Shader> shader, std::string name = {});
    // A material of the shader named `shaderName`; nullptr when there is none.
    static std::shared_ptr<Material> Create(std::string_view shaderName, std::string name = {});
    // A new material with this one's shader and properties.
    std::shared_ptr<Material> Clone() const;

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::shared_ptr<const Shader>& shader() const { return shader_; }
    const std::string& shaderName() const { return shader_->name; }
    int passCount() const { return shader_->passCount; }

    void SetFloat(const std::string& key, float value);
    void SetInt(const std::string& key, int value);
    void SetColor(const std::string& key, Color value);
    void SetTexture(const std::string& key, std::shared_ptr<Texture> texture);
    // The property's value; the fallback when it is not set.
    float GetFloat(const std::string& key, float fallback = 0) const;
    int GetInt(const std::string& key, int fallback = 0) const;
    Color GetColor(const std::string& key, Color fallback = {1, 1, 1, 1}) const;
    std::shared_ptr<Texture> GetTexture(const std::string& key) const;
    bool HasProperty(const std::string& key) const;

    // "_MainTex".
    std::shared_ptr<Texture> mainTexture() const { return GetTexture("_MainTex"); }
    void SetMainTexture(std::shared_ptr<Texture> texture) { SetTexture("_MainTex", std::move(texture)); }

    const std::map<std::string, float>& floats() const { return floats_; }
    const std::map<std::string, int>& ints() const { return ints_; }
    const std::map<std::string, Color>& colors() const { return colors_; }
    const std::map<std::string, std::shared_ptr<Texture>>& textures() const { return textures_; }

    // Bumped by every change, so that a renderer's caches know when to look again.
    uint64_t version() const { return version_; }

private:
    std::string name_;
    std::shared_ptr<const Shader> shader_;
    std::map<std::string, float> floats_;
    std::map<std::string, int> ints_;
    std::map<std::string, Color> colors_;
    std::map<std::string, std::shared_ptr<Texture>> textures_;
    uint64_t version_ = 0;
};

// Per-renderer overrides of a material's properties: the renderer draws
// with its material's properties, these replacing any of the same name, so
// that many renderers can share one material and still differ in a colour.
struct MaterialPropertyBlock {
    std::map<std::string, float> floats;
    std::map<std::string, int> ints;
    std::map<std::string, Color> colors;

    void SetFloat(const std::string& key, float v) { floats[key] = v; }
    void SetInt(const std::string& key, int v) { ints[key] = v; }
    void SetColor(const std::string& key, Color v) { colors[key] = v; }
    bool empty() const { return floats.empty() && ints.empty() && colors.empty(); }
    void Clear() { *this = {}; }
    friend bool operator==(const MaterialPropertyBlock&, const MaterialPropertyBlock&) = default;
};

// Materials found by name (templates and renderers name them). A name that
// is not registered but names a shader gives that shader's shared default
// material, made once. Main thread.
namespace MaterialRegistry {
std::shared_ptr<Material> Find(std::string_view name);
void Register(const std::string& name, std::shared_ptr<Material> material);
void Clear();
}  // namespace MaterialRegistry

}  // namespace cove
