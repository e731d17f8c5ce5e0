#pragma once
// A project's own shaders, shipped in its "shader" bundle as text assets
// whose names end in ".shader":
//
//     {"name": "Game/Glow", "passes": [{"vertex": "#version 300 es ...", "fragment": "..."}]}
//
// GLSL ES 3.00, following the contract of render/builtin_shaders.h.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cove::render {

// Registers one shader file; false, with the fault in `error`, for one that
// is not such a file or names a built-in shader.
bool RegisterShaderSource(std::string_view json, std::string* error = nullptr);

// The update pipeline's shader step: registers the shader files among
// `assets` (name, text), logging each fault; then, when a renderer is
// present and already drawing, compiles every known shader so that the
// first frames do not. Returns how many project shaders were registered.
int PrepareShaders(const std::vector<std::pair<std::string, std::string>>& assets);

}  // namespace cove::render
