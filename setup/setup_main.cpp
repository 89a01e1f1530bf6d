// Lumaro-Setup: the installer and uninstaller ("Uninstall-Lumaro.exe", a copy
// of itself in the install folder). It shares no code with the launcher.

#include <windows.h>

#include <string>

#include "setup_engine.h"
#include "setup_window.h"

using namespace setup;

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    CommandLine cl = parseCommandLine();
    std::wstring self = getSelfExePath();
    if (cl.uninstall || lowerCase(fileNameOf(self)).find(L"uninstall") != std::wstring::npos) return runUninstall(cl);
    if (cl.silent) return runSilentInstall(cl);
    return runSetupWindow(instance, showCommand);
}
