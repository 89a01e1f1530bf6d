// Registry launchers: Ubisoft, EA (Origin and the EA app) and Battle.net, read
// from HKEY_LOCAL_MACHINE, plus the Ubisoft and EA default game folders.
// Windows only: under Wine none of this runs.
#include <string>
#include <vector>

#include <windows.h>

#include "platform/host.h"
#include "sources/exe_heuristics.h"
#include "sources/scan_keys.h"
#include "sources/scanner.h"
#include "stores/store_common.h"
#include "stores/store_sources.h"

namespace ql {

namespace {

const wchar_t* const kUbisoftKey = L"SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher\\Installs";
// Entries of 32-bit programs sit under WOW6432Node, so each key is listed in both forms. The order
// counts: the first key to yield a usable folder also names the game.
const wchar_t* const kEaKeys[] = {L"SOFTWARE\\WOW6432Node\\EA Games", L"SOFTWARE\\EA Games",
                                  L"SOFTWARE\\WOW6432Node\\Electronic Arts", L"SOFTWARE\\Electronic Arts"};
const wchar_t* const kUninstallKey = L"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

const char* const kUbisoftFolders[] = {"C:\\Program Files (x86)\\Ubisoft\\Ubisoft Game Launcher\\games",
                                       "D:\\Ubisoft Game Launcher\\games", "E:\\Ubisoft Game Launcher\\games"};
const char* const kEaFolders[] = {"C:\\Program Files\\EA Games", "D:\\EA Games", "E:\\EA Games",
                                  "C:\\Program Files (x86)\\Origin Games", "D:\\Origin Games"};

// One string value of an open key; "" on any failure (missing, too long,
// not a string). Expandable strings come back as stored.
std::string readRegString(HKEY key, const wchar_t* valueName) {
    wchar_t buf[2048] = {};
    DWORD type = 0;
    // The size is in bytes, not characters. A longer value makes the call fail, which gives ""
    // rather than a cut-off path.
    DWORD bytes = sizeof(buf);
    if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buf), &bytes) != ERROR_SUCCESS)
        return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ) return {};
    // Registry strings need not end in a zero. A short one is ended by the zeroed buffer, and this
    // line covers one that fills the buffer completely.
    buf[2047] = 0;
    return wideToUtf8(std::wstring(buf));
}

// Names of the direct subkeys of HKLM\path; empty when the key cannot be opened.
std::vector<std::wstring> listSubkeys(const wchar_t* path) {
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        // The call overwrites len with the length of the name it found, so it must be reset each
        // round. 256 is enough, since key names have at most 255 characters.
        DWORD len = 256;
        // Any failure ends the listing, including the normal one for no more subkeys; names found
        // so far are kept.
        if (RegEnumKeyExW(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, len);
    }
    RegCloseKey(key);
    return names;
}

// Opens HKLM\parent\sub for reading; nullptr when it cannot be opened.
HKEY openSubkey(const wchar_t* parent, const std::wstring& sub) {
    const std::wstring path = std::wstring(parent) + L"\\" + sub;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
    // The caller owns the returned key and must close it with RegCloseKey.
    return key;
}

// A folder as the file system compares it: letter case folded in every
// script, forward slashes.
std::string folderKey(const std::string& path) { return foldScanKey(path); }

}  // namespace

bool isSystemFolderPath(const std::string& path) {
    std::string t = trimTrailingSeparators(folderKey(path));
    // "C:\" is trimmed to "c:", two characters, and is refused. An empty path is refused here too.
    if (t.size() < 3) return true;
    for (const char* name : {"program files", "program files (x86)", "windows"}) {
        const std::string end = folderKey(name);
        // Only the end of the path is compared, so "C:\Program Files" is refused while "C:\Program
        // Files\Game" passes. The extra 2 demands at least two characters before the name, and
        // also keeps the subtraction from going below zero.
        if (t.size() >= end.size() + 2 && t.compare(t.size() - end.size(), end.size(), end) == 0) return true;
    }
    return false;
}

std::string battlenetLaunchUri(const std::string& displayName) {
    const std::string name = asciiLower(displayName);
    // "diablo iii" also contains "diablo ii"; Diablo III has its own client
    // address, and sending it Diablo II's would start the wrong game.
    if (name.find("diablo iii") != std::string::npos) return {};
    static const char* const kRows[][2] = {
        {"diablo iv", "battlenet://Fen"},  {"overwatch", "battlenet://Pro"},    {"world of warcraft", "battlenet://WoW"},
        {"hearthstone", "battlenet://WTCG"}, {"starcraft ii", "battlenet://S2"}, {"diablo ii", "battlenet://OSI"},
        {"call of duty", "battlenet://AUKS"},
    };
    for (const auto& row : kRows)
        if (name.find(row[0]) != std::string::npos) return row[1];
    // An empty address is a normal result: scanBattlenet still reports the game, with its
    // executable.
    return {};
}

// --- Ubisoft ---

void scanUbisoftRegistry(StoreScanContext& ctx) {
    if (ctx.host.underWine) return;
    for (const std::wstring& sub : listSubkeys(kUbisoftKey)) {
        HKEY key = openSubkey(kUbisoftKey, sub);
        if (!key) continue;
        const std::string folder = trimTrailingSeparators(readRegString(key, L"InstallDir"));
        // The key is closed before the checks, so none of the ways out below can leave it open.
        RegCloseKey(key);
        if (folder.empty() || isSystemFolderPath(folder) || !isDirectoryFollow(folder)) continue;
        const std::string gameId = wideToUtf8(sub);
        std::string title = lastPathComponent(folder);
        // Covers a folder whose path yields no name, so the title is not left empty.
        if (title.empty()) title = "Ubisoft Game " + gameId;
        StoreItem item;
        item.id = "ubisoft_" + makeSlug(gameId);
        item.idName = gameId;
        item.title = title;
        item.sourceStore = "ubisoft";
        item.platformTag = "UBISOFT";
        item.launchUri = "uplay://launch/" + percentEncodeUriValue(gameId) + "/0";
        item.installDir = folder;
        item.exeRel = bestExecutable(folder, title);  // the URI starts it even without one
        ctx.merge.addOrUpdateStoreEntry(item);
    }
}

void scanUbisoftFolders(StoreScanContext& ctx) {
    if (ctx.host.underWine) return;
    for (const char* base : kUbisoftFolders) {
        if (!isDirectoryFollow(base)) continue;
        for (const FsEntry& game : listSubfolders(base)) {
            const std::string key = folderKey(game.path);
            bool known = false;
            // A game found in the registry already has an item with a launch address, and a folder
            // item for it would carry a different id. Comparing folded paths catches the same
            // folder written as "D:\Games" or "d:/games". Only items gathered in this scan count,
            // so the registry source must have run first.
            for (const StoreItem& reported : ctx.merge.pendingItems()) {
                if (reported.sourceStore == "ubisoft" && folderKey(reported.installDir) == key) {
                    known = true;
                    break;
                }
            }
            if (!known) addFolderGame(ctx, game, "ubisoft_dir_", "ubisoft", "UBISOFT");
        }
    }
}

// --- EA ---

namespace {

// One EA game folder; each folder gives at most one entry per scan.
void addEaFolder(StoreScanContext& ctx, std::vector<std::string>& seen, const std::string& folderIn,
                 const std::string& title) {
    // Trimming comes before the key is made, so a folder given with and without a final separator
    // counts once.
    const std::string folder = trimTrailingSeparators(folderIn);
    if (folder.empty() || isSystemFolderPath(folder) || !isDirectoryFollow(folder)) return;
    const std::string key = folderKey(folder);
    // Skips the launchers' own folders. The slash matters: "origin/" matches a path that runs
    // through an Origin folder, but not "origin games/", where games are installed. The search
    // texts are folded like the key so that the two compare alike.
    if (key.find(folderKey("ea desktop")) != std::string::npos || key.find(folderKey("origin/")) != std::string::npos)
        return;
    for (const std::string& s : seen)
        if (s == key) return;
    const std::string name = title.empty() ? lastPathComponent(folder) : title;
    // The display name, or else the folder name, guides the choice among several executables.
    const std::string exe = bestExecutable(folder, name);
    if (exe.empty()) return;  // not remembered: a later source may still offer it
    seen.push_back(key);
    addFolderItem(ctx, "ea_", "ea", "EA", name, folder, exe);
}

}  // namespace

void scanEaRegistryAndFolders(StoreScanContext& ctx) {
    if (ctx.host.underWine) return;
    // Shared by the registry pass and the folder pass. The registry goes first, so its display
    // name is kept over the plain folder name when both find the same game.
    std::vector<std::string> seen;
    for (const wchar_t* parent : kEaKeys) {
        for (const std::wstring& sub : listSubkeys(parent)) {
            const std::string subName = wideToUtf8(sub);
            const std::string lower = asciiLower(subName);
            // These subkeys belong to the launchers themselves, not to games.
            if (lower == "origin" || lower == "ea app" || lower == "ea desktop") continue;
            HKEY key = openSubkey(parent, sub);
            if (!key) continue;
            std::string folder = readRegString(key, L"Install Dir");
            // The folder may be stored under either spelling of the value name; the one with a
            // space is preferred.
            if (folder.empty()) folder = readRegString(key, L"InstallDir");
            const std::string display = readRegString(key, L"DisplayName");
            RegCloseKey(key);
            // Without a display name the subkey name serves as the title.
            if (!folder.empty()) addEaFolder(ctx, seen, folder, display.empty() ? subName : display);
        }
    }
    for (const char* base : kEaFolders) {
        if (!isDirectoryFollow(base)) continue;
        for (const FsEntry& game : listSubfolders(base)) addEaFolder(ctx, seen, game.path, game.name);
    }
}

// --- Battle.net ---

void scanBattlenet(StoreScanContext& ctx) {
    if (ctx.host.underWine) return;
    // This key lists installed programs of many publishers, so each one has to be filtered down to
    // Battle.net games.
    for (const std::wstring& sub : listSubkeys(kUninstallKey)) {
        HKEY key = openSubkey(kUninstallKey, sub);
        if (!key) continue;
        const std::string publisher = asciiLower(readRegString(key, L"Publisher"));
        const std::string uninstall = asciiLower(readRegString(key, L"UninstallString"));
        const std::string display = readRegString(key, L"DisplayName");
        const std::string location = readRegString(key, L"InstallLocation");
        RegCloseKey(key);
        // Either sign is enough: the publisher or the uninstall command. The program is skipped
        // only when both lack it.
        if (publisher.find("blizzard") == std::string::npos && uninstall.find("battle.net") == std::string::npos)
            continue;
        if (display.empty() || location.empty() || isSystemFolderPath(location) || !isDirectoryFollow(location))
            continue;
        // The launcher passes the test above as well, and is told apart by its own display name.
        if (asciiLower(display).find("battle.net") != std::string::npos) continue;
        const std::string exe = bestExecutable(location, display);
        // An executable is required even where a launch address exists, because
        // battlenetLaunchUri() returns "" for titles it does not know.
        if (exe.empty()) continue;
        StoreItem item;
        // Both id and idName come from the display name, so two uninstall keys showing the same
        // name become one game.
        item.id = "bnet_" + makeSlug(display);
        item.idName = display;
        item.title = display;
        item.sourceStore = "battlenet";
        item.platformTag = "BATTLE.NET";
        item.launchUri = battlenetLaunchUri(display);
        item.installDir = location;
        item.exeRel = exe;
        ctx.merge.addOrUpdateStoreEntry(item);
    }
}

}  // namespace ql
