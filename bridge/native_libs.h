#pragma once
// Registers the native script libraries "rapidjson" and "lpeg" in an
// environment, so that `require` finds them before any script loader.
namespace cove::lua {
class Env;
void RegisterNativeLibraries(Env& env);
}  // namespace cove::lua
