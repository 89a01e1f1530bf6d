/*
 * Finds ROM files for the emulator profiles and merges them into the library. A scan flags the
 * known ROM entries missing, walks up to two folders per profile and collects the files whose
 * extension is on the profile's list. The walk changes no library entry; once it has finished
 * without a stop, RomScan::apply matches the collected files to known entries, refreshes those and
 * creates the rest. Each collected file keeps a pointer to its profile, so the config must not
 * change during a scan.
 */
#include "stores/roms.h"

#include <utility>

#include "platform/fs_nofollow.h"
#include "sources/exe_heuristics.h"
#include "sources/scan_keys.h"
#include "sources/scanner.h"
#include "stores/store_common.h"

namespace ql {

std::vector<std::string> normalizeRomExtensions(const std::string& extensions) {
    std::vector<std::string> out;
    size_t start = 0;
    // The "<=" allows a last pass at the end of the text, which finds an empty item and drops it.
    // ".iso, CHD,,bin" gives ".iso", ".chd" and ".bin".
    while (start <= extensions.size()) {
        size_t end = extensions.find(',', start);
        if (end == std::string::npos) end = extensions.size();
        std::string item = extensions.substr(start, end - start);
        // Moved on before the blank test, whose continue would otherwise repeat the same item
        // forever.
        start = end + 1;
        const size_t first = item.find_first_not_of(" \t\r\n\f\v");
        if (first == std::string::npos) continue;
        const size_t last = item.find_last_not_of(" \t\r\n\f\v");
        item = item.substr(first, last - first + 1);
        if (item[0] != '.') item.insert(item.begin(), '.');
        out.push_back(asciiLower(item));
    }
    return out;
}

std::string romTitleFromStem(const std::string& stem) {
    std::string kept;
    // Depth counters, so nested brackets are dropped whole. A closing bracket without an opening
    // one is dropped and never takes a counter below zero; an opening one that is never closed
    // drops the rest of the stem. "Game (USA) [!]" keeps "Game" and the blanks.
    int paren = 0, square = 0;
    for (char c : stem) {
        if (c == '(') { ++paren; continue; }
        if (c == '[') { ++square; continue; }
        if (c == ')') { if (paren > 0) --paren; continue; }
        if (c == ']') { if (square > 0) --square; continue; }
        if (paren == 0 && square == 0) kept.push_back(c);
    }
    if (kept.empty()) kept = stem;
    return prettifyTitle(kept);
}

namespace {

bool isRomEntry(const GameEntry& e) { return e.sourceStore == "rom"; }

struct FoundRom {
    // Points into config.emulators, which the scan holds as const and which outlives this list.
    const EmulatorProfile* profile;
    FsEntry file;
};

struct RomScan {
    const std::string& root;
    std::vector<GameEntry>& games;
    ScanResult result;
    std::vector<FoundRom> found;

    void scanFolder(const EmulatorProfile& profile, const std::vector<std::string>& exts, const std::string& dir,
                    const std::stop_token& stop) {
        if (!isDirectoryFollow(dir)) return;
        WalkOptions opts;
        opts.maxDepth = 2;  // the folder's entries and two levels below
        walkTreeNoFollow(dir, opts, [&](const FsEntry& e) {
            if (stop.stop_requested()) return WalkAction::Stop;
            if (!entryIsFile(e)) return WalkAction::Continue;
            const std::string ext = fileExtensionLower(e.name);
            if (ext.empty()) return WalkAction::Continue;
            // The comparison is with the last extension alone, lower-cased on both sides. The
            // break keeps a file from being collected twice when a profile lists the same
            // extension twice.
            for (const std::string& x : exts) {
                if (x == ext) {
                    found.push_back({&profile, e});
                    break;
                }
            }
            return WalkAction::Continue;
        });
    }

    static std::string holderOf(const FsEntry& file) {
        const size_t slash = file.path.find_last_of("\\/");
        return slash == std::string::npos ? std::string() : file.path.substr(0, slash);
    }

    // The fields a ROM's entry takes from its file, whether new or known.
    static void setSourceFields(GameEntry& e, const EmulatorProfile& profile, const FsEntry& file) {
        e.missing = false;
        e.sourceStore = "rom";
        e.emulatorId = profile.id;
        e.romPath = file.path;
        e.platformTag = profile.systemName;
        e.hostInstallDir = holderOf(file);
    }

    // A .cue and a .bin of one stem in one folder share a key, so they are
    // one entry; the same stem in another folder or profile is another game.
    void apply() {
        ScanKeyMatcher matcher(games, isRomEntry);
        for (const FoundRom& rom : found) {
            GameEntry probe;
            setSourceFields(probe, *rom.profile, rom.file);
            probe.title = romTitleFromStem(fileStem(rom.file.name));
            // The id holds the profile and the stem but not the extension: "Game.iso" under "ps2"
            // asks for "rom_" plus the slug of "ps2_Game".
            matcher.addItem(probe, "rom_" + makeSlug(rom.profile->id + "_" + fileStem(rom.file.name)));
        }
        matcher.apply(
            result,
            [&](size_t i, GameEntry& e) {
                // Path, profile id and platform tag follow the file found now, while the title and
                // genre of a known entry are left alone.
                setSourceFields(e, *found[i].profile, found[i].file);
                if (e.coverRel.empty()) e.coverRel = findCoverForId(root, e.id);
                result.updated += 1;
            },
            [&](size_t i, const std::string& id) {
                const EmulatorProfile& profile = *found[i].profile;
                const FsEntry& file = found[i].file;
                GameEntry e;
                e.id = id;
                e.title = romTitleFromStem(fileStem(file.name));
                setSourceFields(e, profile, file);
                // Holds the profile id, not a real folder; the full path of the file is in
                // romPath.
                e.folderRel = profile.id;
                e.exeRel = file.name;
                e.genre = profile.systemName + " ROM";
                e.coverRel = findCoverForId(root, e.id);
                return e;
            });
    }
};

}  // namespace

ScanResult scanRomLibraries(const std::string& root, const LauncherConfig& config, std::vector<GameEntry>& games,
                            const std::stop_token& stop) {
    if (!config.scanRoms || stop.stop_requested()) return {};
    RomScan scan{root, games, {}, {}};
    for (GameEntry& e : games)
        if (e.sourceStore == "rom") e.missing = true;
    for (const EmulatorProfile& profile : config.emulators) {
        const std::vector<std::string> exts = normalizeRomExtensions(profile.extensions);
        // Nothing is collected for a profile without extensions, so the missing flags set above
        // are not cleared through it.
        if (exts.empty()) continue;
        scan.scanFolder(profile, exts, joinPathText(joinPathText(root, "ROMs"), profile.id), stop);
        if (!profile.romsDir.empty()) scan.scanFolder(profile, exts, profile.romsDir, stop);
    }
    // A stopped walk has seen only part of the files, so nothing is applied from it. The missing
    // flags set above remain.
    if (stop.stop_requested()) return {};
    scan.apply();
    // The move is spelled out because result is a member of scan, and returning a member would
    // copy it.
    return std::move(scan.result);
}

}  // namespace ql
