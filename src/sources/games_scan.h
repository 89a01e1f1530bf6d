// The first library scanner: game folders and loose executables of the
// portable games folder, and the games of the custom games folders.
#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include "library/records.h"
#include "sources/scanner.h"

namespace ql {

// What a scan may take from earlier scans. The folder watch's rescans reuse
// the executable and cover answers of folders whose times are unchanged; a
// rescan the user asks for ("Rescan Library Now", the rescan after an import)
// works everything out again, since tools that put folder times back
// (cp -a, rsync -a, archivers) leave those times unchanged. Either way the
// answers found are kept for the next scan.
enum class ScanCaches { Reuse, Refresh };

// Scans root/gamesFolderRel and every config.customGamesDirs folder into
// `games` (in place; nothing saved). Entries of this source (not Steam, not
// AppImage, no sourceStore) that are not found again are flagged missing.
// `updated` counts entries whose exeRel had to be replaced. A game folder
// being written (write_gate.h) is not looked into: it makes no entry, and
// the entry it has stays exactly as it was. Once `stop` is requested the
// scan ends early and leaves `games` half-scanned (entries not seen yet
// flagged missing): the caller drops that list.
ScanResult scanGamesFolder(const std::string& root, const LauncherConfig& config,
                           std::vector<GameEntry>& games, ScanCaches caches = ScanCaches::Reuse,
                           std::stop_token stop = {});

}  // namespace ql
