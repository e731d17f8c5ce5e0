#pragma once
// The registration function of this folder's component types: it registers
// every type that scenes and templates may name, so that they can be made by
// name. The runtime's assembly (startup/runtime.h) calls it once, before the
// first scene loads; tests that load scenes by type name call it themselves.
namespace cove {

void RegisterStartupComponents();

}  // namespace cove
