// The Add / Install Game dialog, opened the way the window frame opens it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "hub_test_support.h"
#include "platform/fs_nofollow.h"

namespace ql::test {
namespace {

// Runs the real app without a window and draws nothing but this dialog. Every frame first ticks
// the app, then opens the popup if one was requested, then renders it, so tests steer it through
// the app's fields and simulated clicks.
struct DialogFixture {
    std::unique_ptr<AppFixture> f;

    explicit DialogFixture(std::vector<GameEntry> games = {plainEntry("g1", "Game One")}) {
        LauncherConfig config;
        // Must be set before the library JSON is built, because the app is constructed from that
        // text.
        config.autoFetchMetadata = false;
        f = std::make_unique<AppFixture>(libraryJsonWith(games, config));
        // The callbacks capture these plain pointers instead of the fixture. They stay valid as
        // long as f, which owns both objects.
        QuillonApp* a = f->app.get();
        HeadlessUi* ui = f->ui.get();
        // The tick uses the UI's clock, so app time and frame time move together.
        ui->setBeforeFrame([a, ui] { a->tick(ui->now()); });
        ui->setDraw([a] {
            if (a->addGameModalRequested) {
                // ImGui finds a popup by its id within the current id stack, so it must be opened
                // at the same level where it is rendered. Clearing the flag opens it once instead
                // of on every frame.
                ImGui::OpenPopup("Add / Install Game##QLModal");
                a->addGameModalRequested = false;
            }
            a->renderAddGameModal();
        });
    }
    QuillonApp& app() { return *f->app; }
    HeadlessUi& ui() { return *f->ui; }
    // Sets the tab before the request so both are seen in the same frame. Several frames follow
    // because a popup and its tab selection need more than one to settle.
    void open(AddGameTab tab) {
        app().addGameTab = int32_t(tab);
        app().addGameModalRequested = true;
        ui().frames(3);
    }
};

// addGameTab is a one-time request that goes back to -1 once applied, while addGameTabShown
// reports the tab on display. Code that wants the current tab must read the second.
TEST(ViewAddGame, OpensOnTheRequestedTabAndPublishesTheTabShown) {
    DialogFixture d;
    d.ui().frame();
    EXPECT_FALSE(d.app().addGameModalOpen);
    d.open(AddGameTab::AppImage);
    EXPECT_TRUE(d.app().addGameModalOpen);
    EXPECT_EQ(d.app().addGameTab, -1);
    EXPECT_EQ(d.app().addGameTabShown, int32_t(AddGameTab::AppImage));
    EXPECT_TRUE(d.ui().hasText("Or Pick / Paste AppImage Path"));

    d.app().addGameTab = int32_t(AddGameTab::DropInGuide);
    d.ui().frames(2);
    EXPECT_EQ(d.app().addGameTabShown, int32_t(AddGameTab::DropInGuide));
    EXPECT_TRUE(d.ui().hasText(d.f->dir.sub("Games")));

    // A request while open switches the tab whatever was on display.
    d.app().addGameTab = int32_t(AddGameTab::Installer);
    d.ui().frames(2);
    EXPECT_EQ(d.app().addGameTabShown, int32_t(AddGameTab::Installer));
    EXPECT_TRUE(d.ui().hasText("<GameName>"));

    ASSERT_TRUE(d.ui().click("Close"));
    // The closed state is published when the next frame is drawn, hence the extra frame after the
    // click.
    d.ui().frame();
    EXPECT_FALSE(d.app().addGameModalOpen);

    // A close request already waiting when the dialog opens closes it within the three frames and
    // is used up, so it cannot affect a later opening.
    d.app().addGameModalCloseRequest = true;
    d.open(AddGameTab::Installer);
    EXPECT_FALSE(d.app().addGameModalOpen);
    EXPECT_FALSE(d.app().addGameModalCloseRequest);
}

// Walks through the refusals one at a time, correcting the previous input before each step so that
// a single check can be responsible. Each refusal must leave folders and process state unchanged.
TEST(ViewAddGame, InstallerLaunchIsRefusedWithoutInputsABadNameOrWhileAGameRuns) {
    DialogFixture d;
    // The tick forgets a process that has no handle; keep it "running".
    bool holdRunning = false;
    QuillonApp* a = &d.app();
    HeadlessUi* ui = &d.ui();
    // Replaces the fixture's callback, so it has to call tick itself. The running flag is set
    // again after the tick, which would otherwise clear it before the click is handled.
    ui->setBeforeFrame([a, ui, &holdRunning] {
        a->tick(ui->now());
        if (holdRunning) a->runningProcess.running = true;
    });
    writeFile(d.f->dir.sub("setup.exe"), "MZ");
    d.open(AddGameTab::Installer);
    ASSERT_TRUE(d.ui().click("Launch Installer into Games/"));
    EXPECT_EQ(newestToast(d.app()), "Please choose an installer file and folder name.");
    EXPECT_TRUE(sameColour(newestToastColour(d.app()), toast::kAmber));

    d.app().installerPathBuffer = d.f->dir.sub("setup.exe");
    // A name that climbs out of Games/ would land beside it, which is why the path checked
    // afterwards is "x" directly under the root.
    d.app().installerFolderBuffer = "..\\x";
    ASSERT_TRUE(d.ui().click("Launch Installer into Games/"));
    EXPECT_NE(newestToast(d.app()).find("plain folder name"), std::string::npos) << newestToast(d.app());
    EXPECT_TRUE(sameColour(newestToastColour(d.app()), toast::kAmber));
    EXPECT_FALSE(d.app().runningProcess.running);
    EXPECT_FALSE(pathExistsFollow(d.f->dir.sub("x")));

    // With a valid file and name, the running process is the one reason left to refuse.
    d.app().installerFolderBuffer = "New Game";
    holdRunning = true;
    d.app().runningProcess.running = true;
    d.app().runningProcess.title = "Game One";
    d.app().runningProcess.gameId = "g1";
    ASSERT_TRUE(d.ui().click("Launch Installer into Games/"));
    EXPECT_EQ(newestToast(d.app()), "Another process is already running: Game One");
    EXPECT_TRUE(sameColour(newestToastColour(d.app()), toast::kAmber));
    // The record still belongs to the game that was running, and the typed folder name is kept so
    // the user can try again.
    EXPECT_EQ(d.app().runningProcess.gameId, "g1");
    EXPECT_FALSE(d.app().runningProcess.isInstaller);
    EXPECT_TRUE(d.app().addGameModalOpen);
    EXPECT_EQ(d.app().installerFolderBuffer, "New Game");
    EXPECT_FALSE(pathExistsFollow(d.f->dir.sub("Games/New Game")));
    holdRunning = false;
    d.app().runningProcess.running = false;
}

// Runs a real copy on the import worker, including a nested folder. With the name field empty, the
// destination is named after the last part of the source path.
TEST(ViewAddGame, ImportRunsToTheEndAndAnEmptyNameTakesTheSourceName) {
    DialogFixture d;
    TempDir source;
    writeFile(source.sub("Star Hopper/hopper.exe"), "MZ");
    writeFile(source.sub("Star Hopper/data/level1.pak"), std::string(4096, 'x'));
    d.open(AddGameTab::ImportFolder);
    d.app().importSourceBuffer = source.sub("Star Hopper");
    d.app().importFolderBuffer.clear();
    ASSERT_TRUE(d.ui().click("Copy into Games/ (Portable)"));
    ASSERT_TRUE(d.app().importJob != nullptr);
    // The worker needs real time, so the loop sleeps between frames; the tick clears importJob
    // once the job is finished. 300 rounds of 20 ms give it at least 6 seconds before the check
    // below fails.
    for (int i = 0; i < 300 && d.app().importJob; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        d.ui().frame();
    }
    ASSERT_EQ(d.app().importJob, nullptr);
    d.app().finishBackgroundWork();  // the rescan of the written folder is merged
    EXPECT_EQ(readFile(d.f->dir.sub("Games/Star Hopper/data/level1.pak")).size(), 4096u);
    EXPECT_TRUE(anyToastContains(d.app(), "Imported 'Star Hopper' into Games/!"));
}

// A refused import must not create a job at all, since a job would already be writing files.
TEST(ViewAddGame, ImportRefusesAFolderNameThatLeavesTheGamesFolder) {
    DialogFixture d;
    TempDir source;
    writeFile(source.sub("Src/a.exe"), "MZ");
    d.open(AddGameTab::ImportFolder);
    d.app().importSourceBuffer = source.sub("Src");
    d.app().importFolderBuffer = "..\\x";
    ASSERT_TRUE(d.ui().click("Copy into Games/ (Portable)"));
    EXPECT_EQ(d.app().importJob, nullptr);
    EXPECT_NE(newestToast(d.app()).find("plain folder name"), std::string::npos);
    EXPECT_TRUE(sameColour(newestToastColour(d.app()), toast::kAmber));

    // The bad folder name is still in place, yet the message is about the source: the source is
    // checked before the name.
    d.app().importSourceBuffer.clear();
    ASSERT_TRUE(d.ui().click("Copy into Games/ (Portable)"));
    EXPECT_EQ(newestToast(d.app()), "Please pick a source folder or archive.");
    ASSERT_TRUE(d.ui().click("Link Folder Directly (Instant)##LinkDirBtn"));
    EXPECT_EQ(newestToast(d.app()), "Please pick a source folder first.");

    // Linking makes sense for a folder but not for an archive, so this mode removes that button
    // and renames the copy button.
    ASSERT_TRUE(d.ui().click("Archive (.zip / .7z)"));
    EXPECT_TRUE(d.app().importIsArchive);
    EXPECT_EQ(d.ui().find("Link Folder Directly (Instant)##LinkDirBtn"), nullptr);
    EXPECT_NE(d.ui().find("Extract into Games/"), nullptr);
}

TEST(ViewAddGame, ProgressBlockShowsTheJobAndCancelCopyStopsIt) {
    DialogFixture d;
    // The job is built by hand and no worker runs behind it, so the test decides when each state
    // change happens.
    auto job = std::make_shared<ImportJobState>();
    job->running = true;
    job->destName = "Big Game";
    d.app().importJob = job;
    d.open(AddGameTab::ImportFolder);
    // A byte total of zero means the size is not known yet, so this text is shown in place of a
    // percentage.
    EXPECT_TRUE(d.ui().hasText("Scanning source files..."));
    EXPECT_EQ(d.ui().find("Copy into Games/ (Portable)"), nullptr);

    job->bytesTotal = 2048;
    job->bytesDone = 1024;
    job->filesTotal = 2;
    job->filesDone = 1;
    job->setCurrentFile("data/level1.pak");
    d.ui().frame();
    EXPECT_TRUE(d.ui().hasText("50%  (1.0 KB / 2.0 KB)"));
    EXPECT_TRUE(d.ui().hasText("Files: 1 / 2   data/level1.pak"));

    // The click only raises a flag. The job stays in place until the worker has seen it and marked
    // itself done, so clearing the job here would be too early.
    ASSERT_TRUE(d.ui().click("Cancel Copy##ImpCancel"));
    EXPECT_TRUE(job->cancelRequested.load());
    // The worker notices and ends; the tick reports it.
    job->running = false;
    // Done without success, together with the cancel flag, is what leads to the "cancelled"
    // message and not to one about a finished import.
    job->done = true;
    d.ui().frames(2);
    EXPECT_EQ(d.app().importJob, nullptr);
    EXPECT_EQ(newestToast(d.app()), "Import cancelled: Big Game");
}

TEST(ViewAddGame, ContinueInBackgroundClosesTheDialogAndLeavesTheJob) {
    DialogFixture d;
    auto job = std::make_shared<ImportJobState>();
    job->running = true;
    // Changes the wording while the byte total is still zero.
    job->isArchive = true;
    d.app().importJob = job;
    d.open(AddGameTab::ImportFolder);
    EXPECT_TRUE(d.ui().hasText("Extracting archive..."));
    ASSERT_TRUE(d.ui().click("Continue in Background##ImpBg"));
    d.ui().frame();
    EXPECT_FALSE(d.app().addGameModalOpen);
    // Closing the dialog must not be taken for a cancel: the copy goes on without it.
    EXPECT_FALSE(job->cancelRequested.load());
    // No worker will end this job, so the test ends and releases it before the fixture is
    // destroyed.
    job->running = false;
    d.app().importJob.reset();
}

// Both the button and the finished import want the dialog closed. If one of those requests
// outlived the closing, the next opening would shut at once.
TEST(ViewAddGame, AnImportEndingAsContinueInBackgroundIsClickedLeavesNoCloseForTheNextOpening) {
    DialogFixture d;
    auto job = std::make_shared<ImportJobState>();
    job->running = true;
    job->destName = "Quest";
    d.app().importJob = job;
    d.open(AddGameTab::ImportFolder);
    ASSERT_TRUE(d.ui().click("Continue in Background##ImpBg"));
    // The import ends in that frame: the next tick still saw the dialog open.
    job->running = false;
    job->success = true;
    job->done = true;
    d.ui().frames(2);
    EXPECT_EQ(d.app().importJob, nullptr);
    EXPECT_FALSE(d.app().addGameModalOpen);
    d.open(AddGameTab::Installer);
    // Two more frames give a leftover request time to show itself.
    d.ui().frames(2);
    EXPECT_TRUE(d.app().addGameModalOpen);
}

// The folder is declared first because members are initialised in that order and both paths are
// built from it.
struct AppImageFiles {
    TempDir home;
    std::string toolPath = home.sub("Apps/Tool.AppImage");
    std::string otherPath = home.sub("Apps/Other-v2.AppImage");
    AppImageFiles() {
        writeFile(toolPath, "ELF");
        writeFile(otherPath, "ELF");
    }
};

TEST(ViewAddGame, DetectedListAddSelectsTheEntryItRefreshedAndStaysOpen) {
    // Declared before the dialog, so the files exist until the app is gone.
    AppImageFiles files;
    // Points at the same file as the first detected item, so adding that item has to update this
    // entry and keep its id. A second entry for one file would raise the saved count above 2.
    GameEntry tool = plainEntry("app_tool_old", "Tool");
    tool.isAppImage = true;
    tool.folderRel = ".";
    tool.exeRel = "Tool.AppImage";
    tool.hostInstallDir = files.toolPath;
    tool.sourceStore = "appimage";
    DialogFixture d({tool, plainEntry("g1", "Game One")});
    // Marks the list as loaded, so the dialog shows the two items set here and not the result of a
    // scan.
    d.app().discoveredAppImagesLoaded = true;
    d.app().discoveredAppImages = {{"Tool", files.toolPath, "~/Apps"}, {"Other", files.otherPath, "~/Apps"}};
    // Without copying, the entry keeps the path of the original file, which the checks below
    // compare.
    d.app().appImageCopyToApps = false;
    // Starts outside the library, so the switch to the Library view can be seen.
    d.app().currentView = int32_t(MainView::Settings);
    d.open(AddGameTab::AppImage);
    EXPECT_TRUE(d.ui().hasText("Detected AppImages on this PC (2 found"));
    const auto adds = d.ui().findAll("+ Add");
    ASSERT_GE(adds.size(), 3u);
    d.ui().clickAt(adds[0]->center());
    EXPECT_EQ(newestToast(d.app()), "Added AppImage: Tool");
    EXPECT_EQ(d.app().selectedGameId, "app_tool_old");
    EXPECT_TRUE(d.app().scrollToSelection);
    EXPECT_EQ(d.app().currentView, int32_t(MainView::Library));
    EXPECT_EQ(d.app().libraryFilter, int32_t(LibraryFilter::AppsEmulators));
    EXPECT_TRUE(d.app().addGameModalOpen);
    EXPECT_EQ(savedGames(*d.f).size(), 2u);

    // The buttons are looked up again because the click has drawn new frames since the first
    // search. This file has no entry yet, so the library grows to three.
    d.ui().clickAt(d.ui().findAll("+ Add")[1]->center());
    ASSERT_EQ(d.app().games.size(), 3u);
    EXPECT_EQ(d.app().selectedGameId, d.app().games.back().id);
    EXPECT_EQ(d.app().games.back().hostInstallDir, files.otherPath);
}

// An empty path gives a warning and leaves the dialog usable. A valid one adds the entry, selects
// it, clears the field and closes, whereas the add buttons in the detected list keep the dialog
// open.
TEST(ViewAddGame, MainAppImageAddWarnsWhenEmptyThenAddsAndCloses) {
    AppImageFiles files;
    DialogFixture d;
    d.app().discoveredAppImagesLoaded = true;
    d.app().appImageCopyToApps = false;
    d.open(AddGameTab::AppImage);
    ASSERT_TRUE(d.ui().click("+ Add AppImage to Lumaro"));
    EXPECT_EQ(newestToast(d.app()), "Please choose or paste an .AppImage path first.");

    d.app().appImagePathBuffer = files.otherPath;
    ASSERT_TRUE(d.ui().click("+ Add AppImage to Lumaro"));
    // The name is the file name without its extension.
    EXPECT_EQ(newestToast(d.app()), "Added AppImage: Other-v2");
    const GameEntry* added = d.app().findGameById(d.app().selectedGameId);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->hostInstallDir, files.otherPath);
    EXPECT_TRUE(d.app().appImagePathBuffer.empty());
    d.ui().frame();
    EXPECT_FALSE(d.app().addGameModalOpen);
}

}  // namespace
}  // namespace ql::test

namespace ql::test {
namespace {

// With a controller in use, Browse closes the dialog and hands over to the app's own file browser.
// The target field remembers which input is to receive the path, and the return flag brings the
// dialog back.
TEST(ViewAddGame, ControllerBrowseHandsOverToTheBrowserAndComesBackOnTheSameTab) {
    DialogFixture d;
    attachFakePad(d.app());
    // A time far ahead of the UI clock makes the controller count as the device used last.
    d.app().gamepad.lastInputTime = 1e9;
    d.open(AddGameTab::Installer);
    ASSERT_TRUE(d.ui().click("Browse...##Inst"));
    d.ui().frame();
    EXPECT_FALSE(d.app().addGameModalOpen);
    EXPECT_EQ(d.app().padBrowserTarget, QuillonApp::PadBrowserTarget::InstallerExe);
    EXPECT_EQ(d.app().padBrowserFilter, ".exe,.msi");
    EXPECT_TRUE(d.app().padBrowserReturnToModal);

    writeFile(d.f->dir.sub("dl/setup_star.exe"), "MZ");
    // The chosen path fills the installer field, and the file name without extension becomes the
    // folder name. The test sets no tab here, so the return to Installer comes from the app.
    d.app().completePadBrowserSelection(d.f->dir.sub("dl/setup_star.exe"));
    d.ui().frames(3);
    EXPECT_TRUE(d.app().addGameModalOpen);
    EXPECT_EQ(d.app().addGameTabShown, int32_t(AddGameTab::Installer));
    EXPECT_EQ(d.app().installerPathBuffer, d.f->dir.sub("dl/setup_star.exe"));
    EXPECT_EQ(d.app().installerFolderBuffer, "setup_star");
}

}  // namespace
}  // namespace ql::test
