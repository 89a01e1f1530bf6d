// A scan stopped before it starts (a shutdown during a long scan) returns at
// once and leaves the library, the settings and the disk as they were: every
// scanner the rescan runs.
#include <gtest/gtest.h>

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "library/library_file.h"
#include "platform/fs_nofollow.h"
#include "sources/appimages.h"
#include "sources/steam_library.h"
#include "store_fixtures.h"
#include "stores/emulators.h"
#include "stores/flatpak.h"
#include "stores/roms.h"

namespace ql::test {
namespace {

// The library as the file keeps it, with what only the scan sets (the
// missing flags) and whether the Apps folder is there.
std::string librarySnapshot(const std::string& root, const LauncherConfig& config, const std::vector<GameEntry>& games) {
    TempDir scratch;
    saveLibrary(scratch.str(), config, games);
    std::string text = readFile(scratch.sub("lumaro.json"));
    for (const GameEntry& e : games) text += e.id + (e.missing ? " missing\n" : " present\n");
    if (pathExistsFollow(root + "\\Apps")) text += "Apps folder\n";
    return text;
}

GameEntry present(const std::string& id) {
    GameEntry e;
    e.id = id;
    e.title = id;
    e.folderRel = ".";
    e.exeRel = id;
    return e;
}

TEST_F(StoreScanTest, AScanStoppedBeforeItStartsReturnsAtOnceAndChangesNothing) {
    // Each scanner, run on its own, would change this: it flags its entries
    // missing first, finds the files below, fills the emulator profiles in.
    const std::string steam = tmp.sub("steam");
    makeDirs(steam + "\\steamapps\\common\\Pilot");
    writeFile(steam + "\\steamapps\\appmanifest_70.acf",
              "\"AppState\"\n{\n\t\"appid\"\t\t\"70\"\n\t\"name\"\t\t\"Pilot\"\n\t\"installdir\"\t\t\"Pilot\"\n}\n");
    makeDirs(root + "\\ROMs\\snes");
    writeFile(root + "\\ROMs\\snes\\Quest.sfc", "rom");
    host.underWine = true;
    host.flatpakExportDirs = {tmp.sub("exports")};
    makeDirs(host.flatpakExportDirs[0]);
    writeFile(host.flatpakExportDirs[0] + "\\org.example.Racer.desktop",
              "[Desktop Entry]\nName=Racer\nCategories=Game;\nX-Flatpak=org.example.Racer\n");
    config.scanFlatpaks = config.scanOtherStorefronts = config.scanRoms = true;
    config.emulators.clear();
    EmulatorProfile snes;
    snes.id = "snes";
    snes.systemName = "SNES";
    snes.extensions = ".sfc";
    config.emulators.push_back(snes);

    games.push_back(present("steam_70"));
    games.back().isSteamGame = true;
    games.back().sourceStore = "steam";
    games.push_back(present("app_tool"));
    games.back().isAppImage = true;
    games.push_back(present("flatpak_org_example_racer"));
    games.back().sourceStore = "flatpak";
    games.push_back(present("epic_game"));
    games.back().sourceStore = "epic";
    games.push_back(present("rom_snes_quest"));
    games.back().sourceStore = "rom";
    games.push_back(present("app_snes9x"));  // an emulator the profile could take
    games.back().isAppImage = true;
    games.back().hostInstallDir = tmp.sub("snes9x");

    struct Scanner {
        const char* name;
        std::function<void(const std::stop_token&)> run;
    };
    const Scanner scanners[] = {
        {"Steam", [&](const std::stop_token& s) { scanHostSteamLibrary(root, config, games, {steam}, s); }},
        {"Apps folder", [&](const std::stop_token& s) { scanAppsFolder(root, games, s); }},
        {"Flatpak", [&](const std::stop_token& s) { scanFlatpakApps(root, config, games, host, s); }},
        {"storefronts", [&](const std::stop_token& s) { scanOtherStorefronts(root, config, games, host, s); }},
        {"emulators", [&](const std::stop_token& s) { autoDetectEmulators(root, config, games, host, s); }},
        {"ROMs", [&](const std::stop_token& s) { scanRomLibraries(root, config, games, s); }},
    };
    const std::string before = librarySnapshot(root, config, games);
    std::stop_source stopped;
    stopped.request_stop();
    for (const Scanner& scanner : scanners) {
        scanner.run(stopped.get_token());
        EXPECT_TRUE(librarySnapshot(root, config, games) == before) << scanner.name << " changed the library";
    }
    // The fixture is one each scanner acts on when not stopped.
    for (const Scanner& scanner : scanners) {
        const std::string was = librarySnapshot(root, config, games);
        scanner.run({});
        EXPECT_FALSE(librarySnapshot(root, config, games) == was) << scanner.name << " found nothing to change";
    }
}

}  // namespace
}  // namespace ql::test
