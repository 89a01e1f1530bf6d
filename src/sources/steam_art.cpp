// Steam art cache lookup: account grid images first, then the library cache's
// fixed names, then a scored walk of the app's own cache folder.
#include "sources/steam_art.h"

#include <filesystem>
#include <system_error>

#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "sources/scanner.h"
#include "sources/steam_dirs.h"

namespace ql {

namespace {

constexpr uint64_t kMinImageBytes = 1024;

uint64_t fileSizeOf(const FsEntry& e);

// Exists (any type) and is larger than 1024 bytes.
bool isUsableImage(const std::string& path) {
    std::error_code ec;
    // Converted to wide text first, because on Windows a path built from a narrow string is read
    // in the system code page and non-ASCII UTF-8 names would be misread.
    std::filesystem::path p(utf8ToWide(path));
    uint64_t size = std::filesystem::file_size(p, ec);
    // The error is tested first: on failure file_size returns the largest possible value, which
    // would pass the size test.
    return !ec && size > kMinImageBytes;
}

// The same test answered from the folder's listing.
bool isUsableImageIn(SteamArtIndex& index, const std::string& dir, const std::string& name) {
    const FsEntry* e = index.find(dir, name);
    // Links pass this test on purpose; fileSizeOf then measures what they point to.
    if (!e || e->kind == FsEntryKind::Dir || e->kind == FsEntryKind::None) return false;
    return fileSizeOf(*e) > kMinImageBytes;
}

// First usable grid image id + suffix + ext over the root's accounts.
std::string findInAccountGrids(SteamArtIndex& index, const std::string& root, const std::string& id,
                               const char* suffix) {
    static const char* const kExts[] = {".png", ".jpg", ".jpeg"};
    std::string userdata = steamUserdataDir(root);
    if (!index.listed(userdata)) return "";
    // The loop holds a reference into the index while listed(grid) adds more folders to it. That
    // works because an unordered_map keeps its elements in place when it grows.
    for (const FsEntry& acc : index.entries(userdata)) {
        if (!isDirEntryFollow(acc)) continue;
        std::string grid = steamAccountGridDir(acc.path);
        if (!index.listed(grid)) continue;
        for (const char* ext : kExts) {
            // Account order outranks extension order: with id 440 and suffix "p", a 440p.jpeg of
            // the first account wins over a 440p.png of the second.
            std::string name = id + suffix + ext;
            if (isUsableImageIn(index, grid, name)) return steamJoin(grid, name);
        }
    }
    return "";
}

// Names are id + a fixed part; "\\" in the part means the per-app folder.
std::string firstUsable(SteamArtIndex& index, const std::string& cache, const std::string& id,
                        std::initializer_list<const char*> names) {
    // The order of the names is the order of preference, since the first usable one is returned.
    for (const char* n : names) {
        std::string name = id + n;
        if (n[0] == '\\') {
            const FsEntry* appDir = index.find(cache, id);
            if (!appDir || appDir->kind == FsEntryKind::File) continue;
            std::string p = steamJoin(cache, name);
            if (isUsableImage(p)) return p;
        } else if (isUsableImageIn(index, cache, name)) {
            return steamJoin(cache, name);
        }
    }
    return "";
}

uint64_t fileSizeOf(const FsEntry& e) {
    // A plain file's size comes from the listing at no cost. Other kinds are queried through their
    // path, and a failed query gives 0, which fails the minimum size test of the callers.
    if (e.kind == FsEntryKind::File) return e.size;
    std::error_code ec;
    uint64_t size = std::filesystem::file_size(std::filesystem::path(utf8ToWide(e.path)), ec);
    return ec ? 0 : size;
}

std::string lowerExtension(const std::string& name) {
    // The result keeps its dot, so "Cover.JPG" gives ".jpg"; a name without a dot gives an empty
    // string.
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : asciiLower(name.substr(dot));
}

// Names and sizes only: linked files count like files, linked folders are
// still never entered.
WalkOptions artWalkOptions() {
    WalkOptions o;
    o.detectFileLinks = false;
    return o;
}

// Expects a lower-case name and returns -1 for art that is no cover. The specific names are tested
// before the general ones, because "library_capsule" also contains "capsule". For example,
// "library_600x900_2x.jpg" scores 100 + 5 = 105, "header.jpg" scores 40 and an unknown image name
// 10.
int coverScore(const std::string& lowerName) {
    auto has = [&](const char* s) { return lowerName.find(s) != std::string::npos; };
    if (has("logo") || has("icon") || has("hero")) return -1;
    int score = 10;
    if (has("library_600x900")) score = 100;
    else if (has("library_capsule")) score = 90;
    else if (has("capsule")) score = 60;
    else if (has("header")) score = 40;
    if (has("_2x")) score += 5;
    return score;
}

// Best-scored cover in the app's own cache folder (any depth, links not entered).
std::string bestCoverInAppCache(const std::string& appCache) {
    std::string best;
    int bestScore = -1;
    walkTreeNoFollow(appCache, artWalkOptions(), [&](const FsEntry& e) {
        if (!isFileEntryFollow(e)) return WalkAction::Continue;
        std::string ext = lowerExtension(e.name);
        if (ext != ".jpg" && ext != ".png" && ext != ".jpeg") return WalkAction::Continue;
        if (fileSizeOf(e) <= kMinImageBytes) return WalkAction::Continue;
        int score = coverScore(asciiLower(e.name));
        // Scores of -1 never beat the starting value, so a folder holding only logos, icons and
        // heroes gives an empty path. The strict comparison keeps the first file met when scores
        // are equal.
        if (score > bestScore) {
            best = e.path;
            bestScore = score;
        }
        return WalkAction::Continue;
    });
    return best;
}

// Takes the first match in walk order and stops there, without scoring. The name has to contain
// "library_hero" but not "blur", which leaves out blurred variants; the extension is not tested.
std::string firstHeroInAppCache(const std::string& appCache) {
    std::string found;
    walkTreeNoFollow(appCache, artWalkOptions(), [&](const FsEntry& e) {
        if (!isFileEntryFollow(e)) return WalkAction::Continue;
        std::string name = asciiLower(e.name);
        if (name.find("library_hero") == std::string::npos || name.find("blur") != std::string::npos)
            return WalkAction::Continue;
        if (fileSizeOf(e) <= kMinImageBytes) return WalkAction::Continue;
        found = e.path;
        return WalkAction::Stop;
    });
    return found;
}

}  // namespace

// Each root is searched in full before the next: account grids, then the fixed cache names, then
// the scored walk, and last the header image. A weaker match in an early root therefore wins over
// a better one in a later root.
std::string findLocalSteamCoverCache(const std::vector<std::string>& roots, int32_t appId,
                                     SteamArtIndex* index) {
    SteamArtIndex local;
    SteamArtIndex& idx = index ? *index : local;
    std::string id = std::to_string(appId);
    for (const std::string& root : roots) {
        std::string p = findInAccountGrids(idx, root, id, "p");
        if (!p.empty()) return p;
        std::string cache = steamLibraryCacheDir(root);
        // Comes after the grid lookup, so a root without a library cache can still supply an
        // account's own image.
        if (!idx.listed(cache)) continue;
        p = firstUsable(idx, cache, id,
                        {"_library_600x900_2x.jpg", "_library_600x900.jpg", "_library_capsule_2x.jpg",
                         "_library_capsule.jpg", "\\library_600x900_2x.jpg", "\\library_600x900.jpg",
                         "\\library_capsule_2x.jpg", "\\library_capsule.jpg"});
        if (!p.empty()) return p;
        const FsEntry* appDir = idx.find(cache, id);
        if (appDir && isDirEntryFollow(*appDir)) {
            p = bestCoverInAppCache(steamJoin(cache, id));
            if (!p.empty()) return p;
        }
        // The walk covers only the app's own folder, so a header stored beside it, such as
        // 440_header.jpg, is found here.
        p = firstUsable(idx, cache, id, {"_header.jpg", "\\header.jpg"});
        if (!p.empty()) return p;
    }
    return "";
}

// Follows the same root order as the cover search but has no header fallback. The plain hero name
// is tried before its "_2x" form, the reverse of the order used for covers.
std::string findLocalSteamHeroCache(const std::vector<std::string>& roots, int32_t appId,
                                    SteamArtIndex* index) {
    SteamArtIndex local;
    SteamArtIndex& idx = index ? *index : local;
    std::string id = std::to_string(appId);
    for (const std::string& root : roots) {
        std::string p = findInAccountGrids(idx, root, id, "_hero");
        if (!p.empty()) return p;
        std::string cache = steamLibraryCacheDir(root);
        if (!idx.listed(cache)) continue;
        p = firstUsable(idx, cache, id,
                        {"_library_hero.jpg", "\\library_hero.jpg", "_library_hero_2x.jpg",
                         "\\library_hero_2x.jpg"});
        if (!p.empty()) return p;
        const FsEntry* appDir = idx.find(cache, id);
        if (appDir && isDirEntryFollow(*appDir)) {
            p = firstHeroInAppCache(steamJoin(cache, id));
            if (!p.empty()) return p;
        }
    }
    return "";
}

// --- Index ---

SteamArtIndex::Folder& SteamArtIndex::folder(const std::string& dir) {
    // Lists a folder on the first request and answers later ones from memory. A stored listing is
    // not changed afterwards, so references and pointers handed out by entries() and find() stay
    // valid as long as the index does.
    auto it = folders_.find(dir);
    if (it != folders_.end()) return it->second;
    Folder& f = folders_[dir];
    // A failed listing is stored too, so a missing folder is tried once per index and not once per
    // app.
    f.listed = listDirNoFollow(dir, f.entries, false);
    // Keyed by ASCII lower case; when two names differ only in case, emplace keeps the first one
    // listed.
    for (size_t i = 0; i < f.entries.size(); ++i) f.byLowerName.emplace(asciiLower(f.entries[i].name), i);
    return f;
}

bool SteamArtIndex::listed(const std::string& dir) { return folder(dir).listed; }

const std::vector<FsEntry>& SteamArtIndex::entries(const std::string& dir) { return folder(dir).entries; }

const FsEntry* SteamArtIndex::find(const std::string& dir, const std::string& name) {
    Folder& f = folder(dir);
    auto it = f.byLowerName.find(asciiLower(name));
    return it == f.byLowerName.end() ? nullptr : &f.entries[it->second];
}

}  // namespace ql
