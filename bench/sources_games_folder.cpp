// Games folder of 2,000 game folders x 50 files in nested folders: a full
// scan, a rescan with nothing changed, and the change signature the folder
// watch computes every 5 seconds. Then a first start's scan of 10,000 small
// game folders (none seen before), with the process's system and user time.
//
//   bench_sources_games_folder [folders] [files-per-folder] [fixture-folder]
//
// With a fixture folder the fixture is built there once and kept, so later
// runs skip the slow build (and start with a warm file cache).

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bench_fixtures.h"
#include "bench_size.h"
#include "library/fs_path.h"
#include "library/records.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "sources/games_scan.h"
#include "sources/games_signature.h"

using namespace ql;
using Clock = std::chrono::steady_clock;

using bench::makeGame;
using bench::makeSmallGame;
using bench::writeSmall;

namespace {

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The process's system and user time so far, in ms.
void processTimes(double& systemMs, double& userMs) {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto ms = [](const FILETIME& f) { return double((uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 1e4; };
    systemMs = ms(kernel);
    userMs = ms(user);
}

// A games folder of small game folders the scanner has never seen: the scan
// of a first start, every folder searched and every game new.
void coldScanOfSmallGames(const std::filesystem::path& base) {
    const int count = bench::sized(10000, 200);
    std::error_code ec;
    const std::filesystem::path coldBase = base / ("Cold" + std::to_string(count));
    const std::filesystem::path mark = coldBase / ".fixture_ready";
    if (!std::filesystem::exists(mark, ec)) {
        const auto tb = Clock::now();
        for (int i = 0; i < count; ++i) makeSmallGame(coldBase / "Games" / ("Title " + std::to_string(i)), i);
        writeSmall(mark, 0);
        std::printf("fixture: %d small game folders built in %.0f ms\n", count, msSince(tb));
    }
    const std::string root = wideToUtf8(coldBase.wstring());
    LauncherConfig config;
    std::vector<GameEntry> games;
    double sys0 = 0, user0 = 0, sys1 = 0, user1 = 0;
    processTimes(sys0, user0);
    const auto t0 = Clock::now();
    ScanResult r = scanGamesFolder(root, config, games);
    const double wall = msSince(t0);
    processTimes(sys1, user1);
    std::printf("cold scan of %d small game folders: %.0f ms wall, %.0f ms system, %.0f ms user (%d added)\n",
                count, wall, sys1 - sys0, user1 - user0, r.added);
}

}  // namespace

int main(int argc, char** argv) {
    int folders = argc > 1 ? std::atoi(argv[1]) : 2000;
    int filesPer = argc > 2 ? std::atoi(argv[2]) : 50;

    bool keepFixture = argc > 3;

    std::error_code ec;
    std::filesystem::path base = keepFixture
                                     ? pathFromUtf8(argv[3])
                                     : std::filesystem::temp_directory_path(ec) /
                                           ("lumaro_bench_games_" + std::to_string(nowEpochSeconds()));
    std::string root = wideToUtf8(base.wstring());
    LauncherConfig config;
    std::filesystem::path gamesDir = base / "Games";
    std::filesystem::path readyMark = base / (".fixture_" + std::to_string(folders) + "x" +
                                              std::to_string(filesPer));
    long long totalFiles = static_cast<long long>(folders) * filesPer;
    if (keepFixture && std::filesystem::exists(readyMark, ec)) {
        std::printf("fixture: %d game folders x %d files (%lld files) reused\n", folders, filesPer,
                    totalFiles);
    } else {
        std::filesystem::create_directories(gamesDir, ec);
        auto tb = Clock::now();
        for (int i = 0; i < folders; ++i)
            makeGame(gamesDir / ("Game " + std::to_string(i)), i, filesPer);
        if (keepFixture) writeSmall(readyMark, 0);
        std::printf("fixture: %d game folders x %d files (%lld files) built in %.0f ms\n", folders,
                    filesPer, totalFiles, msSince(tb));
    }

    std::vector<GameEntry> games;
    auto t0 = Clock::now();
    ScanResult first = scanGamesFolder(root, config, games);
    std::printf("full scanGamesFolder: %.1f ms (%d added)\n", msSince(t0), first.added);

    const int rescans = 3;
    ScanResult again;
    t0 = Clock::now();
    for (int i = 0; i < rescans; ++i) again = scanGamesFolder(root, config, games);
    std::printf("no-change rescan (mean of %d): %.1f ms (%d added, %d updated)\n", rescans,
                msSince(t0) / rescans, again.added, again.updated);

    // First signature (cold), then the steady state the folder watch sees.
    t0 = Clock::now();
    uint64_t sig = computeGamesDirSignature(root, config);
    std::printf("computeGamesDirSignature (first): %.2f ms\n", msSince(t0));
    const int runs = 20;
    t0 = Clock::now();
    bool stable = true;
    for (int i = 0; i < runs; ++i) stable = stable && computeGamesDirSignature(root, config) == sig;
    double perCheck = msSince(t0) / runs;
    std::printf("computeGamesDirSignature (steady, mean of %d): %.2f ms per check%s\n", runs,
                perCheck, stable ? "" : " [UNSTABLE]");
    std::printf("signature per 1,000 files: %.3f ms\n", perCheck * 1000.0 / totalFiles);

    // A change must still be seen.
    std::filesystem::path extra = gamesDir / "Game 7" / "extra.exe";
    writeSmall(extra, 10);
    t0 = Clock::now();
    uint64_t changed = computeGamesDirSignature(root, config);
    std::printf("computeGamesDirSignature after a change: %.2f ms (%s)\n", msSince(t0),
                changed != sig ? "change seen" : "CHANGE MISSED");

    // A new game folder has the games folder listed again, each kept game
    // folder checked to be the same folder.
    std::filesystem::path added = gamesDir / "Game New";
    std::filesystem::create_directories(added, ec);
    writeSmall(added / "new.exe", 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the notification arrive
    t0 = Clock::now();
    uint64_t withNew = computeGamesDirSignature(root, config);
    std::printf("computeGamesDirSignature after a new game folder: %.2f ms (%s)\n", msSince(t0),
                withNew != changed ? "change seen" : "CHANGE MISSED");

    // How fast this host answers one folder-time read, to set the figures above in proportion.
    t0 = Clock::now();
    for (int i = 0; i < 1000; ++i) {
        std::error_code tec;
        (void)std::filesystem::last_write_time(gamesDir, tec);
    }
    std::printf("host reference: 1,000 folder-time reads: %.2f ms\n", msSince(t0));

    // And by the rescan, also deep inside a game folder.
    std::filesystem::path deep = gamesDir / "Game 9" / "data" / "levels" / "extra.exe";
    writeSmall(deep, 10);
    t0 = Clock::now();
    scanGamesFolder(root, config, games);
    double changedMs = msSince(t0);
    bool rescanSaw = false;
    for (const GameEntry& g : games)
        if (g.id == "game_9")
            for (const std::string& c : g.candidateExes)
                if (c == "data/levels/extra.exe") rescanSaw = true;
    std::printf("rescan after a change deep in a game folder: %.1f ms (%s)\n", changedMs,
                rescanSaw ? "change seen" : "CHANGE MISSED");

    computeGamesDirSignature(root + "\\gone", config);  // let go of the change watches
    coldScanOfSmallGames(base);
    if (keepFixture) {
        std::filesystem::remove(extra, ec);
        std::filesystem::remove(deep, ec);
        removeTreeNoFollow(wideToUtf8(added.wstring()));
    } else {
        std::string err;
        removeTreeNoFollow(root, err);
    }
    return 0;
}
