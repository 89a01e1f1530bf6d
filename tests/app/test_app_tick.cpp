// The frame tick's rules and the Play road, on a fixture portable folder:
// starting an entry, applying metadata results, the periodic checks and the
// switch of ImGui's own gamepad navigation.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "library/fs_path.h"
#include "library/library_file.h"
#include "platform/host.h"
#include "support/temp_dir.h"
#include "ui/app_fixture.h"

namespace ql::test {
namespace {

// Each test builds a fresh app fixture, edits the app's public state directly, calls an entry
// point such as launchSelectedGame, applyMetadataResults or tick, and reads the outcome back from
// that state, from the message log (newest entry first) or from the folder on disk. Saves and the
// folder check finish in the background, so a test waits with waitForSaves or finishBackgroundWork
// before it looks at the saved library or the rescanned games. Small helpers count log entries by
// prefix, reload a saved entry and count finished library writes.
int toastsStartingWith(const QuillonApp& app, const std::string& prefix) {
    int n = 0;
    for (const auto& m : app.messageLog) n += m.text.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// Waits for pending saves and loads the library afresh, so the result shows what reached the disk
// and not what the app holds in memory. An id that is not in the file gives a default entry, not
// an error.
GameEntry savedEntry(QuillonApp& app, const std::string& id) {
    app.waitForSaves();
    const std::string& root = app.rootDir;
    LauncherConfig config;
    std::vector<GameEntry> games;
    loadLibrary(root, config, games);
    for (const auto& e : games)
        if (e.id == id) return e;
    return {};
}

// A null module handle stands for the running executable itself. The path is converted to UTF-8
// because the tests build all their paths as UTF-8 strings.
std::string thisProgram() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return wideToUtf8(path);
}

// --- the Play road ---

TEST(AppLaunch, ThePlayRoadStartsItsOwnProcessOnceAndRefusesOrFailsWithoutCounting) {
    // The middle row has its program on disk, so its refusal can only come from the other running
    // game. The last row has no running game, so its failure can only come from the missing file.
    struct Case {
        const char* what;
        bool programOnDisk;
        bool anotherRunning;
        const char* toast;  // the newest notification starts with it
        bool started;
    } cases[] = {
        {"own process", true, false, "Launching Play Game", true},
        {"refused while a game runs", true, true, "Another process is already running: Other Game", false},
        {"missing executable", false, false, "Launch failed: Executable not found: ", false},
    };
    for (const Case& c : cases) {
        AppFixture f;
        GameEntry e = localEntry("g1", "Play Game");
        // Starting from 2 separates the outcomes: a start must give 3, a refusal or a failure must
        // leave 2.
        e.launchCount = 2;
        // The game is a copy of this test program that runs no test and ends.
        e.launchArgs = "--gtest_filter=NoSuchTest.None";
        // The folder must be made first, because CopyFileW does not create directories. Without
        // the copy the entry points at a file that is not there.
        if (c.programOnDisk) {
            makeDirs(f.root() + "\\Games\\Play Game");
            ASSERT_TRUE(CopyFileW(utf8ToWide(thisProgram()).c_str(),
                                  utf8ToWide(f.root() + "\\Games\\Play Game\\game.exe").c_str(), FALSE))
                << c.what;
        }
        f.app->games.push_back(e);
        // Only the record is filled in, with no real process behind it. The refusal has to rest on
        // these fields alone.
        if (c.anotherRunning) {
            f.app->runningProcess.running = true;
            f.app->runningProcess.gameId = "other";
            f.app->runningProcess.title = "Other Game";
        }
        f.app->launchSelectedGame(f.app->games.back());
        ASSERT_FALSE(f.app->messageLog.empty()) << c.what;
        EXPECT_EQ(f.app->messageLog.front().text.rfind(c.toast, 0), 0u) << c.what << ": " << f.app->messageLog.front().text;
        // Taken after the launch, so it refers to the list as the launch left it.
        const GameEntry& now = f.app->games.back();
        if (c.started) {
            EXPECT_TRUE(f.app->runningProcess.running) << c.what;
            EXPECT_EQ(f.app->runningProcess.gameId, "g1") << c.what;
            EXPECT_FALSE(f.app->runningProcess.isInstaller) << c.what;
            EXPECT_EQ(now.launchCount, 3) << c.what;
            EXPECT_GT(now.lastPlayedEpoch, 0) << c.what;
            // The new count must be saved as well as held in memory, or it would be lost at the
            // next start.
            EXPECT_EQ(savedEntry(*f.app, "g1").launchCount, 3) << c.what;
            // A second press while it runs is refused, not a second process.
            f.app->launchSelectedGame(f.app->games.back());
            EXPECT_EQ(f.app->messageLog.front().text, "Another process is already running: Play Game") << c.what;
            EXPECT_EQ(f.app->games.back().launchCount, 3) << c.what;
            // The process must have ended before the next frame, or that tick would still find it
            // running. The wait is capped at 20 seconds; a timeout then shows up as a failed check
            // below.
            WaitForSingleObject(f.app->runningProcess.processHandle, 20000);
            f.ui->frame();  // the tick sees the end
            EXPECT_FALSE(f.app->runningProcess.running) << c.what;
            EXPECT_EQ(f.app->messageLog.front().text.rfind("Closed Play Game", 0), 0u) << f.app->messageLog.front().text;
        } else {
            // A refusal must leave the other game's record untouched, and a failed start must not
            // leave its own id behind.
            EXPECT_EQ(f.app->runningProcess.gameId, c.anotherRunning ? "other" : "") << c.what;
            EXPECT_EQ(now.launchCount, 2) << c.what;
            EXPECT_EQ(now.lastPlayedEpoch, 0) << c.what;
            // Clears the planted record before the fixture is torn down, since no process belongs
            // to it.
            f.app->runningProcess = RunningProcess();
        }
    }
}

// Three launches of one entry: the first installs the pack and keeps the original, the second
// changes nothing, the third restores. The files are swapped before the program is started, so the
// result can be checked although each launch fails and leaves no process to wait for.
TEST(AppLaunch, TheUpscalerPackIsInstalledOnLaunchAndRestoredWhenSwitchedOff) {
    AppFixture f;
    const std::string game = f.root() + "\\Games\\Pack Game";
    // The two files share a name and differ in content, so reading the one in the game folder
    // tells which is in place.
    writeFile(game + "\\nvngx_dlss.dll", "original");
    writeFile(f.root() + "\\Upscalers\\DLSS\\MyPack\\nvngx_dlss.dll", "from the pack");
    GameEntry e = localEntry("g1", "Pack Game");
    e.upscalerEnabled = true;
    e.upscalerMode = "custom";
    // The pack is named by its path below the Upscalers folder, with a forward slash: DLSS/MyPack
    // is Upscalers\DLSS\MyPack on disk.
    e.customUpscalerPack = "DLSS/MyPack";
    f.app->games.push_back(e);

    f.app->launchSelectedGame(f.app->games.back());  // no program: the launch itself fails
    EXPECT_EQ(readFile(game + "\\nvngx_dlss.dll"), "from the pack");
    // The game's own file has to survive under this name, as the restore below depends on it.
    EXPECT_EQ(readFile(game + "\\nvngx_dlss.dll.lumaro_orig"), "original");
    EXPECT_EQ(toastsStartingWith(*f.app, "Launch failed: "), 1);
    // Installed once: a second launch finds the pack in place.
    const size_t notes = f.app->messageLog.size();
    f.app->launchSelectedGame(f.app->games.back());
    EXPECT_EQ(f.app->messageLog.size(), notes + 1);  // the launch failure only

    f.app->games.back().upscalerEnabled = false;
    f.app->launchSelectedGame(f.app->games.back());
    EXPECT_EQ(readFile(game + "\\nvngx_dlss.dll"), "original");
    EXPECT_EQ(toastsStartingWith(*f.app, "Upscaler OFF \xE2\x80\x94 "), 1);
    EXPECT_EQ(readFile(game + "\\nvngx_dlss.dll.lumaro_orig"), "");
}

// --- metadata results ---

// Counts how often lumaro.json is written into place in a folder (each save
// moves a finished file over it).
class LibrarySaves {
public:
    // Opening a directory needs the backup-semantics flag, and the overlapped flag lets the read
    // stay pending while the test goes on. Full sharing leaves the app free to write and rename in
    // the folder. Watching starts here, so earlier saves must be finished before this object is
    // made.
    explicit LibrarySaves(const std::string& root) {
        dir_ = CreateFileW(utf8ToWide(root).c_str(), FILE_LIST_DIRECTORY,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
        // A manual-reset event stays signalled until arm() resets it, so waiting on it does not
        // use up the notice.
        ov_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        arm();
    }
    // A read may still be pending and it points at ov_ and buffer_, so it is cancelled before the
    // handles close. CancelIo reaches only requests of the calling thread, so create, use and
    // destroy the object on one thread.
    ~LibrarySaves() {
        CancelIo(dir_);
        CloseHandle(dir_);
        CloseHandle(ov_.hEvent);
    }
    // Saves seen so far (waits briefly for late notices).
    int count() {
        // Each round handles one completed read; the loop ends after 400 ms without a notice. The
        // total runs on over calls, so a second call returns old and new saves together.
        while (WaitForSingleObject(ov_.hEvent, 400) == WAIT_OBJECT_0) {
            DWORD bytes = 0;
            if (!GetOverlappedResult(dir_, &ov_, &bytes, FALSE)) break;
            // Walks the chain of variable-length records in the buffer. Zero bytes means there are
            // no records, so the loop is skipped.
            for (size_t at = 0; bytes > 0;) {
                const auto* n = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer_ + at);
                // The name is not null-terminated and its length is given in bytes, hence the
                // division and the explicit length.
                const std::wstring name(n->FileName, n->FileNameLength / sizeof(wchar_t));
                // A rename is reported as an old-name and a new-name record; taking only the new
                // name counts one move once.
                if (name == L"lumaro.json" &&
                    (n->Action == FILE_ACTION_RENAMED_NEW_NAME || n->Action == FILE_ACTION_ADDED))
                    ++saves_;
                if (!n->NextEntryOffset) break;
                // The offset is relative to the current record, so it is added and not assigned.
                at += n->NextEntryOffset;
            }
            // Must follow the walk, because the new read writes into the same buffer.
            arm();
        }
        return saves_;
    }

private:
    // The event is reset before the read is issued; the other way round could wipe the signal of a
    // read that completes at once. Only name changes directly in this folder are reported, so
    // writing a file's content does not count.
    void arm() {
        ResetEvent(ov_.hEvent);
        ReadDirectoryChangesW(dir_, buffer_, sizeof buffer_, FALSE, FILE_NOTIFY_CHANGE_FILE_NAME, nullptr, &ov_,
                              nullptr);
    }
    HANDLE dir_ = INVALID_HANDLE_VALUE;
    OVERLAPPED ov_{};
    // ReadDirectoryChangesW needs a DWORD-aligned buffer.
    alignas(DWORD) BYTE buffer_[16384];
    int saves_ = 0;
};

// One batch covers a full result, an empty one for the same entry, a failure and an unknown id.
// The empty one comes after the full one, so blanks written over good values would show.
TEST(AppTick, MetadataResultsFillOnlyWhatTheyHaveKeepTheTitleAndTheTypedSearchAndSaveOncePerBatch) {
    AppFixture f;
    GameEntry a = localEntry("a", "Alpha_Game (GOG)");
    a.genre = "Old Genre";
    // Developer and Steam id are set here and missing from the full result, so they must survive,
    // while the genre is in both and must be replaced.
    a.developer = "Old Studio";
    a.steamAppId = 7;
    GameEntry b = localEntry("b", "Beta");
    f.app->games = {a, b};
    f.app->persistAll();
    f.app->selectGame("a");
    // Set after selectGame, so this is the text in the buffer when the results arrive.
    f.app->editBuffers.searchTitle = "alpha typed by hand";

    MetadataResult full;
    full.gameId = "a";
    full.success = true;
    full.title = "Some Other Title";
    full.genre = "Action";
    full.publisher = "Publisher";
    full.releaseDate = "2001";
    full.description = "About.";
    full.metadataSource = "Steam Store";
    full.protonDbTier = "gold";
    full.coverRel = "Covers/a.jpg";
    full.metacriticScore = 81;
    MetadataResult empty;  // success with nothing found: nothing overwritten
    empty.gameId = "a";
    empty.success = true;
    // The source is the one text field this result carries, so the entry ends with Wikipedia
    // although its other new values came from the result before.
    empty.metadataSource = "Wikipedia";
    MetadataResult failed;
    failed.gameId = "b";
    failed.error = "no match";
    MetadataResult orphan;
    // No entry has this id; the batch must still end with a single save.
    orphan.gameId = "gone";
    orphan.success = true;
    orphan.genre = "X";

    f.app->waitForSaves();  // the saves before the batch are on disk before counting
    LibrarySaves saves(f.root());
    f.app->applyMetadataResults({full, empty, failed, orphan});
    ASSERT_TRUE(f.app->waitForSaves());  // the writer is done before counting
    EXPECT_EQ(saves.count(), 1);

    const GameEntry* e = f.app->findGameById("a");
    ASSERT_NE(e, nullptr);
    struct Field {
        const char* name;
        std::string have, want;
    } fields[] = {
        {"title", e->title, "Alpha_Game (GOG)"},   {"genre", e->genre, "Action"},
        {"developer", e->developer, "Old Studio"}, {"publisher", e->publisher, "Publisher"},
        {"releaseDate", e->releaseDate, "2001"},   {"description", e->description, "About."},
        {"source", e->metadataSource, "Wikipedia"}, {"protonDb", e->protonDbTier, "gold"},
        {"cover", e->coverRel, "Covers/a.jpg"},
    };
    for (const Field& x : fields) EXPECT_EQ(x.have, x.want) << x.name;
    EXPECT_EQ(e->steamAppId, 7);
    EXPECT_EQ(e->metacriticScore, 81);
    EXPECT_TRUE(e->metadataFetched);
    EXPECT_GT(e->metadataUpdatedEpoch, 0);
    EXPECT_EQ(savedEntry(*f.app, "a").genre, "Action");
    EXPECT_EQ(savedEntry(*f.app, "a").title, "Alpha_Game (GOG)");
    // The edit buffers follow the entry, the search text stays as typed.
    EXPECT_EQ(f.app->editBuffers.genre, "Action");
    EXPECT_EQ(f.app->editBuffers.searchTitle, "alpha typed by hand");
    EXPECT_FALSE(f.app->findGameById("b")->metadataFetched);
    EXPECT_EQ(toastsStartingWith(*f.app, "Metadata: no match"), 1);
    // Both successful results for this entry are reported, the empty one too, which makes 2.
    EXPECT_EQ(toastsStartingWith(*f.app, "Metadata updated: Alpha_Game (GOG) ("), 2);

    // A batch of failures only saves nothing; a save of its own is counted.
    f.app->applyMetadataResults({failed});
    ASSERT_TRUE(f.app->waitForSaves());
    // Still the 1 from the first batch. The rise to 2 below shows that the watcher was working
    // here and had nothing to count.
    EXPECT_EQ(saves.count(), 1);
    f.app->persistSettings();
    ASSERT_TRUE(f.app->waitForSaves());
    EXPECT_EQ(saves.count(), 2);
}

// --- timing rules ---

TEST(AppTick, WatchEveryFiveSecondsSteamPollEveryEightNeitherWithinOneAndAHalfOfPadInput) {
    // Ages are measured back from now = 100: a watch at 95.1 is 4.9 s old and waits, one at 95 is
    // exactly 5 s old and runs. The limits are inclusive, for the pad pause too: input at 98.5 no
    // longer blocks, input at 98.6 blocks both checks.
    struct Case {
        const char* what;
        double lastWatch, lastSteam, lastPadInput;
        bool watchRuns, steamRuns;
    } cases[] = {
        {"both due", 0, 0, 0, true, true},
        {"4.9 s and 7.9 s", 95.1, 92.1, 0, false, false},
        {"5 s and 8 s", 95, 92, 0, true, true},
        {"watch only", 95, 92.5, 0, true, false},
        {"pad 1.4 s ago", 0, 0, 98.6, false, false},
        {"pad 1.5 s ago", 0, 0, 98.5, true, true},
    };
    const double now = 100.0;
    for (const Case& c : cases) {
        AppFixture f;
        // Both features are switched on, so only the times can hold a check back.
        f.app->config.autoWatchGamesDir = true;
        f.app->config.scanHostSteamGames = true;
        f.app->lastWatchCheck = c.lastWatch;
        f.app->lastSteamPoll = c.lastSteam;
        f.app->gamepad.lastInputTime = c.lastPadInput;
        // A game folder appeared since the last watch.
        writeFile(f.root() + "\\Games\\New Game\\new.exe", std::string(4096, 'M'));
        f.app->tick(now);
        // A check that runs stamps its time with now; one held back keeps its old time and so
        // stays due for a later tick.
        EXPECT_EQ(f.app->lastWatchCheck, c.watchRuns ? now : c.lastWatch) << c.what;
        EXPECT_EQ(f.app->lastSteamPoll, c.steamRuns ? now : c.lastSteam) << c.what;
        f.app->finishBackgroundWork();  // the check runs on the worker; its rescan follows here
        bool found = false;
        for (const auto& e : f.app->games) found = found || e.folderRel == "New Game";
        // Finding the new folder proves that the watch did its work and did not just move its
        // timer.
        EXPECT_EQ(found, c.watchRuns) << c.what;
    }
}

// Adds a listed, active controller with no SDL device behind it, which is enough for rules that
// only ask whether a pad is present.
void attachPad(QuillonApp& app) {
    ConnectedController pad;
    pad.instanceId = 77;
    pad.name = "Test Pad";
    pad.family = ControllerFamily::Xbox;
    pad.familyLabel = "Xbox";
    app.gamepad.controllers.push_back(pad);
    app.gamepad.activeInstanceId = 77;
}

// Each setup changes only what its row is about, on top of an attached pad and navigation switched
// on. Most rows that expect off start from the settings view, which alone gives on, so the added
// condition must be what turns it off.
TEST(AppTick, ImGuisGamepadNavigationIsOnOnlyInDialogsOtherViewsAndDetailContent) {
    struct Case {
        const char* what;
        std::function<void(QuillonApp&)> setup;
        bool on;
    } cases[] = {
        {"library grid", [](QuillonApp&) {}, false},
        {"no pad", [](QuillonApp& a) { a.gamepad.controllers.clear(); a.currentView = int32_t(MainView::Settings); }, false},
        {"settings view", [](QuillonApp& a) { a.currentView = int32_t(MainView::Settings); }, true},
        {"saves hub", [](QuillonApp& a) { a.currentView = int32_t(MainView::SavesHub); }, true},
        {"add dialog over the grid", [](QuillonApp& a) { a.addGameModalOpen = true; }, true},
        {"detail header", [](QuillonApp& a) { a.detailPageOpen = true; }, false},
        {"detail content",
         [](QuillonApp& a) {
             a.detailPageOpen = true;
             // The open detail page alone is the detail header row and gives off; moving the focus
             // to the content flips it.
             a.detailFocusZone = int32_t(DetailFocusZone::Content);
         },
         true},
        {"detail more menu",
         [](QuillonApp& a) {
             a.detailPageOpen = true;
             // The menu gives on although the focus zone is left as it was.
             a.moreMenuOpen = true;
         },
         true},
        {"sidebar focus",
         [](QuillonApp& a) {
             a.currentView = int32_t(MainView::Settings);
             a.sidebarPadFocus = true;
         },
         false},
        {"file browser",
         [](QuillonApp& a) {
             a.currentView = int32_t(MainView::Settings);
             a.padBrowserOpen = true;
         },
         false},
        {"controller navigation off",
         [](QuillonApp& a) {
             a.currentView = int32_t(MainView::Settings);
             a.config.enableControllerNav = false;
         },
         false},
        {"the pause after a launch",
         [](QuillonApp& a) {
             a.currentView = int32_t(MainView::Settings);
             // The tick below runs at 100.0, so one second of the pause is left.
             a.padCooldownUntil = 101.0;
         },
         false},
    };
    for (const Case& c : cases) {
        AppFixture f;
        QuillonApp& a = *f.app;
        // Set before the row's setup, so that a row can switch it off again.
        a.config.enableControllerNav = true;
        attachPad(a);
        c.setup(a);
        a.tick(100.0);
        EXPECT_EQ((ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableGamepad) != 0, c.on) << c.what;
        // The made-up pad has no device to close, so it is removed before the fixture is
        // destroyed.
        a.gamepad.controllers.clear();
    }
}

}  // namespace
}  // namespace ql::test
