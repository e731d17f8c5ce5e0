#include "tools/cove_pack/template_check.h"

#include "base/console.h"
#include "engine/scene_loader.h"

namespace cove::pack {

std::optional<std::string> CheckTemplateWithSceneLoader(std::string_view json, const std::string& name) {
    // The loader prints its error too; the packer reports it once, itself.
    const bool echo = Console::EchoToStderr();
    Console::SetEchoToStderr(false);
    // Secret fields are resolved at run time, never from the packer's side.
    SceneLoader::SetSecretLookup([](std::string_view) { return std::optional<std::string>(""); });
    LoadError error;
    auto root = SceneLoader::ParseTemplate(json, name, &error);
    SceneLoader::SetSecretLookup(nullptr);
    Console::SetEchoToStderr(echo);
    if (root) return std::nullopt;
    return error.ToString();
}

}  // namespace cove::pack
