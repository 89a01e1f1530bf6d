/*
 * Reads the ".desktop" files of the host's Flatpak export folders and merges the games, emulators
 * and related tools among them into the library. A scan first flags the known Flatpak entries
 * missing, then collects the accepted apps in a list, and at the end matches that list against the
 * library, which clears the flag of apps still present and creates entries for new ones. The
 * matcher's callbacks refer to apps by their index in the list, so items must be added in list
 * order.
 */
#include "stores/flatpak.h"

#include <utility>

#include "platform/fs_nofollow.h"
#include "sources/scan_keys.h"
#include "sources/scanner.h"
#include "stores/store_common.h"

namespace ql {

namespace {

// Searched for inside the lower-cased app id, so these must stay lower case. They let in apps
// whose categories mention neither games nor emulators.
const char* const kAppIdKeywords[] = {"pcsx2",  "dolphin", "rpcs3",  "duckstation", "ppsspp",        "retroarch",
                                      "ryujinx", "cemu",    "citra",  "azahar",      "flycast",       "xemu",
                                      "heroic",  "lutris",  "prismlauncher", "chiaki", "moonlight", "discord"};

bool isFlatpakEntry(const GameEntry& e) { return e.sourceStore == "flatpak"; }

bool looksLikeGameApp(const std::string& appIdLower, const std::string& categoriesLower) {
    // Must come before the tests below, since a category containing "game" would otherwise accept
    // it.
    if (appIdLower == "com.valvesoftware.steam") return false;  // the Steam client itself
    if (categoriesLower.find("game") != std::string::npos || categoriesLower.find("emulator") != std::string::npos)
        return true;
    for (const char* k : kAppIdKeywords)
        if (appIdLower.find(k) != std::string::npos) return true;
    return false;
}

}  // namespace

DesktopEntryInfo parseDesktopEntry(const std::string& text) {
    DesktopEntryInfo info;
    bool inGroup = false;
    bool haveName = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // Other groups, such as "[Desktop Action ...]", carry "Name=" lines of their own;
            // leaving the group here keeps those from being read as the app's.
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inGroup) continue;
        if (line.rfind("Name=", 0) == 0) {
            // Translated names such as "Name[de]=" do not start with "Name=", so they never reach
            // this test.
            if (!haveName) {
                info.name = line.substr(5);
                haveName = true;
            }
        } else if (line.rfind("Categories=", 0) == 0) {
            info.categories = line.substr(11);
        } else if (line.rfind("X-Flatpak=", 0) == 0) {
            info.appId = line.substr(10);
        } else if (line == "Hidden=true" || line == "NoDisplay=true") {
            info.hidden = true;
        }
    }
    return info;
}

ScanResult scanFlatpakApps(const std::string& root, const LauncherConfig& config, std::vector<GameEntry>& games,
                           const std::stop_token& stop) {
    if (!config.scanFlatpaks || stop.stop_requested()) return {};
    return scanFlatpakApps(root, config, games, StoreScanHost::fromSystem(), stop);
}

ScanResult scanFlatpakApps(const std::string& root, const LauncherConfig& config, std::vector<GameEntry>& games,
                           const StoreScanHost& host, const std::stop_token& stop) {
    ScanResult result;
    if (!config.scanFlatpaks || stop.stop_requested()) return result;
    // Done before the Wine test, so off Wine the known entries end up flagged missing. With
    // scanning turned off the function has already returned and the flags stay as they were.
    for (GameEntry& e : games)
        if (e.sourceStore == "flatpak") e.missing = true;
    if (!host.underWine) return result;

    struct FoundApp {
        DesktopEntryInfo info;
        std::string categories;  // lower case
    };
    std::vector<FoundApp> found;
    for (const std::string& dir : host.flatpakExportDirs) {
        std::vector<FsEntry> files;
        if (!isDirectoryFollow(dir) || !listDirNoFollow(dir, files)) continue;
        for (const FsEntry& f : files) {
            // Returning here leaves the known Flatpak entries flagged missing, because the flags
            // are cleared only in the apply step below.
            if (stop.stop_requested()) return result;
            if (!entryIsFile(f) || fileExtensionLower(f.name) != ".desktop") continue;
            std::string text;
            if (!readManifestText(f.path, text)) continue;
            DesktopEntryInfo info = parseDesktopEntry(text);
            if (info.hidden || info.name.empty()) continue;
            // fileStem cuts just the last extension, so "org.foo.Bar.desktop" gives the id
            // "org.foo.Bar".
            if (info.appId.empty()) info.appId = fileStem(f.name);
            // The id goes into "flatpak run <id>": only the reverse-domain form is accepted.
            if (!isReverseDomainAppId(info.appId)) continue;
            const std::string categories = asciiLower(info.categories);
            if (!looksLikeGameApp(asciiLower(info.appId), categories)) continue;
            found.push_back({std::move(info), categories});
        }
    }

    // Keyed by the app id: "org.foo.bar" and "org.foo_bar" are two apps.
    ScanKeyMatcher matcher(games, isFlatpakEntry);
    // One item per app, in the order of found: the callbacks below use their index i to look the
    // app up again.
    for (const FoundApp& app : found) {
        GameEntry probe;
        probe.sourceStore = "flatpak";
        probe.launchUri = "flatpak:" + app.info.appId;
        probe.exeRel = app.info.appId;
        probe.title = app.info.name;
        matcher.addItem(probe, "flatpak_" + makeSlug(app.info.appId));
    }
    matcher.apply(
        result,
        [&](size_t i, GameEntry& e) {
            // A known entry keeps its title, genre and any cover it has; just the source fields
            // are written again.
            e.missing = false;
            e.sourceStore = "flatpak";
            e.platformTag = "FLATPAK";
            e.launchUri = "flatpak:" + found[i].info.appId;
            if (e.coverRel.empty()) e.coverRel = findCoverForId(root, e.id);
            result.updated += 1;
        },
        [&](size_t i, const std::string& id) {
            const DesktopEntryInfo& info = found[i].info;
            GameEntry e;
            // The id comes from the matcher and is used as given, not rebuilt from the app id.
            e.id = id;
            e.title = info.name;
            e.sourceStore = "flatpak";
            e.platformTag = "FLATPAK";
            e.launchUri = "flatpak:" + info.appId;
            // A Flatpak has no game folder in the library, so "." stands in for one and exeRel
            // holds the app id, as in the probe.
            e.folderRel = ".";
            e.exeRel = info.appId;
            e.protonId = "native";
            // The categories were lower-cased when collected: "Game;Emulator;" is stored as
            // "game;emulator;" and gives "Emulator".
            e.genre = found[i].categories.find("emulator") != std::string::npos ? "Emulator" : "Flatpak Game / App";
            e.coverRel = findCoverForId(root, e.id);
            return e;
        });
    return result;
}

}  // namespace ql
