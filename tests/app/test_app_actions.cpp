// The application's verbs on a fixture portable folder: notifications,
// rescans, custom folders, collections, labels, dropped files, the end of a
// tracked process, metadata results and the background import.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "library/fs_path.h"
#include "library/library_file.h"
#include "platform/archive.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "support/temp_dir.h"
#include "ui/app_fixture.h"

namespace ql::test {
namespace {

std::string newestToast(const QuillonApp& app) { return app.messageLog.empty() ? "" : app.messageLog.front().text; }

// Writes a library with the given entries into the fixture folder before start.
std::string libraryWith(const std::vector<GameEntry>& games, LauncherConfig config = LauncherConfig()) {
    TempDir scratch;
    saveLibrary(scratch.str(), config, games);
    return readFile(scratch.sub("lumaro.json"));
}

TEST(AppNotifications, LogKeepsTheNewestFortyAndCountsUnread) {
    AppFixture f;
    for (int i = 0; i < 41; ++i) f.app->pushToast("n" + std::to_string(i), toast::kAmber, 1.0);
    ASSERT_EQ(f.app->messageLog.size(), 40u);
    EXPECT_EQ(f.app->messageLog.front().text, "n40");
    EXPECT_EQ(f.app->messageLog.back().text, "n1");
    EXPECT_EQ(f.app->unreadMessages, 41);
    // Outside text is shown as it stands and crashes nothing.
    f.app->pushToast("100%s %n##x", toast::kRed, 1.0);
    f.ui->frames(2);
}

TEST(AppStartup, FilterAndSelectionFollowTheLibrary) {
    GameEntry steam = localEntry("steam_10", "Steam Game");
    steam.isSteamGame = true;
    steam.sourceStore = "steam";
    GameEntry hiddenSteam = steam;
    hiddenSteam.id = "steam_20";
    hiddenSteam.hidden = true;
    GameEntry local = localEntry("local_a", "Local A");
    {
        LauncherConfig cfg;
        cfg.autoScanOnStartup = false;
        AppFixture f(libraryWith({local, steam}, cfg));
        EXPECT_EQ(f.app->libraryFilter, int32_t(LibraryFilter::Steam));
        EXPECT_EQ(f.app->selectedGameId, "steam_10");
        EXPECT_EQ(f.app->editGameId, "steam_10");
        EXPECT_STREQ(f.app->editBuffers.title.c_str(), "Steam Game");
    }
    {
        LauncherConfig cfg;
        cfg.autoScanOnStartup = false;
        AppFixture f(libraryWith({hiddenSteam, local}, cfg));
        EXPECT_EQ(f.app->libraryFilter, int32_t(LibraryFilter::Installed));
        EXPECT_EQ(f.app->selectedGameId, "local_a");
    }
}

TEST(AppStartup, ScannersFindNewGamesAndReportThemOnce) {
    TempDir pre;
    AppFixture probe;  // where the folder lives is known only after construction
    (void)pre;
    const std::string root = probe.root();
    writeFile(root + "\\Games\\Alpha\\alpha.exe", std::string(4096, 'M'));
    writeFile(root + "\\Games\\Beta\\beta.exe", std::string(4096, 'M'));
    probe.app->doRescan(true);
    probe.app->finishBackgroundWork();
    EXPECT_EQ(newestToast(*probe.app), "Added 2 items (Games, Steam, Storefronts, ROMs & Apps)");
    probe.app->doRescan(true);
    probe.app->finishBackgroundWork();
    EXPECT_EQ(newestToast(*probe.app), "Library up to date (2 items)");
    const size_t logged = probe.app->messageLog.size();
    probe.app->doRescan(false);  // the watch: nothing to say
    probe.app->finishBackgroundWork();
    EXPECT_EQ(probe.app->messageLog.size(), logged);
}

TEST(AppStartup, ExtractionFoldersLeftByAnEndedRunAreRemoved) {
    // A temporary folder of the test's own: launchers of other test programs
    // clean the shared one, and would remove the leftover in this one's place.
    TempDir temp;
    const ScopedTempFolder ownTemp(temp.str());
    // The id after the prefix names a process that no longer runs.
    const std::string leftover = temp.sub("lumaro_gameimport_4294967295_1700000001");
    const std::string kept = temp.sub("unrelated_folder");
    writeFile(leftover + "\\Game\\half.bin", "half");
    writeFile(kept + "\\file.txt", "kept");
    AppFixture f;
    EXPECT_EQ(fsEntryKindNoFollow(leftover), FsEntryKind::None);
    EXPECT_EQ(fsEntryKindNoFollow(kept), FsEntryKind::Dir);
}

TEST(AppActions, CustomFoldersAddRefuseAndRemove) {
    AppFixture f;
    TempDir other, second;
    writeFile(other.sub("Gamma/gamma.exe"), std::string(4096, 'M'));
    writeFile(second.sub("Delta/delta.exe"), std::string(4096, 'M'));
    f.app->addCustomGamesFolderFromPath(other.str());
    f.app->finishBackgroundWork();
    ASSERT_EQ(f.app->config.customGamesDirs.size(), 1u);
    EXPECT_EQ(f.app->libraryFilter, int32_t(LibraryFilter::Installed));
    EXPECT_EQ(newestToast(*f.app).rfind("Added custom games folder: ", 0), 0u);

    // The same folder in other letter case and slash direction is a duplicate.
    std::string variant = toForwardSlashes(other.str());
    for (auto& c : variant) c = char(std::toupper(static_cast<unsigned char>(c)));
    f.app->addCustomGamesFolderFromPath(variant);
    EXPECT_EQ(f.app->config.customGamesDirs.size(), 1u);
    EXPECT_EQ(newestToast(*f.app).rfind("Custom games folder already added: ", 0), 0u);

    f.app->addCustomGamesFolderFromPath(second.str());
    f.app->finishBackgroundWork();
    ASSERT_EQ(f.app->config.customGamesDirs.size(), 2u);
    GameEntry steam = localEntry("steam_5", "Steam Five");
    steam.isSteamGame = true;
    steam.hostInstallDir = other.str() + "\\Steam Five";
    f.app->games.push_back(steam);
    const size_t before = f.app->games.size();

    // Removal with a trailing slash: the folder goes, its plain entries go,
    // the Steam entry stays.
    f.app->removeCustomGamesFolder(other.str() + "\\");
    f.app->finishBackgroundWork();
    EXPECT_EQ(f.app->config.customGamesDirs.size(), 1u);
    EXPECT_NE(f.app->findGameById("steam_5"), nullptr);
    bool gammaLeft = false;
    for (const auto& e : f.app->games)
        if (!e.missing && e.title.find("Gamma") != std::string::npos) gammaLeft = true;
    EXPECT_FALSE(gammaLeft);
    EXPECT_LT(f.app->games.size(), before);
    EXPECT_EQ(newestToast(*f.app), "Removed custom games folder");
}

TEST(AppActions, RemovingAFolderKeepsEntriesListedUnderAnother) {
    AppFixture f;
    TempDir outer;
    writeFile(outer.sub("Inner/Epsilon/eps.exe"), std::string(4096, 'M'));
    f.app->addCustomGamesFolderFromPath(outer.sub("Inner"));
    f.app->addCustomGamesFolderFromPath(outer.str());
    f.app->finishBackgroundWork();
    const GameEntry* eps = nullptr;
    for (const auto& e : f.app->games)
        if (e.title.find("Epsilon") != std::string::npos) eps = &e;
    ASSERT_NE(eps, nullptr);
    const std::string id = eps->id;
    f.app->findGameById(id)->playtimeSeconds = 777;
    f.app->removeCustomGamesFolder(outer.sub("Inner"));
    f.app->finishBackgroundWork();
    ASSERT_NE(f.app->findGameById(id), nullptr) << "an entry still under a listed folder lost its record";
    EXPECT_EQ(f.app->findGameById(id)->playtimeSeconds, 777);
}

// Removing a collection that many entries belong to is one edit: the state
// handed to the writer at once holds it whole (no entry still lists it once
// the settings no longer do), before any sweep has looked at the entries.
TEST(AppActions, DeletingACollectionSavesItFromEveryMemberAtOnce) {
    AppFixture f;
    QuillonApp& app = *f.app;
    app.config.collections = {"Couch", "Solo"};
    for (int i = 0; i < 600; ++i) {
        app.games.push_back(localEntry("g" + std::to_string(i), "Game " + std::to_string(i)));
        if (i % 3 != 2) app.games.back().collections = {"Couch"};
        if (i % 5 == 0) app.games.back().collections.push_back("Solo");
    }
    app.persistAll();
    ASSERT_TRUE(app.waitForSaves());
    app.selectGame("g7");
    app.deleteCollection("Couch");
    ASSERT_TRUE(app.librarySaver.flush());  // what was handed over, no sweep
    LauncherConfig config;
    std::vector<GameEntry> games;
    ASSERT_TRUE(loadLibrary(f.root(), config, games));
    EXPECT_EQ(config.collections, std::vector<std::string>{"Solo"});
    ASSERT_EQ(games.size(), 600u);
    int stillListed = 0, solo = 0;
    for (const GameEntry& e : games) {
        for (const std::string& c : e.collections) {
            stillListed += c == "Couch" ? 1 : 0;
            solo += c == "Solo" ? 1 : 0;
        }
    }
    EXPECT_EQ(stillListed, 0);
    EXPECT_EQ(solo, 120);
}

TEST(AppActions, CollectionsAndLabels) {
    AppFixture f;
    f.app->createCollection("  Couch  ");
    f.app->createCollection("   ");
    f.app->createCollection("Couch");
    ASSERT_EQ(f.app->config.collections, std::vector<std::string>{"Couch"});
    f.app->games.push_back(localEntry("g1", "One"));
    f.app->toggleGameCollection(f.app->games[0], "Couch");
    EXPECT_TRUE(f.app->gameInCollection(f.app->games[0], "Couch"));
    f.app->libraryFilter = int32_t(LibraryFilter::Collection);
    f.app->activeCollection = "Couch";
    f.app->deleteCollection("Couch");
    EXPECT_EQ(f.app->libraryFilter, int32_t(LibraryFilter::All));
    EXPECT_TRUE(f.app->activeCollection.empty());
    EXPECT_FALSE(f.app->gameInCollection(f.app->games[0], "Couch"));

    f.app->protons.clear();
    EXPECT_EQ(f.app->getProtonDisplayName(""), "Auto-Detect Proton (Linux)");
    EXPECT_EQ(f.app->getProtonDisplayName("proton:GE-Proton9"), "GE-Proton9 (Saved)");
    EXPECT_EQ(f.app->getProtonDisplayName("proton:"), " (Saved)");
    EXPECT_EQ(f.app->getProtonDisplayName("native"), "native");

    struct Case {
        std::string mode, pack;
        bool dlss, fsr4;
        std::string label;
    } cases[] = {
        {"fsr", "", false, true, "FSR 4 / 3.1"},      {"FSR", "", false, false, "FSR"},
        {"dlss", "", false, false, "DLSS"},            {"custom", "", false, false, "Custom FSR/DLSS"},
        {"custom", "DLSS/pack_3.7", false, false, "Custom (pack_3.7)"},
        {"auto", "", true, true, "DLSS (Auto)"},       {"", "", false, true, "FSR 4 (Auto)"},
        {"weird", "", false, false, "FSR (Auto)"},
    };
    for (const auto& c : cases) {
        GameEntry e;
        e.upscalerMode = c.mode;
        e.customUpscalerPack = c.pack;
        f.app->gpu.supportsDlss = c.dlss;
        f.app->gpu.supportsFsr4 = c.fsr4;
        EXPECT_EQ(f.app->getUpscalerShortLabel(e), c.label) << c.mode;
    }
}

TEST(AppEvents, DroppedFiles) {
    AppFixture f;
    TempDir drops;
    writeFile(drops.sub("cover.PNG"), "not really a png");
    writeFile(drops.sub("notes.txt"), "x");
    writeFile(drops.sub("Tool.AppImage"), "x");
    writeFile(drops.sub("setup_game.exe"), "MZ");
    writeFile(drops.sub("pack.tar.gz"), "x");
    makeDirs(drops.sub("Some Game"));

    f.app->handleDroppedFile(drops.sub("cover.PNG"));
    EXPECT_EQ(newestToast(*f.app), "Select a game first to drop cover art onto it.");
    const size_t logged = f.app->messageLog.size();
    f.app->handleDroppedFile(drops.sub("notes.txt"));
    f.app->handleDroppedFile(drops.sub("missing.zip"));
    EXPECT_EQ(f.app->messageLog.size(), logged);
    EXPECT_FALSE(f.app->addGameModalRequested);

    f.app->handleDroppedFile(drops.sub("pack.tar.gz"));
    EXPECT_TRUE(f.app->addGameModalRequested);
    EXPECT_TRUE(f.app->importIsArchive);
    EXPECT_STREQ(f.app->importFolderBuffer.c_str(), "pack.tar");
    EXPECT_EQ(newestToast(*f.app), "Archive ready to extract into Games/");

    f.app->handleDroppedFile(drops.sub("Some Game"));
    EXPECT_EQ(f.app->addGameTab, int32_t(AddGameTab::ImportFolder));
    EXPECT_FALSE(f.app->importIsArchive);
    EXPECT_STREQ(f.app->importFolderBuffer.c_str(), "Some Game");

    f.app->handleDroppedFile(drops.sub("Tool.AppImage"));
    EXPECT_EQ(f.app->addGameTab, int32_t(AddGameTab::AppImage));
    EXPECT_STREQ(f.app->appImageTitleBuffer.c_str(), "Tool");
    EXPECT_EQ(newestToast(*f.app), "AppImage ready to add to Lumaro!");

    f.app->handleDroppedFile(drops.sub("setup_game.exe"));
    EXPECT_EQ(f.app->addGameTab, int32_t(AddGameTab::Installer));
    EXPECT_STREQ(f.app->installerFolderBuffer.c_str(), "setup_game");
}

// A process that has already ended, tracked as if the launcher had started it.
RunningProcess endedProcess(const std::string& gameId, const std::string& title, int64_t secondsAgo) {
    RunningProcess p;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring cmd = L"C:\\windows\\system32\\cmd.exe /c exit 0";
    EXPECT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    p.gameId = gameId;
    p.title = title;
    p.running = true;
    p.processHandle = pi.hProcess;
    p.processId = pi.dwProcessId;
    p.startedEpoch = nowEpochSeconds() - secondsAgo;
    return p;
}

TEST(AppTick, EndOfATrackedGame) {
    AppFixture f;
    f.app->games.push_back(localEntry("g1", "Short Game"));
    f.app->runningProcess = endedProcess("g1", "Short Game", 3);
    f.ui->frame();
    EXPECT_FALSE(f.app->runningProcess.running);
    EXPECT_EQ(f.app->findGameById("g1")->playtimeSeconds, 3);
    EXPECT_EQ(newestToast(*f.app), "Closed Short Game (+<1m)");
    f.app->waitForSaves();
    EXPECT_NE(readFile(f.root() + "\\lumaro.json").find("\"playtimeSeconds\": 3"), std::string::npos);

    // A clock that went backwards adds nothing.
    f.app->runningProcess = endedProcess("g1", "Short Game", -50);
    f.ui->frame();
    EXPECT_EQ(f.app->findGameById("g1")->playtimeSeconds, 3);

    // An app that ended at once reports the last line of its launch log.
    GameEntry app = localEntry("app_x", "Tool X");
    app.isAppImage = true;
    f.app->games.push_back(app);
    writeFile(f.root() + "\\linux\\last_appimage.log",
              "error: libfuse.so.2 missing\n[Lumaro] Launching /home/u/Tool.AppImage\n");
    f.app->runningProcess = endedProcess("app_x", "Tool X", 2);
    f.ui->frame();
    EXPECT_EQ(newestToast(*f.app), "Tool X exited: error: libfuse.so.2 missing");

    // The entry is gone: only the closing notification.
    f.app->runningProcess = endedProcess("deleted", "Gone Game", 10);
    f.ui->frame();
    EXPECT_EQ(newestToast(*f.app), "Closed Gone Game (+<1m)");
}

TEST(AppTick, FailedMetadataIsReportedAndChangesNothing) {
    AppFixture f;  // services point at a closed port
    const std::string key = "sgdbSECRETkey0123456789";
    f.app->config.steamGridDbApiKey = key;
    f.app->editBuffers.steamGridDbApiKey = key;
    f.app->games.push_back(localEntry("g1", "Some Title"));
    f.app->queueMetadataForGame(f.app->games[0], true, "");
    for (int i = 0; i < 400 && f.app->messageLog.empty(); ++i) {
        f.ui->frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_FALSE(f.app->messageLog.empty());
    EXPECT_EQ(newestToast(*f.app).rfind("Metadata: ", 0), 0u) << newestToast(*f.app);
    EXPECT_FALSE(f.app->findGameById("g1")->metadataFetched);
    // The key never shows: not in a notification, not in any drawn text.
    for (const auto& m : f.app->messageLog) EXPECT_EQ(m.text.find(key), std::string::npos) << m.text;
    f.ui->frames(2);
    EXPECT_EQ(f.ui->text().find(key), std::string::npos);
}

void waitForImport(AppFixture& f) {
    for (int i = 0; i < 600 && f.app->importJob; ++i) {
        f.ui->frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    f.app->finishBackgroundWork();  // the rescan of the written folder is merged
}

// The entry the games-folder scan made for Games/<folder>, or null.
const GameEntry* entryOfFolder(const QuillonApp& app, const std::string& folder) {
    for (const GameEntry& e : app.games)
        if (!e.isSteamGame && !e.isAppImage && e.sourceStore.empty() && e.hostInstallDir.empty() &&
            e.folderRel == folder)
            return &e;
    return nullptr;
}

// An event stands in for an installer's process writing Games/`target`:
// it "runs" until the event is set.
HANDLE trackInstaller(QuillonApp& app, const std::string& target) {
    HANDLE installer = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    RunningProcess& p = app.runningProcess;
    p.running = installer != nullptr;
    p.isInstaller = true;
    p.installerTarget = target;
    p.title = "Installer: " + target;
    p.processHandle = installer;
    return installer;
}

bool toastShown(const QuillonApp& app, const std::string& text) {
    for (const auto& m : app.messageLog)
        if (m.text == text) return true;
    return false;
}

// Holds an import's copy in its per-file callback until the test lets it go
// on (bounded, so a failed test never leaves the worker stuck).
struct CopyHold {
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
    void hold() {
        held = true;
        for (int i = 0; i < 3000 && !released; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    void waitUntilHeld(const AppFixture& f) const {
        for (int i = 0; i < 3000 && !held && f.app->importJob && !f.app->importJob->done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
};

struct ReleaseOnExit {
    std::shared_ptr<CopyHold> hold;
    ~ReleaseOnExit() { hold->released = true; }
};

TEST(AppImport, FolderImportSelectsTheImportedEntry) {
    AppFixture f;
    f.app->config.autoFetchMetadata = false;
    TempDir src;
    writeFile(src.sub("Zeta Quest/zeta.exe"), std::string(8192, 'M'));
    writeFile(src.sub("Zeta Quest/data/level1.pak"), "data");
    // An entry that sorts after the import, so "the last entry" would be wrong.
    writeFile(f.root() + "\\Games\\Zzz Last\\z.exe", std::string(4096, 'M'));
    f.app->doRescan(false);
    f.app->finishBackgroundWork();

    f.app->startAsyncImport(false, src.sub("Zeta Quest") + "\\", "");
    f.app->startAsyncImport(false, src.sub("Zeta Quest"), "Other");  // refused while running
    waitForImport(f);
    bool refused = false;
    for (const auto& m : f.app->messageLog)
        if (m.text.rfind("An import is already running", 0) == 0) refused = true;
    EXPECT_TRUE(refused);
    EXPECT_EQ(newestToast(*f.app), "Imported 'Zeta Quest' into Games/!");
    const GameEntry* sel = f.app->findGameById(f.app->selectedGameId);
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(sel->folderRel, "Zeta Quest");
}

TEST(AppImport, ANewRequestCollectsAFinishedJobFirst) {
    AppFixture f;
    f.app->config.autoFetchMetadata = false;
    TempDir src;
    writeFile(src.sub("One/one.exe"), std::string(4096, 'M'));
    writeFile(src.sub("Two/two.exe"), std::string(4096, 'M'));
    f.app->startAsyncImport(false, src.sub("One"), "");
    for (int i = 0; i < 500 && !f.app->importJob->done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // No tick saw the first job end; the second request must not lose it.
    f.app->startAsyncImport(false, src.sub("Two"), "");
    f.app->finishBackgroundWork();  // its rescan is merged
    bool firstReported = false;
    for (const auto& m : f.app->messageLog)
        if (m.text == "Imported 'One' into Games/!") firstReported = true;
    EXPECT_TRUE(firstReported);
    waitForImport(f);
    EXPECT_EQ(newestToast(*f.app), "Imported 'Two' into Games/!");
}

TEST(AppImport, TheWatchLeavesACopyAloneAndTheEntryIsChosenOverTheWholeFolder) {
    AppFixture f;
    f.app->config.autoFetchMetadata = false;
    ASSERT_TRUE(f.app->config.autoWatchGamesDir);
    TempDir src;
    writeFile(src.sub("Quest/Bin/editor.exe"), std::string(8192, 'M'));
    for (int i = 0; i < 600; ++i) writeFile(src.sub("Quest/Data/file" + std::to_string(i) + ".dat"), "d");
    writeFile(src.sub("Quest/Quest.exe"), std::string(8192, 'M'));
    const std::string target = f.root() + "\\Games\\Quest";

    // The copy waits where the editor has arrived and Quest.exe has not.
    auto hold = std::make_shared<CopyHold>();
    ReleaseOnExit release{hold};
    f.app->startAsyncImport(false, src.sub("Quest"), "", [hold, target](int32_t) {
        if (!hold->held && pathExistsFollow(target + "\\Bin\\editor.exe") &&
            !pathExistsFollow(target + "\\Quest.exe"))
            hold->hold();
    });
    hold->waitUntilHeld(f);
    ASSERT_TRUE(hold->held) << "the source listed Quest.exe before Bin/editor.exe";
    for (int i = 0; i < 3; ++i) f.ui->frame(6.0f);  // three watch periods pass
    f.app->finishBackgroundWork();  // any check the watch ran is back
    EXPECT_EQ(entryOfFolder(*f.app, "Quest"), nullptr);
    EXPECT_FALSE(toastShown(*f.app, "Added: Quest"));
    // A rescan the user asks for meanwhile makes no entry from the part
    // copied so far.
    f.app->doRescan(true);
    f.app->finishBackgroundWork();
    EXPECT_EQ(entryOfFolder(*f.app, "Quest"), nullptr);

    hold->released = true;
    waitForImport(f);
    EXPECT_EQ(newestToast(*f.app), "Imported 'Quest' into Games/!");
    const GameEntry* quest = entryOfFolder(*f.app, "Quest");
    ASSERT_NE(quest, nullptr);
    EXPECT_EQ(quest->exeRel, "Quest.exe");
    EXPECT_EQ(f.app->selectedGameId, quest->id);

    // An executable picked by hand stays through a new copy over the folder.
    GameEntry* picked = f.app->findGameById(quest->id);
    picked->exeRel = "Bin/editor.exe";
    f.app->persist(*picked);  // as the executable picker does
    writeFile(src.sub("Patch/Quest.exe"), std::string(8200, 'M'));
    f.app->startAsyncImport(false, src.sub("Patch"), "Quest");
    waitForImport(f);
    EXPECT_EQ(newestToast(*f.app), "Imported 'Quest' into Games/!");
    EXPECT_EQ(entryOfFolder(*f.app, "Quest")->exeRel, "Bin/editor.exe");
}

TEST(AppTick, TheWatchLeavesAnInstallerAloneAndItsFolderIsScannedWhenItEnds) {
    AppFixture f;
    f.app->config.autoFetchMetadata = false;
    HANDLE installer = trackInstaller(*f.app, "Lantern");
    ASSERT_NE(installer, nullptr);
    const std::string target = f.root() + "\\Games\\Lantern";
    writeFile(target + "\\Bin\\editor.exe", std::string(8192, 'M'));
    for (int i = 0; i < 3; ++i) f.ui->frame(6.0f);
    f.app->finishBackgroundWork();  // any check the watch ran is back
    EXPECT_EQ(entryOfFolder(*f.app, "Lantern"), nullptr);
    EXPECT_FALSE(toastShown(*f.app, "Added: Lantern"));
    f.app->doRescan(true);  // nor does a rescan the user asks for meanwhile
    EXPECT_EQ(entryOfFolder(*f.app, "Lantern"), nullptr);

    writeFile(target + "\\Lantern.exe", std::string(8192, 'M'));
    SetEvent(installer);
    f.ui->frame();
    f.app->finishBackgroundWork();
    EXPECT_FALSE(f.app->runningProcess.running);
    EXPECT_TRUE(toastShown(*f.app, "Installer finished! Scanning Games/Lantern..."));
    const GameEntry* lantern = entryOfFolder(*f.app, "Lantern");
    ASSERT_NE(lantern, nullptr);
    EXPECT_EQ(lantern->exeRel, "Lantern.exe");
}

// Windows names match in any letter case, in every script: an import or
// installer that ends into "ВЕДЬМАК" is the entry kept as "Ведьмак".
TEST(AppActions, GamesFolderEntryIsFoundInAnyLetterCase) {
    AppFixture f;
    struct Case {
        std::string stored, asked;
        bool found;
    } cases[] = {
        {"Witcher", "WITCHER", true},   {"Ведьмак", "ВЕДЬМАК", true}, {"Ärger Öl", "ärger öl", true},
        {"Ведьмак", "Ведьмак 2", false}, {"Ведьмак", "", false},
    };
    for (const Case& c : cases) {
        f.app->games = {localEntry("g", c.stored)};
        const GameEntry* e = f.app->findGamesFolderEntry(c.asked);
        EXPECT_EQ(e != nullptr, c.found) << c.stored << " / " << c.asked;
    }
}

TEST(AppActions, CustomFolderNamesMatchInAnyLetterCaseInEveryScript) {
    AppFixture f;
    TempDir other;
    const std::string folder = other.sub("Игры Ärger");
    writeFile(folder + "\\Gamma\\gamma.exe", std::string(4096, 'M'));
    f.app->addCustomGamesFolderFromPath(folder);
    f.app->tickWork.finish();
    ASSERT_EQ(f.app->config.customGamesDirs.size(), 1u);
    const std::string upper = other.sub("ИГРЫ ÄRGER");
    f.app->addCustomGamesFolderFromPath(upper);
    EXPECT_EQ(f.app->config.customGamesDirs.size(), 1u);
    EXPECT_EQ(newestToast(*f.app).rfind("Custom games folder already added: ", 0), 0u);
    f.app->removeCustomGamesFolder(upper);
    f.app->tickWork.finish();
    EXPECT_TRUE(f.app->config.customGamesDirs.empty());
    for (const auto& e : f.app->games) EXPECT_EQ(e.title.find("Gamma"), std::string::npos) << e.title;
}

// The installer's target named in other letter case than the folder's entry:
// the executable and cover chosen from the part written so far are dropped.
TEST(AppTick, AnInstallerEndingIntoAFolderInOtherLetterCaseRechoosesExecutableAndCover) {
    AppFixture f;
    f.app->config.autoFetchMetadata = false;
    const std::string target = f.root() + "\\Games\\Ведьмак";
    writeFile(target + "\\Bin\\editor.exe", std::string(8192, 'M'));
    writeFile(target + "\\Ведьмак.exe", std::string(8192, 'M'));
    writeFile(target + "\\Bin\\partial_cover.jpg", "jpg");
    writeFile(target + "\\cover.jpg", "jpg");
    GameEntry partial = localEntry("vedmak", "Ведьмак");
    partial.exeRel = "Bin\\editor.exe";
    partial.candidateExes = {"Bin\\editor.exe"};
    partial.coverRel = "Games/Ведьмак/Bin/partial_cover.jpg";
    f.app->games = {partial};
    HANDLE installer = trackInstaller(*f.app, "ВЕДЬМАК");
    ASSERT_NE(installer, nullptr);
    SetEvent(installer);
    f.ui->frame();
    f.app->tickWork.finish();
    ASSERT_FALSE(f.app->runningProcess.running);
    const GameEntry* e = entryOfFolder(*f.app, "Ведьмак");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->exeRel, "Ведьмак.exe");
    EXPECT_EQ(e->coverRel, "Games/Ведьмак/cover.jpg");
}

// Cancelled (early or late) or failed: the folder the import made is gone,
// no entry is left, and an archive leaves no extraction folder.
TEST(AppImport, ACancelledOrFailedImportLeavesNoFolderAndNoEntry) {
    AppFixture f;
    f.app->config.autoFetchMetadata = false;
    TempDir src;
    for (int i = 0; i < 600; ++i) writeFile(src.sub("Big/data/part" + std::to_string(i) + ".bin"), "x");
    writeFile(src.sub("Big/big.exe"), std::string(8192, 'M'));
    std::string error;
    ASSERT_TRUE(createZipFromDir(src.sub("Big"), src.sub("Arc.zip"), error)) << error;
    writeFile(src.sub("Locked/locked.exe"), std::string(8192, 'M'));
    writeFile(src.sub("Locked/ok.exe"), std::string(8192, 'M'));
    HANDLE lock = CreateFileW(utf8ToWide(src.sub("Locked/locked.exe")).c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    const std::string ownTemp = "lumaro_gameimport_" + std::to_string(GetCurrentProcessId()) + "_";
    auto ownTempDirs = [&] {
        wchar_t buf[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, buf);
        std::vector<FsEntry> list;
        listDirNoFollow(wideToUtf8(buf), list);
        int n = 0;
        for (const FsEntry& e : list) n += e.name.rfind(ownTemp, 0) == 0 ? 1 : 0;
        return n;
    };
    const int tempBefore = ownTempDirs();

    struct Case {
        const char* source;
        bool archive;
        int32_t cancelAfterFiles;  // -1: cancelled as soon as it starts; 0: not cancelled
        const char* folder;
        const char* toast;
    };
    const Case cases[] = {
        {"Big", false, 1, "Big", "Import cancelled: Big"},
        {"Big", false, 50, "Big", "Import cancelled: Big"},
        {"Arc.zip", true, -1, "Arc", "Import cancelled: Arc.zip"},
        {"Arc.zip", true, 50, "Arc", "Import cancelled: Arc.zip"},
        {"Locked", false, 0, "Locked", "Import failed: 1 of 2 files could not be copied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + std::to_string(c.cancelAfterFiles));
        auto hold = std::make_shared<CopyHold>();
        ReleaseOnExit release{hold};
        const int32_t at = c.cancelAfterFiles;
        f.app->startAsyncImport(c.archive, src.sub(c.source), "", [hold, at](int32_t done) {
            if (done == at) hold->hold();
        });
        if (at == -1) f.app->importJob->cancelRequested = true;  // during tar or before the copy
        if (at > 0) {
            hold->waitUntilHeld(f);
            ASSERT_TRUE(hold->held);
            f.ui->frame(6.0f);  // a watch period while the copy is half done
            EXPECT_EQ(entryOfFolder(*f.app, c.folder), nullptr);
            f.app->doRescan(true);  // nor one the user asks for (it also asks for a baseline)
            f.app->finishBackgroundWork();
            EXPECT_EQ(entryOfFolder(*f.app, c.folder), nullptr);
            f.app->importJob->cancelRequested = true;  // as the Cancel Copy button does
            hold->released = true;
        }
        waitForImport(f);
        EXPECT_EQ(newestToast(*f.app).rfind(c.toast, 0), 0u) << newestToast(*f.app);
        EXPECT_EQ(fsEntryKindNoFollow(f.root() + "\\Games\\" + c.folder), FsEntryKind::None);
        f.ui->frame(6.0f);
        f.app->doRescan(false);
        f.app->finishBackgroundWork();
        EXPECT_EQ(entryOfFolder(*f.app, c.folder), nullptr);
    }
    CloseHandle(lock);
    EXPECT_EQ(ownTempDirs(), tempBefore);
}

// A cancelled import whose folder another program holds open says that the
// folder could not be removed, instead of a plain "Import cancelled".
TEST(AppImport, ACancelThatCannotRemoveItsFolderSaysSo) {
    AppFixture f;
    f.app->config.autoFetchMetadata = false;
    TempDir src;
    for (int i = 0; i < 40; ++i) writeFile(src.sub("Big/data/part" + std::to_string(i) + ".bin"), "x");
    writeFile(src.sub("Big/big.exe"), std::string(8192, 'M'));
    auto hold = std::make_shared<CopyHold>();
    ReleaseOnExit release{hold};
    f.app->startAsyncImport(false, src.sub("Big"), "", [hold](int32_t done) {
        if (done == 5) hold->hold();
    });
    hold->waitUntilHeld(f);
    ASSERT_TRUE(hold->held);
    const std::string data = f.root() + "\\Games\\Big\\data";
    // Held open without delete sharing, as another program may hold it.
    HANDLE held = CreateFileW(utf8ToWide(data).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    f.app->importJob->cancelRequested = true;
    hold->released = true;
    waitForImport(f);
    CloseHandle(held);
    EXPECT_EQ(newestToast(*f.app).rfind("Import cancelled, but Games/Big could not be removed: ", 0), 0u)
        << newestToast(*f.app);
    // What is left stays marked, so no scan takes it for a game.
    EXPECT_EQ(fsEntryKindNoFollow(f.root() + "\\Games\\Big\\.lumaro_import_in_progress"), FsEntryKind::File);
    f.app->doRescan(true);
    EXPECT_EQ(entryOfFolder(*f.app, "Big"), nullptr);
    removeTreeNoFollow(f.root() + "\\Games\\Big");
}

TEST(AppImport, FailedAndCancelledImports) {
    AppFixture f;
    f.app->startAsyncImport(false, f.root() + "\\no such folder", "");
    waitForImport(f);
    EXPECT_EQ(newestToast(*f.app).rfind("Import failed: ", 0), 0u);
    f.app->startAsyncImport(false, f.root() + "\\Games", "bad/name");
    waitForImport(f);
    EXPECT_EQ(newestToast(*f.app).rfind("Import failed: Invalid folder name", 0), 0u) << newestToast(*f.app);
}

}  // namespace
}  // namespace ql::test

namespace ql::test {
namespace {

// Shutdown does not wait for an import: the worker is let go mid-copy (the
// copy is held until shutdown has returned), the library is saved, and the
// target keeps its marker until the worker has seen the cancel and taken
// the folder away.
TEST(AppShutdown, AnImportInProgressIsLetGoAndTheLibraryIsSaved) {
    AppFixture f;
    TempDir src;
    for (int i = 0; i < 400; ++i) writeFile(src.sub("Big/data/part" + std::to_string(i) + ".bin"), std::string(4096, 'x'));
    writeFile(src.sub("Big/big.exe"), std::string(4096, 'M'));
    auto hold = std::make_shared<CopyHold>();
    ReleaseOnExit release{hold};
    f.app->startAsyncImport(false, src.sub("Big"), "", [hold](int32_t done) {
        if (done == 20) hold->hold();
    });
    std::shared_ptr<ImportJobState> job = f.app->importJob;
    ASSERT_NE(job, nullptr);
    hold->waitUntilHeld(f);
    ASSERT_TRUE(hold->held);
    const std::string target = f.root() + "\\Games\\Big";

    f.app->shutdown();
    EXPECT_TRUE(job->cancelRequested.load());
    EXPECT_FALSE(job->done.load());  // still held: shutdown did not wait for it
    EXPECT_TRUE(f.app->hasDetachedWorkers());
    EXPECT_NE(readFile(f.root() + "\\lumaro.json").find("\"version\": 1"), std::string::npos);
    EXPECT_EQ(fsEntryKindNoFollow(target + "\\.lumaro_import_in_progress"), FsEntryKind::File);

    hold->released = true;
    for (int i = 0; i < 3000 && !job->done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(job->done.load());
    EXPECT_FALSE(job->success.load());
    EXPECT_EQ(job->filesDone.load(), 20);
    EXPECT_EQ(fsEntryKindNoFollow(target), FsEntryKind::None);
}

// The program ended mid-import: the next start takes away the folder the
// import made (no "Detected: Big"), keeps a folder that was there before and
// its entry, and says that folder may be incomplete.
TEST(AppStartup, AnImportCutOffByTheProgramsEndIsUndoneAtTheNextStart) {
    AppFixture f;
    f.app->config.autoFetchMetadata = false;
    const std::string games = f.root() + "\\Games";
    writeFile(games + "\\Old\\old.exe", std::string(8192, 'M'));
    f.app->doRescan(false);
    f.app->finishBackgroundWork();
    ASSERT_NE(entryOfFolder(*f.app, "Old"), nullptr);
    f.app->waitForSaves();
    const GameEntry oldBefore = *entryOfFolder(*f.app, "Old");
    // What a copy cut off by the program's end leaves (its writer is gone).
    writeFile(games + "\\Big\\big.exe", std::string(8192, 'M'));
    writeFile(games + "\\Big\\.lumaro_import_in_progress", "processId=4294967295\ncreationTime=1\ncreatedFolder=1\n");
    writeFile(games + "\\Old\\patch.exe", std::string(8192, 'M'));
    writeFile(games + "\\Old\\.lumaro_import_in_progress", "processId=4294967295\ncreationTime=1\ncreatedFolder=0\n");

    f.restart();
    EXPECT_EQ(fsEntryKindNoFollow(games + "\\Big"), FsEntryKind::None);
    EXPECT_EQ(entryOfFolder(*f.app, "Big"), nullptr);
    EXPECT_FALSE(toastShown(*f.app, "Detected: Big"));
    EXPECT_EQ(fsEntryKindNoFollow(games + "\\Old\\.lumaro_import_in_progress"), FsEntryKind::None);
    EXPECT_EQ(readFile(games + "\\Old\\patch.exe").size(), 8192u);
    ASSERT_NE(entryOfFolder(*f.app, "Old"), nullptr);
    EXPECT_EQ(entryOfFolder(*f.app, "Old")->exeRel, oldBefore.exeRel);
    EXPECT_EQ(entryOfFolder(*f.app, "Old")->playtimeSeconds, oldBefore.playtimeSeconds);
    EXPECT_TRUE(toastShown(*f.app, "Games/Old may be incomplete: an import into it did not finish."));
}

}  // namespace
}  // namespace ql::test

namespace ql::test {
namespace {

TEST(AppLaunch, APackPathThroughDotDotIsNeverInstalled) {
    AppFixture f;
    TempDir outside;
    writeFile(outside.sub("evil/nvngx_dlss.dll"), "x");
    GameEntry e = localEntry("g1", "Pack Game");
    writeFile(f.root() + "\\Games\\Pack Game\\game.exe", std::string(4096, 'M'));
    writeFile(f.root() + "\\Games\\Pack Game\\nvngx_dlss.dll", "original");
    e.upscalerEnabled = true;
    e.upscalerMode = "custom";
    e.customUpscalerPack = "DLSS/../../../" + outside.str().substr(3) + "/evil";
    f.app->games.push_back(e);
    f.app->launchSelectedGame(f.app->games.back());
    bool noted = false;
    for (const auto& m : f.app->messageLog)
        if (m.text == "Custom upscaler note: the pack path must not contain \"..\"") noted = true;
    EXPECT_TRUE(noted);
    EXPECT_EQ(readFile(f.root() + "\\Games\\Pack Game\\nvngx_dlss.dll"), "original");
    EXPECT_EQ(readFile(f.root() + "\\Games\\Pack Game\\.lumaro_upscaler_manifest.txt"), "");
    if (f.app->runningProcess.running) closeProcessHandle(f.app->runningProcess);
}

}  // namespace
}  // namespace ql::test
