// Start-up, save and shutdown of the application object on a fixture folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ui/app_fixture.h"
#include "library/fs_path.h"
#include "library/library_file.h"
#include "platform/host.h"

namespace ql::test {
namespace {

std::string libraryOf(int count) {
    LauncherConfig config;
    config.autoScanOnStartup = false;
    config.autoWatchGamesDir = false;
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

int toastsStartingWith(const QuillonApp& app, const std::string& start) {
    int n = 0;
    for (const auto& m : app.messageLog)
        if (m.text.rfind(start, 0) == 0) ++n;
    return n;
}

bool isAmber(const ImVec4& c) {
    return c.x == toast::kAmber.x && c.y == toast::kAmber.y && c.z == toast::kAmber.z && c.w == toast::kAmber.w;
}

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
    const std::string kept = shown.text.substr(at, shown.text.find('.', at + 23) - at);
    EXPECT_EQ(readFile(f.dir.sub(kept)), "{\"games\": [ broken") << kept;
    EXPECT_TRUE(f.app->games.empty());

    // A library that reads says nothing.
    AppFixture good(libraryOf(2));
    good.ui->frames(3);
    EXPECT_EQ(toastsStartingWith(*good.app, "lumaro.json could not be read"), 0);
}

TEST(AppSave, AFailedSaveIsShownOncePerRunOfFailures) {
    AppFixture f(libraryOf(3));
    QuillonApp& app = *f.app;
    const std::string library = f.dir.sub("lumaro.json");
    const std::string notice = "Could not save lumaro.json";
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
    for (const char* key : {"A", "AB", "ABC"}) edit(key);
    EXPECT_EQ(toastsStartingWith(app, notice), 1);
    EXPECT_TRUE(isAmber(app.messageLog.front().color));

    ASSERT_TRUE(RemoveDirectoryW(utf8ToWide(library).c_str()));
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
    app.games[0].title = "First";
    app.persist(app.games[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));  // that write is under way
    app.games[0].title = "Latest";
    app.games[1].favorite = true;
    app.shutdown();
    EXPECT_EQ(savedTitle(f.root(), "g0"), "Latest");
    LauncherConfig config;
    std::vector<GameEntry> games;
    ASSERT_TRUE(loadLibrary(f.root(), config, games));
    ASSERT_EQ(games.size(), 4000u);
    EXPECT_TRUE(games[1].favorite);
}

TEST(AppSave, EditsReachTheFileWithNoOneWaitingForThem) {
    AppFixture f(libraryOf(300));
    QuillonApp& app = *f.app;
    for (const char* title : {"T", "Ty", "Typ", "Typed"}) {
        app.games[5].title = title;
        app.persist(app.games[5]);
        f.ui->frame();
    }
    const auto t0 = std::chrono::steady_clock::now();
    while (savedTitle(f.root(), "g5") != "Typed" && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(savedTitle(f.root(), "g5"), "Typed");
}

}  // namespace
}  // namespace ql::test
