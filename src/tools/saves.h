#pragma once
// Save tools: where a game keeps its saves, what is in that folder, the
// backup snapshots under Saves/Backups, and the actions on them (backup,
// restore, import, ZIP export, push/pull through the shared sync folder).
//
// Everything runs synchronously on the UI thread. Nothing here deletes a
// file the user had: copies overwrite files of the same relative path and
// never remove others; links inside save, sync and archive trees are never
// followed, and a link in the folder copied into is never written through
// (the files below it count as failed, so the action reports a failure).

#include <cstdint>
#include <string>
#include <vector>

#include "library/records.h"

namespace ql {

struct ResolvedSaveDir {
    std::string path;
    bool exists = false;    // was a directory when resolved
    bool isCustom = false;  // from the entry's savePathOverride
    std::string label;      // where it was found, for the user
};

struct SaveFileInfo {
    std::string name;
    std::string relPath;        // '/'-separated, relative to the listed folder
    uint64_t sizeBytes = 0;
    int64_t modifiedEpoch = 0;  // 0 when unknown
};

struct SaveBackupInfo {
    std::string name;  // snapshot folder name (a local-time stamp)
    std::string path;
    int32_t fileCount = 0;
    uint64_t totalBytes = 0;
};

// The host folders the save search looks in. fromSystem() reads the real
// ones; tests fill the record by hand.
struct SaveSearchFolders {
    std::string documentsDir;
    std::string homeDir;
    static SaveSearchFolders fromSystem();
};

// Finds the entry's save folder; never fails (falls back to the portable
// slot root/Saves/<id>, which is not created here).
ResolvedSaveDir resolveGameSaveDir(const GameEntry& entry, const std::string& root,
                                   const LauncherConfig& config);
ResolvedSaveDir resolveGameSaveDir(const GameEntry& entry, const std::string& root,
                                   const LauncherConfig& config,
                                   const SaveSearchFolders& folders);

// The entry's portable prefix folder root/Prefixes/<id>: an id that is not
// one plain folder name (absolute, "..", separators) is used as its slug,
// as everywhere a folder is named after an id, so it never leaves Prefixes.
std::string gamePrefixFolder(const std::string& root, const std::string& gameId);

// Regular files below folder (links skipped), the first 200 found, newest first.
std::vector<SaveFileInfo> listSaveFiles(const std::string& folder);

// Snapshots in root/Saves/Backups/<gameId>, newest (highest name) first.
std::vector<SaveBackupInfo> listSaveBackups(const std::string& root, const std::string& gameId);

// Copies saveFolder to a new snapshot root/Saves/Backups/<gameId>/<stamp>.
// Two snapshots in one second get distinct names (stamp + "_02", ...).
// backupName is set only when the snapshot was really made.
bool createSaveBackup(const std::string& root, const std::string& gameId,
                      const std::string& saveFolder, std::string& backupName,
                      std::string& error);

// Copies a snapshot back over saveFolder (created when missing): files of
// the snapshot replace files of the same relative path, others stay. A copy
// in which some file failed is reported as a failure.
bool restoreSaveBackup(const std::string& snapshotFolder, const std::string& saveFolder,
                       std::string& error);

// The restore the interface runs: with autoBackupBeforeSaveImport on and
// saves present, the current saves are snapshotted first so one click can be
// undone; when that snapshot fails nothing is overwritten. backupName names
// the snapshot (empty when none was made).
bool restoreSaveBackup(const std::string& root, const std::string& gameId,
                       const LauncherConfig& config, const std::string& snapshotFolder,
                       const std::string& saveFolder, std::string& error,
                       std::string& backupName);

// Brings a save file, folder or archive (.zip/.7z/.tar/.gz) into the entry's
// resolved save folder; sets lastSaveImport. backupName receives the name of
// the snapshot taken before the import (empty when none was made).
bool importSaveFromSource(const std::string& root, GameEntry& entry,
                          const LauncherConfig& config, const std::string& source,
                          std::string& error, std::string& backupName);

// Packs saveFolder into root/Saves/Exports/<id>_saves_<stamp>.zip.
bool exportSavePack(const std::string& root, const GameEntry& entry,
                    const std::string& saveFolder, std::string& zipPath, std::string& error);

// count = save files in <saveSyncDir>/Lumaro-Saves/<gameId> (at most 200).
bool hasSyncedSavesInSyncDir(const std::string& gameId, const LauncherConfig& config,
                             int& count);

// Copies the resolved save folder to the sync folder; sets lastSaveSync.
bool pushSavesToSyncDir(const std::string& root, GameEntry& entry,
                        const LauncherConfig& config, std::string& message);

// Copies the entry's sync folder over the resolved save folder (snapshot of
// the current saves first when autoBackupBeforeSaveImport is on); sets lastSaveSync.
bool pullSavesFromSyncDir(const std::string& root, GameEntry& entry,
                          const LauncherConfig& config, std::string& message);

}  // namespace ql
