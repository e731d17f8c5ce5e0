// A project shader file from the "shader" bundle: registered or refused
// with a reason, never half-registered.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/material.h"
#include "render/project_shaders.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cove::fuzz::QuietConsole();
    const auto text = cove::fuzz::AsText(data, size);
    std::string error;
    size_t before = cove::ShaderRegistry::Names().size();
    bool ok = cove::render::RegisterShaderSource(text, &error);
    if (!ok && (error.empty() || cove::ShaderRegistry::Names().size() != before)) std::abort();
    cove::ShaderRegistry::ClearProjectShaders();
    return 0;
}
