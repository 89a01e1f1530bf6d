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
#include "sources/scan_keys.h"
#include "sources/write_gate.h"

namespace ql {

namespace {

// --- Helpers ---

// The slice of this scanner: local games and custom-folder games.
bool isOwnSlice(const GameEntry& e) {
    return !e.isSteamGame && !e.isAppImage && e.sourceStore.empty();
}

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
// share those checks. The folders that must be walked are walked after, one
// after the other: under Wine the listings of one process take turns, and
// four walks at once took longer than the same walks in a row. With
// `written` given, a folder being written is not searched and is flagged
// there instead (the gate's test shares the threads too).
std::vector<std::vector<std::string>> findCandidatesOfFolders(
    const std::vector<std::pair<std::string, std::string>>& folders, bool refresh, const std::stop_token& stop,
    ArtFolderListings& listings, std::vector<char>* written = nullptr) {
    std::vector<std::vector<std::string>> out(folders.size());
    std::vector<char> toWalk(folders.size(), 0);
    if (written) written->assign(folders.size(), 0);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; !stop.stop_requested() && (i = next.fetch_add(1)) < folders.size();) {
            if (written && isFolderBeingWritten(folders[i].first)) {
                (*written)[i] = 1;
                continue;
            }
            toWalk[i] = refresh || !keptExecutablesInGameDir(folders[i].first, folders[i].second, out[i]);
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
    for (size_t i = 0; i < folders.size() && !stop.stop_requested(); ++i)
        if (toWalk[i]) out[i] = findExecutablesInGameDirCached(folders[i].first, folders[i].second, true, &listings);
    return out;
}

// One game the listing found, before it is matched to an entry. Where new
// games share a slug, the kinds take it in this order.
struct FoundGame {
    enum class Kind { Folder, LooseExe, Custom } kind;
    std::string folder;  // the game's folder (the games folder for a loose executable)
    std::string name;    // folder name, file name, or the custom game's name
    std::string canonical;  // custom games: the folder as stored in hostInstallDir
    std::vector<std::string> candidates;
};

struct ScanContext {
    const std::string& root;
    const LauncherConfig& config;
    std::vector<GameEntry>& games;
    bool refresh;  // ScanCaches::Refresh: no kept answer is reused
    std::stop_token stop;
    ScanResult result;
    std::vector<FoundGame> found;
    ArtFolderListings listings;  // the cover lookups' listings, for this scan
};

// The fields a found game's entry takes from the listing: what its key and
// name are read from, and the title a new entry gets.
GameEntry probeOf(const FoundGame& g) {
    GameEntry e;
    switch (g.kind) {
    case FoundGame::Kind::Folder:
        e.folderRel = toForwardSlashes(g.name);
        e.title = prettifyTitle(g.name);
        break;
    case FoundGame::Kind::LooseExe:
        e.folderRel = ".";
        e.exeRel = g.name;
        e.title = prettifyTitle(g.name);
        break;
    case FoundGame::Kind::Custom:
        e.folderRel = toForwardSlashes(g.name);
        e.hostInstallDir = g.canonical;
        e.title = prettifyTitle(g.name);
        break;
    }
    return e;
}

std::string preferredIdOf(const FoundGame& g) {
    return makeSlug(g.kind == FoundGame::Kind::LooseExe ? stemOfName(g.name) : g.name);
}

// --- Portable games folder ---

void refreshPortableFolderGame(ScanContext& ctx, GameEntry& e, const FoundGame& g) {
    const std::string folderRel = toForwardSlashes(g.name);
    e.missing = false;
    e.hostInstallDir.clear();
    e.folderRel = folderRel;
    e.candidateExes = g.candidates;
    if (refreshExeRel(e, g.folder, g.candidates)) ctx.result.updated += 1;
    if (!coverStillThere(ctx.root, e.coverRel))
        e.coverRel = findAutoCoverRelCached(ctx.root, e.id, g.folder, ctx.config.gamesFolderRel, folderRel,
                                            ctx.refresh, &ctx.listings);
}

GameEntry newPortableFolderGame(ScanContext& ctx, const FoundGame& g, const std::string& id) {
    GameEntry e;
    e.id = id;
    e.title = prettifyTitle(g.name);
    e.folderRel = toForwardSlashes(g.name);
    e.exeRel = g.candidates.front();
    e.candidateExes = g.candidates;
    e.coverRel =
        findAutoCoverRelCached(ctx.root, id, g.folder, ctx.config.gamesFolderRel, e.folderRel, ctx.refresh,
                               &ctx.listings);
    return e;
}

void refreshLooseExecutable(GameEntry& e, const FoundGame& g) {
    e.missing = false;
    e.hostInstallDir.clear();
    e.folderRel = ".";
    e.exeRel = g.name;
    e.candidateExes = {g.name};
}

GameEntry newLooseExecutable(ScanContext& ctx, const FoundGame& g, const std::string& id) {
    GameEntry e;
    e.id = id;
    e.title = prettifyTitle(g.name);
    e.folderRel = ".";
    e.exeRel = g.name;
    e.candidateExes = {g.name};
    e.coverRel =
        findAutoCoverRelCached(ctx.root, id, g.folder, ctx.config.gamesFolderRel, ".", ctx.refresh, &ctx.listings);
    return e;
}

// --- Custom games folders ---

void refreshFolderGame(ScanContext& ctx, GameEntry& e, const FoundGame& g) {
    e.missing = false;
    e.hostInstallDir = g.canonical;
    e.folderRel = toForwardSlashes(g.name);
    e.candidateExes = g.candidates;
    if (refreshExeRel(e, g.folder, g.candidates)) ctx.result.updated += 1;
    if (!coverStillThere(ctx.root, e.coverRel))
        e.coverRel = findAutoCoverRelCached(ctx.root, e.id, g.folder, "", "", ctx.refresh, &ctx.listings);
    if (e.coverRel.empty() && !(!e.hostCoverPath.empty() && pathExistsQuick(e.hostCoverPath)))
        e.hostCoverPath = findFolderArtCached(g.folder, ctx.refresh, &ctx.listings);
}

GameEntry newFolderGame(ScanContext& ctx, const FoundGame& g, const std::string& id) {
    GameEntry e;
    e.id = id;
    e.title = prettifyTitle(g.name);
    e.folderRel = toForwardSlashes(g.name);
    e.hostInstallDir = g.canonical;
    e.exeRel = g.candidates.front();
    e.candidateExes = g.candidates;
    e.coverRel = findAutoCoverRelCached(ctx.root, id, g.folder, "", "", ctx.refresh, &ctx.listings);
    if (e.coverRel.empty()) e.hostCoverPath = findFolderArtCached(g.folder, ctx.refresh, &ctx.listings);
    return e;
}

// One custom-folder game. A loose executable of a folder shared with others
// is a game of its own: its key holds its folder and its name.
void addCustomGame(ScanContext& ctx, const std::string& folder, const std::string& name,
                   std::vector<std::string> candidates) {
    ctx.found.push_back({FoundGame::Kind::Custom, folder, name, weaklyCanonicalText(folder), std::move(candidates)});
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
    std::vector<std::vector<std::string>> found =
        findCandidatesOfFolders(searches, ctx.refresh, ctx.stop, ctx.listings);
    const size_t before = ctx.found.size();
    for (size_t i = 0; i < subfolders.size(); ++i) {
        if (found[i].empty()) continue;
        addCustomGame(ctx, subfolders[i]->path, subfolders[i]->name, std::move(found[i]));
    }
    if (ctx.found.size() == before) {
        std::string name = customFolderName(customDir);
        std::vector<std::string> candidates =
            findExecutablesInGameDirCached(customDir, name, ctx.refresh, &ctx.listings);
        if (!candidates.empty()) addCustomGame(ctx, customDir, name.empty() ? "Custom Game" : name, candidates);
        return;
    }
    for (const std::string& exe : looseExes) addCustomGame(ctx, customDir, stemOfName(exe), {exe});
}

// Matches every found game to its entry and applies the finds in listing order.
void applyFoundGames(ScanContext& ctx) {
    ScanKeyMatcher matcher(ctx.games, isOwnSlice);
    for (const FoundGame& g : ctx.found)
        matcher.addItem(probeOf(g), preferredIdOf(g), {g.kind == FoundGame::Kind::Custom ? g.canonical : "", {},
                                                      static_cast<int>(g.kind)});
    // Each new game's cover is looked for on disk: thousands take seconds.
    // A stopped scan's result is dropped whole.
    matcher.apply(
        ctx.result,
        [&](size_t i, GameEntry& e) {
            const FoundGame& g = ctx.found[i];
            switch (g.kind) {
            case FoundGame::Kind::Folder: refreshPortableFolderGame(ctx, e, g); break;
            case FoundGame::Kind::LooseExe: refreshLooseExecutable(e, g); break;
            case FoundGame::Kind::Custom: refreshFolderGame(ctx, e, g); break;
            }
        },
        [&](size_t i, const std::string& id) {
            const FoundGame& g = ctx.found[i];
            return g.kind == FoundGame::Kind::Folder     ? newPortableFolderGame(ctx, g, id)
                   : g.kind == FoundGame::Kind::LooseExe ? newLooseExecutable(ctx, g, id)
                                                         : newFolderGame(ctx, g, id);
        },
        ctx.stop);
}

}  // namespace

// --- scanGamesFolder ---

ScanResult scanGamesFolder(const std::string& root, const LauncherConfig& config,
                           std::vector<GameEntry>& games, ScanCaches caches, std::stop_token stop) {
    ScanContext ctx{root, config, games, caches == ScanCaches::Refresh, std::move(stop), {}, {}};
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
    std::vector<std::vector<std::string>> found =
        findCandidatesOfFolders(searches, ctx.refresh, ctx.stop, ctx.listings, &written);
    if (ctx.stop.stop_requested()) return ctx.result;
    // A folder being written makes no entry yet, and one it has stays
    // exactly as it was (not missing) until the write has ended.
    std::vector<std::string> writtenFolders;
    for (size_t k = 0, i = 0; i < entries.size(); ++i)
        if (isGameFolder[i] && written[k++]) writtenFolders.push_back(entries[i].name);
    auto isWrittenFolderEntry = [&](const GameEntry& e) {
        if (writtenFolders.empty() || !e.hostInstallDir.empty()) return false;
        for (const std::string& name : writtenFolders)
            if (sameScanKey(scanKeyOf(e), scanKeyOf(probeOf({FoundGame::Kind::Folder, {}, name, {}, {}})))) return true;
        return false;
    };
    for (GameEntry& e : games)
        if (isOwnSlice(e) && !isWrittenFolderEntry(e)) e.missing = true;
    size_t nextFound = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const FsEntry& item = entries[i];
        if (isGameFolder[i]) {
            const bool beingWritten = written[nextFound] != 0;
            std::vector<std::string>& candidates = found[nextFound++];
            if (!beingWritten && !candidates.empty())
                ctx.found.push_back({FoundGame::Kind::Folder, item.path, item.name, {}, std::move(candidates)});
        } else if (!isHiddenName(item.name) && listedIsFile(item) && isExecutableCandidate(item.name)) {
            ctx.found.push_back({FoundGame::Kind::LooseExe, gamesDir, item.name, {}, {}});
        }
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
    if (ctx.stop.stop_requested()) return ctx.result;
    applyFoundGames(ctx);

    int32_t missing = 0;
    for (const GameEntry& e : games)
        if (!e.isSteamGame && e.missing) ++missing;
    ctx.result.missingCount = missing;
    return ctx.result;
}

}  // namespace ql
