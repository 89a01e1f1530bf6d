// Save actions: backup, restore, import, ZIP export, and the sync folder.
//
// Every copy goes through copyDirRecursive (no-follow on both sides,
// overwrites, deletes nothing). A copy in which some file failed is reported as a failure, and
// when the automatic snapshot before an import or pull cannot be made,
// nothing is overwritten.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "library/fs_path.h"
#include "platform/archive.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "sources/import.h"
#include "sources/scanner.h"
#include "tools/saves.h"
#include "tools/tools_fs.h"

namespace fs = std::filesystem;

namespace ql {

using namespace tools_detail;

namespace {

// Copies a folder tree; false with the first problem when the copy failed
// or some file could not be copied.
bool copyTree(const std::string& from, const std::string& to, std::string& error) {
    // Copying a tree into itself could make the walk meet its own output, for example saves into
    // saves/copy. The test also refuses from and to being the same folder, and it runs before
    // anything is written.
    if (isSameOrInside(to, from)) {
        error = "The destination folder " + to + " lies inside " + from + ".";
        return false;
    }
    std::string message;
    bool ok = copyDirRecursive(from, to, message, nullptr);
    // copyDirRecursive can return true and still leave a message about a file it could not copy,
    // so success needs a true result and an empty message. Nothing here rolls back the files
    // copied before a failure.
    if (ok && message.empty()) return true;
    error = message.empty() ? "Copy failed." : message;
    return false;
}

// The error code is dropped: a folder that could not be made shows up when the next create or copy
// inside it fails. A folder that already exists is no error.
void makeDirs(const std::string& dir) {
    std::error_code ec;
    fs::create_directories(pathFromUtf8(dir), ec);
}

bool isSaveArchiveName(const std::string& path) {
    std::string ext = asciiLower(wideToUtf8(pathFromUtf8(path).extension().wstring()));
    return ext == ".zip" || ext == ".7z" || ext == ".tar" || ext == ".gz";
}

// Push, pull and the synced-save count all take their folder from here, so they agree on one path
// per id. Each of them rejects an empty saveSyncDir before calling.
std::string syncFolderOf(const LauncherConfig& config, const std::string& gameId) {
    return joinPathText(joinPathText(config.saveSyncDir, "Lumaro-Saves"), idPathComponent(gameId));
}

// The snapshot taken before saves are overwritten. True when none was
// needed or it was made; backupName names it.
bool snapshotBeforeOverwrite(const std::string& root, const std::string& gameId,
                             const LauncherConfig& config, const std::string& saveFolder,
                             std::string& backupName, std::string& error) {
    // Cleared first, so a true result with an empty name means that no snapshot was needed: the
    // setting is off, or the folder is missing or holds no files. After a false result the caller
    // must stop before it writes.
    backupName.clear();
    if (!config.autoBackupBeforeSaveImport || listSaveFiles(saveFolder).empty()) return true;
    return createSaveBackup(root, gameId, saveFolder, backupName, error);
}

// Extracts into a fresh temporary folder and copies the result from there,
// so no archive entry (a "..", a root, a drive or a link) can land outside
// the target.
bool extractArchiveInto(const std::string& archive, const std::string& target,
                        std::string& error) {
    std::string temp;
    if (!makeFreshTempDir("lumaro_saveimport_", temp, error)) return false;
    // The && keeps the order strict: when extraction fails, copyTree is not reached and target
    // stays untouched. The temporary folder is removed on either outcome.
    bool ok = extractArchiveToDir(archive, temp, error) && copyTree(temp, target, error);
    removeTreeNoFollow(temp);
    return ok;
}

}  // namespace

bool createSaveBackup(const std::string& root, const std::string& gameId,
                      const std::string& saveFolder, std::string& backupName,
                      std::string& error) {
    if (!isDirectoryFollow(saveFolder)) {
        error = "Save directory does not exist yet.";
        return false;
    }
    if (listSaveFiles(saveFolder).empty()) {
        error = "No save files to back up.";
        return false;
    }
    const std::string base =
        joinPathText(joinPathText(joinPathText(root, "Saves"), "Backups"), idPathComponent(gameId));
    // With a custom save folder of root/Saves, the base root/Saves/Backups/<id> would be part of
    // what is copied, so each snapshot would take in the earlier ones. Testing before makeDirs
    // means a refused backup leaves no new folder behind.
    if (isSameOrInside(base, saveFolder)) {
        error = "The backup folder would lie inside the save folder " + saveFolder + ".";
        return false;
    }
    makeDirs(base);

    // One-second stamps: a second snapshot in the same second gets "_02", ...
    // (these sort after the plain stamp, so newest-first order holds).
    const std::string stamp = formatDateSlug(nowEpochSeconds());
    // For a stamp S the loop tries S, S_02, S_03 and so on up to S_99. dest stays empty until one
    // of them has been created, and that is also the test for failure below.
    std::string name, dest;
    for (int n = 1; n < 100 && dest.empty(); ++n) {
        char suffix[8] = "";
        if (n > 1) snprintf(suffix, sizeof suffix, "_%02d", n);
        std::string candidate = joinPathText(base, stamp + suffix);
        std::error_code ec;
        // create_directory returns true only when it made the folder itself, so an existing
        // snapshot is never reused. A folder already there gives false without an error and the
        // next suffix is tried; a real error, such as a missing base, would hit every suffix and
        // ends the loop.
        if (fs::create_directory(pathFromUtf8(candidate), ec) && !ec) {
            name = stamp + suffix;
            dest = candidate;
        } else if (ec) {
            break;
        }
    }
    if (dest.empty()) {
        error = "Cannot create backup folder in " + base;
        return false;
    }
    if (!copyTree(saveFolder, dest, error)) {
        // An incomplete snapshot would later pass for a full one.
        removeTreeNoFollow(dest);
        return false;
    }
    backupName = name;
    return true;
}

bool restoreSaveBackup(const std::string& snapshotFolder, const std::string& saveFolder,
                       std::string& error) {
    if (!isDirectoryFollow(snapshotFolder)) {
        error = "Backup folder not found.";
        return false;
    }
    // copyTree would refuse this as well, but testing here comes before makeDirs, which would
    // otherwise create the save folder inside the snapshot and so change the backup.
    if (isSameOrInside(saveFolder, snapshotFolder)) {
        error = "The save folder " + saveFolder + " lies inside the backup " + snapshotFolder + ".";
        return false;
    }
    makeDirs(saveFolder);
    return copyTree(snapshotFolder, saveFolder, error);
}

bool restoreSaveBackup(const std::string& root, const std::string& gameId,
                       const LauncherConfig& config, const std::string& snapshotFolder,
                       const std::string& saveFolder, std::string& error,
                       std::string& backupName) {
    backupName.clear();
    // Tested before the automatic snapshot, so a restore from a missing backup does not leave a
    // needless new snapshot. The call at the end tests again because it can also be used alone.
    if (!isDirectoryFollow(snapshotFolder)) {
        error = "Backup folder not found.";
        return false;
    }
    // From here on backupName may be filled even if the restore itself then fails; it still names
    // a complete snapshot of the saves as they were before.
    if (!snapshotBeforeOverwrite(root, gameId, config, saveFolder, backupName, error)) return false;
    return restoreSaveBackup(snapshotFolder, saveFolder, error);
}

bool importSaveFromSource(const std::string& root, GameEntry& entry,
                          const LauncherConfig& config, const std::string& source,
                          std::string& error, std::string& backupName) {
    backupName.clear();
    if (source.empty() || !pathExistsFollow(source)) {
        error = "Selected save file or folder does not exist.";
        return false;
    }
    // The resolved folder may not exist yet, as with a portable slot used for the first time, so
    // it is created before anything is copied in.
    const std::string target = resolveGameSaveDir(entry, root, config).path;
    makeDirs(target);
    const bool sourceIsDir = isDirectoryFollow(source);
    // Only a folder can contain the target, so single files skip this test. It stops the import
    // before a snapshot is taken, while the same test in copyTree would come after it.
    if (sourceIsDir && isSameOrInside(target, source)) {
        error = "The save folder " + target + " lies inside the selected folder.";
        return false;
    }
    std::string snapError;
    // Must stay ahead of all three copy branches, since each can overwrite current saves. A
    // separate snapError lets the message say that nothing was imported.
    if (!snapshotBeforeOverwrite(root, entry.id, config, target, backupName, snapError)) {
        error = "Could not back up the current saves first, nothing was imported: " + snapError;
        return false;
    }

    // The folder test comes first, so a folder named old.zip is copied as a folder. A file with an
    // archive extension is unpacked, and any other file is copied under its own name into the top
    // of the target.
    if (sourceIsDir) {
        if (!copyTree(source, target, error)) return false;
    } else if (isSaveArchiveName(source)) {
        if (!extractArchiveInto(source, target, error)) return false;
    } else {
        const std::string name = wideToUtf8(pathFromUtf8(source).filename().wstring());
        const std::string dest = joinPathText(target, name);
        std::string copyError;
        // Happens when the user picks a file that already lies in the save folder. It counts as a
        // successful import, so the time stamp below is still set.
        if (isSamePathIdentity(source, dest)) {
            // The file already is the save file; nothing to copy.
        } else if (fsEntryKindNoFollow(dest) == FsEntryKind::Link ||
            fsEntryKindNoFollow(dest) == FsEntryKind::Dir ||
            !copyFileOver(source, dest, true, copyError)) {
            error = "Failed to copy save file into " + target;
            return false;
        }
    }
    // Reached only when the chosen branch succeeded, so a failed import keeps the earlier time.
    entry.lastSaveImport = formatTimestamp(nowEpochSeconds());
    return true;
}

bool exportSavePack(const std::string& root, const GameEntry& entry,
                    const std::string& saveFolder, std::string& zipPath, std::string& error) {
    if (listSaveFiles(saveFolder).empty()) {
        error = "No save files found to export.";
        return false;
    }
    const std::string exports = joinPathText(joinPathText(root, "Saves"), "Exports");
    const std::string stem =
        idPathComponent(entry.id) + "_saves_" + formatDateSlug(nowEpochSeconds());
    std::string path = joinPathText(exports, stem + ".zip");
    // The first try has no number; while that name is taken, n = 2 gives stem_02.zip, n = 3 gives
    // stem_03.zip, and n = 10 needs no padding zero. The no-follow test makes a link count as a
    // taken name, even one that points nowhere.
    for (int n = 2; n < 100 && fsEntryKindNoFollow(path) != FsEntryKind::None; ++n)
        path = joinPathText(exports, stem + "_" + (n < 10 ? "0" : "") + std::to_string(n) + ".zip");

    // Set before packing, so it also holds the intended path when the export fails; only the
    // return value tells whether the archive was made.
    zipPath = path;

    // The archiver would follow links in the save folder; pack a no-follow copy.
    std::string staging;
    if (!makeFreshTempDir("lumaro_saveexport_", staging, error)) return false;
    // A save that could not be copied to staging fails the export before the archiver runs, so no
    // ZIP with missing files is produced from it.
    bool ok = copyTree(saveFolder, staging, error) && createZipFromDir(staging, path, error);
    removeTreeNoFollow(staging);
    return ok;
}

bool hasSyncedSavesInSyncDir(const std::string& gameId, const LauncherConfig& config,
                             int& count) {
    // Reset first, so each early return leaves 0 rather than the caller's old number.
    count = 0;
    if (config.saveSyncDir.empty() || gameId.empty()) return false;
    const std::string folder = syncFolderOf(config, gameId);
    if (!isDirectoryFollow(folder)) return false;
    count = static_cast<int>(listSaveFiles(folder).size());
    return count > 0;
}

bool pushSavesToSyncDir(const std::string& root, GameEntry& entry,
                        const LauncherConfig& config, std::string& message) {
    if (config.saveSyncDir.empty()) {
        message = "Set a Cloud / Shared Save Sync Folder first (Syncthing, OneDrive, NAS, or USB).";
        return false;
    }
    const std::string source = resolveGameSaveDir(entry, root, config).path;
    // Counted before copying, for the message and to refuse an empty push, which would otherwise
    // report success and set lastSaveSync.
    const size_t files = listSaveFiles(source).size();
    if (files == 0) {
        message = "No local save files found for " + entry.title + " to sync.";
        return false;
    }
    // The sync folder is the user's; the two folders below it are ours, so a
    // link there would send the saves wherever it points.
    const std::string savesRoot = joinPathText(config.saveSyncDir, "Lumaro-Saves");
    const std::string target = syncFolderOf(config, entry.id);
    // Both levels are tested because a link at Lumaro-Saves would not show when only the game's
    // folder below it is looked at.
    for (const std::string& ours : {savesRoot, target}) {
        if (isLinkOrReparsePoint(ours)) {
            message = "Sync push failed: " + ours + " is a link; remove it or choose another sync folder.";
            return false;
        }
    }
    std::string error;
    // No snapshot is taken of the sync folder: files there with the same relative path are
    // overwritten, and files that exist only there remain.
    if (!copyTree(source, target, error)) {
        message = "Sync push failed: " + error;
        return false;
    }
    entry.lastSaveSync = formatTimestamp(nowEpochSeconds());
    message = "Synced " + std::to_string(files) + " save file(s) to shared folder for " + entry.title;
    return true;
}

bool pullSavesFromSyncDir(const std::string& root, GameEntry& entry,
                          const LauncherConfig& config, std::string& message) {
    if (config.saveSyncDir.empty()) {
        message = "Set a Cloud / Shared Save Sync Folder first.";
        return false;
    }
    const std::string source = syncFolderOf(config, entry.id);
    if (!isDirectoryFollow(source)) {
        message = "No synced saves found in shared folder for " + entry.title + ".";
        return false;
    }
    const std::string target = resolveGameSaveDir(entry, root, config).path;
    makeDirs(target);
    std::string backupName, error;
    // Same order as in the import: snapshot first, then overwrite. The snapshot goes under the
    // local root, not into the sync folder.
    if (!snapshotBeforeOverwrite(root, entry.id, config, target, backupName, error)) {
        message = "Sync pull failed: could not back up the current saves first: " + error;
        return false;
    }
    if (!copyTree(source, target, error)) {
        message = "Sync pull failed: " + error;
        return false;
    }
    // Push and pull share this field, so it holds the time of the last successful sync in either
    // direction.
    entry.lastSaveSync = formatTimestamp(nowEpochSeconds());
    message = "Pulled synced saves from shared folder for " + entry.title;
    return true;
}

}  // namespace ql
