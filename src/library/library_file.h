// The library file "lumaro.json" in the portable root: the settings and the
// whole game list in one JSON document, rewritten in full on every save.
#pragma once

#include <cstdint>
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
// As above; when a "lumaro.json" exists but cannot be used, `message` says so
// and names the kept copy (else it is left empty).
bool loadLibrary(const std::string& root, LauncherConfig& config, std::vector<GameEntry>& games,
                 std::string& message);

// Writes the document to "lumaro.json.tmp", then moves it over "lumaro.json".
// True when "lumaro.json" now holds the new document. A failed save never
// removes the previous "lumaro.json". Shows no message.
bool saveLibrary(const std::string& root, const LauncherConfig& config, const std::vector<GameEntry>& games);

// The pieces of saveLibrary's document, for a writer that keeps each entry's
// text until the entry changes (library_saver.h).
// The "config" member's text.
std::string libraryConfigText(const LauncherConfig& config);
// One entry's text as it stands in the "games" list (no indent before it, no comma after).
void appendLibraryEntryText(std::string& out, const GameEntry& entry);
// A hash of the members an entry's text is made of (runtime members are not
// among them): any edit to a stored member changes it.
uint64_t libraryEntryFingerprint(const GameEntry& entry);
// Writes the document of these pieces byte for byte as saveLibrary would, by
// the same road (temporary file, then move). `buffer` is reused between calls.
bool writeLibraryDocument(const std::string& root, const std::string& configText,
                          const std::vector<const std::string*>& entries, std::string& buffer);

}  // namespace ql
