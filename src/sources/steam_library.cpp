// Host Steam library scan.
//   --- Manifest reading ---
//   --- Library folders ---
//   --- Scan ---
//   --- Update-state poll ---
#include "sources/steam_library.h"

#include <climits>
#include <cstdlib>
#include <system_error>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/dir_watch.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "platform/steam_uris.h"
#include "sources/exe_heuristics.h"
#include "sources/steam_art.h"
#include "sources/steam_dirs.h"

namespace ql {

// --- Manifest reading ---

namespace {

// The C conversions the manifests were written for, without their undefined
// behaviour on overflow (strtoll saturates, the 32-bit form is clamped).
int64_t toInt64(const std::string& text) {
    return static_cast<int64_t>(std::strtoll(text.c_str(), nullptr, 10));
}

int32_t toInt32(const std::string& text) {
    int64_t v = toInt64(text);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

uint64_t toUInt64(const std::string& text) {
    return static_cast<uint64_t>(std::strtoull(text.c_str(), nullptr, 10));
}

std::string nativeSeparators(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

bool readSteamTextFile(const std::string& path, std::string& text) {
    return readFileCapped(path, kMaxSteamTextFileBytes, text);
}

}  // namespace

SteamAppManifest parseSteamAppManifest(const std::string& text) {
    SteamAppManifest m;
    forEachVdfKeyValue(text, [&](const std::string& key, const std::string& value) {
        if (key == "name") m.name = value;
        else if (key == "appid") m.appId = toInt32(value);
        else if (key == "installdir") m.installDir = value;
        else if (key == "lastplayed") m.lastPlayed = toInt64(value);
        else if (key == "stateflags") m.stateFlags = toInt32(value);
        else if (key == "bytesdownloaded") m.bytesDownloaded = toUInt64(value);
        else if (key == "bytestodownload") m.bytesToDownload = toUInt64(value);
    });
    return m;
}

bool isExcludedSteamApp(const SteamAppManifest& m) {
    if (m.appId <= 0 || m.name.empty() || m.installDir.empty()) return true;
    // The folder name is joined below "common": it must not lead out of it.
    if (!isPlainSteamName(m.installDir)) return true;
    static const int32_t kToolIds[] = {228980, 1070560, 1391110, 1493710, 1628350, 1826330};
    for (int32_t id : kToolIds) {
        if (m.appId == id) return true;
    }
    std::string lower = asciiLower(m.name);
    if (lower.rfind("proton ", 0) == 0 || lower.rfind("proton-", 0) == 0) return true;
    static const char* const kToolNames[] = {"steam linux runtime", "steamworks common redistributables",
                                             "steam controller configs"};
    for (const char* n : kToolNames) {
        if (lower.find(n) != std::string::npos) return true;
    }
    return false;
}

void applySteamStateRule(GameEntry& e, int32_t flags, uint64_t downloaded, uint64_t toDownload) {
    uint32_t f = static_cast<uint32_t>(flags);
    e.steamStateFlags = flags;
    e.steamBytesDownloaded = downloaded;
    e.steamBytesToDownload = toDownload;
    e.steamUpdating = (f & 0x700500u) != 0;
    e.steamUpdatePending =
        !e.steamUpdating && ((f & 0x202u) != 0 || (toDownload != 0 && downloaded < toDownload));
}

// --- Library folders ---

namespace {

struct LibraryList {
    std::vector<std::string> folders;
    std::unordered_set<std::string> keys;

    // A library reached twice (through the root and the list, two roots, a
    // link or another letter case) is scanned once.
    void addLibraryFolder(const std::string& path) {
        if (!isDirectoryFollow(path)) return;
        std::string key = pathIdentityKey(path);
        if (key.empty()) key = path;
        if (!keys.insert(key).second) return;
        folders.push_back(path);
    }
};

void addListedLibraries(const std::string& listFile, LibraryList& libs) {
    std::string text;
    if (!readSteamTextFile(listFile, text)) return;
    forEachVdfKeyValue(text, [&](const std::string& key, const std::string& value) {
        if (key != "path" || value.empty()) return;
        libs.addLibraryFolder(steamJoin(resolveSteamLibraryPath(value), "steamapps"));
    });
}

bool isManifestFileName(const std::string& name) {
    if (asciiLower(name).rfind("appmanifest_", 0) != 0) return false;
    size_t dot = name.rfind('.');
    return dot != std::string::npos && name.compare(dot, std::string::npos, ".acf") == 0;
}

// "Covers/<id><ext>" (or "Covers/Heroes/...") placed in the portable tree.
// The folders are probed through the scan's listings: "Covers" holds an image
// per entry, and a miss there would search the whole folder for every app.
std::string portableOverride(SteamArtIndex& index, const std::string& root, const std::string& id,
                             bool hero) {
    static const char* const kHeroExts[] = {".png", ".jpg", ".jpeg"};
    std::string covers = steamJoin(root, "Covers");
    if (hero) {
        std::string heroes = steamJoin(covers, "Heroes");
        for (const char* ext : kHeroExts) {
            if (index.find(heroes, id + ext)) return "Covers/Heroes/" + id + ext;
        }
    } else {
        for (const char* ext : coverExtensions) {
            if (index.find(covers, id + ext)) return "Covers/" + id + ext;
        }
    }
    return "";
}

}  // namespace

// --- Scan ---

ScanResult scanHostSteamLibrary(const std::string& root, const LauncherConfig& config,
                                std::vector<GameEntry>& games,
                                const std::vector<std::string>& extraRoots, const std::stop_token& stop) {
    ScanResult result;
    if (stop.stop_requested()) return result;
    for (GameEntry& e : games) {
        if (!e.isSteamGame) continue;
        e.missing = true;
        e.hostInstallDir.clear();
        e.hostCoverPath.clear();
    }
    IdToIndex idToIndex = buildIdToIndex(games);

    if (extraRoots.empty() && !config.scanHostSteamGames) return result;
    std::vector<std::string> roots = extraRoots.empty() ? findHostSteamRoots() : extraRoots;
    if (roots.empty()) return result;

    LibraryList libs;
    for (const std::string& r : roots) {
        libs.addLibraryFolder(steamAppsDir(r));
        addListedLibraries(steamAppsLibraryListFile(r), libs);
        addListedLibraries(steamConfigLibraryListFile(r), libs);
    }

    std::vector<FsEntry> listing;
    std::string text;
    SteamArtIndex artIndex;
    for (const std::string& lib : libs.folders) {
        listing.clear();
        listDirNoFollow(lib, listing, false);
        for (const FsEntry& fe : listing) {
            if (stop.stop_requested()) return result;
            if (!isManifestFileName(fe.name) || !isFileEntryFollow(fe)) continue;
            if (!readSteamTextFile(fe.path, text)) continue;
            SteamAppManifest m = parseSteamAppManifest(text);
            if (isExcludedSteamApp(m)) continue;
            std::string installPath =
                nativeSeparators(steamJoin(steamJoin(lib, "common"), m.installDir));
            if (!isDirectoryThroughLinks(installPath)) continue;

            std::string id = "steam_" + std::to_string(m.appId);
            std::string cover = findLocalSteamCoverCache(roots, m.appId, &artIndex);
            std::string hero = findLocalSteamHeroCache(roots, m.appId, &artIndex);
            std::string coverOverride = portableOverride(artIndex, root, id, false);
            std::string heroOverride = portableOverride(artIndex, root, id, true);

            long long idx = findIndexById(idToIndex, id);
            GameEntry* e = nullptr;
            if (idx >= 0) {
                e = &games[static_cast<size_t>(idx)];
                if (e->coverRel.empty() && !coverOverride.empty()) e->coverRel = coverOverride;
                if (e->heroRel.empty() && !heroOverride.empty()) e->heroRel = heroOverride;
                if (m.lastPlayed > e->lastPlayedEpoch) e->lastPlayedEpoch = m.lastPlayed;
                e->missing = false;
                ++result.updated;
            } else {
                GameEntry n;
                n.id = id;
                n.title = m.name;
                n.folderRel = m.installDir;
                std::vector<std::string> exes = findExecutablesInGameDir(installPath, m.installDir);
                if (!exes.empty()) n.exeRel = exes.front();
                n.coverRel = coverOverride;
                n.heroRel = heroOverride;
                n.lastPlayedEpoch = m.lastPlayed;
                e = &appendScannedEntry(games, idToIndex, result, std::move(n));
            }
            e->isSteamGame = true;
            e->sourceStore = "steam";
            e->platformTag = "STEAM";
            e->steamAppId = m.appId;
            e->hostInstallDir = installPath;
            e->hostCoverPath = cover;
            e->hostHeroPath = hero;
            e->steamManifestPath = nativeSeparators(fe.path);
            applySteamStateRule(*e, m.stateFlags, m.bytesDownloaded, m.bytesToDownload);
        }
    }
    return result;
}


// --- Update-state poll ---
//
// Opening 1,500 manifests costs far more than the 8-second poll may take, and
// so does listing the library folders under Wine. Each folder that holds
// manifests is watched for file names, sizes and write times changing; a
// quiet folder is neither listed nor read. A folder whose watch fired (or that
// has no watch) is listed once and only manifests whose size or write time
// changed since their last read are opened. The write time has whole-second
// (FAT: two-second) resolution, so a manifest read within a few seconds of its
// write time keeps its folder listed and is read again on the next poll: a
// rewrite in the same second with the same size is never missed.

namespace {

struct ManifestStamp {
    bool present = false;  // false: the folder listing did not show it
    uint64_t size = 0;
    int64_t mtime = 0;
    int64_t readAt = 0;
    uint64_t generation = 0;  // poll that last saw the manifest; 0 = read again
    int32_t flags = 4;
    uint64_t downloaded = 0;
    uint64_t toDownload = 0;
};

constexpr int64_t kStableAfterSeconds = 3;

struct ManifestFolder {
    DirWatch watch;
    uint64_t generation = 0;
};

// Manifest path -> what its last read gave, and manifest folder -> its watch.
// Touched only by the poll, one call at a time; what a poll no longer sees
// is dropped (and its watch closed) at its end.
std::unordered_map<std::string, ManifestStamp> g_manifestStamps;
std::unordered_map<std::string, ManifestFolder> g_manifestFolders;
uint64_t g_pollGeneration = 0;
SteamPollStats g_lastPollStats;

bool readManifestState(const std::string& path, ManifestStamp& st) {
    ++g_lastPollStats.manifestsRead;
    std::string text;
    if (!readSteamTextFile(path, text)) return false;
    st.flags = 4;
    st.downloaded = st.toDownload = 0;
    forEachVdfKeyValue(text, [&](const std::string& key, const std::string& value) {
        if (key == "stateflags") st.flags = toInt32(value);
        else if (key == "bytesdownloaded") st.downloaded = toUInt64(value);
        else if (key == "bytestodownload") st.toDownload = toUInt64(value);
    });
    return true;
}

size_t lastSeparator(const std::string& path) { return path.find_last_of("\\/"); }

bool isStable(const ManifestStamp& st) {
    return st.generation != 0 && (!st.present || st.readAt >= st.mtime + kStableAfterSeconds);
}

// A watched folder with nothing changed: every entry takes its last state.
// False when some manifest still has to be looked at in a listing.
bool applyQuietFolder(std::vector<GameEntry>& games, const std::vector<size_t>& entries,
                      uint64_t generation) {
    for (size_t idx : entries) {
        auto it = g_manifestStamps.find(games[idx].steamManifestPath);
        if (it == g_manifestStamps.end() || !isStable(it->second)) return false;
    }
    for (size_t idx : entries) {
        ManifestStamp& st = g_manifestStamps[games[idx].steamManifestPath];
        st.generation = generation;
        if (st.present) applySteamStateRule(games[idx], st.flags, st.downloaded, st.toDownload);
    }
    return true;
}

// Lists the folder and reads the manifests that changed. Returns true when
// the listing showed at least one of the entries' manifests.
bool refreshListedFolder(std::vector<GameEntry>& games, const std::string& folder,
                         const std::vector<size_t>& entries, uint64_t generation, int64_t now) {
    std::vector<FsEntry> listing;
    ++g_lastPollStats.foldersListed;
    bool listed = listDirNoFollow(folder, listing, false);
    std::unordered_map<std::string_view, const FsEntry*> byName;
    std::unordered_map<std::string, const FsEntry*> lowerByName;
    byName.reserve(listing.size());
    for (const FsEntry& fe : listing) byName.emplace(fe.name, &fe);
    bool anyPresent = false;
    for (size_t idx : entries) {
        GameEntry& e = games[idx];
        const FsEntry* fe = nullptr;
        if (listed) {
            size_t slash = lastSeparator(e.steamManifestPath);
            std::string name = slash == std::string::npos ? e.steamManifestPath
                                                          : e.steamManifestPath.substr(slash + 1);
            auto it = byName.find(name);
            if (it == byName.end()) {
                // Letter case may differ from what the scan stored.
                if (lowerByName.empty()) {
                    for (const FsEntry& cand : listing) lowerByName.emplace(asciiLower(cand.name), &cand);
                }
                auto low = lowerByName.find(asciiLower(name));
                if (low == lowerByName.end()) {
                    // Gone: the entry keeps its state until the manifest comes back.
                    ManifestStamp& cached = g_manifestStamps[e.steamManifestPath];
                    cached = ManifestStamp{};
                    cached.generation = generation;
                    continue;
                }
                fe = low->second;
            } else {
                fe = it->second;
            }
            anyPresent = true;
        }
        ManifestStamp fresh;
        const ManifestStamp* st = &fresh;
        if (fe && fe->kind == FsEntryKind::File) {
            ManifestStamp& cached = g_manifestStamps[e.steamManifestPath];
            bool unchanged = cached.present && cached.generation != 0 && cached.size == fe->size &&
                             cached.mtime == fe->mtimeEpoch &&
                             cached.readAt >= fe->mtimeEpoch + kStableAfterSeconds;
            if (!unchanged) {
                if (!readManifestState(e.steamManifestPath, fresh)) {
                    cached.generation = 0;
                    continue;
                }
                fresh.present = true;
                fresh.size = fe->size;
                fresh.mtime = fe->mtimeEpoch;
                fresh.readAt = now;
                cached = fresh;
            }
            cached.generation = generation;
            st = &cached;
        } else if (!readManifestState(e.steamManifestPath, fresh)) {
            // Not listed as a plain file (a link, or no listing): read every
            // poll, never from the cache.
            continue;
        }
        applySteamStateRule(e, st->flags, st->downloaded, st->toDownload);
    }
    return listed && anyPresent;
}

}  // namespace

void refreshSteamUpdateStates(std::vector<GameEntry>& games) {
    const uint64_t generation = ++g_pollGeneration;
    const int64_t now = nowEpochSeconds();
    g_lastPollStats = SteamPollStats{};

    // Steam entries grouped by the folder that holds their manifest (views
    // into the entries' own paths, which do not change during the poll).
    std::unordered_map<std::string_view, std::vector<size_t>> byFolder;
    std::vector<std::string_view> folderOrder;
    for (size_t i = 0; i < games.size(); ++i) {
        const GameEntry& e = games[i];
        if (!e.isSteamGame || e.steamManifestPath.empty()) continue;
        size_t slash = lastSeparator(e.steamManifestPath);
        std::string_view folder = slash == std::string::npos
                                      ? std::string_view(".")
                                      : std::string_view(e.steamManifestPath).substr(0, slash);
        auto& list = byFolder[folder];
        if (list.empty()) folderOrder.push_back(folder);
        list.push_back(i);
    }

    for (std::string_view folderView : folderOrder) {
        std::string folder(folderView);
        const std::vector<size_t>& entries = byFolder[folderView];
        ManifestFolder& mf = g_manifestFolders[folder];
        mf.generation = generation;
        // A quiet watch may follow a folder moved away while another took its
        // path (the few library folders make this check cheap); what was read
        // from the old folder says nothing about the new one.
        const bool replaced = mf.watch.active() && !mf.watch.watchesFolderAtPath();
        if (replaced) {
            for (size_t idx : entries) {
                auto it = g_manifestStamps.find(games[idx].steamManifestPath);
                if (it != g_manifestStamps.end()) it->second.generation = 0;
            }
        }
        bool changed = mf.watch.takeChanged() || replaced;
        if (!changed && applyQuietFolder(games, entries, generation)) continue;
        // Watch afresh before listing, so that a change made while the folder
        // is read fires for the next poll (and a folder replaced by another
        // of the same path is watched itself).
        if (changed) mf.watch.start(folder, DirWatchFilter::FileContents);
        if (!refreshListedFolder(games, folder, entries, generation, now)) {
            // A folder gone or emptied of manifests is not held open.
            mf.watch.close();
        }
    }
    for (auto it = g_manifestStamps.begin(); it != g_manifestStamps.end();) {
        if (it->second.generation != generation) it = g_manifestStamps.erase(it);
        else ++it;
    }
    for (auto it = g_manifestFolders.begin(); it != g_manifestFolders.end();) {
        if (it->second.generation != generation) it = g_manifestFolders.erase(it);
        else ++it;
    }
    for (auto& [path, mf] : g_manifestFolders) g_lastPollStats.foldersWatched += mf.watch.active();
}

SteamPollStats lastSteamPollStats() { return g_lastPollStats; }

int runSteamScanCheck(const std::string& root, const std::string& steamFolder) {
    std::vector<GameEntry> games;
    ScanResult r = scanHostSteamLibrary(root, LauncherConfig{}, games, {steamFolder});
    return r.added == 0 ? 2 : 0;
}

}  // namespace ql
