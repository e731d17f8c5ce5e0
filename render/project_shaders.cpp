/*
 * Checks JSON shader descriptions, adds them to the shader registry and has the renderer compile
 * what is registered. PrepareShaders feeds each matching asset through RegisterShaderSource, and
 * warms up only after the loop so that the new sources are included.
 */
#include "render/project_shaders.h"

#include <rapidjson/document.h>

#include "base/console.h"
#include "engine/material.h"
#include "render/screen_renderer.h"

namespace cove::render {

// The shader is built locally and registered last, so a fault in a later pass leaves the registry
// untouched.
bool RegisterShaderSource(std::string_view json, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    rapidjson::Document doc;
    // Iterative parsing keeps deeply nested input from using up the call stack. The length is
    // passed because a string_view need not end in a null.
    doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
    if (doc.HasParseError() || !doc.IsObject()) return fail("not a JSON object");
    auto name = doc.FindMember("name");
    auto passes = doc.FindMember("passes");
    // Types are tested before values are read, since RapidJSON's getters assert on a mismatch.
    if (name == doc.MemberEnd() || !name->value.IsString() || name->value.GetStringLength() == 0)
        return fail("\"name\" must be a non-empty string");
    if (passes == doc.MemberEnd() || !passes->value.IsArray() || passes->value.Empty())
        return fail("\"passes\" must be a non-empty array");
    Shader shader;
    shader.name = name->value.GetString();
    for (const auto& p : passes->value.GetArray()) {
        if (!p.IsObject() || !p.HasMember("vertex") || !p["vertex"].IsString() || !p.HasMember("fragment") ||
            !p["fragment"].IsString())
            return fail("each pass needs \"vertex\" and \"fragment\" sources");
        // File order becomes pass order.
        shader.passes.push_back({p["vertex"].GetString(), p["fragment"].GetString()});
    }
    if (!ShaderRegistry::Register(shader)) return fail(shader.name + " is a built-in shader");
    return true;
}

int PrepareShaders(const std::vector<std::pair<std::string, std::string>>& assets) {
    int registered = 0;
    for (const auto& [name, text] : assets) {
        // The suffix has 7 characters; the size test keeps the subtraction from wrapping.
        // "Glow.shader" is compared from position 4.
        if (name.size() < 7 || name.compare(name.size() - 7, 7, ".shader") != 0) continue;
        std::string error;
        if (RegisterShaderSource(text, &error)) ++registered;
        else Console::Error("###### shader " + name + ": " + error);
    }
    ScreenRenderer* renderer = ScreenRenderer::Current();
    // WarmUpShaders would create a backend if there were none, so its presence is checked first.
    // Compile failures are logged but do not lower the returned count.
    if (renderer && renderer->backend()) {
        for (const std::string& failed : renderer->WarmUpShaders(ShaderRegistry::Names()))
            Console::Error("###### shader " + failed + " could not be prepared");
    }
    return registered;
}

}  // namespace cove::render
