// Scene and template files, shipped or inside downloaded bundles, parsed by
// the loader with every component type of the runtime registered; a parsed
// template is written back and parsed again.
#include <cstdint>
#include <string>

#include "engine/scene_loader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cove::fuzz::QuietConsole();
    const auto json = cove::fuzz::AsText(data, size);
    (void)cove::SceneLoader::ParseScene(json, "fuzz.scene");
    if (auto root = cove::SceneLoader::ParseTemplate(json, "fuzz.prefab")) {
        const std::string written = cove::SceneLoader::WriteTemplate(*root);
        if (!cove::SceneLoader::ParseTemplate(written, "fuzz-written.prefab")) __builtin_trap();
    }
    return 0;
}
