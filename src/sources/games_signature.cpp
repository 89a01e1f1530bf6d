// Games-folder change signature.
//
// The value is the one of the plain rule: FNV-1a over the sorted names of
// the games folder (with the .exe/.png/.jpg files among the first 65 entries
// of each game folder), of each custom games folder and of "Apps". Listing
// a large games folder costs far too much for a check every 5 seconds on the
// interface thread (about 0.6 ms per folder under Wine), so the listings are
// kept between calls and a folder is listed again only when the system's
// change notification for it has fired. A check with nothing changed then
// costs a few existence tests, one identity read per top folder (the games
// folder, each custom folder, "Apps") and one poll per 64 folders.
//
// A notification follows the folder object, not its path, so a watch counts
// only while the folder at its path is still the one it watches: the top
// folders are compared at every check, the game folders (by the ids of one
// extra listing) whenever the games folder's own watch fires: renaming or
// replacing one changes the games folder's names.
//
//   --- Hashing ---
//   --- Cached listings ---
//   --- computeGamesDirSignature ---

#include "sources/games_signature.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "library/slim_sync.h"
#include "platform/dir_watch.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "sources/exe_heuristics.h"
#include "sources/scanner.h"
#include "sources/write_gate.h"

namespace ql {

namespace {

// --- Hashing ---

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;
constexpr size_t kGameFolderPeek = 65;

void foldSorted(uint64_t& h, const std::vector<std::string>& group) {
    for (const std::string& s : group) {
        for (unsigned char b : s) h = (h ^ b) * kFnvPrime;
        h = (h ^ 0xFFu) * kFnvPrime;
    }
}

bool isHiddenName(const std::string& name) { return name.empty() || name[0] == '.'; }

bool isDirFollowingLink(const FsEntry& e) {
    if (e.kind == FsEntryKind::Dir) return true;
    return e.kind == FsEntryKind::Link && isDirectoryFollow(e.path);
}

bool isWatchedFileName(const std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    std::string ext = asciiLower(name.substr(dot));
    return ext == ".exe" || ext == ".png" || ext == ".jpg";
}

// --- Cached listings ---

struct GameFolder {
    std::string path;
    int64_t mtime = 0;
    uint64_t fileId = 0;  // 0 when the listing gave none
    bool dirty = true;
    bool empty = false;  // empty folders are listed each time, not watched
    DirWatch watch;
    std::vector<std::string> names;  // name + "/" + watched file
};

// A one-level group ("cdir:" or "app:" names).
struct Group {
    std::string dir;
    std::string prefix;
    bool exists = false;
    bool dirty = true;
    DirWatch watch;
    std::vector<std::string> sorted;
};

struct SignatureCache {
    std::string key;
    bool gamesExists = false;
    bool topDirty = true;
    DirWatch gamesWatch;
    std::vector<std::string> topNames;
    std::map<std::string, std::unique_ptr<GameFolder>> folders;
    std::vector<std::string> gamesSorted;
    std::vector<std::unique_ptr<Group>> custom;
    Group apps;
    bool valid = false;
    uint64_t value = kFnvOffset;

    void clearGames() {
        gamesExists = false;
        topDirty = true;
        gamesWatch.close();
        topNames.clear();
        folders.clear();
        gamesSorted.clear();
        valid = false;
    }
};

SlimMutex g_signatureMutex;
SignatureCache g_signature;

std::vector<std::string> listGameFolderNames(const std::string& name, const std::string& path,
                                             size_t& entryCount) {
    std::vector<FsEntry> inner;
    listDirNoFollow(path, inner, false);
    entryCount = inner.size();
    std::vector<std::string> out;
    size_t n = std::min(inner.size(), kGameFolderPeek);
    for (size_t i = 0; i < n; ++i) {
        const FsEntry& f = inner[i];
        bool regular = f.kind == FsEntryKind::File ||
                       (f.kind == FsEntryKind::Link && !f.linkToDir && pathExistsFollow(f.path) &&
                        !isDirectoryFollow(f.path));
        if (regular && isWatchedFileName(f.name)) out.push_back(name + "/" + f.name);
    }
    return out;
}

// Re-lists the top level of the games folder; returns true when it changed.
bool refreshTopLevel(SignatureCache& c, const std::string& gamesDir) {
    std::vector<FsEntry> entries;
    listDirNoFollow(gamesDir, entries, false);
    if (entries.empty()) {
        c.gamesWatch.close();  // do not hold back the deletion of an empty folder
    } else if (!c.gamesWatch.active()) {
        c.gamesWatch.start(gamesDir);
        entries.clear();
        listDirNoFollow(gamesDir, entries, false);
    }
    c.topDirty = !c.gamesWatch.active();
    // Listed after the names: a folder replaced in between fires the games
    // folder's watch again, and is compared once more at the next check.
    std::unordered_map<std::string, uint64_t> ids;
    bool haveIds = !entries.empty() && listFolderEntryIds(gamesDir, ids);
    std::vector<std::string> names;
    std::map<std::string, std::unique_ptr<GameFolder>> folders;
    // A folder listed afresh starts with no names: the old ones must leave the sum.
    bool anyFresh = false;
    for (const FsEntry& e : entries) {
        if (isHiddenName(e.name)) continue;
        names.push_back(e.name);
        if (!isDirFollowingLink(e)) continue;
        auto idIt = ids.find(e.name);
        uint64_t id = idIt == ids.end() ? 0 : idIt->second;
        auto it = c.folders.find(e.name);
        std::unique_ptr<GameFolder> f;
        // Equal names and times do not make the same folder (two swapped by
        // renames, a copy that kept the time): the file id must match too.
        bool sameFolder = false;
        if (it != c.folders.end() && it->second->path == e.path && it->second->mtime == e.mtimeEpoch) {
            const GameFolder& known = *it->second;
            if (haveIds)
                sameFolder = id != 0 && id == known.fileId;
            else
                sameFolder = !known.watch.active() || known.watch.watchesFolderAtPath();
        }
        if (sameFolder) {
            f = std::move(it->second);
        } else {
            // New, or replaced by another folder of the same name: watch afresh.
            f = std::make_unique<GameFolder>();
            f->path = e.path;
            f->mtime = e.mtimeEpoch;  // watched from its first listing on
            f->fileId = id;
            anyFresh = true;
        }
        folders[e.name] = std::move(f);
    }
    bool changed = anyFresh || names != c.topNames || folders.size() != c.folders.size();
    c.topNames = std::move(names);
    c.folders = std::move(folders);  // folders no longer listed close their watches here
    return changed;
}

// Marks the game folders whose notification fired.
void pollGameFolders(SignatureCache& c) {
    std::vector<GameFolder*> folders;
    std::vector<DirWatch*> watches;
    for (auto& [name, f] : c.folders) {
        if (f->watch.active()) {
            folders.push_back(f.get());
            watches.push_back(&f->watch);
        } else {
            f->dirty = true;  // cannot be watched: list it every time
        }
    }
    std::vector<size_t> changed;
    takeChangedDirWatches(watches, changed);
    for (size_t i : changed) folders[i]->dirty = true;
}

bool refreshGroup(Group& g) {
    bool exists = !g.dir.empty() && isDirectoryFollow(g.dir);
    if (exists != g.exists) {
        g.exists = exists;
        g.dirty = true;
        if (!exists) g.watch.close();
    }
    if (!exists) {
        bool changed = !g.sorted.empty();
        g.sorted.clear();
        return changed;
    }
    if (g.watch.active() && !g.watch.watchesFolderAtPath()) g.watch.close();  // replaced: watch the new one
    if (!g.watch.active() || g.watch.takeChanged()) g.dirty = true;
    if (!g.dirty) return false;
    std::vector<FsEntry> entries;
    listDirNoFollow(g.dir, entries, false);
    if (entries.empty()) {
        g.watch.close();  // do not hold back the deletion of an empty folder
    } else if (!g.watch.active()) {
        g.watch.start(g.dir);
        entries.clear();
        listDirNoFollow(g.dir, entries, false);
    }
    g.dirty = !g.watch.active();
    std::vector<std::string> names;
    for (const FsEntry& e : entries)
        if (!isHiddenName(e.name)) names.push_back(g.prefix + e.name);
    std::sort(names.begin(), names.end());
    bool changed = names != g.sorted;
    g.sorted = std::move(names);
    return changed;
}

std::string cacheKey(const std::string& root, const LauncherConfig& config) {
    std::string key = root + '\n' + config.gamesFolderRel;
    for (const std::string& d : config.customGamesDirs) key += '\n' + d;
    return key;
}

}  // namespace

// --- computeGamesDirSignature ---

uint64_t computeGamesDirSignature(const std::string& root, const LauncherConfig& config, std::stop_token stop) {
    std::lock_guard<SlimMutex> lock(g_signatureMutex);
    SignatureCache& c = g_signature;

    std::string key = cacheKey(root, config);
    if (key != c.key) {
        c.clearGames();
        c.custom.clear();
        for (const std::string& d : config.customGamesDirs) {
            auto g = std::make_unique<Group>();
            g->dir = d;
            g->prefix = "cdir:" + d + "/";
            c.custom.push_back(std::move(g));
        }
        c.apps.watch.close();
        c.apps.exists = false;
        c.apps.sorted.clear();
        c.apps.dir = joinPathText(root, "Apps");
        c.apps.prefix = "app:";
        c.key = key;
    }

    std::string gamesDir = joinPathText(root, config.gamesFolderRel);
    if (!isDirectoryFollow(gamesDir)) {
        c.clearGames();
        return kFnvOffset;
    }

    bool changed = !c.valid;
    if (!c.gamesExists) {
        c.gamesExists = true;
        c.topDirty = true;
    }
    if (c.gamesWatch.active() && !c.gamesWatch.watchesFolderAtPath()) c.gamesWatch.close();  // replaced
    if (!c.gamesWatch.active() || c.gamesWatch.takeChanged()) c.topDirty = true;
    if (c.topDirty && refreshTopLevel(c, gamesDir)) changed = true;

    pollGameFolders(c);
    for (auto& [name, f] : c.folders) {
        if (!f->dirty) continue;
        if (stop.stop_requested()) {
            c.valid = false;  // the folders listed so far are kept; the value is worked out again
            return kFnvOffset;
        }
        // A folder being written is neither watched nor listed: an open watch
        // would hold back its removal when the write is undone. It stays
        // dirty and is looked at again once the write has ended.
        if (isFolderBeingWritten(f->path)) {
            f->watch.close();
            continue;
        }
        f->dirty = false;
        // Watch before listing so that nothing is missed in between.
        bool watched = f->watch.active();
        if (!watched && !f->empty) {
            f->watch.start(f->path, DirWatchFilter::Names, f->fileId);
            watched = f->watch.active();
        }
        size_t count = 0;
        std::vector<std::string> names = listGameFolderNames(name, f->path, count);
        f->empty = count == 0;
        if (f->empty) {
            f->watch.close();  // an open watch would hold back the deletion of an emptied folder
        } else if (!watched) {
            f->watch.start(f->path, DirWatchFilter::Names, f->fileId);
            if (f->watch.active()) names = listGameFolderNames(name, f->path, count);
        }
        if (names != f->names) {
            f->names = std::move(names);
            changed = true;
        }
    }
    if (changed) {
        c.gamesSorted = c.topNames;
        for (auto& [name, f] : c.folders)
            c.gamesSorted.insert(c.gamesSorted.end(), f->names.begin(), f->names.end());
        std::sort(c.gamesSorted.begin(), c.gamesSorted.end());
    }

    for (auto& g : c.custom)
        if (refreshGroup(*g)) changed = true;
    if (refreshGroup(c.apps)) changed = true;

    if (changed) {
        uint64_t h = kFnvOffset;
        foldSorted(h, c.gamesSorted);
        for (auto& g : c.custom) foldSorted(h, g->sorted);
        foldSorted(h, c.apps.sorted);
        c.value = h;
        c.valid = true;
    }
    return c.value;
}

void closeGamesDirWatchOn(const std::string& folderPath) {
    std::lock_guard<SlimMutex> lock(g_signatureMutex);
    for (auto& [name, f] : g_signature.folders) {
        if (!isSameFolderPathText(f->path, folderPath)) continue;
        f->watch.close();
        f->dirty = true;
    }
}

}  // namespace ql
