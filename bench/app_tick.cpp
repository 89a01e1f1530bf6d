// What the frame tick costs on the UI thread while the games-folder watch and
// the Steam update poll run, at 100,000 files (2,000 game folders x 50 files)
// and 1,500 Steam manifests in 3 library folders: the tick that starts a
// check, the ticks until its result is back (the one that applies it
// included), the worker's own time beside it, every kind of rescan (the
// watch's, the Rescan button's, the one at an import's end) at that fixture
// and again with the library grown to 10,000 entries, the tick that applies
// a 100-change result at 10,000 entries, the tick that applies a first
// start's 2,000 new entries, and how soon a new game folder appears (in an
// idle launcher, and dropped while the start-up scan runs).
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
    while (app.backgroundWorkInFlight() > 0 && c.ticks < 200000) {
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

// A rescan `start` sets off inside a tick of its own, then ticks until it is
// merged; `applyMs` is the tick that merged it.
template <class Start>
Cycle runScanCycle(ql::QuillonApp& app, double& now, Start&& start, double* applyMs = nullptr) {
    Cycle c;
    const auto posted = Clock::now();
    auto t0 = Clock::now();
    app.tick(now);
    start();
    c.startTick = msSince(t0);
    c.worstTick = c.startTick;
    bool running = true, scanning = app.scanRunning();
    while (running && c.ticks < 200000) {
        Sleep(1);
        now += 0.001;
        t0 = Clock::now();
        app.tick(now);
        const double ms = msSince(t0);
        c.worstTick = std::max(c.worstTick, ms);
        ++c.ticks;
        if (scanning && !app.scanRunning() && applyMs) *applyMs = ms;  // this tick merged the result
        scanning = app.scanRunning();
        running = scanning || app.importJob != nullptr || app.backgroundWorkInFlight() > 0;
    }
    c.workerMs = msSince(posted);
    return c;
}

void printKind(const char* kind, size_t entries, const Cycle& c) {
    char name[96];
    std::snprintf(name, sizeof name, "%s at %zu entries", kind, entries);
    print(name, c);
}

// Ticks app a frame every 16 ms on the clock since `started` until `until`
// holds (true) or `seconds` have passed (false).
template <class Until>
bool tickUntil(ql::QuillonApp& app, Clock::time_point started, double seconds, Until&& until) {
    const auto from = Clock::now();
    while (msSince(from) < seconds * 1000.0) {
        app.tick(msSince(started) / 1000.0);
        if (until()) return true;
        Sleep(16);
    }
    return false;
}

bool hasPresentEntry(const ql::QuillonApp& app, const std::string& folderRel) {
    for (const ql::GameEntry& e : app.games)
        if (e.folderRel == folderRel && !e.missing) return true;
    return false;
}

// The three kinds of rescan, each with a change for it to find.
void runRescanKinds(ql::QuillonApp& app, double& now, const std::filesystem::path& base, const std::string& root) {
    std::error_code ec;
    const std::filesystem::path games = base / "Games";
    const size_t entries = app.games.size();

    // The watch sees a new executable in a game folder.
    app.config.autoWatchGamesDir = true;
    const std::filesystem::path extra = games / "Game 7" / "extra.exe";
    bench::writeSmall(extra, 10);
    Sleep(200);  // let the change notification arrive
    now = app.lastWatchCheck + 5.0;
    app.lastSteamPoll = now;
    printKind("rescan: watch change", entries, runScanCycle(app, now, [] {}));
    std::filesystem::remove(extra, ec);
    app.config.autoWatchGamesDir = false;

    // The user's Rescan button.
    printKind("rescan: Rescan button", entries, runScanCycle(app, now, [&] { app.doRescan(true); }));

    // The end of an import of a small game folder.
    const std::filesystem::path src = base / "ImportSource" / "Fresh Game";
    bench::makeGame(src, 99999, 10);
    printKind("rescan: import end", entries,
              runScanCycle(app, now, [&] { app.startAsyncImport(false, ql::wideToUtf8(src.wstring()), ""); }));
    (void)root;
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
        app->finishBackgroundWork();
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

    // Every kind of rescan at the 100,000-file fixture, then with the
    // library grown to 10,000 entries (entries of another store beside it).
    runRescanKinds(*app, now, base, root);
    for (int i = 0; app->games.size() < 10000; ++i) {
        ql::GameEntry e;
        e.id = "other_" + std::to_string(i);
        e.title = "Other Store Game " + std::to_string(i);
        e.sourceStore = "legendary";
        e.launchUri = "heroic://launch/legendary/" + std::to_string(i);
        e.hostInstallDir = "C:\\Other Games\\Game " + std::to_string(i);
        e.genre = "Action";
        e.description = std::string(400, 'd');
        app->games.push_back(std::move(e));
    }
    ql::removeTreeNoFollow(ql::wideToUtf8((games / "Fresh Game").wstring()));
    app->waitForSaves();  // the saver knows every entry before the figures
    runScanCycle(*app, now, [&] { app->doRescan(false); });
    app->waitForSaves();
    runRescanKinds(*app, now, base, root);

    // A result of 100 changes at 10,000 entries: 100 game folders go away
    // (marked missing), then come back.
    {
        std::vector<std::filesystem::path> moved;
        const std::filesystem::path aside = base / "Aside";
        std::filesystem::create_directories(aside, ec);
        for (int i = 0; i < 100; ++i) {
            const std::filesystem::path from = games / ("Game " + std::to_string(1000 + i));
            if (MoveFileW(from.c_str(), (aside / from.filename()).c_str())) moved.push_back(from);
        }
        double applyMs = 0;
        runScanCycle(*app, now, [&] { app->doRescan(false); }, &applyMs);
        std::printf("tick applying a %zu-change result at %zu entries: %.2f ms (goal: under 2 ms)\n", moved.size(),
                    app->games.size(), applyMs);
        for (const auto& from : moved) MoveFileW((aside / from.filename()).c_str(), from.c_str());
        runScanCycle(*app, now, [&] { app->doRescan(false); }, &applyMs);
        std::printf("tick applying a %zu-change result at %zu entries (back again): %.2f ms (goal: under 2 ms)\n",
                    moved.size(), app->games.size(), applyMs);
    }

    app->shutdown();
    app.reset();

    // A first start on the same games folder: the tick that applies the
    // start-up scan's 2,000 new entries.
    {
        ql::LauncherConfig fresh;
        fresh.autoScanOnStartup = true;
        fresh.autoWatchGamesDir = false;
        fresh.scanHostSteamGames = false;
        fresh.autoFetchMetadata = false;
        ql::saveLibrary(root, fresh, {});
        auto first = bench::makeHeadlessApp();
        first->initAt(nullptr, true, root);
        double t = 200.0, applyMs = 0;
        runScanCycle(*first, t, [] {}, &applyMs);
        std::printf("tick applying a first start's %zu new entries: %.2f ms (goal: under 16 ms)\n",
                    first->games.size(), applyMs);
        first->shutdown();
    }

    // 10,000 game folders: how soon a folder dropped into an idle launcher
    // after start-up is in the library (the watch checks every 5 s).
    {
        const int bigFolders = bench::sized(10000, 200);
        const std::filesystem::path bigBase = base / ("Folders" + std::to_string(bigFolders));
        const std::filesystem::path bigGames = bigBase / "Games";
        const std::filesystem::path bigMark = bigBase / ".fixture_ready";
        if (!std::filesystem::exists(bigMark, ec)) {
            const auto t0 = Clock::now();
            for (int i = 0; i < bigFolders; ++i) bench::makeSmallGame(bigGames / ("Title " + std::to_string(i)), i);
            bench::writeSmall(bigMark, 0);
            std::printf("fixture: %d game folders built in %.0f ms\n", bigFolders, msSince(t0));
        }
        const std::string bigRoot = ql::wideToUtf8(bigBase.wstring());
        ql::LauncherConfig cfg10k;
        cfg10k.autoScanOnStartup = true;
        cfg10k.autoWatchGamesDir = true;
        cfg10k.scanHostSteamGames = false;
        cfg10k.autoFetchMetadata = false;
        ql::ensurePortableLayout(bigRoot, cfg10k);
        std::vector<ql::GameEntry> lib10k;
        ql::scanGamesFolder(bigRoot, cfg10k, lib10k);
        ql::saveLibrary(bigRoot, cfg10k, lib10k);
        const std::filesystem::path dropped = bigGames / "Dropped Game";
        ql::removeTreeNoFollow(ql::wideToUtf8(dropped.wstring()));

        auto big = bench::makeHeadlessApp();
        const auto started = Clock::now();
        big->initAt(nullptr, true, bigRoot);
        auto tickFor = [&](double seconds, auto&& until) { return tickUntil(*big, started, seconds, until); };
        // Start-up: the scan and the watch's baseline come back.
        tickFor(120.0, [&] { return !big->scanRunning() && big->backgroundWorkInFlight() == 0 && !big->watchCheckInFlight; });
        std::printf("start-up at %zu folders: scan and watch baseline back after %.0f ms\n", big->games.size(),
                    msSince(started));
        tickFor(2.0, [] { return false; });  // idle, no controller input
        bench::makeGame(dropped, 424242, 5);
        const auto droppedAt = Clock::now();
        bool appeared = tickFor(60.0, [&] { return hasPresentEntry(*big, "Dropped Game"); });
        std::printf("new game folder in the library at %d folders: %s%.0f ms after the drop (goal: under %.0f ms)\n",
                    bigFolders, appeared ? "" : "not within ", msSince(droppedAt), (5.0 + 1.0) * 1000.0);
        big->shutdown();
        big.reset();
        ql::removeTreeNoFollow(ql::wideToUtf8(dropped.wstring()));

        // The same drop while the start-up scan runs, past its listing of
        // the games folder. A scan of folders the system has just cached ends
        // before the watch's first check (5 s in), so it is held at its end
        // until the watch has looked, as a cold scan of them runs on (~25 s):
        // the watch sees the drop meanwhile, and the rescan it asks for
        // follows the scan.
        ql::saveLibrary(bigRoot, cfg10k, lib10k);
        auto during = bench::makeHeadlessApp();
        HANDLE scanned = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        during->scanScannedHook = [scanned, release] {
            SetEvent(scanned);
            WaitForSingleObject(release, 120000);
        };
        const auto restarted = Clock::now();
        during->initAt(nullptr, true, bigRoot);
        auto tickDuring = [&](double seconds, auto&& until) { return tickUntil(*during, restarted, seconds, until); };
        auto droppedPresent = [&] { return hasPresentEntry(*during, "Dropped Game"); };
        tickDuring(120.0, [&] { return WaitForSingleObject(scanned, 0) == WAIT_OBJECT_0; });
        bench::makeGame(dropped, 424243, 5);
        const auto droppedDuring = Clock::now();
        const double droppedTick = msSince(restarted) / 1000.0;
        // A check posted after the drop, and back.
        const bool looked = tickDuring(60.0, [&] {
            return during->lastWatchCheck > droppedTick && !during->watchCheckInFlight;
        });
        const double lookedMs = msSince(droppedDuring);
        SetEvent(release);
        const auto released = Clock::now();
        tickDuring(60.0, [&] { return !during->startupScanInFlight; });
        const auto scanEnded = Clock::now();
        const bool byTheScan = droppedPresent();
        const bool seen = byTheScan || tickDuring(60.0, droppedPresent);
        std::printf("new game folder dropped during the start-up scan at %d folders: %s%.0f ms after the scan's end "
                    "(the watch %s %.0f ms after the drop; scan held %.0f ms)%s\n",
                    bigFolders, seen ? "" : "not within ", msSince(scanEnded), looked ? "looked" : "had not looked",
                    lookedMs, std::chrono::duration<double, std::milli>(released - droppedDuring).count(),
                    byTheScan ? ", found by the start-up scan itself" : "");
        during->shutdown();
        CloseHandle(scanned);
        CloseHandle(release);
        ql::removeTreeNoFollow(ql::wideToUtf8(dropped.wstring()));
    }

    ImGui::DestroyContext();
    if (!keep) ql::removeTreeNoFollow(root);
    return 0;
}
