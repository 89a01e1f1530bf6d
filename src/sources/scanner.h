// The contract every library scanner follows: work on the game list in
// memory, match entries by id, flag vanished entries of their own source as
// missing, never delete, and report what changed in a ScanResult.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "library/records.h"

namespace ql {

// Outcome of one scanner run. `updated` counts what each scanner says it
// counts; `missingCount` is filled by scanGamesFolder only.
struct ScanResult {
    int32_t added = 0;
    int32_t updated = 0;
    int32_t missingCount = 0;
    std::vector<std::string> addedTitles;  // one per added entry, in order
};

// id -> position in the game list. Built over the whole list before a scan
// (a repeated id keeps its later position) and extended with every append.
using IdToIndex = std::unordered_map<std::string, size_t>;

IdToIndex buildIdToIndex(const std::vector<GameEntry>& games);

// Position of `id` in the list, or -1 when the map does not hold it.
long long findIndexById(const IdToIndex& idToIndex, const std::string& id);

// Appends a freshly built entry the way every scanner must: stamps
// addedEpoch (now) and accentHue (from the id), clears missing, records the
// position in the map and the title in the result, counts it as added.
// Returns the appended entry (valid until the list grows again).
GameEntry& appendScannedEntry(std::vector<GameEntry>& games, IdToIndex& idToIndex,
                              ScanResult& result, GameEntry entry);

// ASCII-only lower case, for fixed ASCII texts (extensions, keywords); names
// of files and folders compare with sameScanKey (scan_keys.h).
std::string asciiLower(std::string text);

// pathExistsFollow's answer (links followed; a path that cannot be examined
// is absent) at the cost of one attribute read in the common cases: a plain
// file or folder, or a name that is not there at all. Links, very long paths
// and odd errors are left to pathExistsFollow. The scans test many names on
// every rescan, and opening a file costs far more than reading its attributes
// (some 50 times more under Wine). `plainAnswer`, when given, is set when
// the answer rests on the name alone (a plain file or folder is there, or
// nothing at all is), so that it can change only with its folder's listing.
bool pathExistsQuick(const std::string& path, bool* plainAnswer = nullptr);

// UTF-8 path text a + '\\' + b (no separator added when a is empty or already
// ends with one). Used to build the paths handed to the no-follow helpers.
std::string joinPathText(const std::string& a, const std::string& b);

}  // namespace ql
