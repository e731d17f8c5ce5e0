#pragma once
// Templates checked the way the runtime will load them: with the engine's
// scene loader, so an unknown component type or field, a value of the wrong
// kind or a reference that does not resolve fails the pack. Component types
// register themselves when their libraries are linked (cove-pack links the
// same component libraries as cove-host).
#include <optional>
#include <string>
#include <string_view>

namespace cove::pack {

// None when the template loads, otherwise the loader's message.
std::optional<std::string> CheckTemplateWithSceneLoader(std::string_view json, const std::string& name);

}  // namespace cove::pack
