/*
 * Prepares what a portable install needs before use: the folder tree on disk, and a list of
 * emulator profiles that covers the built-in ones. The two functions share no state and both only
 * add, so existing folders and profiles survive repeated calls. The library reader runs the
 * profile merge after it has read the settings, so the stored profiles come first in the list.
 */
#include "library/layout.h"

#include <system_error>

#include "library/fs_path.h"

namespace ql {

void ensurePortableLayout(const std::string& root, const LauncherConfig& config) {
    // Parents need no row of their own: creating "Saves/Backups" also makes "Saves".
    static const char* const kFixed[] = {
        "Apps",           "ROMs",     "Covers/.icons",  "Covers/Heroes", "Saves/Backups",
        "Saves/Exports",  "Prefixes", "Upscalers/DLSS", "Upscalers/FSR",
    };
    // Passing an error code picks the overloads that report filesystem errors here instead of
    // throwing, so one blocked folder does not stop the rest.
    std::error_code ec;
    std::filesystem::create_directories(joinUtf8Path(root, config.gamesFolderRel), ec);
    for (const char* rel : kFixed) {
        // Each failure (a file in the way, no rights) is ignored; later code that
        // needs the folder reports it in its own words.
        std::filesystem::create_directories(joinUtf8Path(root, rel).make_preferred(), ec);
    }
}

// A built-in profile missing from the library file comes back at the next load, because the merge
// goes by id alone.
void ensureDefaultEmulators(LauncherConfig& config) {
    // id, name, systemName, emulatorPath, argsTemplate, romsDir, extensions
    static const EmulatorProfile defaults[] = {
        {"ps2", "PCSX2 (PlayStation 2)", "PS2", "", "-fullscreen -batch \"{rom}\"", "", ".iso,.chd,.cso,.gz,.bin"},
        {"gc_wii", "Dolphin (GameCube / Wii)", "GC/WII", "", "-b -e \"{rom}\"", "", ".iso,.rvz,.wbfs,.gcm,.gcz,.ciso"},
        {"ps1", "DuckStation (PS1)", "PS1", "", "-fullscreen -batch \"{rom}\"", "", ".chd,.cue,.bin,.pbp,.m3u"},
        {"psp", "PPSSPP (PSP)", "PSP", "", "--fullscreen \"{rom}\"", "", ".iso,.cso,.chd,.pbp"},
        {"ps3", "RPCS3 (PlayStation 3)", "PS3", "", "--no-gui \"{rom}\"", "", ".bin,.pkg"},
        {"switch", "Ryujinx / Eden (Switch)", "SWITCH", "", "\"{rom}\"", "", ".nsp,.xci,.nro"},
        {"wiiu", "Cemu (Wii U)", "WII U", "", "-f -g \"{rom}\"", "", ".wua,.wux,.wud,.rpx"},
        {"3ds", "Azahar / Citra (3DS)", "3DS", "", "-f \"{rom}\"", "", ".3ds,.cci,.cxi,.cia,.app"},
        {"xbox", "xemu (Original Xbox)", "XBOX", "", "-full-screen -dvd_path \"{rom}\"", "", ".xiso,.iso"},
        {"xbox360", "Xenia (Xbox 360)", "XBOX 360", "", "--fullscreen \"{rom}\"", "", ".iso,.xex,.zar"},
        {"dreamcast", "Flycast (Dreamcast)", "DREAMCAST", "", "\"{rom}\"", "", ".chd,.cdi,.gdi,.cue"},
        {"vita", "Vita3K (PS Vita)", "PS VITA", "", "--fullscreen \"{rom}\"", "", ".vpk,.zip"},
        {"retroarch", "RetroArch (Multi-System)", "RETRO", "", "-f \"{rom}\"", "",
         ".nes,.sfc,.smc,.gba,.gbc,.gb,.n64,.z64,.nds,.md,.gen,.sms,.pce,.zip"},
    };
    // With only an edited "ps2" present, the other twelve rows are appended behind it, "gc_wii"
    // first.
    for (const EmulatorProfile& row : defaults) {
        bool present = false;
        for (const EmulatorProfile& have : config.emulators) {
            if (have.id == row.id) {
                present = true;
                break;
            }
        }
        if (!present) config.emulators.push_back(row);
    }
}

}  // namespace ql
