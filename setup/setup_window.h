#pragma once
// The installer's window (the default when no switch asks for a silent run
// or an uninstall).

#include <windows.h>

namespace setup {

int runSetupWindow(HINSTANCE instance, int showCommand);

}  // namespace setup
