// "scan-all": runs the seven start-up scanners over a portable folder, with a
// chosen home folder for the Linux-side sources, and prints what they found.
// Nothing is saved unless --save is given.
#include <string>
#include <vector>

#include "library/layout.h"
#include "library/library_file.h"
#include "library/records.h"
#include "sources/appimages.h"
#include "sources/games_scan.h"
#include "sources/scanner.h"
#include "sources/steam_library.h"
#include "stores/emulators.h"
#include "stores/flatpak.h"
#include "stores/roms.h"
#include "stores/store_host.h"
#include "stores/storefronts.h"
#include "tool/tool.h"

namespace {

// Prints only the counts one scanner returned. The entries it found are in the games vector, which
// runScanAll lists after the last scanner has run.
void report(const char* name, const ql::ScanResult& r) {
    ql::tool::printLine(std::string(name) + ": added=" + std::to_string(r.added) +
                        " updated=" + std::to_string(r.updated) + " missing=" + std::to_string(r.missingCount));
}

// Returns 0 after a scan, 2 for bad arguments and 1 when --save was given but the library could
// not be written. The arguments are parsed in full before anything is loaded or scanned, so a
// mistyped option changes nothing.
int runScanAll(const std::vector<std::string>& args) {
    if (args.empty()) {
        ql::tool::printLine("scan-all: a portable folder is required");
        return 2;
    }
    const std::string root = args[0];
    ql::StoreScanHost host = ql::StoreScanHost::fromSystem();
    std::vector<std::string> steamRoots;
    bool save = false;
    // Starts at 1 because args[0] is the root. An option that takes a value also needs a following
    // argument, so a trailing --home or --steam-root falls through to the last branch and ends
    // with "unknown argument" and 2.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--home" && i + 1 < args.size()) {
            host.home = args[++i];
            // These folders depend on the home folder. Without this line the Flatpak scan would
            // keep the folders fromSystem() set while host.home already points elsewhere.
            host.flatpakExportDirs = ql::flatpakExportDirsFor(host.home);
        } else if (args[i] == "--windows") {
            host.underWine = false;
        } else if (args[i] == "--steam-root" && i + 1 < args.size()) {
            steamRoots.push_back(args[++i]);
        } else if (args[i] == "--save") {
            save = true;
        } else {
            ql::tool::printLine("scan-all: unknown argument " + args[i]);
            return 2;
        }
    }

    ql::LauncherConfig config;
    std::vector<ql::GameEntry> games;
    // Default emulator profiles are added only when no library could be loaded. A loaded
    // configuration keeps its own list.
    if (!ql::loadLibrary(root, config, games)) ql::ensureDefaultEmulators(config);
    ql::tool::printLine("home: " + (host.home.empty() ? std::string("(none)") : host.home) +
                        (host.underWine ? "  [Wine]" : "  [Windows]"));

    report("scanGamesFolder", ql::scanGamesFolder(root, config, games));
    report("scanHostSteamLibrary", ql::scanHostSteamLibrary(root, config, games, steamRoots));
    report("scanAppsFolder", ql::scanAppsFolder(root, games));
    report("scanFlatpakApps", ql::scanFlatpakApps(root, config, games, host));
    report("scanOtherStorefronts", ql::scanOtherStorefronts(root, config, games, host));
    // Runs before the ROM scan, which gets the same config: the other way round, that scan would
    // see the profiles before their paths were filled in.
    const int linked = ql::autoDetectEmulators(root, config, games, host);
    ql::tool::printLine("autoDetectEmulators: filled=" + std::to_string(linked));
    report("scanRomLibraries", ql::scanRomLibraries(root, config, games));

    ql::tool::printLine("entries: " + std::to_string(games.size()));
    for (const ql::GameEntry& e : games) {
        ql::tool::printLine(e.id + " | " + e.title + " | store=" + e.sourceStore + " | tag=" + e.platformTag +
                            " | uri=" + e.launchUri + " | dir=" + e.hostInstallDir + " | exe=" + e.exeRel +
                            (e.romPath.empty() ? "" : " | rom=" + e.romPath) + (e.missing ? " | MISSING" : ""));
    }
    for (const ql::EmulatorProfile& p : config.emulators)
        if (!p.emulatorPath.empty()) ql::tool::printLine("emulator " + p.id + " = " + p.emulatorPath);

    // Comes after the listing, so the results are already printed when saving fails.
    if (save && !ql::saveLibrary(root, config, games)) {
        ql::tool::printLine("scan-all: could not save the library");
        return 1;
    }
    return 0;
}

// Constructing this object is what enters runScanAll in the command table; main holds no list of
// commands.
ql::tool::Command reg("scan-all",
                      "<portable-root> [--home DIR] [--windows] [--steam-root DIR]... [--save]  "
                      "run the seven start-up scanners and list the entries",
                      &runScanAll);

}  // namespace
