// The portable folder tree below the portable root, and the built-in emulator
// profiles merged into every library.
#pragma once

#include <string>

#include "library/records.h"

namespace ql {

// Creates (with missing parents, ignoring every error) below `root`: the games
// folder (root joined with config.gamesFolderRel), "Apps", "ROMs",
// "Covers/.icons", "Covers/Heroes", "Saves/Backups", "Saves/Exports",
// "Prefixes", "Upscalers/DLSS", "Upscalers/FSR". Safe to call as often as needed.
void ensurePortableLayout(const std::string& root, const LauncherConfig& config);

// Appends a copy of every built-in emulator profile whose id (exact, case-
// sensitive) is not yet in config.emulators, in built-in order. Profiles already
// there, edited or not, stay as they are.
void ensureDefaultEmulators(LauncherConfig& config);

}  // namespace ql
