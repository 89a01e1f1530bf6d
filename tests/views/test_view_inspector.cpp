// The game panel beside the grid, drawn headless: fields that save on every
// change, the metadata search, tab requests, launch targets.
#include <gtest/gtest.h>

#include "detail_test_support.h"
#include "platform/host.h"
#include "library/utf8_text.h"

namespace ql::test {
namespace {

// A library of one entry with that entry's panel drawn in a headless window. The constructor
// selects the entry and registers the draw callback, so a test only has to press controls through
// ui() and read the result from app() or entry(). Each instance owns its own fixture, so two
// panels in one test share no app state.
struct InfoPanel {
    std::unique_ptr<AppFixture> f;
    std::string id;

    // bodyOnly: just the settings form, so its lower controls fit the display.
    explicit InfoPanel(const GameEntry& entry, LauncherConfig config = LauncherConfig(), bool bodyOnly = false)
        : f(std::make_unique<AppFixture>(libraryJsonWith({entry}, config))), id(entry.id) {
        app().selectGame(id);
        QuillonApp* a = f->app.get();
        const std::string gameId = id;
        // The callback captures the app pointer, the id and the flag by value, so it does not
        // depend on this struct's own address. It looks the entry up again on each run instead of
        // holding a pointer that a change to the game list could leave dangling, and draws nothing
        // once the id is gone.
        drawInWindow(*f, [a, gameId, bodyOnly] {
            GameEntry* e = a->findGameById(gameId);
            if (!e) return;
            if (bodyOnly) a->renderInspectorOverview(*e);
            else a->renderGameInspector(*e, 1.0);
        }, 420);
    }
    QuillonApp& app() { return *f->app; }
    HeadlessUi& ui() { return *f->ui; }
    // Dereferences the lookup unchecked, so the entry must still be in the library. The lookup is
    // repeated on each call, so the reference shows the current values.
    GameEntry& entry() { return *app().findGameById(id); }
    // The panel's tab items carry no logged label: found by their "###" id.
    bool clickTab(const char* label) {
        ImGuiWindow* host = windowNamed(kHostWindow);
        // Rebuilds the id the way ImGui does: the window's id seeds the tab bar's, which seeds the
        // tab's. A "###" restarts the hash at the seed, so visible text before it would not change
        // the result.
        const UiItem* tab = host ? itemWithId(ui(), idOf(idOf(host->ID, "##InspectorTabs"), label)) : nullptr;
        if (!tab) return false;
        ui().clickAt(tab->center());
        // One more frame lets the newly selected tab draw its content before the caller looks for
        // it.
        ui().frame();
        return true;
    }
    // Null means either that the overview child window does not exist or that this entry shows no
    // executable selector. The launch target test relies on the second meaning.
    const UiItem* exeCombo() {
        ImGuiWindow* w = windowNamed("##InspOverviewScroll");
        return w ? itemWithId(ui(), idOf(entryScope(w->ID, id), "##ExeSelect")) : nullptr;
    }
};

TEST(InfoPanel, FieldsSaveOnEveryChange) {
    struct Case {
        const char* field;
        std::string GameEntry::*member;
    } cases[] = {
        {"##EditTitle", &GameEntry::title},       {"##EditGenre", &GameEntry::genre},
        {"##EditArgs", &GameEntry::launchArgs},   {"##EditEnv", &GameEntry::envVars},
        {"##EditNotes", &GameEntry::notes},
    };
    GameEntry e = plainEntry("g1", "Alpha");
    e.genre = "RPG";
    e.launchArgs = "-w";
    e.envVars = "A=1";
    e.notes = "n";
    InfoPanel panel(e, LauncherConfig(), true);
    for (const auto& c : cases) {
        // A copy, because the entry's own string changes as soon as typing starts.
        const std::string before = panel.entry().*c.member;
        ASSERT_TRUE(panel.ui().click(c.field)) << c.field;
        // Moves the caret behind the stored text, whatever the click did to the caret or
        // selection.
        panel.ui().pressKey(ImGuiKey_End);
        panel.ui().typeText("Z\xC3\xA9");
        EXPECT_EQ(panel.entry().*c.member, before + "Z\xC3\xA9") << c.field;
        // Read back with no Enter and no loss of focus in between, so the save must come from the
        // edit itself.
        std::vector<GameEntry> saved;
        const GameEntry* s = savedEntry(*panel.f, "g1", saved);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->*c.member, before + "Z\xC3\xA9") << c.field;
        // Pressed after both checks, so whatever it does to this field cannot affect them, and the
        // next case uses a different field.
        panel.ui().pressKey(ImGuiKey_Escape);
    }
}

TEST(InfoPanel, LongStoredTextIsKeptWholeByEditing) {
    // Longer than any fixed buffer the fields had: one keystroke changes one
    // character and nothing else.
    struct Case {
        const char* field;
        std::string GameEntry::*member;
        std::string text;
        ImGuiKey key;
        const char* typed;
        std::string want;
    };
    // 1499 one-byte letters plus a two-byte character make 1501 bytes. One Backspace must remove
    // both bytes of that character and leave 1499, so a cut in the middle of a UTF-8 sequence
    // would show up.
    const std::string longNotes = std::string(1499, 'n') + "\xC3\xA9";
    const std::string longTitle = std::string(600, 'a') + "\xC3\xA9";
    const Case cases[] = {
        {"##EditNotes", &GameEntry::notes, longNotes, ImGuiKey_Backspace, "", std::string(1499, 'n')},
        {"##EditTitle", &GameEntry::title, longTitle, ImGuiKey_End, "b\xC3\xA9", longTitle + "b\xC3\xA9"},
        {"##EditArgs", &GameEntry::launchArgs, std::string(2000, '-'), ImGuiKey_End, "x", std::string(2000, '-') + "x"},
    };
    for (const Case& c : cases) {
        GameEntry e = plainEntry("g1", "Alpha");
        e.*c.member = c.text;
        // A new panel for each case, so the long text passes through the library JSON and is
        // loaded before the edit.
        InfoPanel panel(e, LauncherConfig(), true);
        ASSERT_TRUE(panel.ui().click(c.field)) << c.field;
        panel.ui().pressKey(ImGuiKey_End);
        // Only the notes case deletes here. For the other two this is a second End, which leaves
        // the caret where it was.
        panel.ui().pressKey(c.key);
        panel.ui().typeText(c.typed);
        EXPECT_EQ(panel.entry().*c.member, c.want) << c.field;
        std::vector<GameEntry> saved;
        EXPECT_EQ(savedEntry(*panel.f, "g1", saved)->*c.member, c.want) << c.field;
    }
}

TEST(InfoPanel, SearchOverrideFetchQueuesTheTypedTitle) {
    InfoPanel panel(plainEntry("g1", "Alpha (2004) Remastered"));
    panel.app().metadata.stop();  // keep the request in the queue
    // Sets the search buffer directly. It differs from the entry's title, so the toast shows which
    // of the two was used.
    panel.app().editBuffers.searchTitle = "Vice City";
    ASSERT_TRUE(panel.ui().click("Fetch##MetaQ"));
    EXPECT_EQ(panel.app().metadata.pendingCount(), 1);
    EXPECT_EQ(newestToast(panel.app()), "Searching metadata for 'Vice City'...");
    EXPECT_TRUE(sameColour(newestToastColour(panel.app()), toast::kCyan));
    // Refresh ignores the search text still in the buffer and names the entry's full title, year
    // and suffix included.
    ASSERT_TRUE(panel.ui().click("Refresh##MetaBtn"));
    EXPECT_EQ(panel.app().metadata.pendingCount(), 1);  // same entry: replaced in place
    EXPECT_EQ(newestToast(panel.app()), "Refreshing metadata for Alpha (2004) Remastered...");
}

TEST(InfoPanel, TabRequestOpensTheAskedTab) {
    InfoPanel panel(plainEntry("g1", "Alpha"));
    ASSERT_TRUE(panel.clickTab("###InspTabController"));
    EXPECT_EQ(panel.app().inspectorTab, int32_t(InspectorTab::Controller));
    EXPECT_TRUE(panel.ui().hasText("LUMARO UNIVERSAL CONTROLLER SUPPORT"));

    // Now the app asks for a tab without a click: the wanted tab and the request flag are set
    // together. The panel must clear the flag, or the request would keep overriding later clicks.
    panel.app().inspectorTab = int32_t(InspectorTab::Saves);
    panel.app().inspectorTabRequest = true;
    panel.ui().frames(2);
    EXPECT_FALSE(panel.app().inspectorTabRequest);
    EXPECT_EQ(panel.app().inspectorTab, int32_t(InspectorTab::Saves));
    // The missing Controller heading shows that the content changed too, not just the stored tab
    // number.
    EXPECT_FALSE(panel.ui().hasText("LUMARO UNIVERSAL CONTROLLER SUPPORT"));

    ASSERT_TRUE(panel.clickTab("###InspTabUpscale"));
    EXPECT_EQ(panel.app().inspectorTab, int32_t(InspectorTab::Upscaling));
    EXPECT_EQ(panel.app().upscalerCacheGameId, "g1");
}

TEST(InfoPanel, LaunchTargetByKind) {
    GameEntry gog = plainEntry("gog1", "Gog Game");
    gog.sourceStore = "gog";
    gog.platformTag = "GOG";
    // Two candidates give the "(2 detected)" count and, below, two rows in the list.
    gog.candidateExes = {"game.exe", "tools/editor.exe"};
    InfoPanel panel(gog);
    ASSERT_NE(panel.exeCombo(), nullptr);
    EXPECT_FALSE(panel.ui().hasText("External Launch Target"));
    EXPECT_TRUE(panel.ui().hasText("Target Executable (2 detected)"));
    EXPECT_NE(panel.ui().find("PLAY GOG GAME"), nullptr);

    panel.ui().clickAt(panel.exeCombo()->center());
    // The click opens the list; its rows can be found only after a frame has drawn them.
    panel.ui().frame();
    const auto rows = itemsLabelled(panel.ui(), "##exe");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(panel.ui().hasText("tools/editor.exe"));
    panel.ui().clickAt(rows[1]->center());
    EXPECT_EQ(panel.entry().exeRel, "tools/editor.exe");
    EXPECT_EQ(newestToast(panel.app()), "Executable switched to tools/editor.exe");
    std::vector<GameEntry> saved;
    EXPECT_EQ(savedEntry(*panel.f, "gog1", saved)->exeRel, "tools/editor.exe");

    GameEntry epic = plainEntry("epic1", "Epic Game");
    epic.sourceStore = "epic";
    epic.platformTag = "Epic";
    // With a launch URI the panel shows the external target in place of the executable selector,
    // unlike the GOG entry above.
    epic.launchUri = "com.epicgames.launcher://apps/x?action=launch";
    InfoPanel epicPanel(epic);
    EXPECT_TRUE(epicPanel.ui().hasText("External Launch Target (Epic)"));
    EXPECT_TRUE(epicPanel.ui().hasText("com.epicgames.launcher://apps/x?action=launch"));
    EXPECT_EQ(epicPanel.exeCombo(), nullptr);

    GameEntry steam = plainEntry("s1", "Steam Game");
    steam.isSteamGame = true;
    steam.sourceStore = "steam";
    steam.steamAppId = 10;
    InfoPanel steamPanel(steam);
    EXPECT_TRUE(steamPanel.ui().hasText("(Not installed on this PC)"));
    EXPECT_TRUE(steamPanel.ui().hasText("Host Steam Library  |  AppID 10"));
}

TEST(InfoPanel, RunningLabelAndMetadataLines) {
    GameEntry e = plainEntry("g1", "Alpha");
    e.releaseDate = "2004";
    e.publisher = "Same";
    e.developer = "";
    InfoPanel panel(e);
    EXPECT_TRUE(panel.ui().hasText("2004"));
    EXPECT_TRUE(panel.ui().hasText("Publisher: Same"));
    // The publisher line is dropped once it would repeat the developer, and the developer then
    // shares a line with the release date.
    panel.entry().developer = "Same";
    panel.ui().frame();
    EXPECT_FALSE(panel.ui().hasText("Publisher: Same"));
    EXPECT_TRUE(panel.ui().hasText("Same  |  2004"));

    panel.ui().setBeforeFrame({});  // the tick would see no process and end the run
    panel.app().runningProcess.running = true;
    panel.app().runningProcess.gameId = "g1";
    // 75 * 60 + 3 is 4503 seconds, shown as 75:03 because minutes are not carried into hours. The
    // check also accepts 75:04, in case the clock ticks before the frame is drawn.
    panel.app().runningProcess.startedEpoch = nowEpochSeconds() - (75 * 60 + 3);
    panel.ui().frame();
    EXPECT_TRUE(panel.ui().find("RUNNING  (75:03)") || panel.ui().find("RUNNING  (75:04)"));
    panel.app().runningProcess.running = false;
}

TEST(InfoPanel, ButtonsThatSaveOrWarn) {
    LauncherConfig cfg;
    cfg.collections = {"Couch", "Later"};
    InfoPanel panel(plainEntry("g1", "Alpha"), cfg, true);
    ASSERT_TRUE(panel.ui().click("Visible in Library:  ON##InspVis"));
    EXPECT_TRUE(panel.entry().hidden);
    std::vector<GameEntry> saved;
    EXPECT_TRUE(savedEntry(*panel.f, "g1", saved)->hidden);
    // The state is part of the button's label, so the OFF text can be found only after a redraw.
    panel.ui().frame();
    EXPECT_NE(panel.ui().find("Visible in Library:  OFF (Hidden)##InspVis"), nullptr);

    const auto boxes = itemsLabelled(panel.ui(), "##inspCol");
    ASSERT_EQ(boxes.size(), 2u);
    // Boxes follow the order of the configured collections, so index 1 is "Later".
    panel.ui().clickAt(boxes[1]->center());
    EXPECT_EQ(panel.entry().collections, std::vector<std::string>{"Later"});
    EXPECT_EQ(savedEntry(*panel.f, "g1", saved)->collections, std::vector<std::string>{"Later"});

    InfoPanel full(plainEntry("g2", "Beta"));
    ASSERT_TRUE(full.ui().click("Favorite##InspFav"));
    EXPECT_TRUE(savedEntry(*full.f, "g2", saved)->favorite);
    full.ui().frame();
    EXPECT_NE(full.ui().find("* Favorited##InspFav"), nullptr);
    // The game folder was never created: nothing opens, an amber note says why.
    ASSERT_TRUE(full.ui().click("Open Folder##InspFolder"));
    // rfind with start 0 is a prefix test; the path after it depends on the fixture's directory.
    EXPECT_EQ(newestToast(full.app()).rfind("Folder not found: ", 0), 0u);
    EXPECT_TRUE(sameColour(newestToastColour(full.app()), toast::kAmber));
}

}  // namespace
}  // namespace ql::test
