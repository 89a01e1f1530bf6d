// A Steam folder with 3 libraries and 1,500 app manifests (each app with its
// install folder, some cached Steam art, some portable covers): a full scan
// into an empty list, a rescan, the art lookups on their own, and the
// update-state poll the interface runs every 8 seconds (with nothing changed,
// and after one manifest changed; a listing of each library folder, what the
// poll costs without its folder watches, is printed beside it).
//
//   bench_sources_steam_library [apps] [poll-repeats]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench_fixtures.h"
#include "library/records.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "sources/steam_art.h"
#include "sources/steam_library.h"

using namespace ql;
using Clock = std::chrono::steady_clock;

using bench::writeFileBytes;

namespace {

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int apps = argc > 1 ? std::atoi(argv[1]) : 1500;
    const int pollRepeats = argc > 2 ? std::atoi(argv[2]) : 20;
    const int libraries = 3;

    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec) /
                                 ("lumaro_bench_steam_" + std::to_string(nowEpochSeconds()));
    std::filesystem::path steam = base / "Steam";
    std::filesystem::path portable = base / "portable";
    std::filesystem::create_directories(portable, ec);
    std::vector<std::filesystem::path> libs = {steam, base / "Lib2", base / "Lib3"};

    auto t0 = Clock::now();
    std::string list = "\"libraryfolders\"\n{\n";
    for (int l = 0; l < libraries; ++l) {
        std::filesystem::create_directories(libs[l] / "steamapps" / "common", ec);
        std::string p = wideToUtf8(libs[l].wstring());
        std::string escaped;
        for (char c : p) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
        list += "\t\"" + std::to_string(l) + "\"\n\t{\n\t\t\"path\"\t\t\"" + escaped + "\"\n\t}\n";
    }
    list += "}\n";
    writeFileBytes(steam / "steamapps" / "libraryfolders.vdf", list);
    std::filesystem::path cache = steam / "appcache" / "librarycache";
    std::filesystem::create_directories(cache, ec);
    std::filesystem::create_directories(portable / "Covers", ec);
    const std::string art(4096, 'x');
    for (int i = 0; i < apps; ++i) {
        int id = 100000 + i;
        int l = i % libraries;
        std::filesystem::path sa = libs[l] / "steamapps";
        writeFileBytes(sa / ("appmanifest_" + std::to_string(id) + ".acf"), bench::steamManifest(id, l));
        std::filesystem::path game = sa / "common" / ("Game" + std::to_string(id));
        std::filesystem::create_directories(game / "bin", ec);
        writeFileBytes(game / ("Game" + std::to_string(id) + ".exe"), std::string(2048, 'x'));
        writeFileBytes(game / "bin" / "helper.exe", std::string(512, 'x'));
        // Half the apps already have portable cover art (as after a metadata fetch).
        if (i % 2 == 0) writeFileBytes(portable / "Covers" / ("steam_" + std::to_string(id) + ".jpg"), art);
        // A third of the apps have fixed-name art, a third a per-app folder, the rest none.
        if (i % 3 == 0) writeFileBytes(cache / (std::to_string(id) + "_library_600x900.jpg"), art);
        if (i % 3 == 1) {
            std::filesystem::create_directories(cache / std::to_string(id), ec);
            writeFileBytes(cache / std::to_string(id) / "library_capsule.jpg", art);
            writeFileBytes(cache / std::to_string(id) / "library_hero.jpg", art);
        }
    }
    std::printf("fixture: %d libraries, %d app manifests built in %.0f ms\n", libraries, apps, msSince(t0));

    const std::string root = wideToUtf8(portable.wstring());
    const std::vector<std::string> roots = {wideToUtf8(steam.wstring())};
    std::vector<GameEntry> games;
    t0 = Clock::now();
    ScanResult r = scanHostSteamLibrary(root, LauncherConfig{}, games, roots);
    std::printf("full scan (empty list): %.1f ms, added %d\n", msSince(t0), r.added);

    t0 = Clock::now();
    r = scanHostSteamLibrary(root, LauncherConfig{}, games, roots);
    std::printf("rescan (all known): %.1f ms, updated %d\n", msSince(t0), r.updated);

    t0 = Clock::now();
    size_t found = 0;
    SteamArtIndex index;  // as the scan does: folders listed once for all apps
    for (int i = 0; i < apps; ++i) {
        found += !findLocalSteamCoverCache(roots, 100000 + i, &index).empty();
        found += !findLocalSteamHeroCache(roots, 100000 + i, &index).empty();
    }
    std::printf("art lookups of the scan (cover + hero for %d apps): %.1f ms, %zu found\n", apps, msSince(t0), found);

    // What the poll cannot go below: one listing of each library folder.
    std::vector<double> lists;
    for (int i = 0; i < pollRepeats; ++i) {
        t0 = Clock::now();
        for (const auto& l : libs) {
            std::vector<FsEntry> out;
            listDirNoFollow(wideToUtf8((l / "steamapps").wstring()), out, false);
        }
        lists.push_back(msSince(t0));
    }
    std::sort(lists.begin(), lists.end());
    std::printf("listing the %d library folders: median %.2f ms\n", libraries, lists[lists.size() / 2]);

    // The first poll of a run opens every manifest; later ones only the changed.
    t0 = Clock::now();
    refreshSteamUpdateStates(games);
    std::printf("first poll (opens all %zu manifests): %.2f ms\n", games.size(), msSince(t0));
    std::vector<double> polls;
    for (int i = 0; i < pollRepeats; ++i) {
        t0 = Clock::now();
        refreshSteamUpdateStates(games);
        polls.push_back(msSince(t0));
    }
    std::sort(polls.begin(), polls.end());
    int pending = 0;
    for (const GameEntry& g : games) pending += g.steamUpdatePending;
    SteamPollStats quiet = lastSteamPollStats();
    std::printf("refreshSteamUpdateStates poll (%zu entries): median %.2f ms, worst %.2f ms (goal < 20 ms), %d pending\n",
                games.size(), polls[polls.size() / 2], polls.back(), pending);
    std::printf("  steady poll: %d folders listed, %d manifests read, %d folders watched\n", quiet.foldersListed,
                quiet.manifestsRead, quiet.foldersWatched);

    // Steam rewriting one manifest (a download starting): the next poll lists
    // that library again and reads the one manifest.
    const int changedId = 100000 + 7;
    std::string changed = bench::steamManifest(changedId, changedId % libraries);
    changed.replace(changed.find("\"StateFlags\"\t\t\"4\""), 17, "\"StateFlags\"\t\t\"6\"");
    writeFileBytes(libs[7 % libraries] / "steamapps" / ("appmanifest_" + std::to_string(changedId) + ".acf"), changed);
    t0 = Clock::now();
    refreshSteamUpdateStates(games);
    double afterChange = msSince(t0);
    SteamPollStats st = lastSteamPollStats();
    bool seen = false;
    for (const GameEntry& g : games) seen = seen || (g.steamAppId == changedId && g.steamUpdatePending);
    std::printf("poll after one manifest changed: %.2f ms (%d folders listed, %d manifests read, change %s)\n",
                afterChange, st.foldersListed, st.manifestsRead, seen ? "seen" : "NOT seen");

    removeTreeNoFollow(wideToUtf8(base.wstring()));
    return 0;
}
