// An edit field of the Info panel or the detail page writes only to the
// entry it was opened on, whatever moves the selection while it is active;
// lumaro.json is read back after each case.
#include <gtest/gtest.h>

#include <functional>

#include "detail_test_support.h"
#include "views_fixture.h"

namespace ql::test {
namespace {

std::vector<GameEntry> threeGames() {
    // No text but the title holds an "l" or an "m", for the search cases.
    std::vector<GameEntry> g;
    for (const char* title : {"Alpha", "Lamp", "Zebra"}) {
        const std::string n = std::to_string(g.size() + 1);
        GameEntry e = game(asciiLower(title), title);
        e.folderRel = "f" + n;
        e.genre = "Genre " + n;
        e.launchArgs = "-w" + n;
        e.envVars = "K" + n + "=1";
        e.notes = "note " + n;
        g.push_back(e);
    }
    // Lamp and Zebra in the sidebar's recent rows and the Favorites filter.
    g[1].lastPlayedEpoch = 2000;
    g[1].favorite = true;
    g[2].lastPlayedEpoch = 1000;
    g[2].favorite = true;
    return g;
}

using Member = std::string GameEntry::*;
struct Field {
    const char* id;
    Member member;
};
constexpr Field kFields[] = {
    {"##EditTitle", &GameEntry::title},     {"##EditGenre", &GameEntry::genre}, {"##EditArgs", &GameEntry::launchArgs},
    {"##EditEnv", &GameEntry::envVars},     {"##EditNotes", &GameEntry::notes},
};

// The full window on a library of three, Alpha selected, on the Info panel or
// the detail page's Manage tab.
struct EditScreen {
    ViewsFixture v{quietConfig(), threeGames()};
    bool detail;
    const std::vector<GameEntry> start = threeGames();

    explicit EditScreen(bool onDetailPage) : detail(onDetailPage) {
        ImGui::GetIO().DisplaySize = ImVec2(1280, 2000);
        app().selectGame("alpha");
        if (detail) {
            app().detailPageOpen = true;
            app().detailTab = int32_t(DetailTab::Manage);
        }
        ui().frames(3);
    }
    ~EditScreen() { ImGui::GetIO().DisplaySize = ImVec2(1280, 800); }
    QuillonApp& app() { return v.app(); }
    HeadlessUi& ui() { return v.ui(); }

    // Clicks a field after scrolling its pane to it, then types at its end.
    bool typeInto(const char* field, const std::string& text) {
        const UiItem* item = ui().find(field);
        ImGuiWindow* pane = windowNamed(detail ? "##DetManagePane" : "##InspOverviewScroll");
        if (!item || !pane) return false;
        ImGui::SetScrollY(pane, pane->Scroll.y + item->min.y - pane->InnerClipRect.Min.y - 8);
        ui().frames(2);
        if (!ui().click(field)) return false;
        ui().pressKey(ImGuiKey_End);
        ui().typeText(text);
        return true;
    }
    // A poster of the grid, or the detail page's way to another entry: a
    // recent row of the sidebar.
    bool clickEntry(const std::string& id) {
        if (detail) {
            const auto rows = itemsLabelled(ui(), "##mrec");
            if (rows.empty()) return false;
            ui().clickAt(rows.front()->center());  // the most recent: Lamp
            return true;
        }
        const auto cards = itemsLabelled(ui(), "##card");
        for (size_t i = 0; i < app().visibleGameIndices.size() && i < cards.size(); ++i) {
            if (app().games[size_t(app().visibleGameIndices[i])].id != id) continue;
            ui().clickAt(cards[i]->center());
            return true;
        }
        return false;
    }
    // One frame with a pad press to the right.
    void padRight() {
        attachFakePad(app());
        QuillonApp* a = &app();
        HeadlessUi* u = &ui();
        ui().setBeforeFrame([a, u] {
            a->tick(u->now());
            a->padInputAccepted = true;
            a->padFrame.navX = 1;
        });
        ui().frame();
        driveApp(ui(), app());
        ui().frames(2);
    }
};

struct Way {
    const char* name;
    std::function<bool(EditScreen&)> apply;
    // Whether it takes the selection off Alpha on the Info panel and on the
    // detail page. The detail page stays on its entry while the grid behind
    // it is searched or filtered; while a text field takes keys the pad does
    // not navigate. Where the selection stays the next key lands in the field.
    bool movesOnInfoPanel, movesOnDetailPage;
};

const Way kWays[] = {
    {"search", [](EditScreen& s) { s.app().searchBuffer = "m"; s.ui().frames(2); return true; }, true, false},
    {"filter", [](EditScreen& s) { s.app().libraryFilter = int32_t(LibraryFilter::Favorites); s.ui().frames(2); return true; },
     true, false},
    {"pad press", [](EditScreen& s) { s.padRight(); return true; }, false, false},
    {"card click", [](EditScreen& s) { return s.clickEntry("lamp"); }, true, true},
    {"rescan removing the entry",
     [](EditScreen& s) {
         s.app().pendingRemoveFolder = "C:\\Elsewhere";
         s.ui().frames(3);
         return s.app().findGameById("alpha") == nullptr;
     },
     true, true},
};

TEST(EntryEdits, TitleEditThatLeavesTheSearchStaysOnItsEntry) {
    EditScreen s(false);
    s.app().searchBuffer = "l";
    s.ui().frames(2);
    ASSERT_EQ(s.app().selectedGameId, "alpha");
    ASSERT_TRUE(s.ui().click("##EditTitle"));
    s.ui().pressKey(ImGuiKey_End);
    for (int i = 0; i < 4; ++i) s.ui().pressKey(ImGuiKey_Backspace);
    s.ui().frames(2);
    EXPECT_EQ(s.app().selectedGameId, "lamp");  // "A" left the list
    s.ui().typeText("Z");
    s.ui().frames(2);
    const std::vector<GameEntry> saved = savedGames(s.v.f);
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0].title, "A");
    EXPECT_EQ(saved[1].title, "Lamp");
    EXPECT_EQ(saved[2].title, "Zebra");
    EXPECT_EQ(s.app().findGameById("lamp")->title, "Lamp");
}

TEST(EntryEdits, EveryFieldWritesOnlyToItsEntry) {
    for (bool detail : {false, true}) {
        for (const Field& field : kFields) {
            for (const Way& way : kWays) {
                SCOPED_TRACE(std::string(detail ? "detail page " : "Info panel ") + field.id + " / " + way.name);
                EditScreen s(detail);
                if (std::string(way.name).rfind("rescan", 0) == 0) {
                    // Alpha lies in an added folder that the rescan drops.
                    s.app().config.customGamesDirs.push_back("C:\\Elsewhere");
                    s.app().findGameById("alpha")->hostInstallDir = "C:\\Elsewhere\\Alpha";
                }
                ASSERT_TRUE(s.typeInto(field.id, "X"));
                ASSERT_TRUE(way.apply(s));
                const bool moved = s.app().selectedGameId != "alpha";
                ASSERT_EQ(moved, detail ? way.movesOnDetailPage : way.movesOnInfoPanel)
                    << "selection now on '" << s.app().selectedGameId << "'";
                s.ui().typeText("Y");
                s.ui().frames(2);

                const std::vector<GameEntry> saved = savedGames(s.v.f);
                for (const GameEntry& before : s.start) {
                    const GameEntry* now = nullptr;
                    for (const GameEntry& e : saved)
                        if (e.id == before.id) now = &e;
                    if (!now) {
                        EXPECT_EQ(before.id, "alpha");  // only the rescan drops an entry, and only Alpha
                        continue;
                    }
                    for (const Field& f : kFields) {
                        std::string want = before.*f.member;
                        if (before.id == "alpha" && f.member == field.member) want += moved ? "X" : "XY";
                        EXPECT_EQ(now->*f.member, want) << before.id << " " << f.id;
                    }
                }
            }
        }
    }
}

// A lookup's result for Alpha, queued on a stopped metadata worker so that
// only the result the test hands in comes back.
MetadataResult lookupOfAlpha(EditScreen& s) {
    s.app().metadata.stop();
    s.app().queueMetadataForGame(*s.app().findGameById("alpha"), true, "");
    MetadataResult r;
    r.gameId = "alpha";
    r.tag = s.app().nextMetadataTag;
    r.success = true;
    r.genre = "Looked Up";
    r.developer = "Studio";
    r.metadataSource = "Steam Store";
    return r;
}

TEST(EntryEdits, ALookupResultAndTheUsersTypingNeverUndoEachOther) {
    for (bool detail : {false, true}) {
        SCOPED_TRACE(detail ? "detail page" : "Info panel");
        {
            // Typed while the lookup ran: the typed genre stays, the rest applies.
            EditScreen s(detail);
            const MetadataResult r = lookupOfAlpha(s);
            ASSERT_TRUE(s.typeInto("##EditGenre", "X"));
            s.app().applyMetadataResults({r});
            s.ui().typeText("Y");
            s.ui().frames(2);
            const GameEntry& alpha = *s.app().findGameById("alpha");
            EXPECT_EQ(alpha.genre, "Genre 1XY");
            EXPECT_EQ(alpha.developer, "Studio");
            EXPECT_TRUE(alpha.metadataFetched);
        }
        {
            // The field is active but untouched when the result lands: the
            // result stands, the field's own copy of the old text is not written.
            EditScreen s(detail);
            const MetadataResult r = lookupOfAlpha(s);
            ASSERT_TRUE(s.typeInto("##EditGenre", ""));
            s.app().applyMetadataResults({r});
            s.ui().frames(2);
            s.ui().typeText("Y");
            s.ui().frames(2);
            EXPECT_EQ(s.app().findGameById("alpha")->genre, "Looked Up");
            const std::vector<GameEntry> saved = savedGames(s.v.f);
            ASSERT_EQ(saved.size(), 3u);
            EXPECT_EQ(saved[0].genre, "Looked Up");
            EXPECT_EQ(saved[0].developer, "Studio");
        }
    }
}

TEST(EntryEdits, OutsideTextIsShownWhole) {
    // Each case: what the entry or the library holds, where it shows, the text seen.
    struct Case {
        const char* name;
        std::function<void(QuillonApp&, GameEntry&)> set;
        bool detail;
        int32_t tab;
        std::string shown;
    };
    const Case cases[] = {
        {"executable preview",
         [](QuillonApp&, GameEntry& e) { e.exeRel = "bin/a##b.exe"; e.candidateExes = {e.exeRel}; },
         false, 0, "bin/a##b.exe"},
        {"ProtonDB chip", [](QuillonApp&, GameEntry& e) { e.protonDbTier = "gold##x"; }, true,
         int32_t(DetailTab::Overview), "ProtonDB: GOLD##X"},
        {"collection ending in #, Info panel", [](QuillonApp& a, GameEntry&) { a.config.collections = {"C#"}; },
         false, 0, "C#"},
        {"collection ending in #, detail page", [](QuillonApp& a, GameEntry&) { a.config.collections = {"C#"}; },
         true, int32_t(DetailTab::Overview), "C#"},
        {"pad binding preview", [](QuillonApp&, GameEntry& e) { e.controllerProfile = "custom"; e.padBindings[0] = "key##x"; },
         true, int32_t(DetailTab::Controller), "key##x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditScreen s(c.detail);
        c.set(s.app(), *s.app().findGameById("alpha"));
        s.app().detailTab = c.tab;
        s.ui().frames(2);
        EXPECT_TRUE(s.ui().hasText(c.shown));
    }

    // A row of the executable list, and a collection ticked by its text.
    EditScreen s(false);
    GameEntry& alpha = *s.app().findGameById("alpha");
    alpha.exeRel = "game.exe";
    alpha.candidateExes = {"game.exe", "C#"};
    s.app().config.collections = {"a##b"};
    s.ui().frames(2);
    const UiItem* combo = itemWithId(s.ui(), idOf(entryScope(windowNamed("##InspOverviewScroll")->ID, "alpha"), "##ExeSelect"));
    ASSERT_NE(combo, nullptr);
    s.ui().clickAt(combo->center());
    s.ui().frame();
    EXPECT_TRUE(s.ui().hasText("C#"));
    const auto rows = itemsLabelled(s.ui(), "##exe");
    ASSERT_EQ(rows.size(), 2u);
    s.ui().clickAt(rows[1]->center());
    EXPECT_EQ(savedGames(s.v.f)[0].exeRel, "C#");
    s.ui().frames(2);
    EXPECT_TRUE(s.ui().hasText("a##b"));
}

TEST(EntryEdits, SliderValuesTypedOutsideTheirRangeAreClamped) {
    struct Case {
        int32_t tab;
        const char* slider;
        const char* typed;
        std::function<float(const GameEntry&)> value;
        float want;
    };
    auto sharpness = [](const GameEntry& e) { return float(e.fsrSharpness); };
    auto speed = [](const GameEntry& e) { return e.padMouseSensitivity; };
    const Case cases[] = {
        {int32_t(DetailTab::Upscaling), "##FsrSharpSlider", "99", sharpness, 5.0f},
        {int32_t(DetailTab::Upscaling), "##FsrSharpSlider", "-3", sharpness, 0.0f},
        {int32_t(DetailTab::Controller), "##PadSens", "99", speed, 3.5f},
        {int32_t(DetailTab::Controller), "##PadSens", "0", speed, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.slider) + " " + c.typed);
        EditScreen s(true);
        GameEntry& alpha = *s.app().findGameById("alpha");
        alpha.upscalerMode = "fsr";
        alpha.controllerProfile = "custom";
        s.app().detailTab = c.tab;
        s.ui().frames(2);
        const UiItem* slider = s.ui().find(c.slider);
        ASSERT_NE(slider, nullptr);
        // Ctrl+click turns the slider into a text field.
        ImGuiIO& io = ImGui::GetIO();
        io.AddKeyEvent(ImGuiMod_Ctrl, true);
        s.ui().clickAt(slider->center());
        io.AddKeyEvent(ImGuiMod_Ctrl, false);
        s.ui().frame();
        io.AddKeyEvent(ImGuiMod_Ctrl, true);  // nothing but the typed text stays
        s.ui().pressKey(ImGuiKey_A);
        io.AddKeyEvent(ImGuiMod_Ctrl, false);
        s.ui().typeText(c.typed);
        s.ui().pressKey(ImGuiKey_Enter);
        s.ui().frames(2);
        EXPECT_EQ(c.value(*s.app().findGameById("alpha")), c.want);
        EXPECT_EQ(c.value(savedGames(s.v.f)[0]), c.want);
    }
}

}  // namespace
}  // namespace ql::test
