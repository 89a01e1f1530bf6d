// Start-up, save and shutdown of the application object on a fixture folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "ui/app_fixture.h"
#include "library/fs_path.h"
#include "library/library_file.h"
#include "platform/host.h"
#include "support/held_file.h"

namespace ql::test {
namespace {

// Builds the text of a library file by saving it for real and reading it back, so tests start from
// exactly what the saver writes. Entry i has id "g" plus i, and tests rely on that order. The
// automatic jobs are switched off so that they don't alter the library during a test; only the
// start-up scan can be asked for.
std::string libraryOf(int count, bool scanOnStartup = false) {
    LauncherConfig config;
    config.autoScanOnStartup = scanOnStartup;
    config.autoWatchGamesDir = false;
    config.scanHostSteamGames = false;
    config.autoFetchMetadata = false;
    std::vector<GameEntry> games;
    for (int i = 0; i < count; ++i) {
        GameEntry e;
        e.id = "g" + std::to_string(i);
        e.title = "Game " + std::to_string(i);
        e.description = std::string(300, 'd');
        games.push_back(e);
    }
    TempDir scratch;
    saveLibrary(scratch.str(), config, games);
    return readFile(scratch.sub("lumaro.json"));
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test that
// doesn't scan the whole message.
int toastsStartingWith(const QuillonApp& app, const std::string& start) {
    int n = 0;
    for (const auto& m : app.messageLog)
        if (m.text.rfind(start, 0) == 0) ++n;
    return n;
}

// All four components must match exactly, alpha included, so a faded amber doesn't count.
bool isAmber(const ImVec4& c) {
    return c.x == toast::kAmber.x && c.y == toast::kAmber.y && c.z == toast::kAmber.z && c.w == toast::kAmber.w;
}

// Reads the title back from disk, not from the running app. An id that isn't found gives an empty
// string, so a caller's comparison with a real title fails rather than passing by accident.
std::string savedTitle(const std::string& root, const std::string& id) {
    LauncherConfig config;
    std::vector<GameEntry> games;
    loadLibrary(root, config, games);
    for (const auto& e : games)
        if (e.id == id) return e.title;
    return {};
}

TEST(AppStartup, FirstStartMakesTheFoldersAndSelectsNothing) {
    AppFixture f;
    for (const char* folder : {"Games", "Apps", "ROMs", "Covers", "Saves", "Upscalers", "Prefixes"}) {
        // With an error code, is_directory reports a missing folder as false instead of throwing,
        // so the loop goes on and names each one that is absent.
        std::error_code ec;
        EXPECT_TRUE(std::filesystem::is_directory(joinUtf8Path(f.root(), folder), ec)) << folder;
    }
    EXPECT_EQ(f.app->libraryFilter, int32_t(LibraryFilter::Installed));
    EXPECT_TRUE(f.app->selectedGameId.empty());
    f.ui->frames(3);
    EXPECT_TRUE(f.ui->hasText("Lumaro"));
}

TEST(AppStartup, AnUnreadableLibraryIsNamedOnceWithItsKeptCopy) {
    AppFixture f("{\"games\": [ broken");
    f.ui->frames(3);
    ASSERT_EQ(toastsStartingWith(*f.app, "lumaro.json could not be read"), 1);
    const ToastMsg& shown = f.app->messageLog.back();
    EXPECT_TRUE(isAmber(shown.color));
    const size_t at = shown.text.find("lumaro.json.unreadable-");
    ASSERT_NE(at, std::string::npos) << shown.text;
    // The prefix "lumaro.json.unreadable-" is 23 characters long. Starting the search for a dot at
    // + 23 skips the dots inside it and finds the one that ends the name, so the copy's varying
    // suffix needn't be known.
    const std::string kept = shown.text.substr(at, shown.text.find('.', at + 23) - at);
    EXPECT_EQ(readFile(f.dir.sub(kept)), "{\"games\": [ broken") << kept;
    // Nothing is salvaged from the broken text: the app starts with no games, and the kept copy
    // holds the original bytes.
    EXPECT_TRUE(f.app->games.empty());

    // A library that reads says nothing.
    AppFixture good(libraryOf(2));
    good.ui->frames(3);
    EXPECT_EQ(toastsStartingWith(*good.app, "lumaro.json could not be read"), 0);
}

// Names in the portable root that start with "lumaro.json" (the library,
// its temporary and side files, kept copies).
std::vector<std::string> libraryFilesIn(const std::string& root) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(utf8ToWide(root + "\\lumaro.json*").c_str(), &data);
    // No match gives an empty list, which differs from the list of one name that callers expect.
    if (h == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileW has already filled in the first match, so the name is stored before the next
    // one is asked for.
    do names.push_back(wideToUtf8(data.cFileName));
    while (FindNextFileW(h, &data));
    FindClose(h);
    // The order in which Windows returns names depends on the file system, so they are sorted to
    // make whole lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

// Another program holds lumaro.json with no sharing while Lumaro starts and
// past its short retry: nothing writes the file, neither an edit once the
// lock has ended nor closing the window. The window says so; Retry loads it.
TEST(AppStartup, AHeldLibraryIsNeverSavedOverAndRetryLoadsIt) {
    const std::string library = libraryOf(10);
    enum class Then { EditOnceTheLockEnds, CloseTheWindow };
    for (const Then then : {Then::EditOnceTheLockEnds, Then::CloseTheWindow}) {
        SCOPED_TRACE(then == Then::CloseTheWindow ? "close the window" : "edit once the lock ends");
        std::unique_ptr<HeldFile> held;
        AppStartHooks hooks;
        // The lock is taken before the app's init, so the very first read already meets it. The
        // variable lives outside the hook so the test can choose when to release it.
        hooks.beforeInit = [&](const std::string& root) { held = std::make_unique<HeldFile>(root + "\\lumaro.json"); };
        AppFixture f(library, true, hooks);
        ASSERT_TRUE(held && held->holding());
        QuillonApp& app = *f.app;
        EXPECT_TRUE(app.libraryReadOnly);
        // By the time the fixture is ready the retry has run out, so the app has settled on
        // read-only rather than still reading.
        EXPECT_FALSE(app.libraryReadInFlight);
        EXPECT_TRUE(app.games.empty());
        f.ui->frames(2);
        EXPECT_TRUE(f.ui->hasText("lumaro.json could not be read (another program may be using it)"));
        EXPECT_TRUE(f.ui->hasText("changes made since Lumaro started may then be lost"));
        EXPECT_NE(f.ui->find("##LibraryRetry"), nullptr);

        // Memory now holds one game where the file holds ten. Both save routes, the whole library
        // and the settings alone, are tried, and either would destroy the stored entries if it
        // wrote.
        app.games.push_back(localEntry("new", "New Game"));
        app.persistAll();
        app.config.sortMode = 2;
        app.persistSettings();
        f.ui->frames(2);
        // The lock goes first, so from here on a write would succeed. The unchanged file below
        // then proves that the app itself holds back, not that Windows refused.
        held->release();
        if (then == Then::CloseTheWindow) {
            app.shutdown();
        } else {
            app.config.sortMode = 3;
            app.persistSettings();
            app.waitForSaves();
            f.ui->frames(2);
        }
        // The file must be the same byte for byte, and no temporary file may lie beside it, so not
        // even the first step of a save was taken.
        EXPECT_EQ(readFile(f.dir.sub("lumaro.json")), library);
        EXPECT_EQ(libraryFilesIn(f.root()), std::vector<std::string>{"lumaro.json"});
        // The app has been shut down in this case, so there is no window left in which to press
        // Retry.
        if (then == Then::CloseTheWindow) continue;

        ASSERT_TRUE(f.ui->click("##LibraryRetry"));
        // The reload runs in the background, so it has to finish before its result is checked.
        app.finishBackgroundWork();
        f.ui->frames(2);
        EXPECT_FALSE(app.libraryReadOnly);
        // Ten and not eleven: the reload replaces what was in memory, and the game added while
        // read-only is gone, as the window warned.
        ASSERT_EQ(app.games.size(), 10u);
        EXPECT_FALSE(f.ui->hasText("lumaro.json could not be read"));
        // A good reload also lifts the ban on saving, which this edit proves through the file.
        app.games[3].title = "After Retry";
        app.persist(app.games[3]);
        ASSERT_TRUE(app.waitForSaves());
        EXPECT_EQ(savedTitle(f.root(), "g3"), "After Retry");
    }
}

// A lock that ends within the retry: the library is read whole and only then
// scanned, so the scan's finds join the stored entries.
TEST(AppStartup, ALibraryHeldForAMomentIsReadThenScanned) {
    std::unique_ptr<HeldFile> held;
    AppStartHooks hooks;
    hooks.beforeInit = [&](const std::string& root) {
        // This gives the scan something to find. The folder's name becomes the title checked
        // below.
        writeFile(root + "\\Games\\Fresh Find\\game.exe", std::string(4096, 'M'));
        held = std::make_unique<HeldFile>(root + "\\lumaro.json");
    };
    // Runs after init while the read is still retrying. Releasing the file here lets a later try
    // succeed within the same start.
    hooks.afterInit = [&](QuillonApp& app) {
        ASSERT_TRUE(held && held->holding());
        EXPECT_TRUE(app.libraryReadInFlight);
        EXPECT_FALSE(app.startupScanInFlight);  // no scan of an empty stand-in
        EXPECT_TRUE(app.games.empty());
        held->release();
    };
    AppFixture f(libraryOf(3, true), true, hooks);
    QuillonApp& app = *f.app;
    EXPECT_FALSE(app.libraryReadOnly);
    EXPECT_FALSE(app.startupScanInFlight);
    // Three stored entries plus one find. The stored ones keep their places from index 0, and the
    // find is added behind them.
    ASSERT_EQ(app.games.size(), 4u);
    EXPECT_EQ(app.games[0].id, "g0");
    EXPECT_EQ(app.games[3].title, "Fresh Find");
    ASSERT_TRUE(app.waitForSaves());
    LauncherConfig config;
    std::vector<GameEntry> games;
    // The file is loaded again because a scan that ran on an empty list could have saved the find
    // alone over the stored games.
    ASSERT_TRUE(loadLibrary(f.root(), config, games));
    EXPECT_EQ(games.size(), 4u);
}

// Side files of saves cut short are removed after the load; with all nine
// and the temporary name taken no save could be made.
TEST(AppStartup, SideFilesOfSavesCutShortAreRemoved) {
    AppStartHooks hooks;
    hooks.beforeInit = [](const std::string& root) {
        // The leftovers hold broken JSON, so the three games loaded below can only have come from
        // lumaro.json itself.
        writeFile(root + "\\lumaro.json.tmp", "{\"half\": ");
        for (int n = 1; n <= 9; ++n) writeFile(root + "\\lumaro.json.tmp." + std::to_string(n), "{\"cut");
    };
    AppFixture f(libraryOf(3), true, hooks);
    QuillonApp& app = *f.app;
    ASSERT_EQ(app.games.size(), 3u);
    app.games[1].title = "Saved Again";
    app.persist(app.games[1]);
    ASSERT_TRUE(app.waitForSaves());
    EXPECT_EQ(savedTitle(f.root(), "g1"), "Saved Again");
    EXPECT_EQ(libraryFilesIn(f.root()), std::vector<std::string>{"lumaro.json"});
}

// A final save that fails leaves a record beside the library; the next start
// shows it once and removes it.
TEST(AppSave, AFailedFinalSaveIsShownAtTheNextStart) {
    TempDir root;
    writeFile(root.sub("lumaro.json"), libraryOf(2));
    const std::string library = root.sub("lumaro.json");
    // Starts the app by hand on a folder that outlives it, since the test needs several runs on
    // the same root. The fonts come from the current ImGui context, so this may be called only
    // once the HeadlessUi below exists.
    auto start = [&] {
        auto app = std::make_unique<QuillonApp>();
        app->fontBody = app->fontSmall = app->fontBold = app->fontHeading = app->fontTitle = app->fontDisplay =
            ImGui::GetIO().Fonts->Fonts[0];
        app->initAt(nullptr, true, root.str());
        app->finishBackgroundWork();
        return app;
    };
    HeadlessUi ui;
    {
        auto app = start();
        ASSERT_TRUE(DeleteFileW(utf8ToWide(library).c_str()));
        ASSERT_TRUE(makeDirs(library));  // a folder at the name: the move over it fails
        app->games[0].title = "Lost";
        app->persist(app->games[0]);
        app->shutdown();
        // RemoveDirectoryW removes only an empty folder, so this also shows that the failed save
        // put nothing inside it. The name is then free for a real library file.
        ASSERT_TRUE(RemoveDirectoryW(utf8ToWide(library).c_str()));
    }
    EXPECT_NE(readFile(root.sub("lumaro.json.save-failed.txt")).find("could not be saved"), std::string::npos);
    writeFile(library, libraryOf(2));
    // The first run shows the message and removes the record, so the second run must show none.
    for (int run = 0; run < 2; ++run) {
        auto app = start();
        EXPECT_EQ(toastsStartingWith(*app, "The last changes could not be saved to lumaro.json"), run == 0 ? 1 : 0)
            << "run " << run;
        app->shutdown();
    }
    EXPECT_EQ(libraryFilesIn(root.str()), std::vector<std::string>{"lumaro.json"});
}

TEST(AppSave, AFailedSaveIsShownOncePerRunOfFailures) {
    AppFixture f(libraryOf(3));
    QuillonApp& app = *f.app;
    const std::string library = f.dir.sub("lumaro.json");
    const std::string notice = "Could not save lumaro.json";
    // Waits for each save before the next edit, so that three edits are three separate failures
    // and not one merged save. A frame then runs before the toasts are counted.
    auto edit = [&](const std::string& title) {
        app.games[0].title = title;
        app.persist(app.games[0]);
        app.waitForSaves();
        f.ui->frame();
    };
    auto blockTheLibrary = [&] {
        ASSERT_TRUE(DeleteFileW(utf8ToWide(library).c_str()));
        ASSERT_TRUE(makeDirs(library));  // a folder at the name: the move over it fails
    };

    blockTheLibrary();
    // Three failures in a row, as when someone types a title, give one notice.
    for (const char* key : {"A", "AB", "ABC"}) edit(key);
    EXPECT_EQ(toastsStartingWith(app, notice), 1);
    EXPECT_TRUE(isAmber(app.messageLog.front().color));

    ASSERT_TRUE(RemoveDirectoryW(utf8ToWide(library).c_str()));
    // A save that works adds no notice, but it ends the run of failures, so the next failure is
    // announced again and the count reaches 2.
    edit("Saved");
    EXPECT_EQ(toastsStartingWith(app, notice), 1);
    EXPECT_EQ(savedTitle(f.root(), "g0"), "Saved");

    blockTheLibrary();
    edit("Again");
    edit("Again2");
    EXPECT_EQ(toastsStartingWith(app, notice), 2);
    ASSERT_TRUE(RemoveDirectoryW(utf8ToWide(library).c_str()));
}

TEST(AppSave, QuitDuringASaveWritesTheLatestState) {
    AppFixture f(libraryOf(4000));
    QuillonApp& app = *f.app;
    // The writer is held inside its write of "First" until the quit has begun.
    HANDLE underWay = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Both events are manual-reset and start unset: once set they stay set, however many waits
    // look at them.
    HANDLE goOn = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    setLibraryWriteHook([&](LibraryWriteStep step, const std::filesystem::path&) {
        // The event doubles as a "seen" mark. The first write sets it and blocks; later writes
        // find it set and pass straight through, otherwise the quit's own save would be held too.
        if (step != LibraryWriteStep::Begun || WaitForSingleObject(underWay, 0) == WAIT_OBJECT_0) return;
        SetEvent(underWay);
        // The limit of 30 seconds keeps a failed test from hanging for good.
        WaitForSingleObject(goOn, 30000);
    });
    app.games[0].title = "First";
    app.persist(app.games[0]);
    ASSERT_EQ(WaitForSingleObject(underWay, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    // Changed while the writer is stuck on "First", so the write under way is already out of date
    // when the quit begins.
    app.games[0].title = "Latest";
    app.games[1].favorite = true;  // named by no save: only the quit hands it over
    // The quit waits for the writer and so blocks this thread; another thread has to let the
    // writer go. The 50 ms give shutdown time to begin first.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SetEvent(goOn);
    });
    app.shutdown();
    release.join();
    // The hook refers to local variables of this test, so it is cleared before the handles are
    // closed and the variables go away.
    setLibraryWriteHook(nullptr);
    CloseHandle(underWay);
    CloseHandle(goOn);
    EXPECT_EQ(savedTitle(f.root(), "g0"), "Latest");
    LauncherConfig config;
    std::vector<GameEntry> games;
    ASSERT_TRUE(loadLibrary(f.root(), config, games));
    // The full count shows that the last write was complete and not cut short by the quit.
    ASSERT_EQ(games.size(), 4000u);
    EXPECT_TRUE(games[1].favorite);
}

TEST(AppSave, EditsReachTheFileWithNoOneWaitingForThem) {
    AppFixture f(libraryOf(300));
    QuillonApp& app = *f.app;
    // The edits come one frame apart, faster than saves need to finish, and nothing here calls
    // waitForSaves, so the saver must get to the last title unaided.
    for (const char* title : {"T", "Ty", "Typ", "Typed"}) {
        app.games[5].title = title;
        app.persist(app.games[5]);
        f.ui->frame();
    }
    const auto t0 = std::chrono::steady_clock::now();
    // Polls the file for up to 10 seconds. An older title, or an empty one, just means another
    // try.
    while (savedTitle(f.root(), "g5") != "Typed" && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Checked once more after the loop, so a timeout fails here and shows the title that was
    // found.
    EXPECT_EQ(savedTitle(f.root(), "g5"), "Typed");
}

}  // namespace
}  // namespace ql::test
