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

// Exists (any type) and is larger than 1024 bytes.
bool isUsableImage(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p(utf8ToWide(path));
    uint64_t size = std::filesystem::file_size(p, ec);
    return !ec && size > kMinImageBytes;
}

// First usable grid image id + suffix + ext over the root's accounts.
std::string findInAccountGrids(const std::string& root, const std::string& id,
                               const char* suffix) {
    static const char* const kExts[] = {".png", ".jpg", ".jpeg"};
    std::string userdata = steamUserdataDir(root);
    if (!isDirectoryFollow(userdata)) return "";
    std::vector<FsEntry> accounts;
    listDirNoFollow(userdata, accounts);
    for (const FsEntry& acc : accounts) {
        if (!isDirEntryFollow(acc)) continue;
        std::string grid = steamAccountGridDir(acc.path);
        if (!isDirectoryFollow(grid)) continue;
        for (const char* ext : kExts) {
            std::string p = steamJoin(grid, id + suffix + ext);
            if (isUsableImage(p)) return p;
        }
    }
    return "";
}

std::string firstUsable(const std::string& dir, const std::string& id,
                        std::initializer_list<const char*> names) {
    for (const char* n : names) {
        std::string p = steamJoin(dir, id + n);
        if (isUsableImage(p)) return p;
    }
    return "";
}

uint64_t fileSizeOf(const FsEntry& e) {
    if (e.kind == FsEntryKind::File) return e.size;
    std::error_code ec;
    uint64_t size = std::filesystem::file_size(std::filesystem::path(utf8ToWide(e.path)), ec);
    return ec ? 0 : size;
}

std::string lowerExtension(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : asciiLower(name.substr(dot));
}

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
    walkTreeNoFollow(appCache, WalkOptions{}, [&](const FsEntry& e) {
        if (!isFileEntryFollow(e)) return WalkAction::Continue;
        std::string ext = lowerExtension(e.name);
        if (ext != ".jpg" && ext != ".png" && ext != ".jpeg") return WalkAction::Continue;
        if (fileSizeOf(e) <= kMinImageBytes) return WalkAction::Continue;
        int score = coverScore(asciiLower(e.name));
        if (score > bestScore) {
            best = e.path;
            bestScore = score;
        }
        return WalkAction::Continue;
    });
    return best;
}

std::string firstHeroInAppCache(const std::string& appCache) {
    std::string found;
    walkTreeNoFollow(appCache, WalkOptions{}, [&](const FsEntry& e) {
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

std::string findLocalSteamCoverCache(const std::vector<std::string>& roots, int32_t appId) {
    std::string id = std::to_string(appId);
    for (const std::string& root : roots) {
        std::string p = findInAccountGrids(root, id, "p");
        if (!p.empty()) return p;
        std::string cache = steamLibraryCacheDir(root);
        if (!isDirectoryFollow(cache)) continue;
        p = firstUsable(cache, id,
                        {"_library_600x900_2x.jpg", "_library_600x900.jpg", "_library_capsule_2x.jpg",
                         "_library_capsule.jpg", "\\library_600x900_2x.jpg", "\\library_600x900.jpg",
                         "\\library_capsule_2x.jpg", "\\library_capsule.jpg"});
        if (!p.empty()) return p;
        std::string appCache = steamJoin(cache, id);
        if (isDirectoryFollow(appCache)) {
            p = bestCoverInAppCache(appCache);
            if (!p.empty()) return p;
        }
        p = firstUsable(cache, id, {"_header.jpg", "\\header.jpg"});
        if (!p.empty()) return p;
    }
    return "";
}

std::string findLocalSteamHeroCache(const std::vector<std::string>& roots, int32_t appId) {
    std::string id = std::to_string(appId);
    for (const std::string& root : roots) {
        std::string p = findInAccountGrids(root, id, "_hero");
        if (!p.empty()) return p;
        std::string cache = steamLibraryCacheDir(root);
        if (!isDirectoryFollow(cache)) continue;
        p = firstUsable(cache, id,
                        {"_library_hero.jpg", "\\library_hero.jpg", "_library_hero_2x.jpg",
                         "\\library_hero_2x.jpg"});
        if (!p.empty()) return p;
        std::string appCache = steamJoin(cache, id);
        if (isDirectoryFollow(appCache)) {
            p = firstHeroInAppCache(appCache);
            if (!p.empty()) return p;
        }
    }
    return "";
}

}  // namespace ql
