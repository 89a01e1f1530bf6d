// The whole window at the minimum, default and a large size: every page's
// main area scrolls by wheel, keys and controller down to its last control;
// the Info panel's tabs all show; the list keeps room for titles; the
// sidebar is one list that keeps its active row in view; bar texts that do
// not fit end in "...".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/app.h"
#include "platform/host.h"
#include "imgui_internal.h"
#include "detail_test_support.h"
#include "ui/layout_check.h"
#include "views/view_widgets.h"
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

// The rows of the sidebar's one list, by label (collections by their id).
bool isSidebarRow(const std::string& label) {
    for (const char* p : {"##side", "##mrec", "##col", "##tool"})
        if (label.rfind(p, 0) == 0) return true;
    return false;
}

TEST(WindowFit, SidebarIsOneListThatKeepsTheActiveRowInView) {
    watchDrawnText();
    for (ImVec2 size : kSizes) {
        for (bool running : {false, true}) {
            SCOPED_TRACE(sizeName(size) + (running ? " with a game running" : ""));
            Window w(size);
            QuillonApp& app = w.app();
            app.config.collections = {"Co-Op Nights", "Backlog", "Currently Playing", "Finished", "Couch",
                                      "Retro", "A Collection Name Far Too Long For The Sidebar"};
            app.games[0].lastPlayedEpoch = 1800000000;
            w.ui().setBeforeFrame([&] {
                ImGui::GetIO().DisplaySize = size;
                app.tick(w.ui().now());
                // The frame tick ends a tracked process it cannot poll: keep it running.
                app.runningProcess.running = running;
                app.runningProcess.title = "Ember Frontier";
                app.runningProcess.startedEpoch = nowEpochSeconds() - 60;
            });
            w.ui().frames(3);
            ImGuiWindow* side = windowNamed("##Sidebar");
            ImGuiWindow* list = windowNamed("##SideNavScroll");
            ASSERT_NE(side, nullptr);
            ASSERT_NE(list, nullptr);
            // Every row lives in the one list, at its full height.
            int rows = 0;
            for (const UiItem& it : w.ui().items()) {
                if (!isSidebarRow(it.label)) continue;
                ++rows;
                EXPECT_EQ(it.window, list) << it.label;
                const float full = it.label == "##mrec" ? 24.0f : 31.0f;
                EXPECT_GE(it.max.y - it.min.y, full - 0.5f) << it.label;
            }
            EXPECT_GE(rows, 9 + 1 + 7 + 4);
            // No other region of the sidebar scrolls.
            for (ImGuiWindow* win : GImGui->Windows)
                if (win->WasActive && win != list && inside(win, side) && win != side)
                    EXPECT_LE(win->ScrollMax.y, 0.0f) << win->Name;
            EXPECT_LE(side->ScrollMax.y, 0.0f) << "the sidebar itself scrolls";
            // What is below the list starts below it and shows whole.
            const float listBottom = list->Rect().Max.y;
            if (running) {
                ImGuiWindow* banner = windowNamed("##RunningBanner");
                ASSERT_NE(banner, nullptr);
                EXPECT_GE(banner->Rect().Min.y, listBottom) << "the banner covers the list";
            }
            for (const char* button : {"Open Games Folder", "Rescan Library Now"}) {
                const UiItem* b = w.ui().find(button);
                ASSERT_NE(b, nullptr) << button;
                EXPECT_GE(b->min.y, listBottom) << button;
                EXPECT_LE(b->max.y, side->InnerRect.Max.y + 0.5f) << button;
            }
            // A row labelled too long for its room ends in "..." before its count.
            bool longRow = false;
            for (const UiText& t : w.ui().drawnTexts()) {
                if (t.window != list || t.text.rfind("  # A Collection", 0) != 0) continue;
                longRow = true;
                EXPECT_EQ(t.text.substr(t.text.size() - 3), "...") << t.text;
                EXPECT_LE(t.max.x, list->InnerRect.Max.x - 24.0f) << "over its count";
            }
            EXPECT_TRUE(longRow);

            // Each newly active filter or view is scrolled into the list's view.
            struct Step {
                const char* row;
                std::function<void()> activate;
            } steps[] = {
                {"##tool  Launcher Settings", [&] { app.currentView = int32_t(MainView::Settings); }},
                {"##side  All Games",
                 [&] {
                     app.currentView = int32_t(MainView::Library);
                     app.detailPageOpen = false;
                     app.libraryFilter = int32_t(LibraryFilter::All);
                 }},
                {"##col",
                 [&] {
                     app.libraryFilter = int32_t(LibraryFilter::Collection);
                     app.activeCollection = app.config.collections.back();
                 }},
                {"##side  Hidden Games", [&] { app.libraryFilter = int32_t(LibraryFilter::Hidden); }},
            };
            for (const Step& step : steps) {
                step.activate();
                w.ui().frames(3);
                list = windowNamed("##SideNavScroll");
                ASSERT_NE(list, nullptr);
                const UiItem* row = nullptr;
                for (const UiItem& it : w.ui().items())
                    if (it.label == step.row) row = &it;  // a collection: the last one, the active one
                ASSERT_NE(row, nullptr) << step.row;
                EXPECT_GE(row->min.y, list->InnerRect.Min.y - 0.5f) << step.row << " above the list's view";
                EXPECT_LE(row->max.y, list->InnerRect.Max.y + 0.5f) << step.row << " below the list's view";
            }
        }
    }
}

TEST(WindowFit, InfoPanelButtonSaysWhatItDoesAtEachWidth) {
    struct Case {
        ImVec2 size;
        bool sidebar;
    } cases[] = {{ImVec2(900, 580), true}, {ImVec2(900, 580), false}, {ImVec2(1000, 700), true},
                 {ImVec2(1280, 800), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(sizeName(c.size) + (c.sidebar ? " with the Explorer" : ""));
        Window w(c.size);
        w.app().config.showSidebar = c.sidebar;
        w.app().config.showInspector = true;
        w.ui().frames(3);
        const bool panel = windowNamed("##GameInspector") != nullptr;
        const UiItem* button = nullptr;
        for (const UiItem& it : w.ui().items())
            if (it.label.size() > 9 && it.label.compare(it.label.size() - 9, 9, "##InspTog") == 0) button = &it;
        ASSERT_NE(button, nullptr);
        // It reads as on only while the panel shows, and a click does what it reads.
        EXPECT_EQ(w.ui().hasText("Info Panel  >"), panel);
        EXPECT_EQ((button->itemFlags & ImGuiItemFlags_Disabled) == 0, panel);
        w.ui().clickAt(button->center());
        w.ui().frames(2);
        EXPECT_EQ(windowNamed("##GameInspector"), nullptr) << "shown after the click";
        EXPECT_EQ(w.app().config.showInspector, !panel);
    }
}

// A menu anchored to its button opens below it when it fits there, else
// above it, and stays inside the window sideways.
TEST(WindowFit, AnchoredMenusOpenWhereTheyFit) {
    struct Case {
        const char* what;
        ImVec2 button;  // its top-left corner, as a share of the window
        bool alignRight, wantAbove;
    } cases[] = {
        {"near the top", ImVec2(0.1f, 0.05f), false, false},
        {"near the bottom", ImVec2(0.1f, 0.85f), false, true},
        {"near the bottom, right-aligned", ImVec2(0.6f, 0.85f), true, true},
        {"right-aligned at the left edge", ImVec2(0.0f, 0.05f), true, false},
        {"left-aligned at the right edge", ImVec2(0.9f, 0.05f), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeadlessUi ui(ImVec2(400, 300));
        ImRect button;
        ui.setDraw([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("##Root", nullptr, ImGuiWindowFlags_NoDecoration);
            ImGui::SetCursorScreenPos(ImVec2(400 * c.button.x, 300 * c.button.y));
            ImGui::Button("More", ImVec2(40, 24));
            button = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            if (ImGui::GetFrameCount() == 1) ImGui::OpenPopup("##Menu");
            ui::anchorNextPopup(button.Min, button.Max, c.alignRight);
            if (ImGui::BeginPopup("##Menu")) {
                for (const char* item : {"Open Game Folder", "Set Custom Cover Art...", "Refresh Metadata", "Collections",
                                         "Hide Game"})
                    ImGui::Selectable(item);
                ImGui::EndPopup();
            }
            ImGui::End();
        });
        ui.frames(4);
        ImGuiWindow* menu = nullptr;
        for (ImGuiWindow* win : GImGui->Windows)
            if (win->WasActive && (win->Flags & ImGuiWindowFlags_Popup)) menu = win;
        ASSERT_NE(menu, nullptr);
        const ImRect r = menu->Rect();
        EXPECT_TRUE(ImRect(ImVec2(0, 0), ImVec2(400, 300)).Contains(r)) << r.Min.x << "," << r.Min.y << " - " << r.Max.x
                                                                        << "," << r.Max.y;
        if (c.wantAbove) EXPECT_LE(r.Max.y, button.Min.y) << "not above its button";
        else EXPECT_GE(r.Min.y, button.Max.y) << "not below its button";
        const ImRect item = ImRect(ImVec2(ui.find("Hide Game")->min), ImVec2(ui.find("Hide Game")->max));
        EXPECT_TRUE(r.Contains(item));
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
