// Flatpak apps of the Linux host (seen under Wine): games, emulators and game
// tools exported as ".desktop" files become "flatpak_" entries, started later
// through "flatpak:" + app id.
#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include "library/records.h"
#include "sources/scanner.h"
#include "stores/store_host.h"

namespace ql {

// Adds or refreshes Flatpak entries (in memory only). With "scanFlatpaks" on,
// every "flatpak" entry is flagged missing first; off Wine nothing is added.
// The first form reads the real host. A stop ends it between files, its
// result to be dropped; stopped before it starts, nothing changes.
ScanResult scanFlatpakApps(const std::string& root, const LauncherConfig& config, std::vector<GameEntry>& games,
                           const std::stop_token& stop = {});
ScanResult scanFlatpakApps(const std::string& root, const LauncherConfig& config, std::vector<GameEntry>& games,
                           const StoreScanHost& host, const std::stop_token& stop = {});

// What one desktop file says inside its "[Desktop Entry]" group.
struct DesktopEntryInfo {
    std::string name;        // first "Name=" line
    std::string categories;  // last "Categories=" line
    std::string appId;       // last "X-Flatpak=" line
    bool hidden = false;     // "Hidden=true" or "NoDisplay=true"
};

DesktopEntryInfo parseDesktopEntry(const std::string& text);

}  // namespace ql
