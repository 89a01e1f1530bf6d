// Controller navigation: tables of (state, pad frame) -> state, on a real
// application object with a stand-in controller. The fields the views publish
// (visible cards, columns, sidebar rows, popups) are set by hand.
#include <gtest/gtest.h>

#include <functional>

#include "app/pad_browser.h"
#include "support/temp_dir.h"
#include "ui/app_fixture.h"

namespace ql::test {
namespace {

using Setup = std::function<void(QuillonApp&)>;
using Check = std::function<void(QuillonApp&)>;

// Builds a frame with movement and no buttons. Positive x is right and positive y is down, as the
// grid cases show, and the value is a number of steps: move(0, 5) asks for five rows at once.
PadFrame move(int x, int y) {
    PadFrame f;
    f.navX = x;
    f.navY = y;
    return f;
}

// Takes pointers to members, so one helper can set whichever bool buttons a case names. Several
// buttons go into the same frame, which is how the cases test that two presses are both handled or
// that one wins.
PadFrame press(std::initializer_list<bool PadFrame::*> buttons) {
    PadFrame f;
    for (bool PadFrame::*b : buttons) f.*b = true;
    return f;
}

// One row of a table. setup may be nullptr, which means the baseline state is used as it stands.
// check has no such guard in runCases, so it must be set.
struct NavCase {
    const char* name;
    Setup setup;
    PadFrame frame;
    Check check;
};

// The log is newest first, so front() is the latest toast. The empty test comes first because
// front() on an empty container is undefined. The match is exact, not by prefix.
bool lastToastIs(const QuillonApp& app, const std::string& text) {
    return !app.messageLog.empty() && app.messageLog.front().text == text;
}

// GoogleTest builds a fresh fixture for each TEST_F, but within one test body the same application
// object serves the whole table. State that neither SetUp nor runCases resets carries over from
// case to case.
class NavigationTest : public ::testing::Test {
protected:
    // Called by GoogleTest before the body and again by hand before each table case, so it has to
    // give the same library on repeated calls. It leaves the request and focus flags alone;
    // runCases resets those.
    void SetUp() override {
        QuillonApp& a = *f.app;
        // A stand-in controller: navigation only needs one listed.
        ConnectedController pad;
        // Has to equal activeInstanceId below, so that the active controller is one that is in the
        // list.
        pad.instanceId = 1;
        pad.name = "Stand-in Pad";
        a.gamepad.controllers = {pad};
        a.gamepad.activeInstanceId = 1;
        // Both lists are emptied together because the visible list holds indices into games.
        // Without the clears, a second call would leave 24 entries with duplicate ids.
        a.games.clear();
        a.visibleGameIndices.clear();
        // Twelve cards in five columns make rows 0-4, 5-9 and 10-11. The short last row is what
        // the clamping cases rely on: down from g9 would be index 14 and lands on g11.
        for (int i = 0; i < 12; ++i) {
            GameEntry e;
            e.id = "g" + std::to_string(i);
            e.title = "Game " + std::to_string(i);
            a.games.push_back(e);
            // Grid position, index in games and the number in the id are all the same, so "g6" is
            // the seventh card, in row 1 and column 1.
            a.visibleGameIndices.push_back(i);
        }
        // g3 is the entry for cases that press a launch button: being missing, it must be refused,
        // so no process is started.
        a.games[3].missing = true;
        a.gridColumns = 5;
        a.libraryFilter = int32_t(LibraryFilter::All);
        a.currentView = int32_t(MainView::Library);
        a.selectedGameId = "g0";
        // Ten rows give the cursor a range of 0 to 9. The active row, 4, is where the cursor is
        // expected when focus enters the sidebar from the grid.
        a.sidebarRowCount = 10;
        a.sidebarActiveRow = 4;
        a.config.showSidebar = true;
        a.config.layoutMode = 0;
        // Otherwise a toast from the previous case could satisfy a check in the next one.
        a.messageLog.clear();
    }

    // Runs one frame of navigation. It sets the acceptance flag directly, so canAcceptGamepadInput
    // is not consulted here and has its own checks in GatesAndAcceptance. Nothing is reset, so
    // consecutive steps build on each other.
    void step(const PadFrame& frame) {
        f.app->padFrame = frame;
        f.app->padInputAccepted = true;
        f.app->processGamepadNavigation();
    }

    // The order matters: baseline library, then cleared flags, then the case's own setup, which
    // may override both, then one frame and the check.
    void runCases(const std::vector<NavCase>& cases) {
        for (const NavCase& c : cases) {
            // Adds the case name to a failure message, since all cases share the same source
            // lines. An ASSERT inside a check returns from that lambda only, so the rest of the
            // table still runs.
            SCOPED_TRACE(c.name);
            SetUp();
            QuillonApp& a = *f.app;
            // Checks look for many of these flags being true. One left over from an earlier case,
            // such as scrollToSelection, would let a later case pass without navigation having
            // done anything.
            a.detailPageOpen = false;
            a.sidebarPadFocus = false;
            a.installedBarFocus = false;
            a.addGameModalOpen = false;
            a.addGameModalRequested = false;
            a.addGameModalCloseRequest = false;
            a.padBrowserOpen = false;
            a.anyPopupOpen = false;
            a.moreMenuOpen = false;
            a.scrollToSelection = false;
            a.sidebarScrollRequest = false;
            a.detailContentFocusRequest = false;
            // Calling an empty std::function throws std::bad_function_call, so cases with nullptr
            // are skipped here.
            if (c.setup) c.setup(a);
            step(c.frame);
            c.check(a);
        }
    }

    AppFixture f;
};

// Has two halves: first processGamepadNavigation must ignore a press when a gate is shut, then the
// acceptance and recent-use queries are called directly with chosen times.
TEST_F(NavigationTest, GatesAndAcceptance) {
    QuillonApp& a = *f.app;
    // Nothing moves without accepted input, with navigation off, or without a pad.
    const std::vector<std::function<void()>> blockers = {
        [&] { a.padInputAccepted = false; },
        [&] { a.config.enableControllerNav = false; },
        [&] { a.gamepad.controllers.clear(); },
    };
    // The a press would open the detail page from this state, as the LibraryGrid table shows, so
    // the blocker is the one reason for the page to stay closed.
    for (const auto& block : blockers) {
        // Puts back the controller list, which the third blocker empties.
        SetUp();
        // SetUp does not touch this setting, so the second blocker's change has to be undone by
        // hand.
        a.config.enableControllerNav = true;
        a.padFrame = press({&PadFrame::a});
        a.padInputAccepted = true;
        // Must come after padInputAccepted is set to true, or the first blocker would be
        // overwritten before the call.
        block();
        a.processGamepadNavigation();
        EXPECT_FALSE(a.detailPageOpen);
    }
    // The last blocker left no controllers, and the recent-use checks below need one listed.
    SetUp();
    a.config.enableControllerNav = true;

    // The clock that isUsingControllerRecently measures against; canAcceptGamepadInput gets its
    // time as an argument instead.
    a.nowSeconds = 100.0;
    EXPECT_TRUE(a.canAcceptGamepadInput(100.0));  // no window: focus is not asked
    a.padCooldownUntil = 102.0;                    // after a Steam launch
    EXPECT_FALSE(a.canAcceptGamepadInput(101.9));
    // The end of the cooldown is exclusive: at exactly 102.0 input is accepted again.
    EXPECT_TRUE(a.canAcceptGamepadInput(102.0));
    a.runningProcess.running = true;
    // 200.0 is long past the cooldown, so the refusal can come only from the running process. The
    // navigation setting is tested at the same time for the same reason.
    EXPECT_FALSE(a.canAcceptGamepadInput(200.0));
    a.runningProcess.running = false;
    a.config.enableControllerNav = false;
    EXPECT_FALSE(a.canAcceptGamepadInput(200.0));
    a.config.enableControllerNav = true;

    // The two sides of the limit, with the clock at 100: input 7.9 seconds ago counts as recent,
    // input exactly 8.0 seconds ago does not.
    a.gamepad.lastInputTime = 92.1;
    EXPECT_TRUE(a.isUsingControllerRecently());
    a.gamepad.lastInputTime = 92.0;
    EXPECT_FALSE(a.isUsingControllerRecently());
    // One second ago would count as recent, so the false result below is due to the empty
    // controller list.
    a.gamepad.lastInputTime = 99.0;
    a.gamepad.controllers.clear();
    EXPECT_FALSE(a.isUsingControllerRecently());
}

TEST_F(NavigationTest, LibraryGrid) {
    // selected and select build a check and a setup from an id. They capture the pointer by value,
    // which is fine for string literals because those live as long as the program.
    auto selected = [](const char* id) { return [id](QuillonApp& a) { EXPECT_EQ(a.selectedGameId, id); }; };
    auto select = [](const char* id) { return [id](QuillonApp& a) { a.selectedGameId = id; }; };
    // Most cases start from g0 in a grid of five columns, so a vertical move changes the index by
    // 5: up from g6 gives g1. In list layout the step is 1, and the same move gives g5.
    std::vector<NavCase> cases = {
        {"right moves one card", nullptr, move(1, 0),
         [](QuillonApp& a) {
             EXPECT_EQ(a.selectedGameId, "g1");
             EXPECT_TRUE(a.scrollToSelection);
         }},
        {"up from the 7th card of 5 columns", select("g6"), move(0, -1), selected("g1")},
        {"down from the last row is clamped", select("g11"), move(0, 1), selected("g11")},
        {"down from the row above the last clamps to the last card", select("g9"), move(0, 1), selected("g11")},
        {"no selection takes the first card", select(""), move(0, 1), selected("g0")},
        {"list layout has one column", [](QuillonApp& a) { a.config.layoutMode = 1; a.selectedGameId = "g6"; },
         move(0, -1), selected("g5")},
        {"left on a row's first card goes to the sidebar and shows it",
         [](QuillonApp& a) { a.selectedGameId = "g5"; a.config.showSidebar = false; }, move(-1, 0),
         [](QuillonApp& a) {
             // g5 has index 5, and 5 % 5 is 0, so there is no card to its left and the move goes
             // to the sidebar.
             EXPECT_TRUE(a.sidebarPadFocus);
             // The setup hid the sidebar. It has to be shown along with the focus, because a
             // hidden sidebar loses the focus on the next frame.
             EXPECT_TRUE(a.config.showSidebar);
             EXPECT_EQ(a.sidebarCursor, 4);
             EXPECT_TRUE(a.sidebarScrollRequest);
             // The selection stays put, so the grid resumes at the same card when the sidebar is
             // left.
             EXPECT_EQ(a.selectedGameId, "g5");
         }},
        {"up from the top row on Installed focuses the bar's middle button",
         [](QuillonApp& a) { a.libraryFilter = int32_t(LibraryFilter::Installed); a.selectedGameId = "g2"; },
         move(0, -1),
         [](QuillonApp& a) {
             // This happens under the Installed filter; g2 is in the top row, so there is no card
             // above it.
             EXPECT_TRUE(a.installedBarFocus);
             EXPECT_EQ(a.installedBarIndex, 1);
             EXPECT_EQ(a.selectedGameId, "g2");
         }},
        {"a opens the detail page at Play",
         [](QuillonApp& a) { a.detailTab = 4; a.detailHeaderAction = 0; a.moreMenuOpen = true; }, press({&PadFrame::a}),
         [](QuillonApp& a) {
             // The setup starts from tab 4, header action 0 and an open menu, so these checks
             // prove that opening the page resets all three and does not just keep the defaults.
             EXPECT_TRUE(a.detailPageOpen);
             EXPECT_EQ(a.detailTab, int32_t(DetailTab::Overview));
             EXPECT_EQ(a.detailFocusZone, int32_t(DetailFocusZone::Header));
             EXPECT_EQ(a.detailHeaderAction, int32_t(DetailHeaderAction::Play));
             EXPECT_FALSE(a.moreMenuOpen);
         }},
        {"x on a missing entry does not launch; y in the same frame favourites", select("g3"),
         press({&PadFrame::x, &PadFrame::y}),
         [](QuillonApp& a) {
             // A refused launch must not end the frame: the y press that came with it is still
             // carried out on the same entry.
             EXPECT_FALSE(a.runningProcess.running);
             EXPECT_TRUE(a.games[3].favorite);
             EXPECT_TRUE(lastToastIs(a, "Favorited Game 3"));
         }},
        {"y again unfavourites", [](QuillonApp& a) { a.games[0].favorite = true; }, press({&PadFrame::y}),
         [](QuillonApp& a) {
             EXPECT_FALSE(a.games[0].favorite);
             EXPECT_TRUE(lastToastIs(a, "Unfavorited Game 0"));
         }},
        {"rt goes to the ROMs view", nullptr, press({&PadFrame::rt}),
         [](QuillonApp& a) { EXPECT_EQ(a.currentView, int32_t(MainView::RomsHub)); }},
        {"lt wraps to Settings", nullptr, press({&PadFrame::lt}),
         [](QuillonApp& a) { EXPECT_EQ(a.currentView, int32_t(MainView::Settings)); }},
        {"back switches the layout", nullptr, press({&PadFrame::back}),
         [](QuillonApp& a) { EXPECT_EQ(a.config.layoutMode, 1); }},
        {"start asks for the Add / Install Game dialog", nullptr, press({&PadFrame::start}),
         [](QuillonApp& a) { EXPECT_TRUE(a.addGameModalRequested); }},
        {"ls hides the sidebar and drops its focus", nullptr, press({&PadFrame::ls, &PadFrame::rs}),
         [](QuillonApp& a) {
             EXPECT_FALSE(a.config.showSidebar);
             EXPECT_FALSE(a.config.showInspector);
             // An ASSERT because the next lines index the log. The newest message comes first, so
             // the explorer text at index 1 shows that ls is handled before rs.
             ASSERT_GE(a.messageLog.size(), 2u);
             EXPECT_EQ(a.messageLog[1].text, "Explorer panel hidden");
             EXPECT_EQ(a.messageLog[0].text, "Info panel hidden");
         }},
    };
    runCases(cases);
}

// The baseline entries are not favourite, hidden or played, so those filters count as empty until
// a setup marks an entry.
TEST_F(NavigationTest, FilterCyclingSkipsEmptyFilters) {
    // Every case here must also leave the collection and ask for a scroll, so the shared check
    // tests all three together with the filter.
    auto filter = [](LibraryFilter expected) {
        return [expected](QuillonApp& a) {
            EXPECT_EQ(a.libraryFilter, int32_t(expected));
            EXPECT_TRUE(a.activeCollection.empty());
            EXPECT_TRUE(a.scrollToSelection);
        };
    };
    // Where rb and lb are pressed together, rb wins: from All the result is Installed, one step
    // forward.
    std::vector<NavCase> cases = {
        {"rb from Hidden wraps to All", [](QuillonApp& a) { a.libraryFilter = int32_t(LibraryFilter::Hidden); },
         press({&PadFrame::rb}), filter(LibraryFilter::All)},
        {"lb from All skips Hidden and Recently Played when they are empty", nullptr, press({&PadFrame::lb}),
         filter(LibraryFilter::Steam)},
        {"lb from All reaches Hidden when an entry is hidden", [](QuillonApp& a) { a.games[1].hidden = true; },
         press({&PadFrame::lb}), filter(LibraryFilter::Hidden)},
        {"lb from All stops at Recently Played", [](QuillonApp& a) { a.games[1].lastPlayedEpoch = 5; },
         press({&PadFrame::lb}), filter(LibraryFilter::RecentlyPlayed)},
        {"a hidden or missing favourite does not count",
         [](QuillonApp& a) {
             // Favourites holds g2, which is hidden, and g3, which is missing, so it counts as
             // empty and is passed over. The same hidden g2 makes Hidden non-empty, so rb stops
             // there.
             a.libraryFilter = int32_t(LibraryFilter::AppsEmulators);
             a.games[2].favorite = true;
             a.games[2].hidden = true;
             a.games[3].favorite = true;  // missing
         },
         press({&PadFrame::rb}), filter(LibraryFilter::Hidden)},
        {"the collection is left", [](QuillonApp& a) { a.activeCollection = "Backlog"; a.games[4].sourceStore = "rom"; },
         press({&PadFrame::rb, &PadFrame::lb}), filter(LibraryFilter::Installed)},
        {"ROMs count", [](QuillonApp& a) { a.libraryFilter = int32_t(LibraryFilter::Steam); a.games[4].sourceStore = "rom"; },
         press({&PadFrame::rb}), filter(LibraryFilter::ConsoleRoms)},
    };
    runCases(cases);
}

// The bar has three buttons: 0 is Add / Install Game, 1 is Add Custom Folder and 2 is Open Games.
// It keeps the focus under the Installed filter or when no card is visible.
TEST_F(NavigationTest, InstalledFoldersBar) {
    // Sets the filter together with the focus, because under another filter with visible cards the
    // bar focus is dropped at once.
    auto installedWithBar = [](int index) {
        return [index](QuillonApp& a) {
            a.libraryFilter = int32_t(LibraryFilter::Installed);
            a.installedBarFocus = true;
            a.installedBarIndex = index;
        };
    };
    std::vector<NavCase> cases = {
        {"right moves along the bar", installedWithBar(1), move(1, 0),
         [](QuillonApp& a) { EXPECT_EQ(a.installedBarIndex, 2); }},
        {"right stops at Open Games", installedWithBar(2), move(1, 0),
         [](QuillonApp& a) { EXPECT_EQ(a.installedBarIndex, 2); }},
        {"left from the first button goes to the sidebar", installedWithBar(0), move(-1, 0),
         [](QuillonApp& a) {
             EXPECT_FALSE(a.installedBarFocus);
             EXPECT_TRUE(a.sidebarPadFocus);
         }},
        {"down leaves the bar for the grid", installedWithBar(1), move(0, 1),
         [](QuillonApp& a) {
             EXPECT_FALSE(a.installedBarFocus);
             // The move is used up by leaving the bar: the selection is still g0, not g5.
             EXPECT_EQ(a.selectedGameId, "g0");
         }},
        {"a on Add / Install Game", installedWithBar(0), press({&PadFrame::a}),
         [](QuillonApp& a) {
             EXPECT_TRUE(a.addGameModalRequested);
             EXPECT_FALSE(a.installedBarFocus);
             // The bar takes the a press, so the selected card underneath must not open.
             EXPECT_FALSE(a.detailPageOpen);
         }},
        {"a on Add Custom Folder defers the picker", installedWithBar(1), press({&PadFrame::a}),
         [](QuillonApp& a) { EXPECT_TRUE(a.pendingAddFolderDialog); }},
        {"another filter drops the bar focus", [](QuillonApp& a) { a.installedBarFocus = true; }, move(1, 0),
         [](QuillonApp& a) {
             // The baseline filter is All, so the focus is stale. It is dropped and the same move
             // still reaches the grid, from g0 to g1.
             EXPECT_FALSE(a.installedBarFocus);
             EXPECT_EQ(a.selectedGameId, "g1");
         }},
        {"an empty library focuses the bar and a runs its button",
         [](QuillonApp& a) {
             // The setup does not set the bar focus. With no card to select, the bar must take the
             // focus and run its button in one frame, even under Favorites.
             a.visibleGameIndices.clear();
             a.libraryFilter = int32_t(LibraryFilter::Favorites);
             // Set explicitly because neither SetUp nor runCases resets the index.
             a.installedBarIndex = 0;
         },
         press({&PadFrame::a}),
         [](QuillonApp& a) {
             EXPECT_TRUE(a.addGameModalRequested);
             EXPECT_FALSE(a.detailPageOpen);
         }},
        {"an empty library keeps the bar on down",
         [](QuillonApp& a) { a.visibleGameIndices.clear(); }, move(0, 1),
         [](QuillonApp& a) { EXPECT_TRUE(a.installedBarFocus); }},
    };
    runCases(cases);
}

TEST_F(NavigationTest, SidebarAndOtherViews) {
    auto sidebar = [](QuillonApp& a) {
        a.sidebarPadFocus = true;
        // Row 8 of 0 to 9 leaves one row below it, so a larger move has to clamp.
        a.sidebarCursor = 8;
    };
    auto view = [](MainView v) { return [v](QuillonApp& a) { a.currentView = int32_t(v); }; };
    std::vector<NavCase> cases = {
        {"down in the sidebar is clamped to its rows", sidebar, move(0, 5),
         [](QuillonApp& a) {
             // 8 + 5 would be 13; the last row is 9.
             EXPECT_EQ(a.sidebarCursor, 9);
             EXPECT_TRUE(a.sidebarScrollRequest);
             EXPECT_EQ(a.selectedGameId, "g0");  // the grid did not move
         }},
        {"a activates the row", sidebar, press({&PadFrame::a}),
         [](QuillonApp& a) {
             EXPECT_TRUE(a.sidebarActivateRequest);
             EXPECT_TRUE(a.scrollToSelection);
             EXPECT_FALSE(a.detailPageOpen);
         }},
        {"right leaves the sidebar", sidebar, move(1, 0),
         [](QuillonApp& a) {
             EXPECT_FALSE(a.sidebarPadFocus);
             // The move only leaves the sidebar. Compare the hidden sidebar case below, where the
             // same move goes on to the grid and selects g1.
             EXPECT_EQ(a.selectedGameId, "g0");
         }},
        {"b leaves the sidebar", sidebar, press({&PadFrame::b}), [](QuillonApp& a) { EXPECT_FALSE(a.sidebarPadFocus); }},
        {"start in the sidebar asks for the dialog", sidebar, press({&PadFrame::start}),
         [](QuillonApp& a) {
             EXPECT_FALSE(a.sidebarPadFocus);
             EXPECT_TRUE(a.addGameModalRequested);
         }},
        {"a hidden sidebar loses the focus and the grid moves",
         [](QuillonApp& a) { a.sidebarPadFocus = true; a.config.showSidebar = false; }, move(1, 0),
         [](QuillonApp& a) {
             EXPECT_FALSE(a.sidebarPadFocus);
             EXPECT_EQ(a.selectedGameId, "g1");
         }},
        {"b in another view returns to the library", view(MainView::Settings), press({&PadFrame::b}),
         [](QuillonApp& a) { EXPECT_EQ(a.currentView, int32_t(MainView::Library)); }},
        {"b in another view with a popup open does nothing",
         [](QuillonApp& a) { a.currentView = int32_t(MainView::Settings); a.anyPopupOpen = true; },
         press({&PadFrame::b}), [](QuillonApp& a) { EXPECT_EQ(a.currentView, int32_t(MainView::Settings)); }},
        {"rb goes to the saves view", view(MainView::RomsHub), press({&PadFrame::rb}),
         [](QuillonApp& a) { EXPECT_EQ(a.currentView, int32_t(MainView::SavesHub)); }},
        {"rb wins over lb", view(MainView::RomsHub), press({&PadFrame::rb, &PadFrame::lt}),
         [](QuillonApp& a) { EXPECT_EQ(a.currentView, int32_t(MainView::SavesHub)); }},
        {"lb from the ROMs view is the library", view(MainView::RomsHub), press({&PadFrame::lb}),
         [](QuillonApp& a) { EXPECT_EQ(a.currentView, int32_t(MainView::Library)); }},
        {"rt from Settings wraps to the library", view(MainView::Settings), press({&PadFrame::rt}),
         [](QuillonApp& a) { EXPECT_EQ(a.currentView, int32_t(MainView::Library)); }},
        {"back in another view focuses the sidebar", view(MainView::ProtonHub), press({&PadFrame::back}),
         [](QuillonApp& a) { EXPECT_TRUE(a.sidebarPadFocus); }},
        {"a in another view is left to ImGui", view(MainView::ProtonHub), press({&PadFrame::a}),
         [](QuillonApp& a) {
             EXPECT_FALSE(a.detailPageOpen);
             EXPECT_EQ(a.currentView, int32_t(MainView::ProtonHub));
         }},
    };
    runCases(cases);
}

// The page has three focus zones: Header, Tabs and Content. Tabs run from 0 to 5; rb and lb wrap
// around at the ends, while left and right on the tabs do not.
TEST_F(NavigationTest, DetailPage) {
    // Captures by value because the parameters are gone once the factory has returned; the lambda
    // runs later, in runCases.
    auto page = [](DetailFocusZone zone, int tab, DetailHeaderAction action) {
        return [=](QuillonApp& a) {
            a.detailPageOpen = true;
            a.detailFocusZone = int32_t(zone);
            a.detailTab = tab;
            a.detailHeaderAction = int32_t(action);
        };
    };
    const auto header = DetailFocusZone::Header;
    const auto tabs = DetailFocusZone::Tabs;
    const auto content = DetailFocusZone::Content;
    const auto play = DetailHeaderAction::Play;
    // Some setups capture the locals above by reference to extend page(). That holds because
    // runCases finishes before the test body returns.
    std::vector<NavCase> cases = {
        {"lb from Overview goes to Manage", page(tabs, 0, play), press({&PadFrame::lb}),
         [](QuillonApp& a) { EXPECT_EQ(a.detailTab, int32_t(DetailTab::Manage)); }},
        {"rb from Manage goes to Overview", page(tabs, 5, play), press({&PadFrame::rb}),
         [](QuillonApp& a) { EXPECT_EQ(a.detailTab, int32_t(DetailTab::Overview)); }},
        {"rb in the header moves focus to the tabs", page(header, 0, play), press({&PadFrame::rb}),
         [](QuillonApp& a) {
             // The tab changes from 0 to 1 and the focus leaves the header in the same press.
             EXPECT_EQ(a.detailTab, 1);
             EXPECT_EQ(a.detailFocusZone, int32_t(DetailFocusZone::Tabs));
         }},
        {"rb in the content asks it to take the focus", page(content, 2, play), press({&PadFrame::rb}),
         [](QuillonApp& a) {
             EXPECT_EQ(a.detailTab, int32_t(DetailTab::Saves));
             EXPECT_TRUE(a.detailContentFocusRequest);
             EXPECT_EQ(a.saveCacheGameId, "g0");  // arriving at Saves refreshes its cache
         }},
        {"b in the content goes back to the tabs", page(content, 1, play), press({&PadFrame::b}),
         [](QuillonApp& a) {
             // b goes back one level at a time: from the content to the tabs with the page still
             // open, and from the header out of the page.
             EXPECT_TRUE(a.detailPageOpen);
             EXPECT_EQ(a.detailFocusZone, int32_t(DetailFocusZone::Tabs));
         }},
        {"b in the header closes the page", page(header, 3, DetailHeaderAction::Hide), press({&PadFrame::b}),
         [](QuillonApp& a) {
             EXPECT_FALSE(a.detailPageOpen);
             // The setup had Hide selected, so Play here proves that closing resets the header
             // action.
             EXPECT_EQ(a.detailHeaderAction, int32_t(DetailHeaderAction::Play));
         }},
        {"b with the more menu open does nothing",
         [&](QuillonApp& a) { page(header, 0, play)(a); a.moreMenuOpen = true; }, press({&PadFrame::b}),
         [](QuillonApp& a) { EXPECT_TRUE(a.detailPageOpen); }},
        {"back in the content goes to the sidebar", page(content, 1, play), press({&PadFrame::back}),
         [](QuillonApp& a) { EXPECT_TRUE(a.sidebarPadFocus); }},
        {"a in the content is left to ImGui", page(content, 1, play), press({&PadFrame::a, &PadFrame::y}),
         [](QuillonApp& a) { EXPECT_FALSE(a.games[0].favorite); }},
        {"x toggles the upscaler", page(tabs, 0, play), press({&PadFrame::x}),
         [](QuillonApp& a) {
             EXPECT_TRUE(a.games[0].upscalerEnabled);
             ASSERT_FALSE(a.messageLog.empty());
             // rfind with position 0 can match only at the start, so this is a prefix test. The
             // text between the prefix and " ON" is left open.
             EXPECT_EQ(a.messageLog.front().text.rfind("Game 0: ", 0), 0u);
             EXPECT_NE(a.messageLog.front().text.find(" ON"), std::string::npos);
         }},
        {"y toggles the favourite", page(header, 0, play), press({&PadFrame::y}),
         [](QuillonApp& a) { EXPECT_TRUE(a.games[0].favorite); }},
        {"left from the first tab goes to the sidebar", page(tabs, 0, play), move(-1, 0),
         [](QuillonApp& a) { EXPECT_TRUE(a.sidebarPadFocus); }},
        {"right at the last tab stays", page(tabs, 5, play), move(1, 0),
         [](QuillonApp& a) { EXPECT_EQ(a.detailTab, 5); }},
        {"up from the tabs to the header", page(tabs, 2, play), move(0, -1),
         [](QuillonApp& a) { EXPECT_EQ(a.detailFocusZone, int32_t(DetailFocusZone::Header)); }},
        {"a on the tabs enters the content", page(tabs, 2, play), press({&PadFrame::a}),
         [](QuillonApp& a) {
             // Entering the content from tab 2 does three things: it moves the zone, asks the
             // content to take the focus and refreshes the upscaler cache for the selected game.
             EXPECT_EQ(a.detailFocusZone, int32_t(DetailFocusZone::Content));
             EXPECT_TRUE(a.detailContentFocusRequest);
             EXPECT_EQ(a.upscalerCacheGameId, "g0");
         }},
        {"left from Back goes to the sidebar", page(header, 0, DetailHeaderAction::Back), move(-1, 0),
         [](QuillonApp& a) { EXPECT_TRUE(a.sidebarPadFocus); }},
        {"right at More stays", page(header, 0, DetailHeaderAction::More), move(1, 0),
         [](QuillonApp& a) { EXPECT_EQ(a.detailHeaderAction, int32_t(DetailHeaderAction::More)); }},
        {"left along the header", page(header, 0, play), move(-1, 0),
         [](QuillonApp& a) { EXPECT_EQ(a.detailHeaderAction, int32_t(DetailHeaderAction::Upscaler)); }},
        {"down from the header to the tabs", page(header, 0, play), move(0, 1),
         [](QuillonApp& a) { EXPECT_EQ(a.detailFocusZone, int32_t(DetailFocusZone::Tabs)); }},
        {"a on Back closes", page(header, 0, DetailHeaderAction::Back), press({&PadFrame::a}),
         [](QuillonApp& a) { EXPECT_FALSE(a.detailPageOpen); }},
        {"a on Hide hides", page(header, 0, DetailHeaderAction::Hide), press({&PadFrame::a}),
         [](QuillonApp& a) {
             EXPECT_TRUE(a.games[0].hidden);
             EXPECT_TRUE(lastToastIs(a, "Moved to Hidden Games: Game 0"));
         }},
        {"a on More opens the menu", page(header, 0, DetailHeaderAction::More), press({&PadFrame::a}),
         [](QuillonApp& a) {
             EXPECT_TRUE(a.moreMenuOpenRequest);
             EXPECT_TRUE(a.moreMenuOpen);
         }},
        {"a on Play of a missing entry does nothing",
         [&](QuillonApp& a) { page(header, 0, play)(a); a.selectedGameId = "g3"; }, press({&PadFrame::a}),
         [](QuillonApp& a) {
             EXPECT_FALSE(a.runningProcess.running);
             // The refused launch leaves the page open.
             EXPECT_TRUE(a.detailPageOpen);
         }},
        {"start asks for the dialog from the detail page", page(header, 0, play), press({&PadFrame::start}),
         [](QuillonApp& a) { EXPECT_TRUE(a.addGameModalRequested); }},
    };
    runCases(cases);
}

// While the dialog is open it has priority over the grid. Its tabs wrap: AppImage, then
// DropInGuide, then Installer.
TEST_F(NavigationTest, AddGameDialogTakesItsButtonsAndNothingFallsThrough) {
    // addGameTabShown is the tab on display and addGameTab is a request. Stepping from the request
    // would start at -1, so the setup keeps the two different to show which one navigation reads.
    auto dialog = [](AddGameTab shown) {
        return [shown](QuillonApp& a) {
            a.addGameModalOpen = true;
            a.addGameTabShown = int32_t(shown);
            a.addGameTab = -1;  // the dialog consumed the last request
        };
    };
    std::vector<NavCase> cases = {
        {"rb after the guide is the installer", dialog(AddGameTab::DropInGuide), press({&PadFrame::rb}),
         [](QuillonApp& a) { EXPECT_EQ(a.addGameTab, int32_t(AddGameTab::Installer)); }},
        {"lb before the installer is the guide", dialog(AddGameTab::Installer), press({&PadFrame::lb}),
         [](QuillonApp& a) { EXPECT_EQ(a.addGameTab, int32_t(AddGameTab::DropInGuide)); }},
        {"rb follows the tab on display, not the spent request", dialog(AddGameTab::AppImage), press({&PadFrame::rb}),
         [](QuillonApp& a) { EXPECT_EQ(a.addGameTab, int32_t(AddGameTab::DropInGuide)); }},
        {"b asks the dialog to close", dialog(AddGameTab::Installer), press({&PadFrame::b}),
         [](QuillonApp& a) { EXPECT_TRUE(a.addGameModalCloseRequest); }},
        {"a, x, y, moves and triggers do not reach the grid", dialog(AddGameTab::Installer),
         [] {
             // press() cannot set movement, so the frame is built in a lambda that is called on
             // the spot, with the move added afterwards.
             PadFrame f = press({&PadFrame::a, &PadFrame::y, &PadFrame::lt, &PadFrame::back, &PadFrame::start});
             f.navX = 1;
             return f;
         }(),
         [](QuillonApp& a) {
             // Each check matches one input that would otherwise act on the library: a opens the
             // page, the move selects g1, y favourites, lt changes the view, back changes the
             // layout and start requests the dialog.
             EXPECT_FALSE(a.detailPageOpen);
             EXPECT_EQ(a.selectedGameId, "g0");
             EXPECT_FALSE(a.games[0].favorite);
             EXPECT_EQ(a.currentView, int32_t(MainView::Library));
             EXPECT_EQ(a.config.layoutMode, 0);
             EXPECT_FALSE(a.addGameModalRequested);
         }},
    };
    runCases(cases);
}

// One long sequence instead of a table: each step starts from the state the previous one left, so
// steps cannot be reordered or removed on their own.
TEST_F(NavigationTest, FileBrowserContext) {
    TempDir dir;
    makeDirs(dir.sub("Alpha"));
    makeDirs(dir.sub("beta"));
    writeFile(dir.sub("setup.exe"), "x");
    QuillonApp& a = *f.app;
    // The first bool chooses folder mode, here off, so files are picked. The last one makes the
    // browser return to the Add / Install Game dialog when it closes.
    a.openPadBrowser(QuillonApp::PadBrowserTarget::InstallerExe, "Pick an installer", false, ".exe", dir.str(), true);
    a.padBrowserWork.finish();  // the listing runs on a worker
    ASSERT_TRUE(a.padBrowserOpen);
    // Folders come before files, which fixes the positions used below: 0 is the parent, 1 Alpha, 2
    // beta and 3 setup.exe.
    ASSERT_EQ(a.padBrowserEntries.size(), 4u);  // parent, Alpha, beta, setup.exe
    EXPECT_TRUE(a.padBrowserEntries[0].isParent);

    step(move(0, 2));
    EXPECT_EQ(a.padBrowserCursor, 2);
    // 2 + 9 would be 11; the last entry is 3.
    step(move(0, 9));
    EXPECT_EQ(a.padBrowserCursor, 3);  // clamped
    EXPECT_EQ(a.selectedGameId, "g0");  // the grid never moves under the browser

    // From 3 up to 1, which is Alpha.
    step(move(0, -2));
    step(press({&PadFrame::a}));  // into Alpha
    // Read without finishing the new listing, so the directory and cursor have to be updated
    // within the step itself.
    EXPECT_EQ(a.padBrowserDir, dir.sub("Alpha"));
    EXPECT_EQ(a.padBrowserCursor, 0);
    step(press({&PadFrame::x}));  // file mode: no folder pick
    EXPECT_TRUE(a.padBrowserOpen);
    step(press({&PadFrame::b}));  // up
    // Both paths go through the comparison form, so a difference in spelling alone does not fail
    // the test.
    EXPECT_EQ(padBrowserComparisonForm(a.padBrowserDir), padBrowserComparisonForm(dir.str()));

    // The starting value is remembered because the test asks only that rb flips it.
    const bool hidden = a.padBrowserShowHidden;
    step(press({&PadFrame::rb}));
    EXPECT_NE(a.padBrowserShowHidden, hidden);

    ASSERT_FALSE(a.padBrowserRoots.empty());
    step(press({&PadFrame::y}));
    // y goes to the next root and wraps: from index 0 it reaches 1 if there are several roots, and
    // stays at 0 if there is one.
    EXPECT_EQ(a.padBrowserRootIndex, a.padBrowserRoots.size() > 1 ? 1 : 0);
    EXPECT_EQ(a.padBrowserDir, a.padBrowserRoots[size_t(a.padBrowserRootIndex)].second);

    // Back to the fixture folder and pick the installer with a.
    a.padBrowserDir = dir.str();
    // The directory must be set before the refresh, and the refresh finished before the cursor is
    // placed, so that index 3 is setup.exe again.
    a.refreshPadBrowserEntries();
    a.padBrowserWork.finish();
    a.padBrowserCursor = 3;
    // Emptied so that the folder name checked below can only come from the pick. It is the file
    // name without its extension: setup.exe gives "setup".
    a.installerFolderBuffer.clear();
    step(press({&PadFrame::a}));
    EXPECT_FALSE(a.padBrowserOpen);
    EXPECT_TRUE(a.padBrowserCloseRequest);
    EXPECT_EQ(a.installerPathBuffer, dir.sub("setup.exe"));
    EXPECT_EQ(a.installerFolderBuffer, "setup");
    EXPECT_TRUE(a.addGameModalRequested);  // back to the dialog

    // b at a drive root closes the browser and returns to the dialog.
    a.openPadBrowser(QuillonApp::PadBrowserTarget::ImportFolder, "Folder", true, "", "C:\\", true);
    a.padBrowserWork.finish();
    ASSERT_EQ(a.padBrowserDir, "C:\\");
    // The installer pick above left this true, so without the reset the check after b would prove
    // nothing.
    a.addGameModalRequested = false;
    step(press({&PadFrame::b}));
    EXPECT_FALSE(a.padBrowserOpen);
    EXPECT_TRUE(a.padBrowserCloseRequest);
    EXPECT_TRUE(a.addGameModalRequested);

    // x in folder mode picks the listed folder; start just closes.
    a.openPadBrowser(QuillonApp::PadBrowserTarget::ImportFolder, "Folder", true, "", dir.sub("beta"), false);
    a.padBrowserWork.finish();
    step(press({&PadFrame::x}));
    EXPECT_FALSE(a.padBrowserOpen);
    // The pick is the folder being listed, not the entry under the cursor, and its last path
    // component becomes the folder name.
    EXPECT_EQ(a.importSourceBuffer, dir.sub("beta"));
    EXPECT_EQ(a.importFolderBuffer, "beta");
    a.openPadBrowser(QuillonApp::PadBrowserTarget::ImportFolder, "Folder", true, "", dir.str(), false);
    a.padBrowserWork.finish();
    // Reset so that the final check shows start closing the browser without asking for the dialog.
    a.addGameModalRequested = false;
    step(press({&PadFrame::start}));
    EXPECT_FALSE(a.padBrowserOpen);
    EXPECT_FALSE(a.addGameModalRequested);
}

}  // namespace
}  // namespace ql::test
