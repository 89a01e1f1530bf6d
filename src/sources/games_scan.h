// The first library scanner: game folders and loose executables of the
// portable games folder, and the games of the custom games folders.
#pragma once

#include <string>
#include <vector>

#include "library/records.h"
#include "sources/scanner.h"

namespace ql {

// Scans root/gamesFolderRel and every config.customGamesDirs folder into
// `games` (in place; nothing saved). Entries of this source (not Steam, not
// AppImage, no sourceStore) that are not found again are flagged missing.
// `updated` counts entries whose exeRel had to be replaced.
ScanResult scanGamesFolder(const std::string& root, const LauncherConfig& config,
                           std::vector<GameEntry>& games);

}  // namespace ql
