// The three records every part of the launcher reads and edits, and the small
// string helpers that go with them (ids, slugs, accent hues, stored paths).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ql {

// One emulator definition; `id` also names the profile's folder under "ROMs".
struct EmulatorProfile {
    std::string id;
    std::string name;
    std::string systemName;    // console name, also the platform label of its ROM entries
    std::string emulatorPath;  // the emulator's executable
    std::string argsTemplate;  // "{rom}" stands for the ROM path
    std::string romsDir;       // a further folder scanned for this profile's ROMs
    std::string extensions;    // comma-separated, each with its dot: ".iso,.chd"

    bool operator==(const EmulatorProfile&) const = default;
};

// One library entry (game, ROM, app or store entry). Plain value type.
// Members marked "runtime" are never saved and start from their default after every load.
struct GameEntry {
    std::string id;
    std::string title;
    std::string folderRel;                   // relative to the games folder (or "Apps"); forward slashes
    std::string exeRel;                      // relative to folderRel, or to hostInstallDir when set
    std::vector<std::string> candidateExes;  // same base as exeRel
    std::string coverRel;                    // relative to the portable root
    std::string heroRel;                     // relative to the portable root
    std::string launchArgs;
    std::string envVars;                     // NAME=VALUE items separated by line breaks or ';'
    std::string notes;
    std::string genre;
    std::string developer;
    std::string publisher;
    std::string releaseDate;
    std::string description;
    std::string metadataSource;
    std::string protonDbTier;
    int32_t steamAppId = 0;                  // 0 = none
    int32_t metacriticScore = 0;             // 0 = none
    bool metadataFetched = false;
    int64_t metadataUpdatedEpoch = 0;
    std::string savePathOverride;            // absolute; empty = automatic
    std::string lastSaveImport;              // formatted local time
    std::string lastSaveSync;                // formatted local time
    std::string protonId;                    // empty = automatic choice
    bool useGameMode = false;
    bool useMangoHud = false;
    bool enableEsync = true;
    bool enableFsync = true;
    bool upscalerEnabled = false;
    std::string upscalerMode = "auto";       // "auto", "fsr", "dlss" or "custom"
    int32_t upscalerQuality = 1;             // 0 ultra quality .. 3 performance
    int32_t fsrSharpness = 2;                // 0 .. 5
    std::string customUpscalerPack;
    std::string controllerProfile = "native";
    bool controllerAutoFix = true;
    int32_t padLeftStickMode = 1;            // PadStickMode
    int32_t padRightStickMode = 3;           // PadStickMode
    float padMouseSensitivity = 1.0f;
    bool padInvertY = false;
    std::array<std::string, 16> padBindings = {"space", "ctrl", "r",   "e",   "q",   "f", "rmb", "lmb",
                                               "shift", "mmb",  "esc", "tab", "1",   "2", "3",   "4"};
    bool isSteamGame = false;
    int32_t steamStateFlags = 0;             // runtime
    bool steamUpdatePending = false;         // runtime
    bool steamUpdating = false;              // runtime
    uint64_t steamBytesDownloaded = 0;       // runtime
    uint64_t steamBytesToDownload = 0;       // runtime
    std::string steamManifestPath;           // runtime
    bool isAppImage = false;
    bool appImageExtractAndRun = false;
    std::string sourceStore;                 // "steam", "appimage", "flatpak", "rom" or a launcher id
    std::string launchUri;
    std::string emulatorId;
    std::string romPath;                     // absolute
    std::string platformTag;
    std::string hostInstallDir;              // absolute; for an AppImage its host path
    std::string hostCoverPath;               // runtime
    std::string hostHeroPath;                // runtime
    std::vector<std::string> collections;
    bool favorite = false;
    bool hidden = false;
    bool missing = false;                    // runtime
    int64_t playtimeSeconds = 0;
    int64_t lastPlayedEpoch = 0;
    int64_t addedEpoch = 0;
    int32_t launchCount = 0;
    int32_t accentHue = 0;                   // creators set computeAccentHue(id)

    bool operator==(const GameEntry&) const = default;
};

// All settings; stored under "config" in the library file.
struct LauncherConfig {
    std::string defaultProtonId;
    std::vector<std::string> customProtonDirs;
    std::string gamesFolderRel = "Games";
    std::vector<std::string> customGamesDirs;
    int32_t sortMode = 0;                    // 0 name, 1 recently played, 2 most played, 3 date added
    int32_t layoutMode = 0;                  // 0 poster grid, 1 compact list
    int32_t themePreset = 0;                 // 0 .. 3
    bool autoScanOnStartup = true;
    bool autoWatchGamesDir = true;
    bool scanHostSteamGames = true;
    bool scanFlatpaks = true;
    bool scanOtherStorefronts = true;
    bool scanRoms = true;
    bool showAppImages = true;
    bool showHeroBanners = true;
    bool showSidebar = true;
    bool showInspector = true;
    bool showHeroSpotlight = true;
    bool fetchProtonDb = true;
    bool checkUpdatesOnStartup = true;
    bool minimizeOnLaunch = false;
    bool autoBackupBeforeSaveImport = true;
    bool autoFetchMetadata = true;
    bool preferSteamGridDB = true;
    std::string steamGridDbApiKey;
    std::string saveSyncDir;
    bool autoSyncSavesOnExit = false;
    bool enableControllerNav = true;
    bool controllerRumbleFeedback = true;
    float cardScale = 1.0f;
    std::vector<std::string> collections;
    std::vector<EmulatorProfile> emulators;

    bool operator==(const LauncherConfig&) const = default;
};

// Every backslash byte replaced by '/'; nothing else changes.
std::string toForwardSlashes(std::string path);
// The last name of a path, trailing separators of either kind ignored
// ("C:\\Games\\Foo\\" -> "Foo"); empty for a bare drive ("D:\\") or root.
std::string lastPathName(const std::string& path);

// Id text of a name: ASCII letters and digits in lower case, each run of other
// bytes (non-ASCII included) one '_', never at either end; "game" when empty.
std::string makeSlug(const std::string& name);

// Accent hue in degrees for an entry id (one of 12, chosen by 32-bit FNV-1a).
int32_t computeAccentHue(const std::string& id);

}  // namespace ql
