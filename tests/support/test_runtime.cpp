// Linked into test programs that make components by type name: before main,
// every runtime component type is registered and the game shell installed
// for the screens, as the programs' InstallRuntimeWiring does.
#include "shell/shell.h"
#include "startup/game_shell.h"
#include "startup/runtime_wiring.h"

namespace {

[[maybe_unused]] const bool registered = [] {
    cove::RegisterRuntimeComponents();
    cove::InstallShell(&cove::GameShell::Instance());
    return true;
}();

}  // namespace
