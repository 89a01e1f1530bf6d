#include "sources/games_signature.h"

#include <algorithm>
#include <vector>

#include "platform/fs_nofollow.h"
#include "sources/exe_heuristics.h"
#include "sources/scanner.h"

namespace ql {

namespace {

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;
constexpr size_t kGameFolderPeek = 65;

void foldGroup(uint64_t& h, std::vector<std::string>& group) {
    std::sort(group.begin(), group.end());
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

// name + "/" + file for the watched files among the first entries of a game folder.
void addGameFolderNames(const FsEntry& folder, std::vector<std::string>& group) {
    std::vector<FsEntry> inner;
    listDirNoFollow(folder.path, inner);
    size_t n = std::min(inner.size(), kGameFolderPeek);
    for (size_t i = 0; i < n; ++i) {
        const FsEntry& f = inner[i];
        bool regular = f.kind == FsEntryKind::File ||
                       (f.kind == FsEntryKind::Link && !f.linkToDir && pathExistsFollow(f.path) &&
                        !isDirectoryFollow(f.path));
        if (regular && isWatchedFileName(f.name)) group.push_back(folder.name + "/" + f.name);
    }
}

}  // namespace

uint64_t computeGamesDirSignature(const std::string& root, const LauncherConfig& config) {
    uint64_t h = kFnvOffset;
    std::string gamesDir = joinPathText(root, config.gamesFolderRel);
    if (!isDirectoryFollow(gamesDir)) return h;

    std::vector<std::string> group;
    std::vector<FsEntry> entries;
    listDirNoFollow(gamesDir, entries);
    for (const FsEntry& e : entries) {
        if (isHiddenName(e.name)) continue;
        group.push_back(e.name);
        if (isDirFollowingLink(e)) addGameFolderNames(e, group);
    }
    foldGroup(h, group);

    for (const std::string& dir : config.customGamesDirs) {
        if (dir.empty() || !isDirectoryFollow(dir)) continue;
        group.clear();
        entries.clear();
        listDirNoFollow(dir, entries);
        for (const FsEntry& e : entries)
            if (!isHiddenName(e.name)) group.push_back("cdir:" + dir + "/" + e.name);
        foldGroup(h, group);
    }

    std::string apps = joinPathText(root, "Apps");
    if (isDirectoryFollow(apps)) {
        group.clear();
        entries.clear();
        listDirNoFollow(apps, entries);
        for (const FsEntry& e : entries)
            if (!isHiddenName(e.name)) group.push_back("app:" + e.name);
        foldGroup(h, group);
    }
    return h;
}

}  // namespace ql
