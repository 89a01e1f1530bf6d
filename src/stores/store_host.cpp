/*
 * Gathers the facts about the running system that tell the store sources where to look.
 * fromSystem() settles the home folder first, because the user's Flatpak export folder is derived
 * from it.
 */
#include "stores/store_host.h"

#include <windows.h>

#include "platform/host.h"
#include "sources/exe_heuristics.h"
#include "sources/scanner.h"

namespace ql {

std::vector<std::string> flatpakExportDirsFor(const std::string& home) {
    std::vector<std::string> dirs;
    dirs.push_back("Z:\\var\\lib\\flatpak\\exports\\share\\applications");
    if (!home.empty())
        dirs.push_back(joinPathText(home, ".local\\share\\flatpak\\exports\\share\\applications"));
    return dirs;
}

static std::string readEnvUtf8(const wchar_t* name) {
    wchar_t buf[4096];
    DWORD n = GetEnvironmentVariableW(name, buf, 4096);
    // Zero means unset or empty. When the buffer is too small the call returns the size it needs,
    // so a result of 4096 or more means buf holds no usable text.
    if (n == 0 || n >= 4096) return {};
    return wideToUtf8(std::wstring(buf, n));
}

StoreScanHost StoreScanHost::fromSystem() {
    StoreScanHost h;
    h.underWine = isRunningUnderWine();
    h.home = getEffectiveLinuxOrHostHome();
    h.appData = readEnvUtf8(L"APPDATA");
    h.userProfile = readEnvUtf8(L"USERPROFILE");
    h.flatpakExportDirs = flatpakExportDirsFor(h.home);
    DWORD mask = GetLogicalDrives();
    for (int bit = 2; bit <= 25; ++bit) {  // C..Z; A and B are never game drives
        if (!(mask & (1u << bit))) continue;
        wchar_t rootPath[4] = {static_cast<wchar_t>(L'A' + bit), L':', L'\\', 0};
        // Bit 2 gives 'C'.
        if (GetDriveTypeW(rootPath) == DRIVE_FIXED) h.fixedDrives.push_back(static_cast<char>('A' + bit));
    }
    return h;
}

}  // namespace ql
