/*
 * Gives a path to emulator profiles that have none by trying three sources in turn: library
 * entries, AppImages found in the home, then a list of folders. A profile's id is turned into
 * keywords, and a search returns the first usable item whose lower-cased text contains one of
 * them. The order of the sources is the order of preference, since a later one is tried just when
 * the earlier ones gave an empty string. The home listing and the folder list are built once and
 * shared by the profiles.
 */
#include "stores/emulators.h"

#include "library/layout.h"
#include "platform/fs_nofollow.h"
#include "sources/appimages.h"
#include "sources/exe_heuristics.h"
#include "sources/scanner.h"
#include "stores/store_common.h"

namespace ql {

// Matched as substrings of lower-cased text, so a keyword with a capital letter would never match.
// The order inside a list is no preference: the searches walk items first, so with both yuzu and
// ryujinx present, the item that comes first wins.
std::vector<std::string> emulatorKeywords(const std::string& id) {
    if (id == "ps2") return {"pcsx2"};
    if (id == "ps1") return {"duckstation"};
    if (id == "psp") return {"ppsspp"};
    if (id == "ps3") return {"rpcs3"};
    if (id == "3ds") return {"azahar", "citra", "lime3ds"};
    if (id == "wiiu") return {"cemu"};
    if (id == "xbox") return {"xemu"};
    if (id == "gc_wii") return {"dolphin"};
    if (id == "switch") return {"ryujinx", "eden", "sudachi", "yuzu"};
    if (id == "xbox360") return {"xenia"};
    if (id == "dreamcast") return {"flycast", "redream"};
    if (id == "vita") return {"vita3k"};
    if (id == "retroarch") return {"retroarch"};
    return {};
}

namespace {

bool containsAny(const std::string& lowerText, const std::vector<std::string>& keywords) {
    for (const std::string& k : keywords)
        if (lowerText.find(k) != std::string::npos) return true;
    return false;
}

// Stage 1: a Flatpak or AppImage emulator already in the library.
std::string fromLibrary(const std::string& root, const std::vector<GameEntry>& games,
                        const std::vector<std::string>& keywords) {
    for (const GameEntry& e : games) {
        if (e.missing) continue;  // its app is gone; linking it would give a dead path
        const std::string text = asciiLower(e.title + " " + e.exeRel + " " + e.launchUri);
        for (const std::string& k : keywords) {
            if (text.find(k) == std::string::npos) continue;
            // A keyword match that is neither a Flatpak with a launch URI nor an AppImage returns
            // nothing here, and the search goes on with later entries.
            if (e.sourceStore == "flatpak" && !e.launchUri.empty()) return e.launchUri;
            if (e.isAppImage) {
                if (!e.hostInstallDir.empty()) return e.hostInstallDir;
                return joinPathText(joinPathText(joinPathText(root, "Apps"), e.folderRel), e.exeRel);
            }
        }
    }
    return {};
}

// Stage 2: AppImages in the home, matched by title and file name only (the
// folders above them say nothing about what the file is).
std::string fromHomeAppImages(const std::vector<DiscoveredAppImage>& found, const std::vector<std::string>& keywords) {
    for (const DiscoveredAppImage& a : found) {
        if (containsAny(asciiLower(a.title + " " + lastPathComponent(a.path)), keywords)) return a.path;
    }
    return {};
}

// Stage 3: an ".exe" in one of the searched folders, one level of subfolders deep.
std::string fromFolder(const std::string& dir, const std::vector<std::string>& keywords) {
    std::vector<FsEntry> entries;
    if (!isDirectoryFollow(dir) || !listDirNoFollow(dir, entries)) return {};
    // Separators are trimmed first because lastPathComponent gives "" for a path ending in one.
    // "C:\Program Files\PCSX2" matches "pcsx2" by itself, so an executable directly inside needs
    // no keyword in its name; in "C:\Emulators" the entry's own name has to match.
    const bool folderMatches = containsAny(asciiLower(lastPathComponent(trimTrailingSeparators(dir))), keywords);
    for (const FsEntry& e : entries) {
        if (!folderMatches && !containsAny(asciiLower(e.name), keywords)) continue;
        if (entryIsFile(e)) {
            if (isExecutableCandidate(e.name)) return e.path;
        } else if (entryIsDir(e)) {
            std::vector<FsEntry> inner;
            if (!listDirNoFollow(e.path, inner)) continue;
            // Files one level down need a keyword in their own name even when a folder above
            // matched, so a "pcsx2" subfolder does not yield its "updater.exe".
            for (const FsEntry& f : inner)
                if (entryIsFile(f) && isExecutableCandidate(f.name) && containsAny(asciiLower(f.name), keywords))
                    return f.path;
        }
    }
    return {};
}

}  // namespace

int autoDetectEmulators(const std::string& root, LauncherConfig& config, const std::vector<GameEntry>& games,
                        const std::stop_token& stop) {
    // Tested before fromSystem, so a call that is already stopped does not query the host.
    if (stop.stop_requested()) return 0;
    return autoDetectEmulators(root, config, games, StoreScanHost::fromSystem(), stop);
}

int autoDetectEmulators(const std::string& root, LauncherConfig& config, const std::vector<GameEntry>& games,
                        const StoreScanHost& host, const std::stop_token& stop) {
    if (stop.stop_requested()) return 0;
    // Has to come after the stop test, which promises an unchanged config, and before the loop,
    // which walks config.emulators.
    ensureDefaultEmulators(config);
    const std::vector<DiscoveredAppImage> homeAppImages =
        host.home.empty() ? std::vector<DiscoveredAppImage>() : discoverHostAppImages(host.home);

    // The root's own Apps folder is searched before the fixed Windows locations, which are left
    // out under Wine.
    std::vector<std::string> folders = {joinPathText(root, "Apps")};
    if (!host.underWine) {
        for (const char* f : {"C:\\Emulators", "D:\\Emulators", "C:\\RetroArch-Win64", "C:\\Program Files\\PCSX2",
                              "C:\\Program Files\\Dolphin-x64", "C:\\Program Files\\RetroArch",
                              "C:\\Program Files\\Cemu", "C:\\Program Files\\RPCS3"})
            folders.push_back(f);
        if (!host.userProfile.empty()) folders.push_back(joinPathText(host.userProfile, "Emulators"));
    }

    int filled = 0;
    for (EmulatorProfile& profile : config.emulators) {
        if (stop.stop_requested()) break;
        if (!profile.emulatorPath.empty()) continue;
        const std::vector<std::string> keywords = emulatorKeywords(profile.id);
        if (keywords.empty()) continue;
        std::string found = fromLibrary(root, games, keywords);
        if (found.empty()) found = fromHomeAppImages(homeAppImages, keywords);
        // The condition on found both skips the folders when an earlier stage succeeded and ends
        // the loop at the first folder that gives a path.
        for (size_t i = 0; found.empty() && i < folders.size(); ++i) found = fromFolder(folders[i], keywords);
        if (found.empty()) continue;
        profile.emulatorPath = found;
        filled += 1;
    }
    return filled;
}

}  // namespace ql
