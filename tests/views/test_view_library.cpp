// The library pane through headless frames: filters, search, sort, genre
// pills, the Grid/List switch, cards, list rows, the spotlight and the
// installed-folders bar, with every edit read back from lumaro.json.
#include <gtest/gtest.h>

#include <functional>

#include "app/app.h"
#include "imgui_internal.h"
#include "views/library_rules.h"
#include "views_fixture.h"

namespace ql::test {
namespace {

// Builds the library that the pane tests share. Later tests count on these values: playtimes for
// Most Played, last-played times for Recently Played, genres for the pill counts, and exactly one
// entry that is already hidden. Changing or adding an entry shifts expected orders and counts
// further down.
std::vector<GameEntry> fixtureGames() {
    std::vector<GameEntry> g;
    auto add = [&](const std::string& id, const std::string& title, const std::string& genre, int64_t play,
                   int64_t last) {
        GameEntry e = game(id, title);
        e.genre = genre;
        e.playtimeSeconds = play;
        e.lastPlayedEpoch = last;
        // The list size before the push gives 1000, 1001 and so on, so these added times are
        // distinct and follow insertion order.
        e.addedEpoch = 1000 + int64_t(g.size());
        g.push_back(e);
    };
    add("gta", "Grand Theft Auto", "Action", 50, 0);
    // The title holds no "vice", so a search for that word can match this entry only through its
    // folder name.
    g.back().folderRel = "gta-vice-city";
    // Lower case on purpose for the title sort: a plain byte comparison would put it after
    // "Zelda", a case-insensitive one before it.
    add("tetris", "tetris", "Puzzle", 900, 300);
    // Two genres in one string; this entry counts for Action together with "gta", which makes that
    // pill's 2.
    add("zelda", "Zelda", "Action, Adventure", 10, 100);
    add("braid", "Braid", "Puzzle", 0, 0);
    add("doom", "Doom", "Shooter", 400, 200);
    GameEntry steam = game("steam_1", "Half Steam");
    steam.isSteamGame = true;
    steam.sourceStore = "steam";
    g.push_back(steam);
    GameEntry app = game("app_1", "Pixel Tool");
    app.isAppImage = true;
    app.sourceStore = "appimage";
    g.push_back(app);
    GameEntry hidden = game("hid", "Hidden One");
    hidden.hidden = true;
    g.push_back(hidden);
    return g;
}

// Turns the published indices into ids, in display order. The indices point into app.games, so
// call this only while they still match that list.
std::vector<std::string> visibleIds(QuillonApp& app) {
    std::vector<std::string> out;
    for (int i : app.visibleGameIndices) out.push_back(app.games[size_t(i)].id);
    return out;
}

// Each test gets a new fixture and library. SetUp selects the All filter and draws two frames, so
// the visible list and the recorded items already reflect it when a test body starts.
struct LibraryPane : ::testing::Test {
    ViewsFixture v{quietConfig(), fixtureGames()};
    void SetUp() override {
        v.app().libraryFilter = int32_t(LibraryFilter::All);
        v.ui().frames(2);
    }
};

TEST_F(LibraryPane, EachFilterPublishesItsEntriesAndGrid) {
    QuillonApp& app = v.app();
    for (int32_t filter = 0; filter <= 9; ++filter) {
        app.libraryFilter = filter;
        app.activeCollection = "none";
        v.ui().frames(2);
        LibraryFilterState st;
        st.filter = filter;
        // The rules get the same collection name as the app, so both sides evaluate the same
        // state.
        st.activeCollection = "none";
        // The expected list comes from the rule functions, so this loop checks that the pane
        // publishes what the rules give, for each filter number from 0 to 9. Whether the order
        // itself is right is checked against a written-out list at the end.
        std::vector<int> want = visibleEntryIndices(app.games, st);
        sortEntryIndices(want, app.games, app.config.sortMode);
        EXPECT_EQ(app.visibleGameIndices, want) << "filter " << filter;
        if (!want.empty()) {
            // The published column count is the number of cards on the first row.
            const auto cards = itemsLabelled(v.ui(), "##card");
            ASSERT_FALSE(cards.empty());
            int firstRow = 0;
            // Cards on one row share the same top coordinate, so comparing it with the first
            // card's counts that row.
            for (const auto* c : cards) firstRow += c->min.y == cards.front()->min.y ? 1 : 0;
            // A short list does not fill the row: with two entries and four columns, two cards are
            // expected.
            EXPECT_EQ(firstRow, std::min<int>(app.gridColumns, int(want.size())));
            EXPECT_GE(app.gridColumns, 2);
        }
        EXPECT_EQ(duplicateIds(v.ui()), std::vector<std::string>{}) << "filter " << filter;
    }
    app.libraryFilter = int32_t(LibraryFilter::All);
    v.ui().frames(2);
    // Title order without regard to case: Braid, Doom, Grand Theft Auto, Half Steam, Pixel Tool,
    // tetris, Zelda. The hidden entry is absent.
    EXPECT_EQ(visibleIds(app), (std::vector<std::string>{"braid", "doom", "gta", "steam_1", "app_1", "tetris", "zelda"}));
}

TEST_F(LibraryPane, SearchFindsFolderNamesAndSelectionFollows) {
    QuillonApp& app = v.app();
    // Starts on an entry that the search will filter out, so the selection has to move.
    app.selectedGameId = "zelda";
    app.detailPageOpen = false;
    ASSERT_TRUE(v.ui().click("##SearchGames"));
    // Upper case against the folder "gta-vice-city" also shows that the search ignores case.
    v.ui().typeText("VICE");
    v.ui().frame();
    EXPECT_EQ(visibleIds(app), std::vector<std::string>{"gta"});
    EXPECT_EQ(app.selectedGameId, "gta");  // the selection follows the visible list
    EXPECT_EQ(app.currentView, int32_t(MainView::Library));
    // The field still has focus, so this extends the search to "VICEzzz", which matches nothing.
    v.ui().typeText("zzz");
    v.ui().frame();
    EXPECT_TRUE(app.visibleGameIndices.empty());
    EXPECT_TRUE(v.ui().hasText("No Games Match This Filter"));
}

TEST_F(LibraryPane, SortChosenInViewPopupIsSavedAndApplied) {
    QuillonApp& app = v.app();
    ASSERT_TRUE(v.ui().click("View  v"));
    ASSERT_TRUE(v.ui().click("Most Played"));
    v.ui().frame();
    EXPECT_EQ(app.config.sortMode, 2);
    EXPECT_EQ(v.savedConfig().sortMode, 2);
    const auto ids = visibleIds(app);
    ASSERT_GE(ids.size(), 3u);
    // Playtimes in descending order are 900 for tetris, 400 for doom and 50 for gta.
    EXPECT_EQ(ids[0], "tetris");
    EXPECT_EQ(ids[1], "doom");
    ASSERT_TRUE(v.ui().click("View  v"));
    ASSERT_TRUE(v.ui().click("Recently Played"));
    v.ui().frame();
    // Last-played times in descending order are 300 for tetris, 200 for doom and 100 for zelda.
    EXPECT_EQ(visibleIds(app).front(), "tetris");
    EXPECT_EQ(visibleIds(app)[1], "doom");
}

TEST_F(LibraryPane, GenrePillsFilterAndToggle) {
    QuillonApp& app = v.app();
    const auto pills = itemsLabelled(v.ui(), "##gp");
    ASSERT_EQ(pills.size(), 3u);  // Action (2), Puzzle (2), Shooter (1)
    // Pills are drawn in cache order, so this makes sure that pills[1], clicked next, is Puzzle.
    ASSERT_EQ(app.genrePillCache[1].first, "Puzzle");
    v.ui().clickAt(pills[1]->center());
    v.ui().frame();
    EXPECT_EQ(app.genreFilter, "Puzzle");
    EXPECT_EQ(visibleIds(app), (std::vector<std::string>{"braid", "tetris"}));
    // Looked up again, because the frame in between has redrawn the pills.
    v.ui().clickAt(itemsLabelled(v.ui(), "##gp")[1]->center());  // the selected pill clears
    v.ui().frame();
    EXPECT_TRUE(app.genreFilter.empty());
    app.genreFilter = "Action";
    ASSERT_TRUE(v.ui().click("All Genres"));
    EXPECT_TRUE(app.genreFilter.empty());
}

TEST_F(LibraryPane, GridListSwitchSavesAtOnceBothWays) {
    QuillonApp& app = v.app();
    const UiItem* sw = v.ui().find("##GridListSwitch");
    ASSERT_NE(sw, nullptr);
    // Ten pixels from the left edge is inside the grid half. Both clicks of this test land there:
    // the first while grid is active, the second while list is.
    v.ui().clickAt(ImVec2(sw->min.x + 10, sw->center().y));  // the active (grid) half flips
    EXPECT_EQ(app.config.layoutMode, 1);
    EXPECT_EQ(v.savedConfig().layoutMode, 1);
    v.ui().frame();
    // The list publishes a single column.
    EXPECT_EQ(app.gridColumns, 1);
    EXPECT_NE(v.ui().find("##row"), nullptr);
    EXPECT_EQ(duplicateIds(v.ui()), std::vector<std::string>{});
    // The earlier pointer belongs to an older frame's items, so the switch is found again.
    sw = v.ui().find("##GridListSwitch");
    v.ui().clickAt(ImVec2(sw->min.x + 10, sw->center().y));  // the inactive half selects it
    EXPECT_EQ(app.config.layoutMode, 0);
    EXPECT_EQ(v.savedConfig().layoutMode, 0);
}

TEST_F(LibraryPane, CardPillHidesWithoutOpeningThePage) {
    QuillonApp& app = v.app();
    const auto cards = itemsLabelled(v.ui(), "##card");
    ASSERT_FALSE(cards.empty());
    // Id and title are copied first, because hiding the entry takes it out of the visible list and
    // another one becomes the front.
    const std::string id = app.games[size_t(app.visibleGameIndices.front())].id;
    const std::string title = app.games[size_t(app.visibleGameIndices.front())].title;
    // The pill is drawn inside the card and reached by offset: 28 left of the card's right edge
    // and 16 below its top.
    v.ui().clickAt(ImVec2(cards.front()->max.x - 28, cards.front()->min.y + 16));
    EXPECT_FALSE(app.detailPageOpen);
    EXPECT_TRUE(app.findGameById(id)->hidden);
    EXPECT_TRUE(v.savedEntry(id).hidden);
    EXPECT_TRUE(v.hasToast("Moved to Hidden Games: " + title));
    EXPECT_EQ(app.messageLog.front().color.x, toast::kAmber.x);
    // One entry was hidden from the start, so this one makes two.
    EXPECT_EQ(computeSidebarCounts(app.games, true).hidden, 2);
    // In the Hidden filter the same pill restores it.
    app.libraryFilter = int32_t(LibraryFilter::Hidden);
    v.ui().frames(2);
    const auto hiddenCards = itemsLabelled(v.ui(), "##card");
    ASSERT_EQ(hiddenCards.size(), 2u);
    // The Hidden filter shows two cards, and their order depends on the sort. The entry's place in
    // the visible list is also its card's index.
    int pos = -1;
    for (size_t p = 0; p < app.visibleGameIndices.size(); ++p)
        if (app.games[size_t(app.visibleGameIndices[p])].id == id) pos = int(p);
    ASSERT_GE(pos, 0);
    v.ui().clickAt(ImVec2(hiddenCards[size_t(pos)]->max.x - 28, hiddenCards[size_t(pos)]->min.y + 16));
    EXPECT_FALSE(v.savedEntry(id).hidden);
    EXPECT_TRUE(v.hasToast("Restored to Library: " + title));
}

TEST_F(LibraryPane, CardClickOpensTheDetailPageAfterTheDoubleClickTime) {
    QuillonApp& app = v.app();
    const auto cards = itemsLabelled(v.ui(), "##card");
    ASSERT_GE(cards.size(), 2u);
    const std::string second = app.games[size_t(app.visibleGameIndices[1])].id;
    // Twelve above the bottom edge lands on the poster, clear of the pill at the top and the PLAY
    // strip in the middle.
    v.ui().clickAt(ImVec2(cards[1]->center().x, cards[1]->max.y - 12));
    // The grid stays until a second press can no longer make a double-click.
    EXPECT_FALSE(app.detailPageOpen);
    // Selection follows the click at once; only opening the page waits.
    EXPECT_EQ(app.selectedGameId, second);
    v.ui().passDoubleClickTime();
    EXPECT_TRUE(app.detailPageOpen);
    EXPECT_EQ(app.selectedGameId, second);
    EXPECT_EQ(app.detailTab, int32_t(DetailTab::Overview));
    EXPECT_EQ(app.detailHeaderAction, int32_t(DetailHeaderAction::Play));
}

// No entry has a program on disk: every launch attempt ends in one
// "Launch failed" notification, so they can be counted.
int launchAttempts(const QuillonApp& app) {
    int n = 0;
    // Counts messages that start with the prefix. The caller clears the log before each
    // double-click, so the number covers that one alone.
    for (const auto& m : app.messageLog) n += m.text.rfind("Launch failed: ", 0) == 0 ? 1 : 0;
    return n;
}

// Finds the first item whose label ends in the given id part, so the visible text in front may
// vary: "##HideHero" would match "x##HideHero". The length test comes first, since the subtraction
// would wrap around for a shorter label. Null if nothing matches.
const UiItem* itemWithIdPart(const HeadlessUi& ui, const std::string& idPart) {
    for (const auto& it : ui.items())
        if (it.label.size() >= idPart.size() && it.label.compare(it.label.size() - idPart.size(), idPart.size(), idPart) == 0)
            return &it;
    return nullptr;
}

TEST_F(LibraryPane, ADoubleClickOnAnyLaunchControlLaunchesOnce) {
    QuillonApp& app = v.app();
    // One launch control and the state that shows it. The target callback writes the click
    // position into its argument and returns the item, or null when the control is not on screen,
    // which fails the case before any click.
    struct Case {
        const char* what;
        bool detailPage;
        int layoutMode;
        // Where the double-click lands, from the last frame's items.
        std::function<const UiItem*(ImVec2&)> target;
    };
    // Takes the second card rather than the first, and gives up if there are fewer than two.
    const auto card = [this](ImVec2& at, bool onStrip) -> const UiItem* {
        const auto cards = itemsLabelled(v.ui(), "##card");
        if (cards.size() < 2) return nullptr;
        const UiItem* c = cards[1];
        const float h = c->max.y - c->min.y;
        // The strip counts as 32 high, with its top at 46% of the height left over, and 16 more
        // reaches its middle. For a card 232 high that is 200 * 0.46 + 16 = 108 below the top.
        at = onStrip ? ImVec2(c->center().x, c->min.y + (h - 32.0f) * 0.46f + 16.0f)
                     : ImVec2(c->center().x, c->max.y - 12);
        return c;
    };
    // Builds a target callback for controls that are items of their own. It keeps only the pointer
    // to the id text, which is fine for the string literals passed below.
    const auto button = [this](const char* idPart) {
        return [this, idPart](ImVec2& at) -> const UiItem* {
            const UiItem* b = itemWithIdPart(v.ui(), idPart);
            if (b) at = b->center();
            return b;
        };
    };
    const Case cases[] = {
        {"poster", false, 0, [&](ImVec2& at) { return card(at, false); }},
        {"PLAY strip", false, 0, [&](ImVec2& at) { return card(at, true); }},
        {"spotlight Play", false, 0, button("##HeroPlay")},
        {"Info panel launch", false, 0, button("##InspLaunch")},
        {"list row action", false, 1, button("##rowAct")},
        {"list row", false, 1,
         [this](ImVec2& at) -> const UiItem* {
             const auto rows = itemsLabelled(v.ui(), "##row");
             if (rows.empty()) return nullptr;
             at = ImVec2(rows.front()->min.x + 60, rows.front()->center().y);
             return rows.front();
         }},
        {"detail page launch", true, 0, button("##DetLaunch")},
    };
    for (const Case& c : cases) {
        app.messageLog.clear();
        app.config.layoutMode = c.layoutMode;
        // The selected entry supplies the spotlight, the Info panel and the detail page, so each
        // of those cases launches "doom".
        app.selectedGameId = "doom";
        app.detailPageOpen = c.detailPage;
        // Moves the pointer into a corner, away from the controls, before the wait.
        v.ui().hover(ImVec2(2, 2));
        // Does two jobs: the previous case's presses expire, so the next press is not taken as a
        // continuation of them, and frames are drawn with the new layout, so target() finds
        // current items.
        v.ui().passDoubleClickTime();
        ImVec2 at;
        ASSERT_NE(c.target(at), nullptr) << c.what;
        v.ui().doubleClickAt(at);
        // A page that a single click would open appears only after this time, so a wrongly opened
        // page would be visible by now.
        v.ui().passDoubleClickTime();
        EXPECT_EQ(launchAttempts(app), 1) << c.what;
        // A double-click on a poster launches instead of opening its page.
        EXPECT_EQ(app.detailPageOpen, c.detailPage) << c.what;
    }
    app.config.layoutMode = 0;
}

// A double click on any visibility switch hides one entry once: the second
// press neither shows it again nor hides the entry that moved under it.
TEST_F(LibraryPane, ADoubleClickOnAVisibilitySwitchTogglesOnce) {
    QuillonApp& app = v.app();
    struct Case {
        const char* what;
        int layoutMode;
        bool inspector;
        const char* idPart;  // "##card": the card's pill
    };
    const Case cases[] = {
        {"card pill", 0, false, "##card"},
        {"list row switch", 1, false, "##rowVis"},
        {"Info panel switch", 0, true, "##inspVisTog"},
    };
    for (const Case& c : cases) {
        // Shows every entry again, including the one the fixture hides, so that the final list can
        // hold nothing but this case's target.
        for (GameEntry& e : app.games) e.hidden = false;
        app.persistAll();  // the reset is the test's own edit
        app.config.layoutMode = c.layoutMode;
        app.config.showInspector = c.inspector;
        app.selectedGameId = app.games.front().id;
        v.ui().hover(ImVec2(2, 2));
        v.ui().passDoubleClickTime();
        // The Info panel switch acts on the selected entry, the other two on the first visible
        // one. The id is copied before the click, because hiding moves the next entry into the
        // same spot.
        const std::string target = c.inspector ? app.selectedGameId : app.games[size_t(app.visibleGameIndices.front())].id;
        const UiItem* item = itemWithIdPart(v.ui(), c.idPart);
        ASSERT_NE(item, nullptr) << c.what;
        // The card's pill has no item of its own here, so its position is derived from the card;
        // the other switches are clicked at their centre.
        const ImVec2 at = std::string(c.idPart) == "##card" ? ImVec2(item->max.x - 28, item->min.y + 16) : item->center();
        v.ui().doubleClickAt(at);
        v.ui().passDoubleClickTime();
        // Gathers all hidden ids instead of checking only the target. An empty list means the
        // second press undid the first, and a second id means it hit the neighbour that moved up.
        std::vector<std::string> hidden;
        for (const GameEntry& e : app.games)
            if (e.hidden) hidden.push_back(e.id);
        EXPECT_EQ(hidden, std::vector<std::string>{target}) << c.what;
    }
    app.config.layoutMode = 0;
}

TEST_F(LibraryPane, ListVisibleSwitchSavesAndNotifies) {
    QuillonApp& app = v.app();
    app.config.layoutMode = 1;
    app.config.showInspector = false;  // the Visible column shows when the stage has the room
    v.ui().frames(2);
    const auto toggles = itemsLabelled(v.ui(), "##rowVis");
    ASSERT_FALSE(toggles.empty());
    const GameEntry& first = app.games[size_t(app.visibleGameIndices.front())];
    // Copies, since they are compared after the click has changed the entry and the list.
    const std::string id = first.id, title = first.title;
    v.ui().clickAt(toggles.front()->center());
    EXPECT_TRUE(v.savedEntry(id).hidden);
    EXPECT_TRUE(v.hasToast("Hidden: " + title));
    // The switch sits on a clickable row; its click must not also count as one on the row.
    EXPECT_FALSE(app.detailPageOpen);
    EXPECT_EQ(duplicateIds(v.ui()), std::vector<std::string>{});
}

TEST_F(LibraryPane, SpotlightCloseSavesAtOnce) {
    QuillonApp& app = v.app();
    ASSERT_NE(v.ui().find("x##HideHero"), nullptr);
    // No entry has art, so the selected one is featured.
    EXPECT_TRUE(v.ui().hasText("FEATURED IN YOUR LIBRARY"));
    // This entry has a playtime and a last-played time, which changes the spotlight's heading.
    app.selectedGameId = "tetris";
    v.ui().frame();
    EXPECT_TRUE(v.ui().hasText("CONTINUE PLAYING"));  // it has been played
    ASSERT_TRUE(v.ui().click("x##HideHero"));
    EXPECT_FALSE(app.config.showHeroSpotlight);
    // The saved file is read before another frame is requested, so closing the spotlight must
    // store the setting right away.
    EXPECT_FALSE(v.savedConfig().showHeroSpotlight);
    v.ui().frame();
    EXPECT_EQ(v.ui().find("x##HideHero"), nullptr);
}

TEST_F(LibraryPane, CardMenuItemsReachTheirActions) {
    QuillonApp& app = v.app();
    // ImGui drops everything from "##" on when it shows a label, so the second name would appear
    // as "a" if it were used as a plain label.
    app.config.collections = {"Co-Op", "a##b"};
    v.ui().frames(2);
    const std::string id = app.games[size_t(app.visibleGameIndices.front())].id;
    // Right-clicks the first card, then draws a frame so the menu's items exist. The card is
    // looked up on each call because the grid is redrawn between steps. It stays the same entry as
    // long as no step changes the order or hides it.
    auto openMenu = [&] {
        v.ui().clickAt(itemsLabelled(v.ui(), "##card").front()->center(), 1);
        v.ui().frame();
    };
    openMenu();
    EXPECT_EQ(app.selectedGameId, id);
    ASSERT_TRUE(v.ui().click("Add to Favorites"));
    EXPECT_TRUE(v.savedEntry(id).favorite);

    openMenu();
    ASSERT_TRUE(v.ui().click("Collections"));
    // The submenu's items can be found only after a frame has drawn it.
    v.ui().frame();
    const auto cols = itemsLabelled(v.ui(), "##colItem");
    ASSERT_EQ(cols.size(), 2u);
    EXPECT_TRUE(v.ui().hasText("a##b"));  // the name shows as written
    v.ui().clickAt(cols[1]->center());
    EXPECT_EQ(v.savedEntry(id).collections, std::vector<std::string>{"a##b"});

    openMenu();
    ASSERT_TRUE(v.ui().click("Controller Layout & Remap..."));
    EXPECT_TRUE(app.detailPageOpen);
    EXPECT_EQ(app.detailTab, int32_t(DetailTab::Controller));
    EXPECT_TRUE(app.detailContentFocusRequest);
    // The detail page takes the place of the grid, so it is closed and the grid redrawn before the
    // next openMenu() looks for a card.
    app.detailPageOpen = false;
    v.ui().frames(2);

    openMenu();
    ASSERT_TRUE(v.ui().click("Manage Save Files..."));
    EXPECT_EQ(app.inspectorTab, int32_t(InspectorTab::Saves));  // the Info panel takes the request
    EXPECT_EQ(app.saveCacheGameId, id);

    openMenu();
    ASSERT_TRUE(v.ui().click("Open Game Folder"));
    // The folder does not exist yet, so nothing reaches the list of opened paths and only the
    // amber note appears.
    EXPECT_TRUE(v.opened.empty());
    EXPECT_EQ(app.messageLog.front().text.rfind("Folder not found: ", 0), 0u);
    EXPECT_EQ(app.messageLog.front().color.x, toast::kAmber.x);
    // With the folder created under Games, the same menu item must now open it.
    makeDirs(v.f.dir.sub("Games/" + app.findGameById(id)->folderRel));
    openMenu();
    ASSERT_TRUE(v.ui().click("Open Game Folder"));
    ASSERT_EQ(v.opened.size(), 1u);
    EXPECT_NE(v.opened[0].find(app.findGameById(id)->folderRel), std::string::npos);

    openMenu();
    ASSERT_NE(v.ui().find("##upscaleItem"), nullptr);
    ASSERT_TRUE(v.ui().click("##upscaleItem"));
    EXPECT_TRUE(v.savedEntry(id).upscalerEnabled);
    // Checks only the title at the start and the " ON" that follows, not the wording in between.
    EXPECT_EQ(app.messageLog.front().text.rfind(app.findGameById(id)->title + ": ", 0), 0u);
    EXPECT_NE(app.messageLog.front().text.find(" ON"), std::string::npos);

    openMenu();
    ASSERT_TRUE(v.ui().click("Refresh / Update Metadata"));
    EXPECT_TRUE(v.hasToast("Downloading metadata for " + app.findGameById(id)->title + "..."));

    openMenu();
    ASSERT_TRUE(v.ui().click("FSR / DLSS Settings & Custom DLL..."));
    EXPECT_TRUE(app.detailPageOpen);
    EXPECT_EQ(app.detailTab, int32_t(DetailTab::Upscaling));
    EXPECT_EQ(app.upscalerCacheGameId, id);
    app.detailPageOpen = false;
    v.ui().frames(2);

    openMenu();
    // Comes last, because hiding removes the entry from the first card, which every openMenu()
    // call relies on.
    ASSERT_TRUE(v.ui().click("Hide Game"));
    EXPECT_TRUE(v.savedEntry(id).hidden);
}

TEST_F(LibraryPane, InstalledBarOpensOnlyExistingFolders) {
    QuillonApp& app = v.app();
    // Three kinds of path: a folder that exists, a file inside another folder, and a path that is
    // never created.
    const std::string dir = v.f.dir.sub("Elsewhere/My Games");
    const std::string exe = v.f.dir.sub("Elsewhere/Launcher/start.exe");
    const std::string gone = v.f.dir.sub("Nowhere/Gone");
    makeDirs(dir);
    writeFile(exe, "MZ");
    app.config.customGamesDirs = {dir, exe, gone};
    app.libraryFilter = int32_t(LibraryFilter::Installed);
    v.ui().frames(2);
    const auto chips = itemsLabelled(v.ui(), "##cdirOpen");
    ASSERT_EQ(chips.size(), 3u);
    v.ui().clickAt(chips[0]->center());
    // The chips are looked up again after each click, because clicking draws new frames.
    v.ui().clickAt(itemsLabelled(v.ui(), "##cdirOpen")[1]->center());
    ASSERT_EQ(v.opened.size(), 2u);
    EXPECT_EQ(v.opened[0], dir);
    EXPECT_EQ(v.opened[1], v.f.dir.sub("Elsewhere/Launcher"));  // a file opens its folder
    v.ui().clickAt(itemsLabelled(v.ui(), "##cdirOpen")[2]->center());
    // Still two: the missing folder was not passed on for opening.
    EXPECT_EQ(v.opened.size(), 2u);
    EXPECT_TRUE(v.hasToast("Folder not found: " + gone));
    // The x marks a folder for the frame tick to remove.
    v.ui().clickAt(itemsLabelled(v.ui(), "x##cdirDel")[2]->center());
    EXPECT_EQ(app.pendingRemoveFolder, gone);
    v.ui().frame();  // the frame tick removes it
    EXPECT_EQ(app.config.customGamesDirs.size(), 2u);
    ASSERT_TRUE(v.ui().click("Open Games/##InstOpenDef"));
    ASSERT_EQ(v.opened.size(), 3u) << app.messageLog.front().text;
    // The default folder's button works apart from the custom list, which has just lost an entry.
    EXPECT_EQ(v.opened[2], v.f.dir.sub("Games"));
}

TEST_F(LibraryPane, EmptyLibraryShowsWelcomeAndItsButtonOpensTheAddDialog) {
    QuillonApp& app = v.app();
    // Cleared in memory only, which is enough for the pane to show its welcome view.
    app.games.clear();
    v.ui().frames(2);
    EXPECT_TRUE(v.ui().hasText("Drop Your Games Into Lumaro"));
    EXPECT_TRUE(app.visibleGameIndices.empty());
    ASSERT_TRUE(v.ui().click("+ Add / Install Game"));
    v.ui().frames(2);
    EXPECT_TRUE(app.addGameModalOpen);
    ImGuiWindow* dialog = ImGui::FindWindowByName("Add / Install Game##QLModal");
    ASSERT_NE(dialog, nullptr);
    // ImGui keeps a window findable by name after it stops being drawn, so the pointer alone
    // proves little. WasActive tells that it was drawn in the frame before, which is why two
    // frames run after the click.
    EXPECT_TRUE(dialog->WasActive);
}

// --- outside text and ids ---

TEST(LibraryOutsideText, TitlesShowLiterallyAndSharedIdsNeverReactTogether) {
    LauncherConfig config = quietConfig();
    // Both entries share one id. The titles hold printf specifiers, which would be expanded if
    // used as a format string, and "##", which would be cut if used as a label.
    std::vector<GameEntry> games = {game("dup", "100%s %n"), game("dup", "a##b")};
    games[1].folderRel = "dup2";
    games[0].genre = "%d%d%d";
    ViewsFixture v(config, games);
    QuillonApp& app = v.app();
    app.libraryFilter = int32_t(LibraryFilter::All);
    app.games = games;  // both, even if the file kept one
    v.ui().frames(2);
    EXPECT_TRUE(v.ui().hasText("100%s %n"));
    EXPECT_TRUE(v.ui().hasText("a##b"));
    EXPECT_EQ(duplicateIds(v.ui()), std::vector<std::string>{});
    const auto cards = itemsLabelled(v.ui(), "##card");
    ASSERT_EQ(cards.size(), 2u);
    // The widget ids must differ although the entry ids are equal, or ImGui would treat both cards
    // as one control.
    EXPECT_NE(cards[0]->id, cards[1]->id);
    // The pill of one card hides only that entry.
    const UiItem second = *cards[1];
    v.ui().clickAt(ImVec2(second.max.x - 28, second.min.y + 16));
    int hiddenCount = 0;
    // Counted by flag, since a lookup by the shared id could not tell the two entries apart.
    for (const auto& e : app.games) hiddenCount += e.hidden ? 1 : 0;
    EXPECT_EQ(hiddenCount, 1);
    // The list shows the titles literally too.
    app.config.layoutMode = 1;
    // One of the two was just hidden; this keeps it in the list so that both titles can be
    // checked.
    app.showHiddenTemporarily = true;
    v.ui().frames(2);
    EXPECT_TRUE(v.ui().hasText("100%s %n"));
    EXPECT_TRUE(v.ui().hasText("a##b"));
    EXPECT_EQ(duplicateIds(v.ui()), std::vector<std::string>{});
}

}  // namespace
}  // namespace ql::test
