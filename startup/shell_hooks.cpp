#include "startup/shell_hooks.h"

namespace cove {

ShellHooks& GetShellHooks() {
    static ShellHooks hooks;
    return hooks;
}

}  // namespace cove
