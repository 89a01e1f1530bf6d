// Where the storefront, Flatpak and emulator scanners look on this host.
// The scanners' plain forms read the running system through fromSystem();
// tests build one by hand so that every branch (Windows or Wine) runs against
// fixtures in a temporary folder.
#pragma once

#include <string>
#include <vector>

namespace ql {

struct StoreScanHost {
    bool underWine = false;
    std::string home;         // getEffectiveLinuxOrHostHome(); empty when none is known
    std::string appData;      // the APPDATA variable; empty when unset
    std::string userProfile;  // the USERPROFILE variable; empty when unset
    // Folders whose ".desktop" files the Flatpak installations export, in the
    // order they are read (system installation first, then the user's).
    std::vector<std::string> flatpakExportDirs;
    // Drive letters ('C'..'Z', ascending) that the system reports as fixed disks.
    std::vector<char> fixedDrives;

    static StoreScanHost fromSystem();
};

// The two export folders for a given Linux home (the user one left out when
// home is empty).
std::vector<std::string> flatpakExportDirsFor(const std::string& home);

}  // namespace ql
