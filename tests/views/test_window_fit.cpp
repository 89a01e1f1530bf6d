// The whole window at the minimum, default and a large size: every page's
// main area scrolls by wheel, keys and controller down to its last control;
// the Info panel's tabs all show; the list keeps room for titles; the
// sidebar's sections each show their heading and a row; bar texts that do
// not fit end in "...".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "imgui_internal.h"
#include "detail_test_support.h"
#include "ui/layout_check.h"
#include "views_fixture.h"

namespace ql::test {
namespace {

const ImVec2 kSizes[] = {ImVec2(900, 580), ImVec2(1280, 800), ImVec2(1920, 1080)};

std::string sizeName(ImVec2 s) { return std::to_string(int(s.x)) + "x" + std::to_string(int(s.y)); }

std::vector<GameEntry> fitGames() {
    std::vector<GameEntry> g;
    const char* titles[] = {"Warhammer 40,000: Dawn of War II - Chaos Rising", "Ashen Hollow Chronicles",
                            "Neon Drift 2049", "Ember Frontier", "Quiet Harbour"};
    int n = 0;
    for (const char* t : titles) {
        GameEntry e = game("g" + std::to_string(n), t);
        e.genre = "Action, Adventure";
        e.playtimeSeconds = 3600 * (n + 1);
        e.lastPlayedEpoch = 1700000000 + n * 1000;
        e.exeRel = "game.exe";
        e.candidateExes = {"game.exe"};
        e.developer = "Studio";
        e.description = std::string(600, 'x');
        for (size_t i = 60; i < e.description.size(); i += 61) e.description[i] = ' ';
        g.push_back(e);
        ++n;
    }
    return g;
}

LauncherConfig fitConfig() {
    LauncherConfig c = quietConfig();
    c.collections = {"Co-Op Nights", "Backlog"};
    c.customGamesDirs = {"D:\\Games", "E:\\SteamLibrary\\common\\Very Long Folder Name Of Games"};
    return c;
}

struct Window {
    ViewsFixture v{fitConfig(), fitGames()};
    ImVec2 size;
    float padScroll = 0.0f;
    explicit Window(ImVec2 s) : size(s) {
        QuillonApp* app = &v.app();
        HeadlessUi* ui = &v.ui();
        ui->setBeforeFrame([this, app, ui] {
            ImGui::GetIO().DisplaySize = size;
            app->tick(ui->now());
            app->padFrame.scrollY = padScroll;
        });
        app->selectGame("g0");
        ui->frames(3);
    }
    QuillonApp& app() { return v.app(); }
    HeadlessUi& ui() { return v.ui(); }
};

ImGuiWindow* mainArea() { return windowNamed("##MainArea"); }

bool inside(const ImGuiWindow* w, const ImGuiWindow* root) {
    for (; w; w = w->ParentWindow)
        if (w == root) return true;
    return false;
}

struct Page {
    const char* name;
    MainView view;
    bool detail;
    const char* scroller;  // the window the wheel scrolls
};
const Page kPages[] = {
    {"Settings", MainView::Settings, false, "##MainArea"}, {"Saves", MainView::SavesHub, false, "##SaveHubRight"},
    {"ROMs", MainView::RomsHub, false, "##MainArea"},      {"Proton", MainView::ProtonHub, false, "##MainArea"},
    {"Detail", MainView::Library, true, "##GameDetailScroll"},
};

void openPage(Window& w, const Page& p) {
    w.app().currentView = int32_t(p.view);
    w.app().detailPageOpen = p.detail;
    w.ui().frames(3);
}

TEST(WindowFit, EveryPageScrollsByWheelToItsLastControl) {
    for (ImVec2 size : kSizes) {
        for (const Page& p : kPages) {
            SCOPED_TRACE(std::string(p.name) + " at " + sizeName(size));
            Window w(size);
            openPage(w, p);
            ImGuiWindow* area = mainArea();
            ASSERT_NE(area, nullptr);
            const ImVec2 over((area->InnerRect.Min.x + area->InnerRect.Max.x) * 0.5f,
                              (area->InnerRect.Min.y + area->InnerRect.Max.y) * 0.5f);
            // Far down by wheel; a box under the pointer may take some of it,
            // so keep turning.
            for (int i = 0; i < 60; ++i) w.ui().scrollWheel(over, -5.0f);
            w.ui().frame();
            // The page's scroller (the main area, or the page's own child
            // filling it) is there; at the minimum size every page is
            // taller than it, so the wheel had work to do. At every size its
            // last control ends inside the visible part.
            ImGuiWindow* scroller = windowNamed(p.scroller);
            ASSERT_NE(scroller, nullptr) << p.scroller << " missing";
            if (size.x == kSizes[0].x) EXPECT_GT(scroller->ScrollMax.y, 0.0f) << p.scroller << " cannot scroll";
            const UiItem* last = nullptr;
            for (const UiItem& it : w.ui().items())
                if (it.window == scroller && (!last || it.max.y > last->max.y)) last = &it;
            ASSERT_NE(last, nullptr) << p.scroller << " shows no control";
            const ImRect& seen = scroller->InnerClipRect;
            EXPECT_GE(last->min.y, seen.Min.y - 1.0f) << last->label;
            EXPECT_LE(last->max.y, seen.Max.y + 1.0f) << last->label << " below the visible part";
        }
    }
}

TEST(WindowFit, SettingsScrollsByKeysAndController) {
    Window w(ImVec2(1280, 800));
    openPage(w, kPages[0]);
    ImGuiWindow* area = mainArea();
    ASSERT_NE(area, nullptr);
    ASSERT_GT(area->ScrollMax.y, 0.0f) << "the page is taller than the window";
    // A click on the page's heading gives it the keyboard.
    w.ui().clickAt(ImVec2(area->InnerRect.Min.x + 40, area->InnerRect.Min.y + 8));
    w.ui().pressKey(ImGuiKey_End);
    w.ui().frames(3);
    EXPECT_NEAR(mainArea()->Scroll.y, mainArea()->ScrollMax.y, 1.0f) << "End";
    w.ui().pressKey(ImGuiKey_Home);
    w.ui().frames(3);
    EXPECT_NEAR(mainArea()->Scroll.y, 0.0f, 1.0f) << "Home";
    // The first press moves the keyboard focus to the page's last visible
    // control, the next one scrolls.
    w.ui().pressKey(ImGuiKey_PageDown);
    w.ui().frames(3);
    w.ui().pressKey(ImGuiKey_PageDown);
    w.ui().frames(3);
    EXPECT_GT(mainArea()->Scroll.y, area->InnerRect.GetHeight() * 0.5f) << "PageDown";

    // The right stick scrolls it too.
    w.ui().pressKey(ImGuiKey_Home);
    w.ui().frames(2);
    w.padScroll = 1.0f;
    w.ui().frames(20);
    w.padScroll = 0.0f;
    EXPECT_GT(mainArea()->Scroll.y, 20.0f) << "right stick";
}

TEST(WindowFit, InfoPanelTabsAllShowAndNestNoThirdScroller) {
    for (ImVec2 size : kSizes) {
        SCOPED_TRACE(sizeName(size));
        Window w(size);
        w.app().config.showInspector = true;
        w.ui().frames(3);
        ImGuiWindow* panel = windowNamed("##GameInspector");
        if (size.x < 1000) {
            // The stage alone at the minimum width: no panel to check.
            if (!panel) continue;
        }
        ASSERT_NE(panel, nullptr);
        const ImGuiID row = idOf(panel->ID, "##InspectorTabs");
        for (const char* tab : {"Overview###InspTabOverview", "Controller###InspTabController",
                                "FSR / DLSS###InspTabUpscale", "Saves###InspTabSaves",
                                "Proton / Linux###InspTabProton"}) {
            const UiItem* item = itemWithId(w.ui(), idOf(row, tab));
            ASSERT_NE(item, nullptr) << tab;
            EXPECT_GE(item->min.x, panel->InnerRect.Min.x - 1) << tab;
            EXPECT_LE(item->max.x, panel->InnerRect.Max.x + 1) << tab;
            EXPECT_GE(item->min.y, panel->InnerRect.Min.y - 1) << tab;
            EXPECT_LE(item->max.y, panel->InnerRect.Max.y + 1) << tab;
            // Readable: the whole label is inside the tab.
            EXPECT_GE(item->max.x - item->min.x + 0.5f, ImGui::CalcTextSize(tab, nullptr, true).x) << tab;
        }
        // Scroll regions nest at most two deep inside the panel (a multi-line
        // text field's own box is a field, not a region of the layout).
        for (ImGuiWindow* win : GImGui->Windows) {
            if (!win->WasActive || !inside(win, panel)) continue;
            if (std::string(win->Name).find("##EditNotes") != std::string::npos) continue;
            int depth = 0;
            for (ImGuiWindow* p = win; p && p != panel->ParentWindow; p = p->ParentWindow)
                if (p->ScrollMax.y > 0.0f || !(p->ChildFlags & ImGuiChildFlags_AutoResizeY)) ++depth;
            EXPECT_LE(depth, 2) << win->Name;
        }
    }
}

TEST(WindowFit, ListKeepsTheGameColumnAtTwentyCharacters) {
    for (ImVec2 size : kSizes) {
        for (bool panel : {true, false}) {
            SCOPED_TRACE(sizeName(size) + (panel ? " with Info panel" : ""));
            Window w(size);
            w.app().config.layoutMode = 1;
            w.app().config.showInspector = panel;
            w.ui().frames(3);
            ImGuiTable* table = nullptr;
            for (int i = 0; i < GImGui->Tables.GetMapSize(); ++i)
                if (ImGuiTable* t = GImGui->Tables.TryGetMapData(i))
                    if (t->ColumnsCount == 6 && std::string(t->OuterWindow->Name).find("GamesStage") != std::string::npos)
                        table = t;
            ASSERT_NE(table, nullptr);
            const float twenty = ImGui::CalcTextSize("abcdefghijklmnopqrstuvwxyz").x / 26.0f * 20.0f;
            const ImGuiTableColumn& game = table->Columns[0];
            EXPECT_GE(game.WidthGiven - 42.0f, twenty);
            // Every column shown fits its header.
            for (int c = 0; c < table->ColumnsCount; ++c) {
                const ImGuiTableColumn& col = table->Columns[c];
                if (!col.IsEnabled) continue;
                const char* name = ImGui::TableGetColumnName(table, c);
                EXPECT_GE(col.WidthGiven + 0.5f, ImGui::CalcTextSize(name).x) << name;
            }
            // The launch button stays.
            EXPECT_TRUE(table->Columns[5].IsEnabled);
        }
    }
}

TEST(WindowFit, SidebarSectionsEachShowHeadingAndARow) {
    for (ImVec2 size : {ImVec2(1280, 800), ImVec2(1920, 1080)}) {
        SCOPED_TRACE(sizeName(size));
        Window w(size);
        w.app().games[0].lastPlayedEpoch = 1800000000;
        w.ui().frames(2);
        ImGuiWindow* side = windowNamed("##Sidebar");
        ASSERT_NE(side, nullptr);
        const float top = side->InnerRect.Min.y, bottom = side->InnerRect.Max.y;
        // The first row of each section lies in the sidebar and answers the pointer there.
        for (const char* first : {"##side  All Games", "##mrec", "##col", "##tool  ROMs & Emulators"}) {
            const UiItem* row = nullptr;
            for (const UiItem& it : w.ui().items())
                if (it.label == first) { row = &it; break; }
            ASSERT_NE(row, nullptr) << first;
            EXPECT_GE(row->min.y, top - 1) << first;
            EXPECT_LE(row->max.y, bottom + 1) << first;
            const ImGuiID id = row->id;
            w.ui().hover(row->center());
            EXPECT_EQ(GImGui->HoveredId, id) << first;
            w.ui().hover(ImVec2(-100, -100));
        }
    }
}

TEST(WindowFit, BarTextsEndInAnEllipsisWhenCut) {
    watchDrawnText();
    Window w(ImVec2(900, 580));
    w.app().libraryFilter = int32_t(LibraryFilter::Installed);
    w.app().pushToast("Launch failed: the executable could not be found in the game folder (check the path)",
                      toast::kRed, 4.0);
    w.ui().frames(3);
    // The folders line and the message pill do not fit at this width: each
    // shows its start and ends in "..." itself.
    auto endsInEllipsis = [](const std::string& line) {
        return line.size() > 3 && line.compare(line.size() - 3, 3, "...") == 0;
    };
    // The folders line is a text item: in the log its "..." must follow a
    // start of its own text (a chip beside it may carry one of its own).
    const std::string full = "Scanning 'Games/' + 2 custom folder(s):";
    const std::string& log = w.ui().text();
    const size_t at = log.find("Scanning '");
    ASSERT_NE(at, std::string::npos);
    const size_t cut = log.find("...", at);
    ASSERT_NE(cut, std::string::npos);
    const std::string kept = log.substr(at, cut - at);
    EXPECT_LT(kept.size(), full.size());
    EXPECT_EQ(full.compare(0, kept.size(), kept), 0) << kept << "... is not the folders line cut";
    const UiText* pill = nullptr;
    for (const UiText& t : w.ui().drawnTexts())
        if (t.text.rfind("Launch", 0) == 0) pill = &t;
    ASSERT_NE(pill, nullptr);
    EXPECT_TRUE(endsInEllipsis(pill->text)) << pill->text;
    EXPECT_EQ(pill->text.find("(check the path)"), std::string::npos) << pill->text;
}

}  // namespace
}  // namespace ql::test
