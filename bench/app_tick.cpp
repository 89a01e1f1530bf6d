// What the frame tick costs on the UI thread while the games-folder watch and
// the Steam update poll run, at 100,000 files (2,000 game folders x 50 files)
// and 1,500 Steam manifests in 3 library folders: the tick that starts a
// check, the ticks until its result is back (the one that applies it
// included), the worker's own time beside it, and the rescan that follows a
// change the watch saw.
//
//   bench_app_tick [fixture-folder]
//
// With a fixture folder the games folder is built there once and kept.

#define SDL_MAIN_HANDLED  // a console program with its own main
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_fixtures.h"
#include "bench_size.h"
#include "headless_app.h"
#include "library/fs_path.h"
#include "sources/games_scan.h"

namespace {

using Clock = std::chrono::steady_clock;
const int kFolders = bench::sized(2000, 20);
const int kFilesPer = bench::sized(50, 8);
const int kSteamApps = bench::sized(1500, 30);

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

struct Cycle {
    double startTick = 0;  // the tick that posted the check
    double worstTick = 0;  // every tick of the cycle, the applying one included
    double workerMs = 0;   // from the post until the result was applied
    int ticks = 0;
};

// Ticks from `now` (when the check is due) until no check is in flight.
Cycle runCycle(ql::QuillonApp& app, double& now) {
    Cycle c;
    const auto posted = Clock::now();
    auto t0 = Clock::now();
    app.tick(now);
    c.startTick = msSince(t0);
    c.worstTick = c.startTick;
    while (app.tickWork.inFlight() > 0 && c.ticks < 200000) {
        Sleep(1);
        now += 0.001;
        t0 = Clock::now();
        app.tick(now);
        c.worstTick = std::max(c.worstTick, msSince(t0));
        ++c.ticks;
    }
    c.workerMs = msSince(posted);
    return c;
}

void print(const char* name, const Cycle& c) {
    std::printf("%-34s start %.2f ms, worst tick %.2f ms over %d ticks, result after %.0f ms (goal: under 2 ms)\n",
                name, c.startTick, c.worstTick, c.ticks, c.workerMs);
}

}  // namespace

int main(int argc, char** argv) {
    const bool keep = argc > 1;
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    const std::filesystem::path base = keep ? ql::pathFromUtf8(argv[1]) : std::filesystem::path(tmp) / L"lumaro_bench_tick";
    std::error_code ec;
    const std::filesystem::path games = base / "Games";
    const std::filesystem::path mark = base / ".fixture_ready";
    if (!keep || !std::filesystem::exists(mark, ec)) {
        const auto t0 = Clock::now();
        std::filesystem::create_directories(games, ec);
        for (int i = 0; i < kFolders; ++i) bench::makeGame(games / ("Game " + std::to_string(i)), i, kFilesPer);
        for (int l = 0; l < 3; ++l) {
            const std::filesystem::path sa = base / ("SteamLib" + std::to_string(l)) / "steamapps";
            std::filesystem::create_directories(sa, ec);
            for (int i = l; i < kSteamApps; i += 3)
                bench::writeFileBytes(sa / ("appmanifest_" + std::to_string(100000 + i) + ".acf"),
                                      bench::steamManifest(100000 + i, l));
        }
        bench::writeSmall(mark, 0);
        std::printf("fixture: %d game folders x %d files, %d Steam manifests, built in %.0f ms\n", kFolders, kFilesPer,
                    kSteamApps, msSince(t0));
    } else {
        std::printf("fixture: %d game folders x %d files, %d Steam manifests reused\n", kFolders, kFilesPer, kSteamApps);
    }

    // The library: every game folder found, and the Steam entries.
    const std::string root = ql::wideToUtf8(base.wstring());
    ql::LauncherConfig config;
    config.autoScanOnStartup = false;
    config.autoWatchGamesDir = true;
    config.scanHostSteamGames = true;
    config.autoFetchMetadata = false;
    std::vector<ql::GameEntry> library;
    ql::scanGamesFolder(root, config, library);
    for (int i = 0; i < kSteamApps; ++i) {
        ql::GameEntry e;
        e.id = "steam_" + std::to_string(100000 + i);
        e.title = "Bench Game " + std::to_string(100000 + i);
        e.isSteamGame = true;
        e.sourceStore = "steam";
        e.steamAppId = 100000 + i;
        library.push_back(std::move(e));
    }
    SetEnvironmentVariableW(L"LUMARO_SERVICE_BASE", L"http://127.0.0.1:9");
    ql::ensurePortableLayout(root, config);
    ql::saveLibrary(root, config, library);

    bench::createHeadlessImGui();
    auto app = bench::makeHeadlessApp();
    app->initAt(nullptr, true, root);
    // Manifest paths are not kept in the file (a Steam scan fills them in).
    for (ql::GameEntry& e : app->games) {
        if (!e.isSteamGame) continue;
        e.steamManifestPath = ql::wideToUtf8((base / ("SteamLib" + std::to_string((e.steamAppId - 100000) % 3)) /
                                              "steamapps" / ("appmanifest_" + std::to_string(e.steamAppId) + ".acf"))
                                                 .wstring());
    }
    std::printf("library: %zu entries\n", app->games.size());
    {
        const auto t0 = Clock::now();
        app->tickWork.finish();
        std::printf("watch baseline listed on the worker after start-up: %.0f ms (off the UI thread)\n", msSince(t0));
    }

    // Only one check due at a time, so each cycle shows its own cost.
    double now = 100.0;
    app->lastSteamPoll = now;  // the watch first
    print("watch check (first after start-up)", runCycle(*app, now));
    for (int i = 0; i < 3; ++i) {
        now = app->lastWatchCheck + 5.0;
        app->lastSteamPoll = now;
        print("watch check (steady)", runCycle(*app, now));
    }

    app->config.autoWatchGamesDir = false;
    now += 8.0;
    print("Steam poll (first: all manifests)", runCycle(*app, now));
    for (int i = 0; i < 3; ++i) {
        now = app->lastSteamPoll + 8.0;
        print("Steam poll (steady)", runCycle(*app, now));
    }
    app->config.scanHostSteamGames = false;

    // A new executable in a game folder: the watch sees it and the scanners run.
    app->config.autoWatchGamesDir = true;
    const std::filesystem::path extra = games / "Game 7" / "extra.exe";
    bench::writeSmall(extra, 10);
    Sleep(200);  // let the change notification arrive
    now = app->lastWatchCheck + 5.0;
    print("watch check seeing a change + rescan", runCycle(*app, now));
    std::filesystem::remove(extra, ec);

    app->shutdown();
    app.reset();
    ImGui::DestroyContext();
    if (!keep) ql::removeTreeNoFollow(root);
    return 0;
}
