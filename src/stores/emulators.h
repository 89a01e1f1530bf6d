// Fills empty emulator paths of the emulator profiles from emulators already
// in the library (Flatpak, AppImage), AppImages in the Linux home and a few
// well-known folders. A path the profile already has is never replaced.
#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include "library/records.h"
#include "stores/store_host.h"

namespace ql {

// Returns how many profiles got a path in this call (config changed in memory
// only; the caller saves). The first form reads the real host. A stop ends
// it between profiles; stopped before it starts, nothing changes.
int autoDetectEmulators(const std::string& root, LauncherConfig& config, const std::vector<GameEntry>& games,
                        const std::stop_token& stop = {});
int autoDetectEmulators(const std::string& root, LauncherConfig& config, const std::vector<GameEntry>& games,
                        const StoreScanHost& host, const std::stop_token& stop = {});

// Lower-case keywords that identify a profile's emulator; empty for ids with none.
std::vector<std::string> emulatorKeywords(const std::string& profileId);

}  // namespace ql
