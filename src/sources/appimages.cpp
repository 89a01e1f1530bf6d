// AppImages.
//   --- Names ---
//   --- Apps folder scan ---
//   --- Import ---
//   --- Home search ---
#include "sources/appimages.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "sources/exe_heuristics.h"
#include "sources/scan_keys.h"
#include "sources/steam_dirs.h"

namespace ql {

namespace {

std::filesystem::path u8path(const std::string& s) { return std::filesystem::path(utf8ToWide(s)); }

std::string fileNameOf(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string weaklyCanonicalText(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(u8path(path), ec);
    if (ec || p.empty()) return path;
    return wideToUtf8(p.wstring());
}

// Searched for in a lower-cased name, so each marker must be in lower case itself. The version
// markers include the dot: "-v2." cuts a name, "-v2" alone does not.
const char* const cutMarkers[] = {"-v0.",    "-v1.",     "-v2.",   "-v3.",     "-v4.",      "-v5.",
                                   "-linux",  "_linux",   "-x86_64", "_x86_64", "-x64",      "_x64",
                                   "-amd64",  "_amd64",   "-appimage", "_appimage", "-qt", "-continuous"};

}  // namespace

// --- Names ---

bool isAppImageFile(const std::string& path) {
    std::string name = fileNameOf(path);
    size_t dot = name.rfind('.');
    // A name that only starts with a dot (".AppImage") has no extension.
    return dot != std::string::npos && dot > 0 && asciiLower(name.substr(dot)) == ".appimage";
}

// Drops the extension, then cuts at the earliest marker and gives the rest to prettifyTitle. For
// "Foo-v1.2-x86_64.AppImage" the stem is "Foo-v1.2-x86_64"; "-v1." is found at 3 and "-x86_64" at
// 8, so the cut is 3 and "Foo" remains.
std::string prettifyAppImageTitle(const std::string& name) {
    size_t dot = name.rfind('.');
    std::string stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
    std::string lower = asciiLower(stem);
    size_t cut = stem.size();
    for (const char* marker : cutMarkers) {
        size_t at = lower.find(marker);
        // A marker at index 0 or 1 is ignored, so a cut leaves at least two characters of the
        // name.
        if (at != std::string::npos && at >= 2 && at < cut) cut = at;
    }
    std::string head = stem.substr(0, cut);
    return prettifyTitle(head.empty() ? stem : head);
}

// --- Apps folder scan ---

namespace {

// Entries of the Apps folder, and AppImages imported where they lie.
bool isAppsFolderEntry(const GameEntry& e) { return e.isAppImage && e.hostInstallDir.empty(); }
// For an imported AppImage hostInstallDir holds the path of the file itself, not of a folder. An
// empty value is what marks an entry as belonging to Apps.
bool isImportedAppImage(const GameEntry& e) { return e.isAppImage && !e.hostInstallDir.empty(); }

// One AppImage found in Apps. The key is the file name for a file lying directly in Apps, with
// folderRel ".", and the folder name for one in a subfolder; the id and title are made from it.
struct AppItem {
    std::string key;
    std::string folderRel;
    std::string exeRel;
    std::string holder;  // folder that holds the AppImage file
};

// Looks at Apps and one level below. A subfolder gives at most one item, the first AppImage in
// listing order, so others beside it are not listed. After a stop request the list may be
// incomplete, and the caller must not match against it.
std::vector<AppItem> listAppItems(const std::string& appsDir, const std::stop_token& stop) {
    std::vector<AppItem> items;
    std::vector<FsEntry> top;
    listDirNoFollow(appsDir, top);
    std::vector<FsEntry> inner;
    for (const FsEntry& e : top) {
        if (stop.stop_requested()) break;
        if (e.name.empty() || e.name[0] == '.') continue;
        if (isFileEntryFollow(e)) {
            if (isAppImageFile(e.name)) items.push_back({e.name, ".", e.name, appsDir});
        } else if (isDirEntryFollow(e)) {
            inner.clear();
            listDirNoFollow(e.path, inner);
            for (const FsEntry& f : inner) {
                if (isFileEntryFollow(f) && isAppImageFile(f.name)) {
                    items.push_back({e.name, e.name, f.name, e.path});
                    break;
                }
            }
        }
    }
    return items;
}

}  // namespace

ScanResult scanAppsFolder(const std::string& root, std::vector<GameEntry>& games, const std::stop_token& stop) {
    ScanResult result;
    if (stop.stop_requested()) return result;
    std::string appsDir = steamJoin(root, "Apps");
    std::error_code ec;
    std::filesystem::create_directories(u8path(appsDir), ec);

    // Entries from Apps start as missing and lose the mark only when the matching below finds
    // them. Imported ones lie elsewhere, so their own path is tested here. If Apps is not a
    // folder, the early return leaves the former marked as missing.
    for (GameEntry& e : games) {
        if (!e.isAppImage) continue;
        e.missing = e.hostInstallDir.empty() || !pathExistsFollow(e.hostInstallDir);
    }
    if (!isDirectoryFollow(appsDir)) return result;

    const std::vector<AppItem> items = listAppItems(appsDir, stop);
    if (stop.stop_requested()) return result;
    // Only Apps entries take part, so an imported AppImage of the same name is not taken over.
    ScanKeyMatcher matcher(games, isAppsFolderEntry);
    for (const AppItem& item : items) {
        GameEntry probe;
        probe.isAppImage = true;
        probe.folderRel = item.folderRel;
        probe.exeRel = item.exeRel;
        probe.title = prettifyAppImageTitle(item.key);
        // The callbacks below get positions, so each item is added once and in the order of the
        // list; skipping one would make items[i] refer to another file.
        matcher.addItem(probe, "app_" + makeSlug(item.key));
    }
    matcher.apply(
        result,
        [&](size_t i, GameEntry& e) {
            const AppItem& item = items[i];
            e.isAppImage = true;
            e.missing = false;
            e.folderRel = item.folderRel;
            e.exeRel = item.exeRel;
            e.candidateExes = {item.exeRel};
            // Runtime and cover are filled only when empty, and the title is left alone, so values
            // already set on the entry survive a rescan.
            if (e.protonId.empty()) e.protonId = "native";
            if (e.coverRel.empty()) e.coverRel = findAutoCoverRel(root, e.id, item.holder, "Apps", item.folderRel);
            ++result.updated;
        },
        [&](size_t i, const std::string& id) {
            const AppItem& item = items[i];
            GameEntry n;
            // The matcher's id can differ from the slug offered above when another entry holds
            // that one, so the cover lookup uses this id too.
            n.id = id;
            n.title = prettifyAppImageTitle(item.key);
            n.isAppImage = true;
            n.folderRel = item.folderRel;
            n.exeRel = item.exeRel;
            n.candidateExes = {item.exeRel};
            n.protonId = "native";
            n.genre = "App / Emulator";
            n.coverRel = findAutoCoverRel(root, n.id, item.holder, "Apps", item.folderRel);
            return n;
        });
    return result;
}

// --- Import ---

bool importAppImage(const std::string& sourcePath, const std::string& title, bool copyIntoApps,
                    const std::string& root, std::vector<GameEntry>& games, std::string& error) {
    std::string path = sourcePath;
    // Only the ~ is replaced: "~/a.AppImage" with the home "/home/u" gives "/home/u/a.AppImage".
    // Without a known home the path stays as typed.
    if (!path.empty() && path[0] == '~') {
        std::string home = getUserHomeDir();
        if (!home.empty()) path = home + path.substr(1);
    }
    if (!pathExistsFollow(path) || isDirectoryFollow(path)) {
        error = "Selected AppImage file does not exist: " + path;
        return false;
    }
    std::string fileName = fileNameOf(path);
    std::string entryTitle = title.empty() ? prettifyAppImageTitle(fileName) : title;

    if (copyIntoApps) {
        std::string appsDir = steamJoin(root, "Apps");
        std::error_code ec;
        std::filesystem::create_directories(u8path(appsDir), ec);
        std::string target = steamJoin(appsDir, fileName);
        // The same file reached another way (link, letter case) is not copied onto itself.
        if (!isSamePathIdentity(path, target)) {
            if (!copyFileReplacing(path, target)) {
                error = "Failed to copy AppImage into Apps/ folder.";
                return false;
            }
        }
        // The file must be in place before this runs: the scan adds its entry or finds a missing
        // one again. It also renews the missing marks of the other AppImages.
        scanAppsFolder(root, games);
        // The entry of this file: found by its key, not by an id other names share.
        GameEntry probe;
        // These must be the values listAppItems gives a file directly in Apps, or the key would
        // not match the scanned entry.
        probe.isAppImage = true;
        probe.folderRel = ".";
        probe.exeRel = fileName;
        const std::string key = foldScanKey(scanKeyOf(probe));
        for (GameEntry& e : games) {
            if (isAppsFolderEntry(e) && foldScanKey(scanKeyOf(e)) == key) {
                // The scan names a new entry after its file, so a title given by the caller is put
                // in here.
                if (!title.empty()) e.title = title;
                return true;
            }
        }
        // Copied, but the Apps scan does not take it (not an .AppImage name):
        // no entry was added, so this is not a success.
        error = "Copied " + fileName + " into Apps/, but it is not an AppImage, so no entry was added.";
        return false;
    }

    // Unlike the Apps scan, this sets the title and runtime even when the entry already has them.
    // Path and file name are set too, since the entry may have been found under another spelling
    // or in another folder. Cover and genre stay as they are.
    auto refresh = [&](GameEntry& e) {
        e.title = entryTitle;
        e.hostInstallDir = path;
        e.exeRel = fileName;
        e.folderRel = ".";
        e.protonId = "native";
        e.missing = false;
    };
    // The same file (reached through a link or in other letter case) first.
    for (GameEntry& e : games) {
        if (isImportedAppImage(e) && isSamePathIdentity(e.hostInstallDir, path)) {
            refresh(e);
            return true;
        }
    }
    // Then the id rule every scan follows: a missing entry of the same file
    // name found again, else a new entry with an id no other entry holds.
    GameEntry probe;
    probe.isAppImage = true;
    probe.hostInstallDir = path;
    probe.title = entryTitle;
    // Only imported entries take part, so a copy of the file in Apps keeps its own entry.
    ScanKeyMatcher matcher(games, isImportedAppImage);
    matcher.addItem(probe, "app_" + makeSlug(entryTitle));
    ScanResult ignored;
    matcher.apply(
        ignored, [&](size_t, GameEntry& e) { refresh(e); },
        [&](size_t, const std::string& id) {
            GameEntry n;
            n.id = id;
            n.title = entryTitle;
            n.isAppImage = true;
            n.hostInstallDir = path;
            n.folderRel = ".";
            n.exeRel = fileName;
            n.candidateExes = {fileName};
            n.protonId = "native";
            n.genre = "App / Emulator";
            return n;
        });
    return true;
}

// --- Home search ---

namespace {

struct SearchRoot {
    const char* rel;
    const char* label;
    int maxDepth;
};

// The order matters for a file reachable from two of these folders: it is listed once, with the
// label of the first. Downloads and Desktop have the smallest depth limit.
const SearchRoot kSearchRoots[] = {
    {".share", "~/.share", 3},          {".local\\share", "~/.local/share", 3},
    {"Applications", "~/Applications", 2}, {"AppImages", "~/AppImages", 2},
    {"Emulators", "~/Emulators", 2},    {"Downloads", "~/Downloads", 1},
    {"Desktop", "~/Desktop", 1},
};

constexpr size_t kMaxDiscovered = 60;

// Compares the whole name without regard to case: "Steam" is skipped with all below it,
// "SteamLibrary" is not.
bool isPrunedFolder(const std::string& name) {
    static const char* const kPruned[] = {"steam", "trash", "icons", "fonts", "flatpak", "lutris"};
    std::string lower = asciiLower(name);
    for (const char* p : kPruned) {
        if (lower == p) return true;
    }
    return false;
}

}  // namespace

std::vector<DiscoveredAppImage> discoverHostAppImages(const std::string& home) {
    std::vector<DiscoveredAppImage> list;
    if (home.empty()) return list;
    std::unordered_set<std::string> taken;
    for (const SearchRoot& sr : kSearchRoots) {
        std::string dir = steamJoin(home, sr.rel);
        if (!isDirectoryFollow(dir)) continue;
        WalkOptions opts;
        opts.maxDepth = sr.maxDepth;
        walkTreeNoFollow(dir, opts, [&](const FsEntry& e) {
            if (e.kind == FsEntryKind::Dir) {
                return isPrunedFolder(e.name) ? WalkAction::SkipDir : WalkAction::Continue;
            }
            if (!isAppImageFile(e.name) || !isFileEntryFollow(e)) return WalkAction::Continue;
            // One file reached through a link or another letter case counts once.
            std::string key = pathIdentityKey(e.path);
            // Without an identity the path itself serves as the key; an empty key would make all
            // such files look like duplicates of the first.
            if (key.empty()) key = e.path;
            if (!taken.insert(key).second) return WalkAction::Continue;
            list.push_back({prettifyAppImageTitle(e.name), weaklyCanonicalText(e.path), sr.label});
            return list.size() >= kMaxDiscovered ? WalkAction::Stop : WalkAction::Continue;
        });
    }
    // Case is ignored, so "alpha" comes before "Beta"; by plain bytes, capitals would come first.
    std::sort(list.begin(), list.end(), [](const DiscoveredAppImage& a, const DiscoveredAppImage& b) {
        return asciiLower(a.title) < asciiLower(b.title);
    });
    return list;
}

std::vector<DiscoveredAppImage> discoverHostAppImages() {
    return discoverHostAppImages(getEffectiveLinuxOrHostHome());
}

// Returns the first of these folders that exists, else the home itself, so the result is empty
// only for an empty home.
std::string findDefaultAppImageStartDir(const std::string& home) {
    if (home.empty()) return "";
    static const char* const kStartDirs[] = {".share", ".local\\share", "Applications", "AppImages",
                                             "Emulators"};
    for (const char* rel : kStartDirs) {
        std::string dir = steamJoin(home, rel);
        if (isDirectoryFollow(dir)) return dir;
    }
    return home;
}

std::string findDefaultAppImageStartDir() {
    return findDefaultAppImageStartDir(getEffectiveLinuxOrHostHome());
}

}  // namespace ql
