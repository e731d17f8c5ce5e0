#pragma once
// Fills the shell's login hooks (startup/shell_hooks.h) with the login SDK's
// silent sign-in and the account panel. Runs when the panel's type
// registers; calling it again changes nothing.
namespace cove {

void InstallLoginShellHooks();

}  // namespace cove
