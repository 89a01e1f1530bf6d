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
                                const std::vector<std::string>& extraRoots) {
    ScanResult result;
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
// Opening 1,500 manifests costs far more than the 8-second poll may take, so
// each library folder is listed once (size and write time of every file) and
// only manifests that changed since they were last read are opened again. The
// write time has whole-second (FAT: two-second) resolution, so a manifest read
// within a few seconds of its write time is read again on the next poll: a
// rewrite in the same second with the same size is never missed.

namespace {

struct ManifestStamp {
    uint64_t size = 0;
    int64_t mtime = 0;
    int64_t readAt = 0;
    uint64_t generation = 0;  // poll that last saw the manifest
    int32_t flags = 4;
    uint64_t downloaded = 0;
    uint64_t toDownload = 0;
};

constexpr int64_t kStableAfterSeconds = 3;

// Manifest path -> what its last read gave. UI thread only, like the poll;
// manifests a poll no longer sees are dropped at its end.
std::unordered_map<std::string, ManifestStamp> g_manifestStamps;
uint64_t g_pollGeneration = 0;

bool readManifestState(const std::string& path, ManifestStamp& st) {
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

}  // namespace

void refreshSteamUpdateStates(std::vector<GameEntry>& games) {
    const uint64_t generation = ++g_pollGeneration;
    const int64_t now = nowEpochSeconds();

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

    std::vector<FsEntry> listing;
    std::unordered_map<std::string_view, const FsEntry*> byName;
    std::unordered_map<std::string, const FsEntry*> lowerByName;
    for (std::string_view folder : folderOrder) {
        listing.clear();
        byName.clear();
        lowerByName.clear();
        bool listed = listDirNoFollow(std::string(folder), listing, false);
        byName.reserve(listing.size());
        for (const FsEntry& fe : listing) byName.emplace(fe.name, &fe);
        for (size_t idx : byFolder[folder]) {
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
                    if (low == lowerByName.end()) continue;  // gone: keep the state
                    fe = low->second;
                } else {
                    fe = it->second;
                }
            }
            ManifestStamp fresh;
            const ManifestStamp* st = &fresh;
            if (fe && fe->kind == FsEntryKind::File) {
                ManifestStamp& cached = g_manifestStamps[e.steamManifestPath];
                bool unchanged = cached.generation != 0 && cached.size == fe->size &&
                                 cached.mtime == fe->mtimeEpoch &&
                                 cached.readAt >= fe->mtimeEpoch + kStableAfterSeconds;
                if (!unchanged) {
                    if (!readManifestState(e.steamManifestPath, fresh)) {
                        cached.generation = 0;
                        continue;
                    }
                    fresh.size = fe->size;
                    fresh.mtime = fe->mtimeEpoch;
                    fresh.readAt = now;
                    cached = fresh;
                }
                cached.generation = generation;
                st = &cached;
            } else if (!readManifestState(e.steamManifestPath, fresh)) {
                continue;
            }
            applySteamStateRule(e, st->flags, st->downloaded, st->toDownload);
        }
    }
    for (auto it = g_manifestStamps.begin(); it != g_manifestStamps.end();) {
        if (it->second.generation != generation) it = g_manifestStamps.erase(it);
        else ++it;
    }
}

int runSteamScanCheck(const std::string& root, const std::string& steamFolder) {
    std::vector<GameEntry> games;
    ScanResult r = scanHostSteamLibrary(root, LauncherConfig{}, games, {steamFolder});
    return r.added == 0 ? 2 : 0;
}

}  // namespace ql
