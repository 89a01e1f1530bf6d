// Save folder resolution and the two read-only listings (files, snapshots).
#include <algorithm>
#include <utility>

#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "sources/scanner.h"
#include "tools/saves.h"
#include "tools/tools_fs.h"

namespace ql {

using namespace tools_detail;

namespace {

// The limit stops the walk before sorting, so a larger folder yields 200 entries in date order,
// not its 200 newest. Counts taken from the list end at 200 too, while copies walk the tree
// themselves and are not limited by it.
constexpr size_t kMaxSaveFiles = 200;

// Save folder names tried inside a game's own folder, in this order.
const char* const localSaveDirs[] = {
    "userfiles", "UserFiles", "Userfiles", "saves",      "Saves",     "save",
    "Save",      "savedata",  "SaveData",  "SavedGames", "savegames", "SaveGames",
    "profiles",  "Profiles",  "userdata",  "UserData",
};

// Case-sensitive, so the text searched must be lower-cased first and the needles written in lower
// case.
bool contains(const std::string& hay, const char* needle) {
    return hay.find(needle) != std::string::npos;
}

}  // namespace

SaveSearchFolders SaveSearchFolders::fromSystem() {
    SaveSearchFolders f;
    f.documentsDir = getUserDocumentsDir();
    f.homeDir = getUserHomeDir();
    return f;
}

std::string gamePrefixFolder(const std::string& root, const std::string& gameId) {
    return joinPathText(joinPathText(root, "Prefixes"), idPathComponent(gameId));
}

ResolvedSaveDir resolveGameSaveDir(const GameEntry& entry, const std::string& root,
                                   const LauncherConfig& config) {
    return resolveGameSaveDir(entry, root, config, SaveSearchFolders::fromSystem());
}

// After the user's override, the first folder that exists wins: the game's own folder, then the
// base folders, then the portable slot. The answer depends on the disk at the time of the call, so
// a folder created later can change it.
ResolvedSaveDir resolveGameSaveDir(const GameEntry& entry, const std::string& root,
                                   const LauncherConfig& config,
                                   const SaveSearchFolders& folders) {
    ResolvedSaveDir out;

    // 1. The user's own choice decides alone.
    if (!entry.savePathOverride.empty()) {
        // An absolute override is used as it stands, while a relative one such as MySaves/slot
        // becomes root/MySaves/slot. The path is returned even when it does not exist, so a
        // missing custom folder never falls through to the search below.
        out.path = isAbsoluteSetting(entry.savePathOverride)
                       ? entry.savePathOverride
                       : joinPathText(root, entry.savePathOverride);
        out.exists = isDirectoryFollow(out.path);
        out.isCustom = true;
        out.label = "Custom Save Folder";
        return out;
    }

    // 2. A save folder inside the game's own folder. An entry without a
    // folder of its own would otherwise search the whole games folder.
    std::string gameDir;
    // hostInstallDir takes precedence; folderRel is joined below the games folder only without it.
    // With neither set, gameDir stays empty and this step is skipped.
    if (!entry.hostInstallDir.empty())
        gameDir = entry.hostInstallDir;
    else if (!entry.folderRel.empty())
        gameDir = joinPathText(joinPathText(root, config.gamesFolderRel), entry.folderRel);
    if (!gameDir.empty() && entry.folderRel != "." && isDirectoryFollow(gameDir)) {
        // The case variants matter on case-sensitive file systems. Elsewhere the first spelling
        // already matches, so a folder shown as SaveGames is reported as savegames in path and
        // label.
        for (const char* name : localSaveDirs) {
            std::string candidate = joinPathText(gameDir, name);
            if (isDirectoryFollow(candidate)) {
                out.path = candidate;
                out.exists = true;
                out.label = std::string("Game Folder (") + name + ")";
                return out;
            }
        }
    }

    const std::string idPart = idPathComponent(entry.id);

    // 3. Base folders.
    std::vector<std::pair<std::string, std::string>> bases;
    // An unknown documents or home folder is an empty string and adds no base, so no path relative
    // to the working directory is ever tried.
    if (!folders.documentsDir.empty()) {
        bases.emplace_back(folders.documentsDir, "Documents");
        bases.emplace_back(joinPathText(folders.documentsDir, "My Games"), "Documents/My Games");
    }
    if (!folders.homeDir.empty())
        bases.emplace_back(joinPathText(folders.homeDir, "Saved Games"), "Saved Games");
    std::string prefixDocs = gamePrefixFolder(root, entry.id);
    for (const char* part : {"pfx", "drive_c", "users", "steamuser", "Documents"})
        prefixDocs = joinPathText(prefixDocs, part);
    // This is the Windows documents folder inside a Proton prefix,
    // root/Prefixes/<id>/pfx/drive_c/users/steamuser/Documents. It comes last, so a match in the
    // host's own folders wins.
    if (isDirectoryFollow(prefixDocs)) {
        bases.emplace_back(prefixDocs, "Proton Prefix Documents");
        bases.emplace_back(joinPathText(prefixDocs, "My Games"), "Proton Prefix My Games");
    }

    // 4. Names to look for. A title that is not one plain name (empty,
    // "..", holding a separator or ':') is never used as a folder name.
    std::string key = asciiLower(entry.title + " " + entry.folderRel);
    // The tests are independent and the title goes last. Title "GTA III" with folder "re3" gives
    // the key "gta iii re3", which adds "GTA3 User Files" once, and then "GTA III" itself.
    std::vector<std::string> names;
    if (contains(key, "vice city") || contains(key, "revc")) names.push_back("GTA Vice City User Files");
    if (contains(key, "san andreas")) names.push_back("GTA San Andreas User Files");
    if (contains(key, "gta 3") || contains(key, "gta iii") || contains(key, "re3"))
        names.push_back("GTA3 User Files");
    // A title such as "Quest: Part 2" is left out because of its colon, so for that game only the
    // fixed names above can match.
    if (isPlainPathComponent(entry.title)) names.push_back(entry.title);

    // 5. Bases outside, names inside.
    for (const auto& [base, baseLabel] : bases) {
        // A missing base, often a My Games folder, is skipped without trying its names. Because
        // the bases are the outer loop, a title match in Documents beats a fixed name found in
        // Saved Games.
        if (!isDirectoryFollow(base)) continue;
        for (const std::string& name : names) {
            std::string candidate = joinPathText(base, name);
            if (isDirectoryFollow(candidate)) {
                out.path = candidate;
                out.exists = true;
                out.label = baseLabel + " (" + name + ")";
                return out;
            }
        }
    }

    // 6. The portable slot (created by the tools that write into it).
    out.path = joinPathText(joinPathText(root, "Saves"), idPart);
    // May be false, yet path is filled in, so import and pull can create the slot while backup and
    // push find no files in it.
    out.exists = isDirectoryFollow(out.path);
    out.label = "Portable Lumaro Save Slot";
    return out;
}

std::vector<SaveFileInfo> listSaveFiles(const std::string& folder) {
    std::vector<SaveFileInfo> files;
    // A missing folder and an empty one give the same empty list; callers that must tell them
    // apart test the folder themselves.
    if (folder.empty() || !isDirectoryFollow(folder)) return files;
    WalkOptions opts;
    opts.includeLinks = false;  // linked files and folders are not part of the saves
    walkTreeNoFollow(folder, opts, [&](const FsEntry& e) {
        // Folders produce no entry of their own, but the walk goes on into them, so nested saves
        // are listed with their relative path.
        if (e.kind != FsEntryKind::File) return WalkAction::Continue;
        SaveFileInfo info;
        info.name = e.name;
        info.relPath = toForwardSlashes(e.relPath);
        info.sizeBytes = e.size;
        info.modifiedEpoch = e.mtimeEpoch;
        files.push_back(std::move(info));
        return files.size() >= kMaxSaveFiles ? WalkAction::Stop : WalkAction::Continue;
    });
    // Files with equal times keep the order of the walk. An unknown time is 0 and so sorts behind
    // files with a later one.
    std::stable_sort(files.begin(), files.end(), [](const SaveFileInfo& a, const SaveFileInfo& b) {
        return a.modifiedEpoch > b.modifiedEpoch;
    });
    return files;
}

std::vector<SaveBackupInfo> listSaveBackups(const std::string& root, const std::string& gameId) {
    std::vector<SaveBackupInfo> out;
    std::string dir = joinPathText(joinPathText(joinPathText(root, "Saves"), "Backups"), idPathComponent(gameId));
    std::vector<FsEntry> entries;
    // A game without backups and a folder that cannot be read both give an empty list.
    if (!isDirectoryFollow(dir) || !listDirNoFollow(dir, entries)) return out;
    for (const FsEntry& e : entries) {
        // A link to a folder is listed as a snapshot too; the walk below leaves out only links
        // found inside it.
        const bool isDir = e.kind == FsEntryKind::Dir || (e.kind == FsEntryKind::Link && e.linkToDir);
        if (!isDir) continue;
        SaveBackupInfo info;
        info.name = e.name;
        info.path = e.path;
        WalkOptions opts;
        opts.includeLinks = false;
        // Unlike listSaveFiles this walk has no limit, so a snapshot of 350 files reports 350 and
        // its full size.
        walkTreeNoFollow(e.path, opts, [&](const FsEntry& f) {
            if (f.kind == FsEntryKind::File) {
                ++info.fileCount;
                info.totalBytes += f.size;
            }
            return WalkAction::Continue;
        });
        out.push_back(std::move(info));
    }
    // Comparing names as text is enough: for a stamp S the order is S_03, S_02, S, since a longer
    // name sorts above its own prefix. Names within one folder are distinct, so no tie rule is
    // needed.
    std::sort(out.begin(), out.end(),
              [](const SaveBackupInfo& a, const SaveBackupInfo& b) { return a.name > b.name; });
    return out;
}

}  // namespace ql
