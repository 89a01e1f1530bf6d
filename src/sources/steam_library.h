// The host Steam library scanner: one library entry ("steam_" + app id) per
// installed Steam app found through Steam's own text files, plus the light
// re-read of the update state that the interface polls every few seconds.
// Nothing in Steam's folders is written.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "library/records.h"
#include "sources/keyvalues.h"
#include "sources/scanner.h"

namespace ql {

// What the launcher takes from one "appmanifest_<id>.acf".
struct SteamAppManifest {
    std::string name;
    int32_t appId = 0;
    std::string installDir;
    int64_t lastPlayed = 0;
    int32_t stateFlags = 4;
    uint64_t bytesDownloaded = 0;
    uint64_t bytesToDownload = 0;
};

// Reads the recognised keys of a manifest's text (last line with a key wins).
SteamAppManifest parseSteamAppManifest(const std::string& text);

// Apps that never become entries: no id, no name, an install folder name that
// is not one plain folder name, Proton / runtime / redistributable tools.
bool isExcludedSteamApp(const SteamAppManifest& manifest);

// Sets steamStateFlags, the byte counts, steamUpdating and steamUpdatePending.
void applySteamStateRule(GameEntry& entry, int32_t stateFlags, uint64_t bytesDownloaded,
                         uint64_t bytesToDownload);

// Adds or refreshes the Steam entries. extraRoots replaces the detection of the
// host's Steam roots when non-empty (and then runs whatever the Steam switch
// says). `updated` counts every known entry refreshed. A stop ends it between
// manifests, its result to be dropped; stopped before it starts, nothing changes.
ScanResult scanHostSteamLibrary(const std::string& root, const LauncherConfig& config,
                                std::vector<GameEntry>& games,
                                const std::vector<std::string>& extraRoots, const std::stop_token& stop = {});

// Re-reads only the update state of the Steam entries from their manifests;
// entries whose manifest cannot be read keep their state. Cheap enough for the
// interface's 8-second poll: a library folder is listed only when its change
// watch fired (or it has none), and only manifests changed since their last
// read are opened. One thread at a time (the interface runs it on its tick
// worker, on a copy of the Steam entries).
void refreshSteamUpdateStates(std::vector<GameEntry>& games);

// What the last refreshSteamUpdateStates call did, for tests and the benchmark.
struct SteamPollStats {
    int foldersListed = 0;   // library folders listed (watch fired, or none held)
    int manifestsRead = 0;   // manifests opened
    int foldersWatched = 0;  // folders with a change watch held after the poll
};
SteamPollStats lastSteamPollStats();

// The "--test-steam" check: a full scan of one Steam folder into an empty
// list. Returns the exit code: 2 when nothing was added, else 0.
int runSteamScanCheck(const std::string& root, const std::string& steamFolder);

}  // namespace ql
