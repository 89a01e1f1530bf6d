// ROM libraries: for every emulator profile, the files with one of its
// extensions in "ROMs/<profile id>" and in the profile's own ROM folder
// become "rom_" entries.
#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include "library/records.h"
#include "sources/scanner.h"

namespace ql {

// Adds or refreshes ROM entries (in memory only); with "scanRoms" on, every
// "rom" entry is flagged missing first. Walks at most two levels below each
// folder. A stop ends it between files, its result to be dropped; stopped
// before it starts, nothing changes.
ScanResult scanRomLibraries(const std::string& root, const LauncherConfig& config, std::vector<GameEntry>& games,
                            const std::stop_token& stop = {});

// A profile's extension list made comparable: blanks trimmed, empty items
// dropped, a '.' put in front where missing, lower-cased.
std::vector<std::string> normalizeRomExtensions(const std::string& extensions);

// Display title of a ROM file stem: text inside () and [] dropped (the whole
// stem when nothing is left), then prettifyTitle.
std::string romTitleFromStem(const std::string& stem);

}  // namespace ql
