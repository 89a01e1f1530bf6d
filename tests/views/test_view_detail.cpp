// The detail page drawn headless: header actions, the "..." menu, the six
// sections, the Overview cards and their stacking, and outside text.
#include <gtest/gtest.h>

#include "detail_test_support.h"
#include "platform/host.h"
#include "views/view_open.h"
#include "imgui_internal.h"
#include "library/utf8_text.h"

namespace ql::test {
namespace {

// Draws the detail page of a single stored entry in a window of its own, without the app's
// surrounding frame. The page is marked open first, so that tests can watch it being closed. As in
// any such callback, the entry is found by id on each draw and not held by reference.
struct DetailPage {
    std::unique_ptr<AppFixture> f;
    std::string id;

    explicit DetailPage(const GameEntry& entry, LauncherConfig config = LauncherConfig(), float width = 0)
        : f(std::make_unique<AppFixture>(libraryJsonWith({entry}, config))), id(entry.id) {
        app().selectGame(id);
        app().detailPageOpen = true;
        QuillonApp* a = f->app.get();
        const std::string gameId = id;
        drawInWindow(*f, [a, gameId] {
            if (GameEntry* e = a->findGameById(gameId)) a->renderGameDetailPage(*e, 1.0);
        }, width);
    }
    QuillonApp& app() { return *f->app; }
    HeadlessUi& ui() { return *f->ui; }
    GameEntry& entry() { return *app().findGameById(id); }
};

// ImGui builds a child window's full name from its parent's name, its own label and an id, so only
// a part of it can be matched. WasActive passes over windows that ImGui still keeps in its list
// but that are no longer drawn. The first match wins, and null means there is none.
ImGuiWindow* childWindowNamed(const char* part) {
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string(w->Name).find(part) != std::string::npos && w->WasActive) return w;
    return nullptr;
}

TEST(DetailPage, HeaderShowsTheEntryAndBackClosesThePage) {
    GameEntry e = plainEntry("g1", "Alpha");
    e.genre = "Action, RPG";
    // Developer and publisher are the same here, and the byline is expected to name "Studio" once.
    e.developer = "Studio";
    e.publisher = "Studio";
    e.releaseDate = "2021";
    e.protonDbTier = "gold";
    e.metacriticScore = 88;
    DetailPage page(e);
    EXPECT_TRUE(page.ui().hasText("INSTALLED GAME   |   ACTION, RPG"));
    EXPECT_TRUE(page.ui().hasText("By Studio  |  2021"));
    EXPECT_TRUE(page.ui().hasText("ProtonDB: GOLD"));
    EXPECT_TRUE(page.ui().hasText("Metacritic 88"));
    EXPECT_TRUE(page.ui().hasText("Saves not backed up yet"));
    ASSERT_NE(page.ui().find(">  Play"), nullptr);

    // Both focus fields are moved off their starting values, so that the reset done by Back can be
    // told from a value that never changed.
    page.app().detailHeaderAction = int32_t(DetailHeaderAction::More);
    page.app().detailFocusZone = int32_t(DetailFocusZone::Tabs);
    ASSERT_TRUE(page.ui().click("<  Back"));
    EXPECT_FALSE(page.app().detailPageOpen);
    EXPECT_EQ(page.app().detailFocusZone, int32_t(DetailFocusZone::Header));
    EXPECT_EQ(page.app().detailHeaderAction, int32_t(DetailHeaderAction::Play));
}

TEST(DetailPage, TheFrameShowsThePageUntilItsEntryVanishes) {
    // This test lets the whole app draw its own frame instead of using DetailPage, because closing
    // the page of a vanished entry is the frame's job. The second entry keeps the library from
    // being empty after the erase.
    AppFixture f(libraryJsonWith({plainEntry("g1", "Alpha"), plainEntry("g2", "Beta")}));
    f.app->selectGame("g1");
    f.app->detailPageOpen = true;
    f.ui->frames(2);
    EXPECT_TRUE(f.ui->hasText("About This Game"));
    EXPECT_NE(f.ui->find("<  Back"), nullptr);
    f.app->games.erase(f.app->games.begin());  // the entry goes (a rescan dropped it)
    f.ui->frames(2);
    EXPECT_FALSE(f.app->detailPageOpen);
    EXPECT_EQ(f.ui->find("<  Back"), nullptr);
}

TEST(DetailPage, AMissingEntrysLaunchButtonDoesNothingAndARunningOneShowsItsClock) {
    GameEntry e = plainEntry("g1", "Alpha");
    // A count other than zero, so that both a launch that adds one and a reset would show.
    e.launchCount = 3;
    DetailPage page(e);
    page.entry().missing = true;  // found gone by a scan (never stored)
    page.ui().frame();
    const UiItem* play = page.ui().find(">  Play");
    ASSERT_NE(play, nullptr);
    // Disabled: no launch is tried (it would fail: the program is not on disk).
    page.ui().clickAt(play->center());
    page.ui().frame();
    // rfind with position 0 tests only the start of the text, so npos means that the message does
    // not begin with "Launch failed".
    for (const auto& m : page.app().messageLog) EXPECT_EQ(m.text.rfind("Launch failed", 0), std::string::npos) << m.text;
    EXPECT_EQ(page.entry().launchCount, 3);
    std::vector<GameEntry> holder;
    ASSERT_NE(savedEntry(*page.f, "g1", holder), nullptr);
    EXPECT_EQ(savedEntry(*page.f, "g1", holder)->launchCount, 3);
    EXPECT_FALSE(page.app().runningProcess.running);

    page.ui().setBeforeFrame({});  // the tick would see no process and end the run
    page.app().runningProcess.running = true;
    page.app().runningProcess.gameId = "g1";
    // 75 * 60 + 3 is 4503 seconds, shown as 75:03: minutes run past 59 without turning into hours.
    // The check also takes 75:04, because the clock may tick over between this line and the draw.
    page.app().runningProcess.startedEpoch = nowEpochSeconds() - (75 * 60 + 3);
    page.ui().frame();
    EXPECT_TRUE(page.ui().find("RUNNING (75:03)") || page.ui().find("RUNNING (75:04)"));
    // The run was made up and has no process behind it, so it is ended by hand before the fixture
    // is torn down.
    page.app().runningProcess.running = false;
}

TEST(DetailPage, FavouriteAndVisibilitySaveAtOnce) {
    DetailPage page(plainEntry("g1", "Alpha"));
    // The button's label depends on the state: "+*" adds the favourite and "*" removes it. The
    // frame after the click draws the new label, which the second click has to find.
    ASSERT_TRUE(page.ui().click("+*##DetFav"));
    page.ui().frame();
    EXPECT_TRUE(page.entry().favorite);
    std::vector<GameEntry> saved;
    ASSERT_NE(savedEntry(*page.f, "g1", saved), nullptr);
    EXPECT_TRUE(savedEntry(*page.f, "g1", saved)->favorite);
    ASSERT_TRUE(page.ui().click("*##DetFav"));
    // savedEntry is called again after each change, since an earlier result describes an earlier
    // save.
    EXPECT_FALSE(savedEntry(*page.f, "g1", saved)->favorite);
}

TEST(DetailPage, MoreMenuActions) {
    LauncherConfig cfg;
    cfg.collections = {"Couch", "a##b"};
    DetailPage page(plainEntry("g1", "Alpha"), cfg);
    // The menu is opened through the request flag and not by a click. Drawing the page clears the
    // flag and sets moreMenuOpen; two frames are drawn so that the menu's rows can be found
    // afterwards.
    page.app().moreMenuOpenRequest = true;
    page.ui().frames(2);
    EXPECT_FALSE(page.app().moreMenuOpenRequest);
    EXPECT_TRUE(page.app().moreMenuOpen);

    // The game folder does not exist: an amber note, nothing opened.
    ASSERT_TRUE(page.ui().click("Open Game Folder"));
    // rfind at position 0 checks the start of the toast, and the next check only asks that the
    // path mention the game, so the full folder path is not fixed here.
    EXPECT_EQ(newestToast(page.app()).rfind("Folder not found: ", 0), 0u);
    EXPECT_NE(newestToast(page.app()).find("Alpha"), std::string::npos);
    EXPECT_TRUE(sameColour(newestToastColour(page.app()), toast::kAmber));
    // Choosing an action closes the menu, which shows after one more frame. That is why each later
    // action raises the request again.
    page.ui().frame();
    EXPECT_FALSE(page.app().moreMenuOpen);

    page.app().moreMenuOpenRequest = true;
    page.ui().frames(2);
    ASSERT_TRUE(page.ui().click("Refresh Metadata & Hero Art"));
    EXPECT_EQ(newestToast(page.app()), "Updating metadata & hero art for Alpha...");

    // A non-Steam entry has no Steam verification.
    page.app().moreMenuOpenRequest = true;
    page.ui().frames(2);
    EXPECT_EQ(page.ui().find("Verify / Check for Steam Update"), nullptr);
    // Hiding is saved at once and turns the same row into "Restore to Library" the next time the
    // menu is drawn.
    ASSERT_TRUE(page.ui().click("Hide Game"));
    EXPECT_TRUE(page.entry().hidden);
    std::vector<GameEntry> saved;
    EXPECT_TRUE(savedEntry(*page.f, "g1", saved)->hidden);

    page.app().moreMenuOpenRequest = true;
    page.ui().frames(2);
    ASSERT_TRUE(page.ui().click("Restore to Library"));
    EXPECT_FALSE(page.entry().hidden);
    EXPECT_FALSE(savedEntry(*page.f, "g1", saved)->hidden);
}

TEST(DetailPage, OpenGameFolderOpensOnlyExistingFolders) {
    std::vector<std::string> opened;
    // Replaces the desktop opener with a recorder, so that no real folder window appears and the
    // exact target can be checked.
    setDesktopOpenerForTests([&opened](const std::string& target) { opened.push_back(target); });
    TempDir roms;
    writeFile(roms.sub("SNES/game.sfc"), "rom");
    // Each case fills one of the two path fields, and an empty expectOpened means that nothing may
    // be opened. For example, a romPath ending in SNES\game.sfc must open the SNES folder and not
    // the file, while the Missing folder gives only a toast.
    struct Case {
        std::string romPath, hostInstallDir, expectOpened;
    } cases[] = {
        // A ROM file opens the folder holding it.
        {roms.sub("SNES\\game.sfc"), "", roms.sub("SNES")},
        // A host install path naming a file (another launcher's .exe) opens its folder.
        {"", roms.sub("SNES\\game.sfc"), roms.sub("SNES")},
        {"", roms.sub("SNES"), roms.sub("SNES")},
        {"", roms.sub("Missing"), ""},
    };
    for (const auto& c : cases) {
        GameEntry e = plainEntry("r1", "Rom Game");
        // The store is "rom" only when a ROM path is given; the other cases are plain entries with
        // an install folder.
        e.sourceStore = c.romPath.empty() ? "" : "rom";
        e.romPath = c.romPath;
        e.hostInstallDir = c.hostInstallDir;
        DetailPage page(e);
        // Cleared for each case, so that a size of 1 counts this case's opening alone.
        opened.clear();
        page.app().moreMenuOpenRequest = true;
        page.ui().frames(2);
        ASSERT_TRUE(page.ui().click("Open Game Folder"));
        if (c.expectOpened.empty()) {
            EXPECT_TRUE(opened.empty());
            EXPECT_EQ(newestToast(page.app()), "Folder not found: " + c.hostInstallDir);
        } else {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0], c.expectOpened);
        }
    }
    // The recorder refers to the local vector opened, so it is removed before that vector goes out
    // of scope.
    setDesktopOpenerForTests({});
}

TEST(DetailPage, SectionButtonsOpenEachBody) {
    DetailPage page(plainEntry("g1", "Alpha"));
    // bodyText is a line that only has to appear once the section is open; where it is null, the
    // test checks just the tab and the focus zone.
    struct Case {
        const char* tab;
        DetailTab value;
        const char* bodyText;  // null: the body belongs to another screen
    } cases[] = {
        {"Controller", DetailTab::Controller, "LUMARO UNIVERSAL CONTROLLER SUPPORT"},
        {"FSR / DLSS", DetailTab::Upscaling, "DETECTED GRAPHICS CARD"},
        {"Saves", DetailTab::Saves, nullptr},
        {"Proton / Linux", DetailTab::Proton, nullptr},
        {"Manage", DetailTab::Manage, "GAME METADATA"},
        {"Overview", DetailTab::Overview, "About This Game"},
    };
    // Overview comes last, so every click changes the section if the page starts on Overview, and
    // the loop leaves the page there for the quick link below.
    for (const auto& c : cases) {
        ASSERT_TRUE(page.ui().click(c.tab)) << c.tab;
        page.ui().frame();
        EXPECT_EQ(page.app().detailTab, int32_t(c.value)) << c.tab;
        EXPECT_EQ(page.app().detailFocusZone, int32_t(DetailFocusZone::Tabs));
        if (c.bodyText) {
            EXPECT_TRUE(page.ui().hasText(c.bodyText)) << c.tab;
        }
    }
    // The FSR / DLSS tab reloads the upscaler cache for this entry.
    EXPECT_EQ(page.app().upscalerCacheGameId, "g1");

    // Quick links jump into a section with the content focus requested.
    ASSERT_TRUE(page.ui().click("Manage##DetQuickMgr"));
    EXPECT_EQ(page.app().detailTab, int32_t(DetailTab::Manage));
    // A quick link moves the focus zone to Content, while the section buttons in the loop leave it
    // on Tabs.
    EXPECT_EQ(page.app().detailFocusZone, int32_t(DetailFocusZone::Content));
    EXPECT_TRUE(page.app().detailContentFocusRequest);
}

TEST(DetailPage, OverviewStatsAndDetails) {
    GameEntry e = plainEntry("g1", "Alpha");
    // 7320 seconds are 2 hours (7200) and 120 seconds over, hence "2h 2m".
    e.playtimeSeconds = 7320;
    e.launchCount = 4;
    DetailPage page(e);
    EXPECT_TRUE(page.ui().hasText("PLAYTIME"));
    EXPECT_TRUE(page.ui().hasText("2h 2m"));
    EXPECT_TRUE(page.ui().hasText("Never"));  // never played
    EXPECT_TRUE(page.ui().hasText("0 files"));
    EXPECT_TRUE(page.ui().hasText("Added"));
    EXPECT_TRUE(page.ui().hasText("Executable"));
    EXPECT_TRUE(page.ui().hasText("No synopsis downloaded yet."));
    ASSERT_TRUE(page.ui().click("Fetch Metadata & Hero Art##DetFetch"));
    EXPECT_EQ(newestToast(page.app()), "Fetching metadata for Alpha...");

    GameEntry steam = plainEntry("s1", "Beta");
    // A Steam entry shows its app id in the details in place of the executable, and has no ROM row
    // either.
    steam.isSteamGame = true;
    steam.sourceStore = "steam";
    steam.steamAppId = 620;
    DetailPage steamPage(steam);
    EXPECT_TRUE(steamPage.ui().hasText("Steam AppID"));
    EXPECT_FALSE(steamPage.ui().hasText("Executable"));
    EXPECT_FALSE(steamPage.ui().hasText("ROM File"));
}

TEST(DetailPage, CardsStackAt760PixelsOrLess) {
    // These are widths of the window, not of the space inside it where the cards are laid out; at
    // 790 the cards are already expected to stack.
    struct Case {
        float windowWidth;
        bool stacked;
    } cases[] = {{1280, false}, {790, true}};
    for (const auto& c : cases) {
        DetailPage page(plainEntry("g1", "Alpha"), LauncherConfig(), c.windowWidth);
        ImGuiWindow* about = childWindowNamed("##DetAboutCard");
        ImGuiWindow* details = childWindowNamed("##DetMetaRight");
        ASSERT_NE(about, nullptr);
        ASSERT_NE(details, nullptr);
        if (c.stacked) {
            // Stacked, the details card starts at least 275 pixels below the top of the about card
            // and shares its left edge. Side by side, the tops match and the gap between the cards
            // is 16 pixels, with half a pixel allowed for rounding.
            EXPECT_GE(details->Pos.y, about->Pos.y + 275) << c.windowWidth;
            EXPECT_EQ(details->Pos.x, about->Pos.x);
        } else {
            EXPECT_EQ(details->Pos.y, about->Pos.y) << c.windowWidth;
            EXPECT_NEAR(details->Pos.x, about->Pos.x + about->Size.x + 16, 0.5f);
        }
    }
}

TEST(DetailPage, ContentFocusLandsOnTheFetchButton) {
    DetailPage page(plainEntry("g1", "Alpha"));
    page.ui().setBeforeFrame({});  // the tick switches ImGui's pad navigation by its own rule
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    // The zone and the request go together: the page uses the request up while drawing, and the
    // extra frames give ImGui time to move its navigation focus to the button.
    page.app().detailFocusZone = int32_t(DetailFocusZone::Content);
    page.app().detailContentFocusRequest = true;
    page.ui().frames(3);
    EXPECT_FALSE(page.app().detailContentFocusRequest);
    const UiItem* fetch = page.ui().find("Fetch Metadata & Hero Art##DetFetch");
    ASSERT_NE(fetch, nullptr);
    EXPECT_EQ(GImGui->NavId, fetch->id);
    // Undoes the flag set above, so that gamepad navigation does not stay on past this test.
    ImGui::GetIO().ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
}

// Names and notes come from outside, so they may hold printf marks or "##". Passed as a format,
// "%s" would read arguments that do not exist; passed as an ImGui label, "##x" would be cut from
// the display. Each text must therefore appear exactly as stored.
TEST(DetailPage, OutsideTextIsShownLiterally) {
    GameEntry e = plainEntry("g1", "100%s %n##x");
    e.description = "Desc %s%s%n end";
    e.notes = "Note %d %n";
    e.developer = "%s Dev";
    e.genre = "%n";
    LauncherConfig cfg;
    cfg.collections = {"a##b", "%s"};
    DetailPage page(e, cfg);
    EXPECT_TRUE(page.ui().hasText("100%s %n##x"));
    EXPECT_TRUE(page.ui().hasText("Desc %s%s%n end"));
    EXPECT_TRUE(page.ui().hasText("Note %d %n"));
    EXPECT_TRUE(page.ui().hasText("By %s Dev"));
    // Both collection boxes exist, each with its own id.
    EXPECT_TRUE(page.ui().hasText("a##b"));
    // Both boxes carry the same label "##detCol", so something other than the label must keep
    // their ids apart. With equal ids ImGui could not tell which one was clicked.
    const auto boxes = itemsLabelled(page.ui(), "##detCol");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0]->id, boxes[1]->id);
    // The first box belongs to the first collection, so "a##b" gains the game and "%s" must stay
    // without it.
    page.ui().clickAt(boxes[0]->center());
    EXPECT_TRUE(page.app().gameInCollection(page.entry(), "a##b"));
    EXPECT_FALSE(page.app().gameInCollection(page.entry(), "%s"));
}

}  // namespace
}  // namespace ql::test
