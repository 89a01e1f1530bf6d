#pragma once
// Upscaler DLL manager: which folder is a game's install folder, which files
// are upscaler files, the per-game manifest of added files, the store of
// custom packs under Upscalers/, and installing a pack into a game with
// backups (".lumaro_orig") so the game's own files can be put back.
//
// UI thread only. Links in game folders, packs and archives are never
// followed, copied through or deleted through.

#include <string>
#include <vector>

#include "library/records.h"

namespace ql {

struct UpscalerDllInfo {
    std::string fileName;  // as found on disk
    std::string relPath;   // '/'-separated, relative to the scanned folder, case kept
    std::string fullPath;
    std::string kind;      // "dlss", "fsr", "xess" or "custom"
    std::string version;   // file version of a DLL, empty when none
    bool hasBackup = false;   // fullPath + ".lumaro_orig" exists
    bool inManifest = false;  // listed in the game's upscaler manifest
};

struct CustomUpscalerPack {
    std::string id;            // "DLSS/" + name, "FSR/" + name, or the bare name
    std::string displayLabel;  // "[DLSS] name (v1.2.3.4)"
    std::string kind;          // "dlss", "fsr" or "custom"
    std::string path;
    bool isArchive = false;
    bool isDirectory = false;
};

inline constexpr const char* kUpscalerBackupSuffix = ".lumaro_orig";
inline constexpr const char* kUpscalerManifestName = ".lumaro_upscaler_manifest.txt";

// The entry's install folder, or empty when it has none. Does not look at the disk.
std::string resolveGameInstallDir(const GameEntry& entry, const std::string& root,
                                  const LauncherConfig& config);

// Kind of an upscaler file from its (already lower-case) name; empty for none.
std::string classifyUpscalerFile(const std::string& lowerName);

// Lines of folder/.lumaro_upscaler_manifest.txt ('/'-separated); empty when absent.
std::vector<std::string> readUpscalerManifest(const std::string& folder);

// Upscaler files and manifest-listed files of a game folder (400 entries,
// depth 4 at most), sorted by kind then path.
std::vector<UpscalerDllInfo> scanGameUpscalerDlls(const std::string& folder);

// True when the folder holds the manifest or a ".lumaro_orig" backup
// (400 entries, depth 4 at most).
bool hasGameUpscalerBackupOrCustom(const std::string& folder);

// Packs under root/Upscalers/DLSS, root/Upscalers/FSR and root/Upscalers.
std::vector<CustomUpscalerPack> listCustomUpscalerPacks(const std::string& root);

// Copies a picked file or folder into root/Upscalers/<DLSS|FSR>/.
bool importCustomUpscalerPack(const std::string& source, const std::string& kindHint,
                              const std::string& root, std::string& packId,
                              std::string& error);

// Pack path of an entry's customUpscalerPack: absolute values unchanged,
// others below root/Upscalers.
std::string resolveUpscalerPackPath(const std::string& root, const std::string& packValue);

// A pack value that names a place through a ".." step is never installed
// (a hand-edited library file could point it anywhere).
bool isSafeUpscalerPackValue(const std::string& packValue);

// Folder that receives a pack's non-DLL files for an entry: the folder of
// its executable when that exists (not for Steam games), else installFolder.
std::string resolveUpscalerPreferredFolder(const GameEntry& entry,
                                           const std::string& installFolder);

// Installs a pack (folder, .zip/.7z, or single file) into gameFolder: known
// DLLs of the game are replaced (after a backup), other files go below
// preferredFolder (or gameFolder) and are listed in the manifest. A file
// whose backup cannot be made is left alone.
bool installUpscalerPackToGame(const std::string& packPath, const std::string& gameFolder,
                               const std::string& preferredFolder, std::string& message,
                               std::string& error);

// Puts every backup back, deletes the files the manifest lists, deletes the manifest.
bool restoreGameOriginalUpscalers(const std::string& gameFolder, std::string& message,
                                  std::string& error);

}  // namespace ql
