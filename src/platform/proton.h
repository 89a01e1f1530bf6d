#pragma once
// The compatibility runtimes offered in every picker: the Proton folders the
// user configured (LauncherConfig customProtonDirs), then the fixed "native"
// entry for running a game without a runtime.

#include <string>
#include <vector>

namespace ql {

struct ProtonEntry {
    std::string id;           // "proton:" + displayName, or "native"
    std::string displayName;  // last path component as typed
    std::string path;         // weakly canonical folder (verified), else the text as typed
    std::string steamRoot;    // home + "/.steam/steam" (verified), "~/.steam/steam" otherwise
    std::string kind;         // "proton" or "native"
    std::string source;       // "Custom" or "Native"
};

// Builds the list (sorted by displayName, descending byte order, the native
// entry last). Verified folders (holding a "proton" entry) are listed once
// per real folder: two texts naming the same folder through a link, another
// letter case or another spelling give one entry.
std::vector<ProtonEntry> scanInstalledProtons(const std::vector<std::string>& folders);
// Same with the home folder given (tests).
std::vector<ProtonEntry> scanInstalledProtons(const std::vector<std::string>& folders, const std::string& homeDir);

// The fixed entry "native" / "Native Linux Executable (No Proton)".
ProtonEntry nativeProtonEntry();

}  // namespace ql
