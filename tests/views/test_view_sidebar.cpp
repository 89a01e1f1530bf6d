// The sidebar through headless frames: row numbering, counts, filter rows,
// controller activation, MOST RECENT, collections, the tool rows, the
// running banner and the maintenance buttons.
#include <gtest/gtest.h>

#include "app/app.h"
#include "platform/host.h"
#include "views_fixture.h"

namespace ql::test {
namespace {

std::vector<GameEntry> sidebarGames() {
    std::vector<GameEntry> g;
    for (int i = 0; i < 5; ++i) {
        GameEntry e = game("g" + std::to_string(i), "Game " + std::to_string(i));
        e.lastPlayedEpoch = 1000 + i * 10;
        g.push_back(e);
    }
    GameEntry s = game("steam_9", "Steamy");
    s.isSteamGame = true;
    s.sourceStore = "steam";
    s.hidden = true;
    g.push_back(s);
    return g;
}

struct Sidebar : ::testing::Test {
    ViewsFixture v{quietConfig(), sidebarGames()};
    void SetUp() override {
        // Tall enough for the whole list: these tests are about the rows;
        // the list's scrolling is tested with the window sizes.
        v.ui().setBeforeFrame([this] {
            ImGui::GetIO().DisplaySize = ImVec2(1280, 1400);
            v.app().tick(v.ui().now());
        });
        v.ui().frames(2);
    }
};

TEST_F(Sidebar, RowCountFollowsOptionalRowsAndCollections) {
    QuillonApp& app = v.app();
    // Other Launchers and Console ROMs are off and empty: 7 library rows.
    EXPECT_EQ(app.sidebarRowCount, 1 + 7 + 0 + 4 + 2);
    app.config.scanRoms = true;
    app.config.collections = {"Co-Op", "100%s"};
    v.ui().frame();
    EXPECT_EQ(app.sidebarRowCount, 1 + 8 + 2 + 4 + 2);
    EXPECT_TRUE(v.ui().hasText("  # 100%s"));
    EXPECT_EQ(duplicateIds(v.ui()), std::vector<std::string>{});
}

TEST_F(Sidebar, ClickingRowsSetsFilterAndActiveRow) {
    QuillonApp& app = v.app();
    app.detailPageOpen = true;
    app.currentView = int32_t(MainView::Library);
    ASSERT_TRUE(v.ui().click("##side  Hidden Games"));
    EXPECT_EQ(app.libraryFilter, int32_t(LibraryFilter::Hidden));
    EXPECT_FALSE(app.detailPageOpen);
    v.ui().frame();
    EXPECT_EQ(app.sidebarActiveRow, 7);  // Add button 0, then All .. Hidden = 1..7
    ASSERT_TRUE(v.ui().click("##tool  Launcher Settings"));
    EXPECT_EQ(app.currentView, int32_t(MainView::Settings));
    // A tool row keeps an open detail page for the way back.
    app.currentView = int32_t(MainView::Library);
    app.selectedGameId = "g1";
    app.detailPageOpen = true;
    v.ui().frame();
    ASSERT_TRUE(v.ui().click("##tool  Linux & Proton"));
    EXPECT_EQ(app.currentView, int32_t(MainView::ProtonHub));
    EXPECT_TRUE(app.detailPageOpen);
}

TEST_F(Sidebar, ControllerActivationOfFocusedRow) {
    QuillonApp& app = v.app();
    app.sidebarPadFocus = true;
    app.sidebarCursor = 3;  // Steam Library
    app.sidebarActivateRequest = true;
    app.sidebarScrollRequest = true;
    v.ui().frame();
    EXPECT_EQ(app.libraryFilter, int32_t(LibraryFilter::Steam));
    EXPECT_FALSE(app.sidebarPadFocus);
    EXPECT_FALSE(app.sidebarActivateRequest);
    EXPECT_FALSE(app.sidebarScrollRequest);
    // Row 0 opens the Add / Install Game dialog.
    app.sidebarPadFocus = true;
    app.sidebarCursor = 0;
    app.sidebarActivateRequest = true;
    v.ui().frame();
    EXPECT_FALSE(app.sidebarPadFocus);
    EXPECT_FALSE(app.addGameModalRequested);  // consumed by the frame that opens the modal
}

TEST_F(Sidebar, MostRecentListsThreeLatestAndOpensDetail) {
    QuillonApp& app = v.app();
    EXPECT_TRUE(v.ui().hasText("MOST RECENT"));
    EXPECT_TRUE(v.ui().hasText("Game 4"));
    EXPECT_TRUE(v.ui().hasText("Game 2"));
    const auto recent = itemsLabelled(v.ui(), "##mrec");
    ASSERT_EQ(recent.size(), 3u);
    v.ui().clickAt(recent[1]->center());
    EXPECT_EQ(app.selectedGameId, "g3");
    EXPECT_TRUE(app.detailPageOpen);
    for (auto& e : app.games) e.lastPlayedEpoch = 0;
    v.ui().frame();
    EXPECT_FALSE(v.ui().hasText("MOST RECENT"));
}

TEST_F(Sidebar, CollectionsCreateSelectDelete) {
    QuillonApp& app = v.app();
    EXPECT_TRUE(v.ui().hasText("  Click + New to group games"));
    ASSERT_TRUE(v.ui().click("+ New##NewCol"));
    v.ui().frame();

    ASSERT_TRUE(v.ui().click("##ColNameIn"));
    v.ui().typeText("Co-Op");
    ASSERT_TRUE(v.ui().click("Create"));
    EXPECT_EQ(v.savedConfig().collections, std::vector<std::string>{"Co-Op"});
    app.games[0].collections = {"Co-Op"};
    v.ui().frames(2);
    const auto rows = itemsLabelled(v.ui(), "##col");
    ASSERT_EQ(rows.size(), 1u);
    v.ui().clickAt(rows[0]->center());
    EXPECT_EQ(app.libraryFilter, int32_t(LibraryFilter::Collection));
    EXPECT_EQ(app.activeCollection, "Co-Op");
    v.ui().frame();
    EXPECT_EQ(app.visibleGameIndices.size(), 1u);
    v.ui().clickAt(itemsLabelled(v.ui(), "##col")[0]->center(), 1);
    v.ui().frame();
    ASSERT_NE(v.ui().find("##delCol"), nullptr);
    ASSERT_TRUE(v.ui().click("##delCol"));
    EXPECT_TRUE(v.savedConfig().collections.empty());
    EXPECT_EQ(app.libraryFilter, int32_t(LibraryFilter::All));
}

TEST_F(Sidebar, RunningBannerAndMaintenanceButtons) {
    QuillonApp& app = v.app();
    int64_t started = nowEpochSeconds() - 3725;
    bool running = true;
    // The frame tick ends a tracked process it cannot poll: keep it running.
    v.ui().setBeforeFrame([&] {
        app.tick(v.ui().now());
        app.runningProcess.running = running;
        app.runningProcess.title = "Game 1";
        app.runningProcess.startedEpoch = started;
    });
    v.ui().frame();
    EXPECT_TRUE(v.ui().hasText("RUNNING  62:0"));
    started = nowEpochSeconds() + 500;  // a clock in the future
    v.ui().frame();
    EXPECT_TRUE(v.ui().hasText("RUNNING  00:00"));
    running = false;
    v.ui().frame();
    ASSERT_TRUE(v.ui().click("Open Games Folder"));
    ASSERT_EQ(v.opened.size(), 1u);
    EXPECT_EQ(v.opened[0], v.f.dir.sub("Games"));
    // The right-click menu of Installed Games offers the same folder.
    v.ui().clickAt(v.ui().find("##side  Installed Games")->center(), 1);
    v.ui().frame();
    ASSERT_TRUE(v.ui().click("Open Portable Games/ Folder"));
    EXPECT_EQ(v.opened.size(), 2u);
    EXPECT_TRUE(v.ui().hasText("[OFF] Auto-watch paused"));
}

}  // namespace
}  // namespace ql::test
