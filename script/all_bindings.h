#pragma once
// Hands every folder's binding registration function to the bridge, so that
// each new environment has every script-facing class. Programs that host
// scripts call it once at start; it is generated from the folders'
// cove_bindings() declarations (cmake/cove.cmake).
namespace cove {
void RegisterAllBindings();
}
