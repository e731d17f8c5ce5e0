#pragma once
// The registration function of this folder's component types (the login
// screen's abstract type, which scenes name as the type of a reference).
// The runtime's assembly (startup/runtime_wiring.h) calls it.
namespace cove {

void RegisterShellComponents();

}  // namespace cove
