// Rules of the Saves, Proton, ROMs and Settings views and of the Add / Install
// Game dialog that need no ImGui: paths, labels, layout heights, list
// membership and the inputs the dialog checks before it starts work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "library/records.h"

namespace ql {

// --- Paths ---
// File-system join of UTF-8 texts (an absolute b replaces a; empty b gives a).
std::string joinFsPath(const std::string& a, const std::string& b);
// The last component without its last extension ("D:\\x\\Game.v2.zip" -> "Game.v2").
std::string pathStem(const std::string& path);

// --- Saves ---
float saveSyncBoxHeight(bool hasSyncFolder);
// The Save File Manager's game list: missing Steam entries never, hidden ones
// only while hidden items are shown.
bool savesHubListsEntry(const GameEntry& entry, bool showHidden);
std::string importedSavesMessage(const std::string& title, const std::string& backupName);

// --- Proton ---
// "+ Add Proton" appends only a non-empty folder not yet listed (exact text).
bool canAddCustomProtonDir(const std::vector<std::string>& dirs, const std::string& text);
bool protonTableListsEntry(const GameEntry& entry, bool showHidden);

// --- Settings ---
struct ThemePresetRow {
    int32_t id;
    const char* name;
    float swatch[3];
};
extern const ThemePresetRow kThemePresets[4];

float customGamesCardHeight(size_t folderCount);  // 94 + 28 per folder, at most 220
float visibilityTableHeight(size_t entryCount);   // 38 + 32 per entry, at most 190
bool visibilityTableListsEntry(const GameEntry& entry);

enum class EntryTypeKind { AppImage, Steam, Rom, Store, Installed };
struct EntryTypeLabel {
    std::string text;
    EntryTypeKind kind;
};
EntryTypeLabel entryTypeLabel(const GameEntry& entry);

// Where "Download" goes: the feed's link when it is http(s), else the site's
// download section.
std::string updateDownloadTarget(const std::string& downloadUrl, const std::string& siteBase);

// The portable folder's parts and what each holds, in the order shown.
struct FolderStructureRow {
    const char* name;
    const char* purpose;
};
extern const FolderStructureRow kFolderStructure[9];

// --- Add / Install Game dialog ---
struct ImportProgressView {
    float fraction = 0.0f;
    std::string overlay;  // at most 95 characters
};
ImportProgressView importProgressView(uint64_t bytesDone, uint64_t bytesTotal, int32_t filesDone,
                                      int32_t filesTotal, bool isArchive);

// "Target path" preview: root / games folder / (name or "<GameName>").
std::string installerTargetPreview(const std::string& root, const std::string& gamesFolderRel,
                                   const std::string& folderName);

// Why the installer may not start (empty = it may). runningTitle is the
// tracked process's title when one runs, else empty.
struct LaunchCheck {
    std::string message;
    bool warning = true;  // amber rather than red
};
LaunchCheck checkInstallerRequest(const std::string& installerPath, const std::string& folderName,
                                  bool processRunning, const std::string& runningTitle);
// An import's folder name: empty (derived from the source) or one plain name.
// Empty result = acceptable.
std::string checkImportFolderName(const std::string& folderName);

// The AppImage entry an add produced, walking from the last entry: an AppImage
// whose exeRel is the file's name or whose hostInstallDir is the path text,
// or (title not empty) whose title is title. -1 when none matches.
int findAddedAppImage(const std::vector<GameEntry>& games, const std::string& path,
                      const std::string& title);

}  // namespace ql
