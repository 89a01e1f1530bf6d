// The games-folder scanner.
//
//   --- Helpers ---
//   --- Portable games folder ---
//   --- Custom games folders ---
//   --- scanGamesFolder ---

#include "sources/games_scan.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <system_error>
#include <thread>

#include "library/fs_path.h"
#include "library/layout.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "sources/exe_heuristics.h"
#include "sources/write_gate.h"

namespace ql {

namespace {

// --- Helpers ---

// The slice of this scanner: local games and custom-folder games.
bool isOwnSlice(const GameEntry& e) {
    return !e.isSteamGame && !e.isAppImage && e.sourceStore.empty();
}

bool isCustomFolderEntry(const GameEntry& e) { return isOwnSlice(e) && !e.hostInstallDir.empty(); }

// Directory test of a listed entry; a link counts when its target is a folder.
bool listedIsDir(const FsEntry& e) {
    if (e.kind == FsEntryKind::Dir) return true;
    return e.kind == FsEntryKind::Link && isDirectoryFollow(e.path);
}

bool listedIsFile(const FsEntry& e) {
    if (e.kind == FsEntryKind::File) return true;
    return e.kind == FsEntryKind::Link && pathExistsFollow(e.path) && !isDirectoryFollow(e.path);
}

bool isHiddenName(const std::string& name) { return name.empty() || name[0] == '.'; }

std::string stemOfName(const std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

std::string weaklyCanonicalText(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(pathFromUtf8(path), ec);
    std::string text = ec ? std::string() : wideToUtf8(p.wstring());
    return text.empty() ? path : text;
}

// The game's name for a custom folder that is one game itself: its last
// component, ignoring trailing separators; empty for a drive root.
std::string customFolderName(const std::string& text) {
    std::string t = text;
    while (!t.empty() && (t.back() == '/' || t.back() == '\\')) t.pop_back();
    if (t.empty() || (t.size() == 2 && t[1] == ':')) return "";
    size_t p = t.find_last_of("/\\");
    return p == std::string::npos ? t : t.substr(p + 1);
}

// exeRel stays while it names an existing file under its folder.
bool refreshExeRel(GameEntry& e, const std::string& folder, const std::vector<std::string>& candidates) {
    if (!e.exeRel.empty()) {
        // A current candidate exists by definition; anything else is looked up.
        for (const std::string& c : candidates)
            if (c == e.exeRel) return false;
        if (pathExistsQuick(joinPathText(folder, e.exeRel))) return false;
    }
    e.exeRel = candidates.front();
    return true;
}

bool coverStillThere(const std::string& root, const std::string& coverRel) {
    return !coverRel.empty() && pathExistsQuick(joinPathText(root, coverRel));
}

// The executable searches of many game folders, in folder order. On a
// rescan most of them only check that nothing changed, which is mostly
// waiting on the file system; the folders are independent, so a few threads
// share them. With `written` given, a folder being written is not searched
// and is flagged there instead (the gate's test shares the threads too).
std::vector<std::vector<std::string>> findCandidatesOfFolders(
    const std::vector<std::pair<std::string, std::string>>& folders, bool refresh, const std::stop_token& stop,
    std::vector<char>* written = nullptr) {
    std::vector<std::vector<std::string>> out(folders.size());
    if (written) written->assign(folders.size(), 0);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; !stop.stop_requested() && (i = next.fetch_add(1)) < folders.size();) {
            if (written && isFolderBeingWritten(folders[i].first)) {
                (*written)[i] = 1;
                continue;
            }
            out[i] = findExecutablesInGameDirCached(folders[i].first, folders[i].second, refresh);
        }
    };
    constexpr size_t kFoldersPerThread = 32;
    unsigned hw = std::thread::hardware_concurrency();
    size_t threads = std::min<size_t>({4, hw ? hw : 1, (folders.size() + kFoldersPerThread - 1) / kFoldersPerThread});
    std::vector<std::thread> helpers;
    for (size_t k = 1; k < threads; ++k) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer helpers; this thread does the rest
        }
    }
    work();
    for (std::thread& t : helpers) t.join();
    return out;
}

struct ScanContext {
    const std::string& root;
    const LauncherConfig& config;
    std::vector<GameEntry>& games;
    bool refresh;  // ScanCaches::Refresh: no kept answer is reused
    std::stop_token stop;
    IdToIndex idToIndex;
    ScanResult result;
    // Identity keys of hostInstallDir per list position, worked out once.
    std::vector<std::string> installKeys;
    std::vector<bool> installKeyKnown;

    const std::string& installKey(size_t i) {
        if (installKeys.size() < games.size()) {
            installKeys.resize(games.size());
            installKeyKnown.resize(games.size(), false);
        }
        if (!installKeyKnown[i]) {
            installKeys[i] = pathIdentityKey(games[i].hostInstallDir);
            installKeyKnown[i] = true;
        }
        return installKeys[i];
    }
};

// --- Portable games folder ---

void scanPortableGameFolder(ScanContext& ctx, const FsEntry& item, std::vector<std::string> candidates) {
    if (candidates.empty()) return;
    std::string id = makeSlug(item.name);
    std::string folderRel = toForwardSlashes(item.name);
    long long idx = findIndexById(ctx.idToIndex, id);
    if (idx >= 0) {
        GameEntry& e = ctx.games[static_cast<size_t>(idx)];
        e.missing = false;
        e.folderRel = folderRel;
        e.candidateExes = candidates;
        if (refreshExeRel(e, item.path, candidates)) ctx.result.updated += 1;
        if (!coverStillThere(ctx.root, e.coverRel))
            e.coverRel = findAutoCoverRelCached(ctx.root, e.id, item.path, ctx.config.gamesFolderRel, folderRel,
                                                ctx.refresh);
        return;
    }
    GameEntry e;
    e.id = id;
    e.title = prettifyTitle(item.name);
    e.folderRel = folderRel;
    e.exeRel = candidates.front();
    e.candidateExes = std::move(candidates);
    e.coverRel = findAutoCoverRelCached(ctx.root, id, item.path, ctx.config.gamesFolderRel, folderRel, ctx.refresh);
    appendScannedEntry(ctx.games, ctx.idToIndex, ctx.result, std::move(e));
}

void scanLooseExecutable(ScanContext& ctx, const std::string& gamesDir, const FsEntry& item) {
    std::string id = makeSlug(stemOfName(item.name));
    long long idx = findIndexById(ctx.idToIndex, id);
    if (idx >= 0) {
        GameEntry& e = ctx.games[static_cast<size_t>(idx)];
        e.missing = false;
        e.folderRel = ".";
        e.exeRel = item.name;
        e.candidateExes = {item.name};
        return;
    }
    GameEntry e;
    e.id = id;
    e.title = prettifyTitle(item.name);
    e.folderRel = ".";
    e.exeRel = item.name;
    e.candidateExes = {item.name};
    e.coverRel = findAutoCoverRelCached(ctx.root, id, gamesDir, ctx.config.gamesFolderRel, ".", ctx.refresh);
    appendScannedEntry(ctx.games, ctx.idToIndex, ctx.result, std::move(e));
}

// --- Custom games folders ---

void refreshFolderGame(ScanContext& ctx, GameEntry& e, const std::string& folder,
                       const std::string& canonical, const std::string& name,
                       const std::vector<std::string>& candidates) {
    e.missing = false;
    e.hostInstallDir = canonical;
    e.folderRel = toForwardSlashes(name);
    e.candidateExes = candidates;
    if (refreshExeRel(e, folder, candidates)) ctx.result.updated += 1;
    if (!coverStillThere(ctx.root, e.coverRel))
        e.coverRel = findAutoCoverRelCached(ctx.root, e.id, folder, "", "", ctx.refresh);
    if (e.coverRel.empty() && !(!e.hostCoverPath.empty() && pathExistsQuick(e.hostCoverPath)))
        e.hostCoverPath = findFolderArtCached(folder, ctx.refresh);
}

// One custom-folder game. `looseExe` is set when the game is one loose
// executable of a folder shared with others: it is then matched by its folder
// together with its file, so that each loose executable keeps its own entry.
void addOrUpdateFolderGame(ScanContext& ctx, const std::string& folder, const std::string& name,
                           const std::vector<std::string>& candidates, const std::string& looseExe) {
    std::string slug = makeSlug(name);
    std::string canonical = weaklyCanonicalText(folder);
    std::string folderKey = pathIdentityKey(canonical);

    // Same install folder (and, for a loose executable, the same file).
    for (size_t i = 0; i < ctx.games.size(); ++i) {
        GameEntry& e = ctx.games[i];
        if (!isCustomFolderEntry(e)) continue;
        if (ctx.installKey(i) != folderKey) continue;
        if (!looseExe.empty()) {
            bool sameFile = asciiLower(e.exeRel) == asciiLower(looseExe) ||
                            (e.candidateExes.size() == 1 &&
                             asciiLower(e.candidateExes.front()) == asciiLower(looseExe));
            if (!sameFile) continue;
        }
        refreshFolderGame(ctx, e, folder, canonical, name, candidates);
        ctx.installKeys[i] = folderKey;
        return;
    }

    std::string id = slug;
    long long idx = findIndexById(ctx.idToIndex, slug);
    if (idx >= 0) {
        GameEntry& known = ctx.games[static_cast<size_t>(idx)];
        if (isCustomFolderEntry(known) && known.missing) {
            // The same game found at a new place.
            refreshFolderGame(ctx, known, folder, canonical, name, candidates);
            ctx.installKey(static_cast<size_t>(idx));
            ctx.installKeys[static_cast<size_t>(idx)] = folderKey;
            return;
        }
        // Taken: suffix with the folder's hue number; should that be taken
        // too, count on until the id is free, so ids never collide.
        std::string base = slug + "_" + std::to_string(computeAccentHue(canonical));
        id = base;
        for (int n = 2; findIndexById(ctx.idToIndex, id) >= 0; ++n) id = base + "_" + std::to_string(n);
    }

    GameEntry e;
    e.id = id;
    e.title = prettifyTitle(name);
    e.folderRel = toForwardSlashes(name);
    e.hostInstallDir = canonical;
    e.exeRel = candidates.front();
    e.candidateExes = candidates;
    e.coverRel = findAutoCoverRelCached(ctx.root, id, folder, "", "", ctx.refresh);
    if (e.coverRel.empty()) e.hostCoverPath = findFolderArtCached(folder, ctx.refresh);
    appendScannedEntry(ctx.games, ctx.idToIndex, ctx.result, std::move(e));
}

void scanCustomFolder(ScanContext& ctx, const std::string& customDir) {
    std::vector<FsEntry> entries;
    listDirNoFollow(customDir, entries, false);
    std::vector<const FsEntry*> subfolders;
    std::vector<std::pair<std::string, std::string>> searches;
    std::vector<std::string> looseExes;
    for (const FsEntry& item : entries) {
        if (isHiddenName(item.name)) continue;
        if (listedIsDir(item)) {
            if (isSkippedFolderName(item.name)) continue;
            subfolders.push_back(&item);
            searches.push_back({item.path, item.name});
        } else if (listedIsFile(item) && isExecutableCandidate(item.name)) {
            looseExes.push_back(item.name);
        }
    }
    std::vector<std::vector<std::string>> found = findCandidatesOfFolders(searches, ctx.refresh, ctx.stop);
    bool anySubfolderGame = false;
    for (size_t i = 0; i < subfolders.size(); ++i) {
        if (ctx.stop.stop_requested()) return;
        if (found[i].empty()) continue;
        addOrUpdateFolderGame(ctx, subfolders[i]->path, subfolders[i]->name, found[i], "");
        anySubfolderGame = true;
    }
    if (!anySubfolderGame) {
        std::string name = customFolderName(customDir);
        std::vector<std::string> candidates = findExecutablesInGameDirCached(customDir, name, ctx.refresh);
        if (!candidates.empty())
            addOrUpdateFolderGame(ctx, customDir, name.empty() ? "Custom Game" : name, candidates, "");
        return;
    }
    for (const std::string& exe : looseExes)
        addOrUpdateFolderGame(ctx, customDir, stemOfName(exe), {exe}, exe);
}

}  // namespace

// --- scanGamesFolder ---

ScanResult scanGamesFolder(const std::string& root, const LauncherConfig& config,
                           std::vector<GameEntry>& games, ScanCaches caches, std::stop_token stop) {
    ScanContext ctx{root, config, games, caches == ScanCaches::Refresh, std::move(stop), {}, {}, {}, {}};
    ensurePortableLayout(root, config);
    std::string gamesDir = joinPathText(root, config.gamesFolderRel);
    if (!isDirectoryFollow(gamesDir)) return ctx.result;

    std::vector<FsEntry> entries;
    listDirNoFollow(gamesDir, entries, false);
    std::vector<bool> isGameFolder(entries.size(), false);
    std::vector<std::pair<std::string, std::string>> searches;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (isHiddenName(entries[i].name) || !listedIsDir(entries[i])) continue;
        isGameFolder[i] = true;
        searches.push_back({entries[i].path, entries[i].name});
    }
    std::vector<char> written;
    std::vector<std::vector<std::string>> found = findCandidatesOfFolders(searches, ctx.refresh, ctx.stop, &written);
    // A folder being written makes no entry yet, and one it has stays
    // exactly as it was (not missing) until the write has ended.
    std::vector<std::string> writtenFolders;  // folderRel, lower case
    for (size_t k = 0, i = 0; i < entries.size(); ++i)
        if (isGameFolder[i] && written[k++]) writtenFolders.push_back(asciiLower(toForwardSlashes(entries[i].name)));
    auto isWrittenFolderEntry = [&](const GameEntry& e) {
        if (writtenFolders.empty() || !e.hostInstallDir.empty()) return false;
        const std::string key = asciiLower(toForwardSlashes(e.folderRel));
        return std::find(writtenFolders.begin(), writtenFolders.end(), key) != writtenFolders.end();
    };
    for (GameEntry& e : games)
        if (isOwnSlice(e) && !isWrittenFolderEntry(e)) e.missing = true;
    ctx.idToIndex = buildIdToIndex(games);
    size_t nextFound = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (ctx.stop.stop_requested()) return ctx.result;
        const FsEntry& item = entries[i];
        if (isGameFolder[i]) {
            const size_t k = nextFound++;
            if (!written[k]) scanPortableGameFolder(ctx, item, std::move(found[k]));
        } else if (!isHiddenName(item.name) && listedIsFile(item) && isExecutableCandidate(item.name))
            scanLooseExecutable(ctx, gamesDir, item);
    }

    for (const std::string& dir : config.customGamesDirs) {
        if (ctx.stop.stop_requested()) return ctx.result;
        if (dir.empty() || !isDirectoryFollow(dir)) continue;
        try {
            scanCustomFolder(ctx, dir);
        } catch (const std::exception&) {
            // Ends this folder only (its loose executables are dropped); the
            // other folders are still scanned.
        }
    }

    int32_t missing = 0;
    for (const GameEntry& e : games)
        if (!e.isSteamGame && e.missing) ++missing;
    ctx.result.missingCount = missing;
    return ctx.result;
}

}  // namespace ql
