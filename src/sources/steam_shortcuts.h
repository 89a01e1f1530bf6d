// Writes the launcher's own artwork into Steam for the non-Steam shortcut(s)
// that point at the launcher, in every account found. "shortcuts.vdf" is only
// read; the only files written are the image copies in the grid folders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sources/keyvalues.h"

namespace ql {

struct SteamArtworkSyncResult {
    int32_t accounts = 0;   // distinct account folders holding a "shortcuts.vdf"
    int32_t matched = 0;    // shortcuts recognised as the launcher's
    int32_t copied = 0;     // artwork files copied
    int32_t upToDate = 0;   // left alone: the grid copy already had the source's size
    int32_t failed = 0;     // artwork files that could not be written
    std::vector<std::string> labels;  // "<name> (ID <id>)" per matched shortcut
    std::string message;    // one-line outcome for the user
};

// The zlib / PNG CRC-32 of the bytes.
uint32_t crc32Bytes(const std::string& bytes);

// The shortcut's Steam app id: its stored appid when non-zero, else the
// CRC-32 of exe followed by appName with the top bit set.
uint32_t steamShortcutAppId(const ParsedSteamShortcut& shortcut);

// True when the shortcut starts the launcher (by its file name or its name).
bool isLumaroShortcut(const ParsedSteamShortcut& shortcut);

// The launcher's "assets" folder: root\assets, else the packaged Linux layout
// under APPDIR. Empty when neither is a folder.
std::string findLumaroAssetsDir(const std::string& root);

// Copies the five artwork files of the assets folder into the grid folder of
// each matching shortcut. force re-copies files whose size already matches and
// first deletes same-named JPEG images. extraRoots replaces the detection of
// the host's Steam roots when non-empty.
SteamArtworkSyncResult syncLumaroSteamArtwork(const std::string& root, bool force,
                                              const std::vector<std::string>& extraRoots = {});

// The "--test-steam-artwork" check: a forced sync against one Steam folder.
// line = "ACCOUNTS=.. MATCHED=.. COPIED=.. MSG=.."; returns the exit code
// (2 when nothing matched or fewer than five files were copied, else 0).
int runSteamArtworkCheck(const std::string& root, const std::string& steamFolder,
                         std::string& line);

}  // namespace ql
