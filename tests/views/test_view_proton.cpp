// The Proton / Linux tab and the Linux & Proton view.
#include <gtest/gtest.h>

#include "hub_test_support.h"
#include "platform/fs_nofollow.h"

namespace ql::test {
namespace {

std::string protonLibrary(bool withHidden) {
    GameEntry a = plainEntry("a1", "Alpha Quest");
    GameEntry b = plainEntry("b1", "Beta Hidden");
    b.hidden = true;
    LauncherConfig config;
    config.customProtonDirs = {"/p/GE-Proton9-20"};
    std::vector<GameEntry> games = {a};
    if (withHidden) games.push_back(b);
    return libraryJsonWith(games, config);
}

TEST(ViewProton, AddingACustomFolderAppendsSavesAndRescansOnce) {
    AppFixture f(protonLibrary(false));
    QuillonApp* a = f.app.get();
    drawTall(f, [a] { a->renderProtonHubView(); });
    const std::string before = readFile(f.dir.sub("lumaro.json"));

    // Already listed: nothing changes, the text stays for the user to fix.
    a->editBuffers.customProtonDir = "/p/GE-Proton9-20";
    ASSERT_TRUE(f.ui->click("+ Add Proton"));
    EXPECT_EQ(a->config.customProtonDirs.size(), 1u);
    EXPECT_EQ(a->editBuffers.customProtonDir.str(), "/p/GE-Proton9-20");
    EXPECT_EQ(readFile(f.dir.sub("lumaro.json")), before);

    a->editBuffers.customProtonDir = "/p/Wine-Custom";
    ASSERT_TRUE(f.ui->click("+ Add Proton"));
    ASSERT_EQ(a->config.customProtonDirs.size(), 2u);
    EXPECT_EQ(a->config.customProtonDirs[1], "/p/Wine-Custom");
    EXPECT_TRUE(a->editBuffers.customProtonDir.empty());
    EXPECT_EQ(newestToast(*a).rfind("Proton list updated", 0), 0u);
    LauncherConfig saved;
    std::vector<GameEntry> games;
    ASSERT_TRUE(loadLibrary(f.root(), saved, games));
    EXPECT_EQ(saved.customProtonDirs, a->config.customProtonDirs);
    f.ui->frame();
    EXPECT_TRUE(f.ui->hasText("Wine-Custom"));
    EXPECT_TRUE(f.ui->hasText("(Built-in)"));
}

TEST(ViewProton, PerGameTableSkipsHiddenEntriesAndSavesItsSwitches) {
    AppFixture f(protonLibrary(true));
    QuillonApp* a = f.app.get();
    drawTall(f, [a] { a->renderProtonHubView(); });
    EXPECT_TRUE(f.ui->hasText("Alpha Quest"));
    EXPECT_FALSE(f.ui->hasText("Beta Hidden"));
    ASSERT_EQ(f.ui->findAll("GameMode").size(), 1u);
    ASSERT_TRUE(f.ui->click("GameMode"));
    std::vector<GameEntry> holder;
    ASSERT_NE(savedEntry(f, "a1", holder), nullptr);
    EXPECT_TRUE(savedEntry(f, "a1", holder)->useGameMode);

    a->showHiddenTemporarily = true;
    f.ui->frame();
    EXPECT_TRUE(f.ui->hasText("Beta Hidden"));
    EXPECT_EQ(f.ui->findAll("MangoHud").size(), 2u);
}

TEST(ViewProton, TabSwitchesSaveAndThePrefixFolderIsCreatedAndOpened) {
    AppFixture f(protonLibrary(false));
    QuillonApp* a = f.app.get();
    CaughtOpens opens;
    drawTall(f, [a] { a->renderInspectorProton(*a->findGameById("a1")); });
    EXPECT_TRUE(f.ui->hasText("Prefixes"));
    ASSERT_TRUE(f.ui->click("Enable Esync (PROTON_NO_ESYNC=0)"));
    std::vector<GameEntry> holder;
    EXPECT_FALSE(savedEntry(f, "a1", holder)->enableEsync);
    ASSERT_TRUE(f.ui->click("Enable MangoHud Overlay (MANGOHUD=1)"));
    EXPECT_TRUE(savedEntry(f, "a1", holder)->useMangoHud);

    ASSERT_TRUE(f.ui->click("Open Prefix Folder"));
    EXPECT_TRUE(isDirectoryFollow(f.dir.sub("Prefixes/a1")));
    ASSERT_EQ(opens.targets.size(), 1u);
    EXPECT_NE(opens.targets[0].find("a1"), std::string::npos);
}

}  // namespace
}  // namespace ql::test
