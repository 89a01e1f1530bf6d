// The Saves tab and the Save File Manager on a fixture portable folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "hub_test_support.h"
#include "platform/fs_nofollow.h"

namespace ql::test {
namespace {

// Two entries; "g1" keeps its saves in a custom folder of the fixture.
struct SavesFixture {
    TempDir elsewhere;  // save folder and sync folder live outside the root
    // Created late, because the library JSON needs the paths inside elsewhere. Members are
    // destroyed in reverse order, so the app is gone before its save folder is deleted.
    std::unique_ptr<AppFixture> f;

    // The order matters: the files and config are in place before the app loads them, then g1 is
    // selected, and only then is the save cache refreshed, since it describes the selected game.
    explicit SavesFixture(bool autoBackup = true, bool withSyncDir = false) {
        // Two files, one of them in a subfolder, so a count of 2 on the tab or in the sync toast
        // shows that subfolders are included.
        writeFile(elsewhere.sub("saves/slot1.sav"), "one");
        writeFile(elsewhere.sub("saves/profile/settings.ini"), "two");
        GameEntry g1 = plainEntry("g1", "Game One");
        g1.savePathOverride = elsewhere.sub("saves");
        GameEntry g2 = plainEntry("g2", "Game Two");
        LauncherConfig config;
        config.autoBackupBeforeSaveImport = autoBackup;
        if (withSyncDir) {
            makeDirs(elsewhere.sub("sync"));
            config.saveSyncDir = elsewhere.sub("sync");
        }
        f = std::make_unique<AppFixture>(libraryJsonWith({g1, g2}, config));
        app().selectGame("g1");
        app().refreshSaveCache();
    }
    QuillonApp& app() { return *f->app; }
    HeadlessUi& ui() { return *f->ui; }
    void drawTab() {
        QuillonApp* a = f->app.get();
        // Follows selectedGameId on every draw and draws nothing if no entry has that id.
        drawTall(*f, [a] {
            if (GameEntry* e = a->findGameById(a->selectedGameId)) a->renderInspectorSaves(*e);
        });
    }
    std::string saveFile(const std::string& rel) { return elsewhere.sub("saves/" + rel); }
};

// Follows one save through snapshot, change and restore. slot1.sav goes from "one" to "changed"
// and back to "one", while "changed" lives on in a second snapshot.
TEST(ViewSaves, ManualSnapshotIsCreatedListedAndRestoreCanBeUndone) {
    SavesFixture s(true);
    s.drawTab();
    EXPECT_TRUE(s.ui().hasText("Current Save Files (2)"));
    EXPECT_TRUE(s.ui().hasText("No snapshots yet. Backups are saved in Saves/Backups/."));

    ASSERT_TRUE(s.ui().click("Create Manual Backup Snapshot"));
    ASSERT_EQ(s.app().saveCacheBackups.size(), 1u);
    // Copied by value, because the restore below puts a newer snapshot at index 0.
    const std::string first = s.app().saveCacheBackups[0].name;
    EXPECT_EQ(newestToast(s.app()), "Backup created: " + first);
    EXPECT_TRUE(sameColour(newestToastColour(s.app()), s.app().currentTheme().accentLight));
    // The snapshot's row, with its Restore button, is there to find only once a frame has been
    // drawn from the new list.
    s.ui().frame();
    EXPECT_TRUE(s.ui().hasText("Backup Snapshots (1)"));
    EXPECT_TRUE(s.ui().hasText(first));

    // Change the saves, then restore: the changed saves become a snapshot
    // of their own before the old ones come back.
    writeFile(s.saveFile("slot1.sav"), "changed");
    ASSERT_TRUE(s.ui().click("Restore"));
    EXPECT_EQ(readFile(s.saveFile("slot1.sav")), "one");
    ASSERT_EQ(s.app().saveCacheBackups.size(), 2u);
    EXPECT_EQ(newestToast(s.app()).rfind("Restored backup " + first, 0), 0u) << newestToast(s.app());
    EXPECT_TRUE(sameColour(newestToastColour(s.app()), toast::kGreen));
    // The newest snapshot comes first, so index 0 is now the one the restore took and the manual
    // one has moved to index 1.
    const std::string safety = s.app().saveCacheBackups[0].name;
    EXPECT_NE(safety, first);
    // The snapshot is a plain folder with the file under its own name. It holds the content the
    // restore replaced, which is what makes the restore possible to undo.
    EXPECT_EQ(readFile(s.app().saveCacheBackups[0].path + "\\slot1.sav"), "changed");
}

// The counterpart with autoBackupBeforeSaveImport off: the files still come back, but the list
// stays at the one manual snapshot. The toast is compared whole, so it must end right after the
// snapshot's name.
TEST(ViewSaves, RestoreWithoutAutoBackupTakesNoSnapshot) {
    SavesFixture s(false);
    s.drawTab();
    ASSERT_TRUE(s.ui().click("Create Manual Backup Snapshot"));
    writeFile(s.saveFile("slot1.sav"), "changed");
    s.ui().frame();
    ASSERT_TRUE(s.ui().click("Restore"));
    EXPECT_EQ(readFile(s.saveFile("slot1.sav")), "one");
    EXPECT_EQ(s.app().saveCacheBackups.size(), 1u);
    EXPECT_EQ(newestToast(s.app()), "Restored backup " + s.app().saveCacheBackups[0].name);
}

TEST(ViewSaves, ExportMakesAZipAndOpensTheExportsFolder) {
    SavesFixture s;
    CaughtOpens opens;
    s.drawTab();
    ASSERT_TRUE(s.ui().click("Export .zip Pack"));
    EXPECT_EQ(newestToast(s.app()), "Exported save pack to Saves/Exports/");
    std::vector<FsEntry> exports;
    ASSERT_TRUE(listDirNoFollow(s.f->dir.sub("Saves/Exports"), exports));
    // Exactly one entry, so the export must leave no working files beside the pack.
    ASSERT_EQ(exports.size(), 1u);
    // Only the start of the name is fixed: the game's id and "_saves_". The rest may differ from
    // run to run.
    EXPECT_EQ(exports[0].name.rfind("g1_saves_", 0), 0u);
    ASSERT_EQ(opens.targets.size(), 1u);
    EXPECT_NE(opens.targets[0].find("Exports"), std::string::npos);
}

TEST(ViewSaves, SnapshotOfAnEmptyFolderReportsTheToolsWordsInAmber) {
    SavesFixture s;
    // The fixture has already read this folder, so the cache must be refreshed after the removal;
    // otherwise the tab would draw from the two files found earlier.
    std::filesystem::remove_all(s.elsewhere.path() / "saves");
    s.app().refreshSaveCache();
    s.drawTab();
    ASSERT_TRUE(s.ui().click("Create Manual Backup Snapshot"));
    EXPECT_EQ(newestToast(s.app()), "Save directory does not exist yet.");
    // Amber marks the refusal, where a snapshot that worked is reported in the theme's accent.
    EXPECT_TRUE(sameColour(newestToastColour(s.app()), toast::kAmber));
    EXPECT_TRUE(s.ui().hasText("No save files detected in this folder yet."));
}

TEST(ViewSaves, AutoResetDropsTheCustomFolderAndSaves) {
    SavesFixture s;
    s.drawTab();
    // The button exists only while a custom folder is set, so finding it here and missing it at
    // the end shows both states.
    ASSERT_NE(s.ui().find("Auto##SaveReset"), nullptr);
    EXPECT_TRUE(s.ui().hasText("(Custom Save Folder)"));
    ASSERT_TRUE(s.ui().click("Auto##SaveReset"));
    std::vector<GameEntry> holder;
    const GameEntry* saved = savedEntry(*s.f, "g1", holder);
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE(saved->savePathOverride.empty());
    // The edit buffer must be cleared along with the entry, or the old path would linger in the
    // app after the reset.
    EXPECT_TRUE(s.app().editBuffers.savePathOverride.empty());
    s.ui().frame();
    EXPECT_EQ(s.ui().find("Auto##SaveReset"), nullptr);
    EXPECT_FALSE(s.ui().hasText("(Custom Save Folder)"));
}

TEST(ViewSaves, SyncBoxOffersTheFolderPickerUntilAFolderIsSetThenPushAndPull) {
    {
        // This fixture has a scope of its own, so the first app is gone before the second one is
        // built.
        SavesFixture s(true, false);
        s.drawTab();
        EXPECT_NE(s.ui().find("Set Shared Sync Folder..."), nullptr);
        EXPECT_EQ(s.ui().find("Push to Sync##SyncPush"), nullptr);
    }
    SavesFixture s(true, true);
    s.drawTab();
    ASSERT_TRUE(s.ui().click("Push to Sync##SyncPush"));
    // Below the sync folder the path is Lumaro-Saves, then the game's id, then the file's path
    // within the save folder.
    EXPECT_EQ(readFile(s.elsewhere.sub("sync/Lumaro-Saves/g1/slot1.sav")), "one");
    EXPECT_EQ(newestToast(s.app()).rfind("Synced 2 save file(s)", 0), 0u) << newestToast(s.app());
    s.ui().frame();
    EXPECT_TRUE(s.ui().hasText("(2 synced files)"));
    EXPECT_TRUE(s.ui().hasText("Last synced: "));

    // Editing the synced copy stands for a push from another machine. The pull must then overwrite
    // the local "one" with it.
    writeFile(s.elsewhere.sub("sync/Lumaro-Saves/g1/slot1.sav"), "from the other PC");
    ASSERT_TRUE(s.ui().click("Pull from Sync##SyncPull"));
    EXPECT_EQ(readFile(s.saveFile("slot1.sav")), "from the other PC");
    EXPECT_EQ(newestToast(s.app()), "Pulled synced saves from shared folder for Game One");
}

// Four entries are in the list but only two get rows. One is left out for being hidden, the other
// for being a Steam game marked missing.
TEST(ViewSaves, ManagerListsVisibleGamesAndShowsTheClickedOneAtOnce) {
    SavesFixture s;
    GameEntry hidden = plainEntry("g3", "Hidden Game");
    hidden.hidden = true;
    GameEntry gone = plainEntry("g4", "Gone Steam Game");
    gone.isSteamGame = true;
    gone.missing = true;
    // Added straight to the running app, so the flags reach the view just as they are set here,
    // without passing through the library file.
    s.app().games.push_back(hidden);
    s.app().games.push_back(gone);
    QuillonApp* a = &s.app();
    drawTall(*s.f, [a] { a->renderSavesHubView(); }, 800.0f);
    EXPECT_TRUE(s.ui().hasText("Game One"));
    EXPECT_TRUE(s.ui().hasText("Game Two"));
    EXPECT_FALSE(s.ui().hasText("Hidden Game"));
    EXPECT_FALSE(s.ui().hasText("Gone Steam Game"));
    // The three escaped bytes are the UTF-8 form of an em dash.
    EXPECT_TRUE(s.ui().hasText("Game One  \xE2\x80\x94  Saves"));

    auto rows = itemsLabelled(s.ui(), "##sh");
    ASSERT_EQ(rows.size(), 2u);
    // Rows follow the order of the library, so index 1 is g2. The checks below draw no extra
    // frame: the selection, the cache and the heading must all have changed when the click
    // returns.
    s.ui().clickAt(rows[1]->center());
    EXPECT_EQ(s.app().selectedGameId, "g2");
    EXPECT_EQ(s.app().saveCacheGameId, "g2");
    EXPECT_TRUE(s.ui().hasText("Game Two  \xE2\x80\x94  Saves"));
    // g2 has no custom folder, so it is shown with the portable slot.
    EXPECT_TRUE(s.ui().hasText("Portable Lumaro Save Slot"));

    s.app().showHiddenTemporarily = true;
    s.ui().frame();
    EXPECT_TRUE(s.ui().hasText("Hidden Game"));
    // Showing hidden items brings back the hidden game only; a missing Steam game stays out either
    // way.
    EXPECT_FALSE(s.ui().hasText("Gone Steam Game"));
}

TEST(ViewSaves, ManagerWithAnEmptyLibraryAsksForAGame) {
    AppFixture f(libraryJsonWith({}));
    QuillonApp* a = f.app.get();
    drawTall(f, [a] { a->renderSavesHubView(); }, 800.0f);
    EXPECT_TRUE(f.ui->hasText("Add a game to your library first to manage its save files."));
}

}  // namespace
}  // namespace ql::test

namespace ql::test {
namespace {

// Clicks each import or folder button while a pad counts as in use and reads the request from the
// padBrowser fields: target, title, folder mode and filter.
TEST(ViewSaves, PickersGoToTheControllerBrowserWhileAPadIsInUse) {
    SavesFixture s;
    attachFakePad(s.app());
    s.app().gamepad.lastInputTime = 1e9;  // input "just now", whatever the frame clock says
    s.drawTab();
    struct Case {
        const char* button;
        QuillonApp::PadBrowserTarget target;
        const char* title;
        bool folder;
        // Only the pack import narrows the files by extension; the single file import and both
        // folder pickers leave this empty.
        const char* filter;
    } cases[] = {
        {"Import Save File", QuillonApp::PadBrowserTarget::SaveImportFile, "Select Save File to Import", false, ""},
        {"Import Save Folder", QuillonApp::PadBrowserTarget::SaveImportFolder, "Select Save Folder from Another PC",
         true, ""},
        {"Import .zip Save Pack", QuillonApp::PadBrowserTarget::SaveImportPack,
         "Select Save Pack Archive (.zip / .7z)", false, ".zip,.7z"},
        {"Change Folder##SaveDir", QuillonApp::PadBrowserTarget::SaveFolder, "Select Save Folder for Game One", true,
         ""},
    };
    for (const Case& c : cases) {
        // Cleared before each click, so the target checked below must come from this button and
        // not from the one before.
        s.app().padBrowserTarget = QuillonApp::PadBrowserTarget::None;
        ASSERT_TRUE(s.ui().click(c.button)) << c.button;
        EXPECT_EQ(s.app().padBrowserTarget, c.target) << c.button;
        EXPECT_EQ(s.app().padBrowserTitle, c.title);
        EXPECT_EQ(s.app().padBrowserFolderMode, c.folder) << c.button;
        EXPECT_EQ(s.app().padBrowserFilter, c.filter) << c.button;
        EXPECT_FALSE(s.app().padBrowserReturnToModal);
        // Drops both the open browser and the pending request to open it, so the next button is
        // clicked on the tab itself.
        s.app().padBrowserOpen = s.app().padBrowserOpenRequest = false;
    }
}

}  // namespace
}  // namespace ql::test
