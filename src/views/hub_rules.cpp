/*
 * Holds decisions behind the hub views and the Add / Install Game dialog as functions of their
 * arguments: which entries a list takes, what a label says, how tall a card is and whether a
 * request may start. Nothing here keeps state between calls, and the two tables are constant. The
 * dialog's checks answer with a message, where empty text means acceptable, and installers and
 * imports share one test and one wording for a bad folder name.
 */
#include "views/hub_rules.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "library/fs_path.h"
#include "library/utf8_text.h"
#include "platform/host.h"
#include "sources/import.h"
#include "views/library_rules.h"

namespace ql {

// --- Paths ---

std::string joinFsPath(const std::string& a, const std::string& b) {
    // Reads the joined path in its wide form and converts that to UTF-8, so non-ASCII names do not
    // pass through a narrow code page.
    return wideToUtf8(joinUtf8Path(a, b).wstring());
}

std::string pathStem(const std::string& path) {
    std::string name = lastPathName(path);
    size_t dot = name.rfind('.');
    // A dot in first place starts a hidden name rather than an extension, so ".cache" is returned
    // whole.
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

// --- Saves ---

float saveSyncBoxHeight(bool hasSyncFolder) { return hasSyncFolder ? 124.0f : 92.0f; }

bool savesHubListsEntry(const GameEntry& entry, bool showHidden) {
    if (entry.isSteamGame && entry.missing) return false;
    return showHidden || !entry.hidden;
}

std::string importedSavesMessage(const std::string& title, const std::string& backupName) {
    std::string text = "Imported saves for " + title;
    if (!backupName.empty()) text += " (auto-backed up old saves)";
    return text;
}

// --- Proton ---

bool canAddCustomProtonDir(const std::vector<std::string>& dirs, const std::string& text) {
    // The comparison is by text, not by folder: "/opt/proton" and "/opt/proton/" count as two
    // entries.
    return !text.empty() && std::find(dirs.begin(), dirs.end(), text) == dirs.end();
}

bool protonTableListsEntry(const GameEntry& entry, bool showHidden) { return showHidden || !entry.hidden; }

// --- Settings ---

const ThemePresetRow kThemePresets[4] = {
    {0, "Lumaro Xbox Green", {0.184f, 0.62f, 0.267f}},
    {1, "Crimson Red", {0.9f, 0.14f, 0.16f}},
    {2, "Steam Cobalt Blue", {0.12f, 0.48f, 0.94f}},
    {3, "OLED Black + Green", {0.14f, 0.72f, 0.28f}},
};

float customGamesCardHeight(size_t folderCount) {
    // Four folders give 94 + 112 = 206; from the fifth on (234) the height stays at 220.
    return std::min(94.0f + 28.0f * float(folderCount), 220.0f);
}

float visibilityTableHeight(size_t entryCount) {
    return std::min(38.0f + 32.0f * float(entryCount), 190.0f);
}

bool visibilityTableListsEntry(const GameEntry& entry) { return !(entry.isSteamGame && entry.missing); }

EntryTypeLabel entryTypeLabel(const GameEntry& entry) {
    // The first match wins, so an AppImage flag outranks the Steam flag, and both outrank the
    // store name.
    if (entry.isAppImage) return {"AppImage", EntryTypeKind::AppImage};
    if (entry.isSteamGame) return {"Steam", EntryTypeKind::Steam};
    if (!entry.sourceStore.empty()) {
        if (entry.sourceStore == "rom") return {entry.platformTag + " ROM", EntryTypeKind::Rom};
        return {entry.platformTag, EntryTypeKind::Store};
    }
    return {"Installed", EntryTypeKind::Installed};
}

std::string updateDownloadTarget(const std::string& downloadUrl, const std::string& siteBase) {
    // Empty text or a link with another scheme falls through to the site. siteBase is expected
    // without a trailing slash, as one is added here.
    if (isWebLink(downloadUrl)) return downloadUrl;
    return siteBase + "/#download";
}

const FolderStructureRow kFolderStructure[9] = {
    {"Lumaro.exe", "Portable Windows x64 Launcher"},
    {"Lumaro.sh", "Portable Linux Launcher (auto-builds native binary on first run)"},
    {"gamecontrollerdb.txt", "Extended SDL2 gamepad database (8BitDo, Switch, PS, Steam, Xbox)"},
    {"Games/", "Drop any game folders or .exe files here"},
    {"Covers/", "Custom box art & cached game icons"},
    {"Saves/Backups/", "Automatic timestamped save snapshots"},
    {"Saves/Exports/", "Portable .zip save packs for moving between PCs"},
    {"Prefixes/", "Per-game isolated Proton/Wine prefixes on Linux"},
    {"lumaro.json", "Portable library & Proton configuration"},
};

// --- Add / Install Game dialog ---

ImportProgressView importProgressView(uint64_t bytesDone, uint64_t bytesTotal, int32_t filesDone,
                                      int32_t filesTotal, bool isArchive) {
    ImportProgressView v;
    // Bytes are preferred over file counts; with neither total known the fraction stays 0.
    // Dividing as double and capping at 1 keeps the bar in range when more bytes arrive than
    // announced.
    if (bytesTotal > 0) {
        v.fraction = float(std::min(1.0, double(bytesDone) / double(bytesTotal)));
    } else if (filesTotal >= 1) {
        v.fraction = std::clamp(float(filesDone) / float(filesTotal), 0.0f, 1.0f);
    }
    if (bytesTotal > 0) {
        char buf[96];
        // 512 of 2048 bytes shows 25% here and a fraction of 0.25 above. snprintf cuts the text to
        // the buffer if the sizes are long.
        std::snprintf(buf, sizeof(buf), "%d%%  (%s / %s)", importPercent(bytesDone, bytesTotal),
                      formatFileSize(bytesDone).c_str(), formatFileSize(bytesTotal).c_str());
        v.overlay = buf;
    } else {
        v.overlay = isArchive ? "Extracting archive..." : "Scanning source files...";
    }
    return v;
}

std::string installerTargetPreview(const std::string& root, const std::string& gamesFolderRel,
                                   const std::string& folderName) {
    return joinFsPath(joinFsPath(root, gamesFolderRel), folderName.empty() ? "<GameName>" : folderName);
}

namespace {
std::string plainNameMessage(const std::string& name) {
    return "Folder name must be one plain folder name (no \\ / : * ? \" < > |, not \".\" or \"..\"): " + name;
}
}  // namespace

LaunchCheck checkInstallerRequest(const std::string& installerPath, const std::string& folderName,
                                  bool processRunning, const std::string& runningTitle) {
    // Missing fields are reported before a bad name, and a running process last, so the user sees
    // one message at a time.
    if (installerPath.empty() || folderName.empty()) return {"Please choose an installer file and folder name.", true};
    if (!isPlainFolderName(folderName)) return {plainNameMessage(folderName), true};
    // The tracked game's play time would be lost if the installer took its place.
    if (processRunning) return {"Another process is already running: " + runningTitle, true};
    return {};
}

std::string checkImportFolderName(const std::string& folderName) {
    // Unlike the installer check, an empty name passes here.
    if (folderName.empty() || isPlainFolderName(folderName)) return std::string();
    return plainNameMessage(folderName);
}

int findAddedAppImage(const std::vector<GameEntry>& games, const std::string& path, const std::string& title) {
    const std::string fileName = lastPathName(path);
    // A signed index lets the walk end below zero, and an empty list skips the loop and gives -1.
    for (int i = int(games.size()) - 1; i >= 0; --i) {
        const GameEntry& e = games[size_t(i)];
        if (!e.isAppImage) continue;
        // Each comparison needs a non-empty search text; without that guard an empty path would
        // match any AppImage whose hostInstallDir is empty.
        if ((!fileName.empty() && e.exeRel == fileName) || (!path.empty() && e.hostInstallDir == path) ||
            (!title.empty() && e.title == title))
            return i;
    }
    return -1;
}

}  // namespace ql
