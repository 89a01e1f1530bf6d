// What the library benchmarks build their libraries of: a realistic entry
// (every stored member set, titles in several scripts), the settings, and a
// folder of their own for the file.
#pragma once

#include <windows.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>

#include "library/layout.h"
#include "library/records.h"

namespace bench {

// UTF-8 bytes are spelled as hex escapes, so the text doesn't depend on the source file's
// encoding. The sharp s title is split into two literals because a hex escape takes every hex
// digit that follows it, and the "e" of the next word would be read as part of the byte.
inline const char* const kTitles[] = {
    "Caf\xC3\xA9 Racer",                                 "Pok\xC3\xA9mon Adventure",
    "\xC5\x8Ckami HD",                                   "\xD0\x92\xD0\xB5\xD0\xB4\xD1\x8C\xD0\xBC\xD0\xB0\xD0\xBA 3",
    "\xE5\xA4\xA9\xE7\xA9\xBA\xE3\x81\xAE\xE5\x9F\x8E",  "Stra\xC3\x9F" "enk\xC3\xB6nig",
    "Half-Life 2: Episode Two",                          "\xEC\x8A\xA4\xED\x83\x80\xED\x81\xAC\xEB\x9E\x98\xED\x94\x84\xED\x8A\xB8",
    "S\xC3\xA3o Paulo Drift \xF0\x9F\x8F\x8E",           "Portal 2",
};

// Everything derives from i, with no clock or random source, so the same index gives the same
// entry on every run. Base titles repeat after ten, and the appended number keeps them apart: 3
// and 13 share a base but end in " 3" and " 13".
inline ql::GameEntry realisticEntry(int i) {
    ql::GameEntry e;
    const std::string n = std::to_string(i);
    e.title = std::string(kTitles[i % std::size(kTitles)]) + " " + n;
    // The same i % 3 test sets sourceStore and isSteamGame below, so all three must change
    // together. For i = 6 the id gets the prefix and the entry is a Steam one; for i = 7 neither
    // holds.
    e.id = (i % 3 == 0 ? "steam_" : "") + ql::makeSlug(e.title);
    e.folderRel = e.title;
    e.exeRel = "Binaries/Win64/Game-Win64-Shipping.exe";
    e.candidateExes = {e.exeRel, "Launcher.exe", "Tools/CrashReporter.exe"};
    e.coverRel = "Covers/" + e.id + ".jpg";
    e.heroRel = "Covers/Heroes/" + e.id + ".jpg";
    e.launchArgs = "-dx12 -skipintro";
    e.envVars = "DXVK_HUD=fps;PROTON_LOG=1";
    e.notes = "Beat the first boss on hard. \xE2\x80\x94 remember the \xE2\x80\x9Csecret\xE2\x80\x9D door.";
    e.genre = "Action, Adventure, RPG";
    e.developer = "Studio \xC3\x89toile " + n;
    e.publisher = "Publisher \xE6\xA0\xAA\xE5\xBC\x8F\xE4\xBC\x9A\xE7\xA4\xBE";
    e.releaseDate = "Nov 10, 2022";
    // The quotes and the line break give a text format characters to escape.
    e.description =
        "An open world full of secrets: explore ruined cities, forge alliances and fight across a continent at war. "
        "Features a branching story, \"living\" towns, seasons and weather, co-op for up to four players, and a "
        "photo mode.\nIncludes every expansion released so far.";
    e.metadataSource = "Steam";
    e.protonDbTier = "platinum";
    e.steamAppId = 100000 + i;
    e.metacriticScore = 60 + i % 40;
    e.metadataFetched = true;
    e.metadataUpdatedEpoch = 1700000000 + i;
    e.savePathOverride = "C:\\Users\\player\\Saved Games\\" + e.title;
    e.lastSaveImport = "Mar 03, 2024  18:22";
    e.lastSaveSync = "Mar 04, 2024  09:10";
    e.protonId = "proton_experimental";
    e.useGameMode = true;
    e.useMangoHud = i % 2 == 0;
    e.upscalerEnabled = true;
    e.upscalerMode = "fsr";
    e.upscalerQuality = 2;
    e.fsrSharpness = 3;
    e.customUpscalerPack = "FSR/fsr-3.1";
    e.controllerProfile = "wasd_mouse";
    e.padMouseSensitivity = 1.35f;
    e.sourceStore = i % 3 == 0 ? "steam" : "";
    e.isSteamGame = i % 3 == 0;
    // Set for every entry, as are the emulator and ROM fields, whether or not isSteamGame holds.
    // Needs steamAppId assigned first.
    e.launchUri = "steam://rungameid/" + std::to_string(e.steamAppId);
    e.emulatorId = "ps2";
    e.romPath = "E:\\ROMs\\ps2\\" + e.title + ".iso";
    e.platformTag = "PC";
    e.hostInstallDir = "D:\\Games\\" + e.title;
    // The same two names as in realisticConfig, so each membership refers to a configured
    // collection.
    e.collections = {"Favourites", "Co-op \xC3\xA0 deux"};
    e.favorite = i % 7 == 0;
    // Cycles through 0 to 199 whole hours: i = 250 gives 50 hours, or 180000 seconds.
    e.playtimeSeconds = 3600LL * (i % 200);
    e.lastPlayedEpoch = 1710000000 + i;
    e.addedEpoch = 1690000000 + i;
    e.launchCount = i % 50;
    e.accentHue = ql::computeAccentHue(e.id);
    return e;
}

inline ql::LauncherConfig realisticConfig() {
    ql::LauncherConfig config;
    config.collections = {"Favourites", "Co-op \xC3\xA0 deux"};
    ql::ensureDefaultEmulators(config);
    return config;
}

// A new folder under the temporary folder, named `name` and the process id.
inline std::filesystem::path makeLibraryRoot(const std::wstring& name) {
    wchar_t tmp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, tmp);
    // The process id keeps benchmarks running at the same time out of each other's folders.
    const std::filesystem::path root = std::filesystem::path(tmp) / (name + std::to_wstring(GetCurrentProcessId()));
    std::error_code ec;
    // With the error code overload a failure doesn't throw, and the path is returned either way. A
    // folder that already exists keeps its contents.
    std::filesystem::create_directories(root, ec);
    return root;
}

}  // namespace bench
