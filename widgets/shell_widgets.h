#pragma once
// Fills the shell's hooks (startup/shell_hooks.h) with this folder's image
// toolkit, cover fit and game utilities. Runs when the UI root's type
// registers; calling it again changes nothing.
namespace cove {

void InstallShellWidgetHooks();

}  // namespace cove
