// The tick's slow checks on the worker: jobs and their results in posting
// order, the games-folder watch seeing a new game, and the Steam update poll
// writing back only what it changed.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/background_work.h"
#include "library/library_file.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "sources/scanner.h"
#include "support/temp_dir.h"
#include "ui/app_fixture.h"

namespace ql::test {
namespace {

TEST(BackgroundWork, ResultsApplyInPostingOrderOnlyWhenCollected) {
    BackgroundWork work;
    std::vector<int> applied;
    std::atomic<int> ran{0};
    for (int i = 0; i < 5; ++i) {
        work.post([i, &ran, &applied]() -> BackgroundWork::Apply {
            // The first job is the slowest: order must not follow finishing time.
            if (i == 0) Sleep(30);
            ++ran;
            return [i, &applied] { applied.push_back(i); };
        });
    }
    EXPECT_TRUE(applied.empty());  // nothing runs on the caller's thread by itself
    EXPECT_EQ(work.inFlight(), 5u);
    work.finish();
    EXPECT_EQ(ran.load(), 5);
    EXPECT_EQ(applied, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(work.inFlight(), 0u);

    // A stop drops what is queued or not yet applied; posting starts it again.
    work.post([&applied]() -> BackgroundWork::Apply {
        Sleep(20);
        return [&applied] { applied.push_back(98); };
    });
    work.post([]() -> BackgroundWork::Apply { return [] {}; });
    work.stop();
    work.collect();
    EXPECT_EQ(applied.size(), 5u);
    work.post([]() -> BackgroundWork::Apply { return {}; });  // an empty step is allowed
    work.post([&applied]() -> BackgroundWork::Apply { return [&applied] { applied.push_back(99); }; });
    work.finish();
    EXPECT_EQ(applied.back(), 99);
}

// What a result holds is freed on the worker once applied (a scan's changes
// for thousands of entries cost the UI thread milliseconds to free), and on
// the caller's thread once the worker is stopped.
TEST(BackgroundWork, AnAppliedResultIsFreedOnTheWorker) {
    struct FreedOn {
        std::shared_ptr<std::atomic<DWORD>> thread;
        ~FreedOn() {
            if (thread) *thread = GetCurrentThreadId();
        }
    };
    BackgroundWork work;
    auto freedOn = std::make_shared<std::atomic<DWORD>>(0);
    std::atomic<DWORD> jobThread{0};
    bool applied = false;
    work.post([&jobThread, freedOn, &applied]() -> BackgroundWork::Apply {
        jobThread = GetCurrentThreadId();
        auto held = std::make_shared<FreedOn>();
        held->thread = freedOn;
        return [held, &applied] { applied = held->thread != nullptr; };
    });
    work.finish();
    EXPECT_TRUE(applied);
    // The worker frees it when it next wakes: a later job finds it done.
    work.post([]() -> BackgroundWork::Apply { return {}; });
    work.finish();
    EXPECT_EQ(freedOn->load(), jobThread.load());
    EXPECT_NE(freedOn->load(), GetCurrentThreadId());

    // Stopped: nothing is left for a worker that is gone.
    auto afterStop = std::make_shared<std::atomic<DWORD>>(0);
    work.post([afterStop]() -> BackgroundWork::Apply {
        auto held = std::make_shared<FreedOn>();
        held->thread = afterStop;
        return [held] {};
    });
    work.finish();
    work.stop();
    EXPECT_NE(afterStop->load(), 0u);  // freed by the time stop() returns
}

bool toastShown(const QuillonApp& app, const std::string& text) {
    for (const auto& m : app.messageLog)
        if (m.text == text) return true;
    return false;
}

// Shutdown must not wait for a long job to its end: the job checks the token.
TEST(BackgroundWork, StopCancelsTheRunningJobInsteadOfWaitingForItsEnd) {
    BackgroundWork work;
    std::atomic<bool> started{false};
    std::atomic<bool> sawCancel{false};
    bool applied = false;
    work.post([&, stop = work.cancelToken()]() -> BackgroundWork::Apply {
        started = true;
        for (int i = 0; i < 3000 && !stop.stop_requested(); ++i) Sleep(10);  // half a minute uncancelled
        sawCancel = stop.stop_requested();
        return [&applied] { applied = true; };
    });
    while (!started) Sleep(1);
    work.stop();
    EXPECT_TRUE(sawCancel);
    work.collect();
    EXPECT_FALSE(applied);

    // A job posted after the stop has a token of its own.
    bool laterCancelled = true;
    work.post([&laterCancelled, stop = work.cancelToken()]() -> BackgroundWork::Apply {
        const bool cancelled = stop.stop_requested();
        return [&laterCancelled, cancelled] { laterCancelled = cancelled; };
    });
    work.finish();
    EXPECT_FALSE(laterCancelled);
}

// What the end of a worker thread does after its last job: here it waits to be
// let go, as the system's cancelling of every folder watch the thread armed
// holds a real one up (about 0.1 ms a watch under Wine).
struct ThreadEndHold {
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> releasedInTime{false};
    ~ThreadEndHold() {
        CloseHandle(release);
        CloseHandle(ended);
    }
};

// Called by the system as the thread that set the slot ends.
void WINAPI holdThreadEnd(void* value) {
    if (!value) return;
    auto* hold = static_cast<ThreadEndHold*>(value);
    hold->releasedInTime = WaitForSingleObject(hold->release, 10000) == WAIT_OBJECT_0;
    SetEvent(hold->ended);
}

TEST(BackgroundWork, StopWaitsForTheJobButNotForTheThreadsEnd) {
    auto hold = std::make_shared<ThreadEndHold>();
    BackgroundWork work;
    const DWORD slot = FlsAlloc(holdThreadEnd);
    ASSERT_NE(slot, FLS_OUT_OF_INDEXES);
    work.post([hold, slot]() -> BackgroundWork::Apply {
        FlsSetValue(slot, hold.get());
        return {};
    });
    work.finish();
    work.stop();
    // Only now is the thread's end let go: a stop that waited for it would
    // have waited out the hold.
    SetEvent(hold->release);
    ASSERT_EQ(WaitForSingleObject(hold->ended, 30000), WAIT_OBJECT_0);
    EXPECT_TRUE(hold->releasedInTime);
    FlsFree(slot);

    // Work goes on after the stop, on a thread of its own.
    bool applied = false;
    work.post([&applied]() -> BackgroundWork::Apply { return [&applied] { applied = true; }; });
    work.finish();
    EXPECT_TRUE(applied);
}

std::string libraryJson(const std::vector<GameEntry>& games, const LauncherConfig& config) {
    TempDir scratch;
    saveLibrary(scratch.str(), config, games);
    return readFile(scratch.sub("lumaro.json"));
}

void addGameFolder(const TempDir& dir, const std::string& name) {
    makeDirs(dir.sub("Games\\" + name));
    writeFile(dir.sub("Games\\" + name + "\\" + name + ".exe"), std::string(4096, 'x'));
}

// A library that only watches its games folder (no start-up scan, no Steam).
LauncherConfig watchOnlyConfig() {
    LauncherConfig cfg;
    cfg.autoScanOnStartup = false;
    cfg.autoWatchGamesDir = true;
    cfg.scanHostSteamGames = false;
    cfg.autoFetchMetadata = false;
    return cfg;
}

TEST(TickWork, WatchSeesANewGameFolderAndRescans) {
    AppFixture f(libraryJson({}, watchOnlyConfig()));
    QuillonApp& a = *f.app;
    ASSERT_TRUE(a.games.empty());
    EXPECT_FALSE(a.watchCheckInFlight);  // the fixture waited for the watch's baseline

    // Quiet folder: the check runs on the worker and changes nothing.
    double now = 10.0;
    a.tick(now);
    EXPECT_TRUE(a.watchCheckInFlight);
    a.finishBackgroundWork();
    EXPECT_FALSE(a.watchCheckInFlight);
    EXPECT_TRUE(a.games.empty());

    // A new game: the next due check finds it; the rescan and its
    // notification happen on the UI thread when the result is applied.
    addGameFolder(f.dir, "Star Pilot");
    a.tick(now + 1.0);  // not due yet
    EXPECT_FALSE(a.watchCheckInFlight);
    a.tick(now + 5.0);
    ASSERT_TRUE(a.watchCheckInFlight);
    EXPECT_TRUE(a.games.empty());  // not before the result is back
    a.finishBackgroundWork();
    ASSERT_EQ(a.games.size(), 1u);
    EXPECT_EQ(a.games[0].title, "Star Pilot");
    ASSERT_FALSE(a.messageLog.empty());
    EXPECT_EQ(a.messageLog.front().text, "Added: Star Pilot");
    ASSERT_TRUE(a.waitForSaves());
    EXPECT_NE(readFile(f.dir.sub("lumaro.json")).find("Star Pilot"), std::string::npos);
}

// Holds every scan as its scanners are done, until let go (or the test ends).
struct ScanHold {
    struct Events {
        HANDLE scanned = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ~Events() {
            CloseHandle(scanned);
            CloseHandle(release);
        }
    };
    std::shared_ptr<Events> events = std::make_shared<Events>();
    explicit ScanHold(QuillonApp& app) {
        app.scanScannedHook = [e = events] {
            SetEvent(e->scanned);
            WaitForSingleObject(e->release, 30000);
        };
    }
    ~ScanHold() { letGo(); }
    bool waitScanned() const { return WaitForSingleObject(events->scanned, 30000) == WAIT_OBJECT_0; }
    void letGo() const { SetEvent(events->release); }
};

TEST(TickWork, TheWatchSeesAFolderDroppedWhileALongScanRuns) {
    AppFixture f(libraryJson({}, watchOnlyConfig()));
    QuillonApp& a = *f.app;
    ScanHold hold(a);
    a.doRescan(false);
    // The scan has looked at the games folder and is held before its result
    // goes back; the drop comes after its listing.
    ASSERT_TRUE(hold.waitScanned());
    addGameFolder(f.dir, "Star Pilot");

    const double now = 10.0;
    a.tick(now);
    ASSERT_TRUE(a.watchCheckInFlight);
    // A bound, not a clock: a check that waits behind the scan never comes back.
    for (int i = 0; i < 20000 && a.watchCheckInFlight; ++i) {
        Sleep(1);
        a.tick(now);
    }
    ASSERT_FALSE(a.watchCheckInFlight) << "the watch check waited for the scan";
    EXPECT_TRUE(a.scanInFlight);
    EXPECT_TRUE(a.games.empty());

    // The held scan's result has no Star Pilot, and the baseline after it
    // has: only the rescan the check asked for can bring it in.
    hold.letGo();
    a.finishBackgroundWork();
    EXPECT_FALSE(a.scanRunning());
    ASSERT_EQ(a.games.size(), 1u);
    EXPECT_EQ(a.games[0].title, "Star Pilot");
    EXPECT_TRUE(toastShown(a, "Added: Star Pilot"));
    EXPECT_FALSE(a.watchCheckInFlight);  // the rescan's new baseline is back
    a.scanScannedHook = nullptr;
}

// A folder dropped after a rescan has listed the games folder, with no watch
// check before the scan's end: the watch's new baseline, taken after the
// drop, must not swallow it.
TEST(TickWork, AFolderDroppedDuringARescanIsNotLostToItsBaseline) {
    AppFixture f(libraryJson({}, watchOnlyConfig()));
    QuillonApp& a = *f.app;
    a.finishBackgroundWork();  // the start-up baseline is known
    ScanHold hold(a);
    a.doRescan(false);
    ASSERT_TRUE(hold.waitScanned());
    addGameFolder(f.dir, "Star Pilot");
    hold.letGo();
    a.finishBackgroundWork();
    ASSERT_EQ(a.games.size(), 1u);
    EXPECT_EQ(a.games[0].title, "Star Pilot");
    EXPECT_FALSE(a.watchCheckInFlight);
    a.scanScannedHook = nullptr;

    // Nothing changed during the next one: no rescan follows it.
    std::atomic<int> scans{0};
    a.scanScannedHook = [&scans] { ++scans; };
    a.doRescan(false);
    a.finishBackgroundWork();
    EXPECT_EQ(scans.load(), 1);
    a.scanScannedHook = nullptr;
}

TEST(TickWork, SteamPollWritesBackOnlyWhatItChanged) {
    TempDir steam;
    makeDirs(steam.sub("steamapps"));
    auto manifest = [&](int id, int flags) {
        writeFile(steam.sub("steamapps\\appmanifest_" + std::to_string(id) + ".acf"),
                  "\"AppState\"\n{\n\t\"appid\"\t\t\"" + std::to_string(id) + "\"\n\t\"StateFlags\"\t\t\"" +
                      std::to_string(flags) + "\"\n}\n");
    };
    manifest(10, 4);
    manifest(20, 6);  // an update queued
    LauncherConfig cfg;
    cfg.autoScanOnStartup = false;
    cfg.autoWatchGamesDir = false;
    cfg.scanHostSteamGames = true;
    cfg.autoFetchMetadata = false;
    std::vector<GameEntry> lib;
    for (int id : {10, 20}) {
        GameEntry e;
        e.id = "steam_" + std::to_string(id);
        e.title = "Steam " + std::to_string(id);
        e.isSteamGame = true;
        e.sourceStore = "steam";
        e.steamAppId = id;
        lib.push_back(e);
    }
    AppFixture f(libraryJson(lib, cfg));
    QuillonApp& a = *f.app;
    ASSERT_EQ(a.games.size(), 2u);
    // Manifest paths are not kept in the file; a Steam scan fills them in.
    for (GameEntry& e : a.games)
        e.steamManifestPath = steam.sub("steamapps\\appmanifest_" + std::to_string(e.steamAppId) + ".acf");

    a.tick(20.0);
    ASSERT_TRUE(a.steamPollInFlight);
    EXPECT_FALSE(a.games[1].steamUpdatePending);  // not before the result is back
    // Meanwhile the UI thread changes the first entry itself: that stands.
    a.games[0].steamBytesToDownload = 777;
    a.finishBackgroundWork();
    EXPECT_FALSE(a.steamPollInFlight);
    EXPECT_EQ(a.games[1].steamStateFlags, 6);
    EXPECT_TRUE(a.games[1].steamUpdatePending);
    EXPECT_EQ(a.games[0].steamBytesToDownload, 777u);

    // The entries moved (a rescan reordered them): results still find their entry.
    std::swap(a.games[0], a.games[1]);
    manifest(10, 6);
    a.tick(40.0);
    a.finishBackgroundWork();
    EXPECT_EQ(a.games[1].id, "steam_10");
    EXPECT_EQ(a.games[1].steamStateFlags, 6);
}

// The application started on `dir` without waiting for its background work
// (AppFixture waits for it).
struct UnsettledApp {
    HeadlessUi ui;
    QuillonApp app;
    explicit UnsettledApp(const std::string& dir) {
        useDeadServiceBase();
        app.fontBody = app.fontSmall = app.fontBold = app.fontHeading = app.fontTitle = app.fontDisplay =
            ImGui::GetIO().Fonts->Fonts[0];
        app.initAt(nullptr, true, dir);
    }
    ~UnsettledApp() { app.shutdown(); }
};

// A library whose start-up scans its games folder and nothing else.
LauncherConfig startupScanConfig(bool watch) {
    LauncherConfig cfg;
    cfg.autoScanOnStartup = true;
    cfg.autoWatchGamesDir = watch;
    cfg.scanHostSteamGames = false;
    cfg.autoFetchMetadata = false;
    return cfg;
}

GameEntry knownGame() {
    GameEntry known;
    known.id = "known";
    known.title = "Known";
    known.folderRel = "Known";
    known.exeRel = "Known.exe";
    return known;
}

TEST(TickWork, StartupScanRunsOnTheWorkerAndLosesNoEdit) {
    const LauncherConfig cfg = startupScanConfig(false);
    const GameEntry known = knownGame();

    {
        // Nothing edited meanwhile: the scanned copy becomes the library.
        TempDir dir;
        writeFile(dir.sub("lumaro.json"), libraryJson({known}, cfg));
        addGameFolder(dir, "Known");
        addGameFolder(dir, "Star Pilot");
        UnsettledApp u(dir.str());
        QuillonApp& a = u.app;
        EXPECT_TRUE(a.startupScanInFlight);
        EXPECT_EQ(a.games.size(), 1u);  // the library as loaded, shown at once
        EXPECT_EQ(a.selectedGameId, "known");
        a.finishBackgroundWork();
        EXPECT_FALSE(a.startupScanInFlight);
        ASSERT_EQ(a.games.size(), 2u);
        EXPECT_EQ(a.games[1].title, "Star Pilot");
        ASSERT_FALSE(a.messageLog.empty());
        EXPECT_EQ(a.messageLog.front().text, "Detected: Star Pilot");
        EXPECT_EQ(a.selectedGameId, "known");
        ASSERT_TRUE(a.waitForSaves());
        EXPECT_NE(readFile(dir.sub("lumaro.json")).find("Star Pilot"), std::string::npos);
    }
    {
        // An edit while the scan runs stands, and the scan's finds are there too.
        TempDir dir;
        writeFile(dir.sub("lumaro.json"), libraryJson({known}, cfg));
        addGameFolder(dir, "Known");
        addGameFolder(dir, "Star Pilot");
        UnsettledApp u(dir.str());
        QuillonApp& a = u.app;
        ASSERT_EQ(a.games.size(), 1u);
        a.games[0].favorite = true;
        a.games[0].notes = "typed while scanning";
        a.finishBackgroundWork();
        ASSERT_EQ(a.games.size(), 2u);
        EXPECT_TRUE(a.games[0].favorite);
        EXPECT_EQ(a.games[0].notes, "typed while scanning");
        EXPECT_EQ(a.games[1].title, "Star Pilot");
    }
    {
        // A first start: nothing to show until the scan is back, then the
        // first entry it found is selected.
        TempDir dir;
        writeFile(dir.sub("lumaro.json"), libraryJson({}, cfg));
        addGameFolder(dir, "Star Pilot");
        UnsettledApp u(dir.str());
        QuillonApp& a = u.app;
        EXPECT_TRUE(a.games.empty());
        EXPECT_TRUE(a.selectedGameId.empty());
        a.finishBackgroundWork();
        ASSERT_EQ(a.games.size(), 1u);
        EXPECT_EQ(a.selectedGameId, a.games[0].id);
        EXPECT_EQ(a.libraryFilter, int32_t(LibraryFilter::Installed));
    }
    {
        // A first start where the user picks Favorites before the scan is
        // back: the scan's own choice does not undo that.
        TempDir dir;
        writeFile(dir.sub("lumaro.json"), libraryJson({}, cfg));
        addGameFolder(dir, "Star Pilot");
        UnsettledApp u(dir.str());
        QuillonApp& a = u.app;
        a.libraryFilter = int32_t(LibraryFilter::Favorites);
        a.finishBackgroundWork();
        ASSERT_EQ(a.games.size(), 1u);
        EXPECT_EQ(a.libraryFilter, int32_t(LibraryFilter::Favorites));
        EXPECT_TRUE(a.selectedGameId.empty());
    }
}

TEST(TickWork, ARescanMergesIntoWhatTheUserDidMeanwhile) {
    LauncherConfig cfg;
    cfg.autoScanOnStartup = false;
    cfg.autoWatchGamesDir = false;
    cfg.scanHostSteamGames = false;
    cfg.autoFetchMetadata = false;
    std::vector<GameEntry> lib;
    for (const char* name : {"Alpha", "Beta", "Gamma"}) {
        GameEntry e = localEntry(asciiLower(name), name);
        e.exeRel = std::string(name) + ".exe";
        lib.push_back(e);
    }
    AppFixture f(libraryJson(lib, cfg));
    QuillonApp& a = *f.app;
    for (const char* name : {"Alpha", "Beta", "Gamma"}) addGameFolder(f.dir, name);
    writeFile(f.dir.sub("Games\\Alpha\\Tools\\editor.exe"), std::string(4096, 'x'));
    addGameFolder(f.dir, "Delta");  // new on disk
    ASSERT_TRUE(removeTreeNoFollow(f.dir.sub("Games\\Gamma")));  // gone from disk

    a.doRescan(true);
    ASSERT_TRUE(a.scanRunning());
    EXPECT_EQ(a.games.size(), 3u);  // nothing changes before the result is back
    // Meanwhile the user picks Alpha's editor, removes Beta and favourites Gamma.
    a.findGameById("alpha")->exeRel = "Tools/editor.exe";
    a.games.erase(a.games.begin() + 1);
    a.findGameById("gamma")->favorite = true;
    a.finishBackgroundWork();
    EXPECT_FALSE(a.scanRunning());

    ASSERT_EQ(a.games.size(), 3u);
    EXPECT_EQ(a.findGameById("alpha")->exeRel, "Tools/editor.exe");
    EXPECT_EQ(a.findGameById("beta"), nullptr);  // removed meanwhile, stays removed
    EXPECT_TRUE(a.findGameById("gamma")->missing) << a.findGameById("gamma")->folderRel;
    EXPECT_TRUE(a.findGameById("gamma")->favorite);
    ASSERT_NE(a.findGameById("delta"), nullptr);
    EXPECT_EQ(a.findGameById("delta")->exeRel, "Delta.exe");
    EXPECT_TRUE(toastShown(a, "Added: Delta"));
}

TEST(TickWork, AnOpenDetailPageStaysOnAGameTheScanMarksMissing) {
    const LauncherConfig cfg = startupScanConfig(false);
    TempDir dir;
    writeFile(dir.sub("lumaro.json"),
              libraryJson({localEntry("alpha", "Alpha"), localEntry("beta", "Beta")}, cfg));
    addGameFolder(dir, "Beta");  // Alpha's folder is gone
    for (bool startup : {true, false}) {
        SCOPED_TRACE(startup ? "start-up scan" : "rescan");
        UnsettledApp u(dir.str());
        QuillonApp& a = u.app;
        driveApp(u.ui, a);
        a.selectGame("alpha");
        a.detailPageOpen = true;
        if (!startup) {
            a.finishBackgroundWork();
            a.findGameById("alpha")->missing = false;
            a.doRescan(false);
        }
        a.finishBackgroundWork();
        u.ui.frames(3);
        EXPECT_TRUE(a.findGameById("alpha")->missing);
        EXPECT_TRUE(a.detailPageOpen);
        EXPECT_EQ(a.selectedGameId, "alpha");
        EXPECT_TRUE(u.ui.hasText("Game files missing"));
    }
}


TEST(TickWork, WhileAScanRunsThePillAndTheEmptyLibrarySaySo) {
    const LauncherConfig cfg = startupScanConfig(false);
    TempDir dir;
    writeFile(dir.sub("lumaro.json"), libraryJson({}, cfg));  // a first start; the scan finds nothing
    useDeadServiceBase();
    HeadlessUi ui;
    QuillonApp app;
    app.fontBody = app.fontSmall = app.fontBold = app.fontHeading = app.fontTitle = app.fontDisplay =
        ImGui::GetIO().Fonts->Fonts[0];
    // The worker is held so that the start-up scan stays in flight.
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    app.tickWork.post([gate]() -> BackgroundWork::Apply {
        WaitForSingleObject(gate, 20000);
        return {};
    });
    app.initAt(nullptr, true, dir.str());
    driveApp(ui, app);
    ui.frames(2);
    EXPECT_TRUE(app.startupScanInFlight);
    EXPECT_TRUE(ui.hasText("Looking For Your Games..."));
    EXPECT_FALSE(ui.hasText("Drop Your Games Into Lumaro"));
    EXPECT_EQ(app.statusPillText(), "Looking for games...");

    // A message meanwhile has the pill while it shows; then the scan's state is back.
    app.pushToast("Controller connected", toast::kGreen, 2.0);
    ui.frame();
    EXPECT_EQ(app.statusPillText(), "Controller connected");
    ui.frame(2.5f);
    EXPECT_EQ(app.statusPillText(), "Looking for games...");
    EXPECT_EQ(app.messageLog.size(), 1u);  // the scan's state is no message in the log

    SetEvent(gate);
    app.finishBackgroundWork();
    ui.frames(2);
    EXPECT_FALSE(app.scanRunning());
    EXPECT_TRUE(ui.hasText("Drop Your Games Into Lumaro"));
    EXPECT_EQ(app.statusPillText(), "Controller connected");
    app.shutdown();
    CloseHandle(gate);
}

// A close during the start-up scan of a big games folder: the scan is cut
// short and its half-scanned list never reaches the library or the file.
TEST(TickWork, ShutdownDuringTheStartupScanKeepsTheLibraryAsItWas) {
    const LauncherConfig cfg = startupScanConfig(true);
    const GameEntry known = knownGame();
    TempDir dir;
    writeFile(dir.sub("lumaro.json"), libraryJson({known}, cfg));
    addGameFolder(dir, "Known");
    for (int i = 0; i < 300; ++i) addGameFolder(dir, "Game " + std::to_string(i));
    {
        UnsettledApp u(dir.str());
        EXPECT_TRUE(u.app.startupScanInFlight);
    }  // shuts down at once
    LauncherConfig savedConfig;
    std::vector<GameEntry> saved;
    ASSERT_TRUE(loadLibrary(dir.str(), savedConfig, saved));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].id, "known");
    EXPECT_FALSE(saved[0].missing);
}

}  // namespace
}  // namespace ql::test
