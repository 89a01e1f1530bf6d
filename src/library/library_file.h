// The library file "lumaro.json" in the portable root: the settings and the
// whole game list in one JSON document, rewritten in full on every save.
#pragma once

#include <string>
#include <vector>

#include "library/records.h"

namespace ql {

// Reads "lumaro.json" (else a complete "lumaro.json.tmp" left by an interrupted
// save, else the older "quillon.json"; a leading UTF-8 byte-order mark is
// skipped) into `config` and `games`; calls
// ensureDefaultEmulators. True when a file was read and parsed into an Object.
// False otherwise, with `config` and `games` untouched; a "lumaro.json" that
// exists but cannot be used is first kept as "lumaro.json.unreadable-<stamp>".
bool loadLibrary(const std::string& root, LauncherConfig& config, std::vector<GameEntry>& games);

// Writes the document to "lumaro.json.tmp", then moves it over "lumaro.json".
// True when "lumaro.json" now holds the new document. A failed save never
// removes the previous "lumaro.json". Shows no message.
bool saveLibrary(const std::string& root, const LauncherConfig& config, const std::vector<GameEntry>& games);

}  // namespace ql
