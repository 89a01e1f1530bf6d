#pragma once
// The installer's engine and command line, used by its window and its entry
// point. The installer shares no code with the launcher: the only ties are
// the payload, the file and folder names both programs use, and starting
// "Lumaro.exe".

#include <windows.h>

#include <string>

namespace setup {

// Posted by performInstall to the window it was given.
constexpr UINT WM_SETUP_PROGRESS = WM_APP + 10;  // wParam percent, lParam constant text or null
constexpr UINT WM_SETUP_DONE = WM_APP + 11;      // wParam 1/0, lParam heap std::wstring* or null

struct InstallOptions {
    std::wstring installDir;  // absolute
    bool desktopShortcut = true;
    bool startMenuShortcut = true;
    bool registerUninstall = true;
    bool launchAfterInstall = true;
};

struct CommandLine {
    bool uninstall = false, silent = false, noShortcuts = false, noRegistry = false, noLaunch = false, purge = false;
    bool hasDir = false;
    std::wstring dir;  // made absolute against the current folder
};

CommandLine parseCommandLine();

// Installs into o.installDir, reporting progress to `window` when not null.
// On failure `error` holds the message and `reason` (when given) what the
// system said or which file was wrong, empty when there is nothing more.
bool performInstall(const InstallOptions& o, HWND window, std::wstring& error, std::wstring* reason = nullptr);
// Exit codes: 0 installed, 2 failed. A failure's reason goes to standard
// error and to silentInstallLogPath().
int runSilentInstall(const CommandLine& cl);
// "Lumaro-Setup.log" in the user's temporary folder.
std::wstring silentInstallLogPath();
// Exit codes: 0 done or declined, 1 not an install folder.
int runUninstall(const CommandLine& cl);
void openLauncher(HWND owner, const std::wstring& dir);

std::wstring getDefaultInstallDir();
std::wstring getSelfExePath();
// A folder as typed ("Lumaro", ".\L") made absolute, as the shortcuts and the
// uninstall entry must hold it.
std::wstring absoluteFolder(const std::wstring& dir);

std::wstring joinPath(const std::wstring& dir, const std::wstring& name);
std::wstring lowerCase(std::wstring s);
std::wstring withoutTrailingSeparators(std::wstring p);
std::wstring fileNameOf(const std::wstring& path);

}  // namespace setup
