#include "shell/shell.h"

#include <utility>

namespace cove {
namespace {

Shell*& Installed() {
    static Shell* shell = nullptr;
    return shell;
}

}  // namespace

Shell* CurrentShell() {
    return Installed();
}

Shell* InstallShell(Shell* shell) {
    return std::exchange(Installed(), shell);
}

}  // namespace cove
