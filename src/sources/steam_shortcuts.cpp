// Steam shortcut artwork sync.
//   --- Shortcut identity ---
//   --- Sync ---
#include "sources/steam_shortcuts.h"

#include <cwchar>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "platform/steam_uris.h"
#include "sources/scanner.h"
#include "sources/steam_dirs.h"

namespace ql {

// --- Shortcut identity ---

uint32_t crc32Bytes(const std::string& bytes) {
    // The table is built on the first call and kept for later ones; each entry is what one byte
    // value becomes after eight shift steps.
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // 0xEDB88320 is the CRC-32 polynomial in reversed bit order, which is why the low bit
            // is tested and the register shifts right.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            table[i] = c;
        }
        ready = true;
    }
    // Starting from all ones makes leading zero bytes change the result. For empty input the final
    // inversion cancels it, giving 0.
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) crc = table[(crc ^ b) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

uint32_t steamShortcutAppId(const ParsedSteamShortcut& s) {
    // A stored appid of 0 counts as none. The fallback hashes exe exactly as stored, quotes
    // included; trimming it as isLumaroShortcut does would give another id and so other grid file
    // names. A CRC of 0x12345678 becomes 0x92345678.
    if (s.hasAppId && s.appId != 0) return s.appId;
    return crc32Bytes(s.exe + s.appName) | 0x80000000u;
}

bool isLumaroShortcut(const ParsedSteamShortcut& s) {
    auto trimmed = [](char c) {
        return c == '"' || c == '\'' || c == ' ' || c == '\t' || c == '\n' || c == '\r' ||
               c == '\v' || c == '\f';
    };
    std::string exe = s.exe;
    // Quotes and blanks go from both ends only; those inside the path stay.
    size_t b = 0, e = exe.size();
    while (b < e && trimmed(exe[b])) ++b;
    while (e > b && trimmed(exe[e - 1])) --e;
    exe = asciiLower(toForwardSlashes(exe.substr(b, e - b)));
    // Only the last path part is searched, so a folder called Lumaro does not make the programs
    // inside it match: C:\Lumaro\Game.exe is reduced to game.exe, while D:\Apps\Lumaro.exe gives
    // lumaro.exe.
    size_t slash = exe.rfind('/');
    std::string base = slash == std::string::npos ? exe : exe.substr(slash + 1);
    return base.find("lumaro") != std::string::npos ||
           asciiLower(s.appName).find("lumaro") != std::string::npos;
}

// --- Sync ---

namespace {

// Pairs a file name in the assets folder with the text that follows the app id in the grid file
// name.
struct ArtSlot {
    const char* asset;
    const char* gridSuffix;
};

// For app id 2147483658 the rows give 2147483658p.png, 2147483658_hero.png, 2147483658_logo.png,
// 2147483658.png and 2147483658_icon.png. runSteamArtworkCheck wants at least five copies, so its
// limit has to follow the number of rows.
const ArtSlot kSlots[] = {
    {"lumaro-steam-grid.png", "p.png"},
    {"lumaro-steam-hero.png", "_hero.png"},
    {"lumaro-steam-logo.png", "_logo.png"},
    {"lumaro-steam-wide-banner.png", ".png"},
    {"lumaro-icon.png", "_icon.png"},
};

// A slot whose asset was found and is not empty. The size is taken once per sync and compared with
// the grid copy when force is off.
struct ArtSource {
    std::string file;
    uint64_t size = 0;
    std::string gridSuffix;
};

std::filesystem::path u8path(const std::string& s) { return std::filesystem::path(utf8ToWide(s)); }

std::string plural(int32_t n, const char* one, const char* many) { return n == 1 ? one : many; }

std::string buildMessage(const SteamArtworkSyncResult& r) {
    if (r.matched == 0) {
        return "Lumaro shortcut not found in Steam yet \xE2\x80\x94 add Lumaro.exe via Steam -> Games -> "
               "Add a Non-Steam Game, then sync again!";
    }
    std::string shortcuts = std::to_string(r.matched) + plural(r.matched, " Lumaro shortcut", " Lumaro shortcuts");
    if (r.failed > 0) {
        // Never claim "up to date" when a copy did not land.
        return "Could not write " + std::to_string(r.failed) + " Steam artwork " +
               plural(r.failed, "file", "files") + " for " + shortcuts + " (" + std::to_string(r.copied) +
               " copied); check that Steam's grid folder is writable.";
    }
    // No copy failed and the sync does not get this far without sources, so zero copies means that
    // each file was counted in upToDate.
    if (r.copied == 0) return "Steam artwork is already up to date for " + shortcuts + "!";
    return "Synced " + std::to_string(r.copied) + " Steam artwork files for " + shortcuts +
           " (restart Steam if already open).";
}

// Each source adds one to exactly one of copied, upToDate and failed, so five sources add five per
// shortcut.
void copyArtForShortcut(const std::string& accountDir, uint32_t appId,
                        const std::vector<ArtSource>& sources, bool force,
                        SteamArtworkSyncResult& r) {
    std::string grid = steamAccountGridDir(accountDir);
    std::error_code ec;
    // The error code is not examined: what decides is whether a folder is there afterwards, be it
    // new, already present or reached through a link.
    std::filesystem::create_directories(u8path(grid), ec);
    if (!isDirectoryFollow(grid)) {
        // Without the folder no file can land, so the whole set is counted as failed at once.
        r.failed += static_cast<int32_t>(sources.size());
        return;
    }
    std::string idText = std::to_string(appId);
    for (const ArtSource& src : sources) {
        std::string destName = idText + src.gridSuffix;
        std::string destPath = steamJoin(grid, destName);
        std::filesystem::path dest = u8path(destPath);
        const std::string& sfx = src.gridSuffix;
        // Clears JPEG images that would otherwise stay beside the new PNG under the same stem. For
        // id 42, "_hero.png" gives the stem 42_hero and ".png" gives plain 42. The length test
        // keeps size() - 4 from wrapping below zero.
        if (force && sfx.size() >= 4 && sfx.compare(sfx.size() - 4, 4, ".png") == 0) {
            std::string stem = idText + sfx.substr(0, sfx.size() - 4);
            // A JPEG name that is a link goes itself, never the file it points to.
            removeFileNoFollow(steamJoin(grid, stem + ".jpg"));
            removeFileNoFollow(steamJoin(grid, stem + ".jpeg"));
        }
        if (!force) {
            // A missing grid file sets ec and so falls through to the copy. Only sizes are
            // compared: artwork changed without a change of size counts as up to date until a
            // forced sync.
            uint64_t destSize = std::filesystem::file_size(dest, ec);
            if (!ec && destSize == src.size) {
                ++r.upToDate;
                continue;
            }
        }
        if (copyFileReplacing(src.file, destPath)) ++r.copied;
        else ++r.failed;
    }
}

}  // namespace

std::string findLumaroAssetsDir(const std::string& root) {
    std::string assets = steamJoin(root, "assets");
    if (isDirectoryFollow(assets)) return assets;
    const wchar_t* appDir = _wgetenv(L"APPDIR");
    // An empty APPDIR is treated as unset, so no packaged path is built from it.
    if (appDir && *appDir) {
        std::string packaged = steamJoin(
            steamJoin(steamJoin(steamJoin(wideToUtf8(appDir), "usr"), "share"), "lumaro"), "assets");
        if (isDirectoryFollow(packaged)) return packaged;
    }
    return "";
}

SteamArtworkSyncResult syncLumaroSteamArtwork(const std::string& root, bool force,
                                              const std::vector<std::string>& extraRoots) {
    SteamArtworkSyncResult r;
    std::string assets = findLumaroAssetsDir(root);
    // Sources are gathered before any Steam folder is looked at; with no artwork or no root the
    // function returns early, with a message and all counts at zero.
    std::vector<ArtSource> sources;
    if (!assets.empty()) {
        for (const ArtSlot& slot : kSlots) {
            std::string file = steamJoin(assets, slot.asset);
            if (!pathExistsFollow(file) || isDirectoryFollow(file)) continue;
            std::error_code ec;
            uint64_t size = std::filesystem::file_size(u8path(file), ec);
            // An unreadable or empty asset drops only its own slot; the others are still synced.
            if (ec || size == 0) continue;
            sources.push_back({file, size, slot.gridSuffix});
        }
    }
    if (sources.empty()) {
        r.message = "No Lumaro Steam artwork files found in assets/ folder.";
        return r;
    }
    std::vector<std::string> roots = extraRoots.empty() ? findHostSteamRoots() : extraRoots;
    if (roots.empty()) {
        r.message = "No Steam installation detected on this PC.";
        return r;
    }

    // Shared by all roots, so that an account reached twice is counted and written once.
    std::unordered_set<std::string> seenAccounts;
    std::vector<FsEntry> accounts;
    std::string data;
    for (const std::string& steamRoot : roots) {
        std::string userdata = steamUserdataDir(steamRoot);
        if (!isDirectoryFollow(userdata)) continue;
        accounts.clear();
        listDirNoFollow(userdata, accounts);
        for (const FsEntry& acc : accounts) {
            if (!isDirEntryFollow(acc)) continue;
            std::string shortcutsFile = steamAccountShortcutsFile(acc.path);
            if (!pathExistsFollow(shortcutsFile) || isDirectoryFollow(shortcutsFile)) continue;
            // The same account through two roots, a link or another letter case.
            std::string key = pathIdentityKey(acc.path);
            if (key.empty()) key = asciiLower(toForwardSlashes(acc.path));
            if (!seenAccounts.insert(key).second) continue;
            ++r.accounts;

            std::vector<ParsedSteamShortcut> shortcuts;
            // The account is already counted here, so an unreadable file or one under four bytes
            // shows up as an account with no matches.
            if (readFileCapped(shortcutsFile, kMaxShortcutsFileBytes, data) && data.size() >= 4) {
                shortcuts = parseSteamShortcuts(data);
            }
            for (const ParsedSteamShortcut& sc : shortcuts) {
                if (!isLumaroShortcut(sc)) continue;
                uint32_t id = steamShortcutAppId(sc);
                // Counted before the copy, so a shortcut whose files all fail is still matched and
                // buildMessage reports the failure instead of a missing shortcut.
                ++r.matched;
                r.labels.push_back((sc.appName.empty() ? std::string("Lumaro") : sc.appName) + " (ID " +
                                   std::to_string(id) + ")");
                copyArtForShortcut(acc.path, id, sources, force, r);
            }
        }
    }
    r.message = buildMessage(r);
    return r;
}

int runSteamArtworkCheck(const std::string& root, const std::string& steamFolder,
                         std::string& line) {
    // Forced, because files left alone for their equal size would not count as copied and a second
    // run would then fail the check. The one-element list is never empty, so the host's own Steam
    // roots are not searched.
    SteamArtworkSyncResult r = syncLumaroSteamArtwork(root, true, {steamFolder});
    line = "ACCOUNTS=" + std::to_string(r.accounts) + " MATCHED=" + std::to_string(r.matched) +
           " COPIED=" + std::to_string(r.copied) + " MSG=" + r.message;
    return (r.matched == 0 || r.copied < 5) ? 2 : 0;
}

}  // namespace ql
