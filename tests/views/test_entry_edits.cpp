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
    std::vector<GameEntry> g;
    for (const char* title : {"Alpha", "Lamp", "Zebra"}) {
        GameEntry e = game(asciiLower(title), title);
        e.genre = std::string(title) + " Genre";
        e.launchArgs = "-" + std::string(title);
        e.envVars = std::string(title) + "=1";
        e.notes = std::string(title) + " notes";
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
};

const Way kWays[] = {
    {"search", [](EditScreen& s) { s.app().searchBuffer = "m"; s.ui().frames(2); return true; }},
    {"filter", [](EditScreen& s) { s.app().libraryFilter = int32_t(LibraryFilter::Favorites); s.ui().frames(2); return true; }},
    {"pad press", [](EditScreen& s) { s.padRight(); return true; }},
    {"card click", [](EditScreen& s) { return s.clickEntry("lamp"); }},
    {"rescan removing the entry",
     [](EditScreen& s) {
         s.app().pendingRemoveFolder = "C:\\Elsewhere";
         s.ui().frames(3);
         return s.app().findGameById("alpha") == nullptr;
     }},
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

}  // namespace
}  // namespace ql::test
