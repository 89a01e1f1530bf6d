// The detail page on each section, its "..." menu, the page at 760 px of
// body width, the Info panel, the Controller tab with and without a pad and
// the FSR / DLSS tab.
#include <SDL.h>

#include <algorithm>
#include <functional>
#include <string>

#include "app/app.h"
#include "imgui_internal.h"
#include "screen_states.h"
#include "support/temp_dir.h"
#include "views/library_rules.h"

namespace ql::screens {
namespace {

// A controller entry standing in for a connected pad (no SDL device).
void fakePad(QuillonApp& app) {
    ConnectedController pad;
    pad.instanceId = 901;
    pad.name = "Xbox Wireless Controller";
    pad.family = ControllerFamily::Xbox;
    pad.familyLabel = "Xbox";
    app.gamepad.controllers.push_back(pad);
    app.gamepad.activeInstanceId = 901;
}

// "Parent/##Child_1234" -> "##Child_1234".
std::string lastNameSegment(const char* name) {
    const std::string n = name;
    const size_t slash = n.rfind('/');
    return slash == std::string::npos ? n : n.substr(slash + 1);
}

// Scrolls the window whose own name starts with `part` to `y` (a negative y: to its end).
std::function<void(QuillonApp&, int)> scrollWindow(const char* part, float y) {
    return [part, y](QuillonApp&, int frame) {
        if (frame < 2) return;
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (w->WasActive && lastNameSegment(w->Name).rfind(part, 0) == 0)
                ImGui::SetScrollY(w, y < 0 ? w->ScrollMax.y : std::min(y, w->ScrollMax.y));
    };
}
// Both scrolls each frame.
std::function<void(QuillonApp&, int)> both(std::function<void(QuillonApp&, int)> a,
                                           std::function<void(QuillonApp&, int)> b) {
    return [a, b](QuillonApp& app, int frame) {
        a(app, frame);
        b(app, frame);
    };
}
// The detail page scrolled so its section tabs head it, the body below.
const auto kShowSection = showItemAtTop("##DetTab0", "##GameDetailScroll");
// The Info panel scrolled to its end, the tab body in view.
const auto kShowInspectorTab = scrollWindow("##GameInspector", -1);

// The window's width, before the state's first frame.
float windowWidth(QuillonApp& app) {
    int w = 0, h = 0;
    if (app.window) SDL_GetWindowSize(app.window, &w, &h);
    return app.window ? float(w) : ImGui::GetIO().DisplaySize.x;
}

// The Info panel on `tab`; on a window too narrow for the panel beside the
// Explorer, without the Explorer, so the panel shows at every size.
void showInspectorTab(QuillonApp& app, const char* id, InspectorTab tab) {
    if (inspectorPanelWidth(libraryPaneWidth(windowWidth(app), true), true, true) <= 0.0f) app.config.showSidebar = false;
    app.currentView = int32_t(MainView::Library);
    app.libraryFilter = int32_t(LibraryFilter::All);
    app.detailPageOpen = false;
    app.config.showInspector = true;
    app.selectGame(id);
    app.inspectorTab = int32_t(tab);
    app.inspectorTabRequest = true;
}

void openDetail(QuillonApp& app, const char* id, DetailTab tab) {
    app.selectGame(id);
    app.currentView = int32_t(MainView::Library);
    app.libraryFilter = int32_t(LibraryFilter::All);
    app.detailPageOpen = true;
    app.detailTab = int32_t(tab);
    app.detailFocusZone = int32_t(DetailFocusZone::Header);
    app.detailHeaderAction = int32_t(DetailHeaderAction::Play);
    if (GameEntry* e = app.findGameById(id)) {
        e->notes = "Beat the second boss with the frost build; try the co-op raid next weekend.";
        e->protonDbTier = "gold";
        e->publisher = "Emberlight Publishing";
    }
    if (tab == DetailTab::Upscaling) app.refreshUpscalerCache(true);
    if (tab == DetailTab::Saves) app.refreshSaveCache();
}

// Upscaler files in Ember Frontier's folder and one stored pack.
void withUpscalerFiles(QuillonApp& app) {
    const std::string root = fixtureRoot();
    test::writeFile(root + "\\Games\\Ember Frontier\\nvngx_dlss.dll", std::string(2048, 'd'));
    test::writeFile(root + "\\Games\\Ember Frontier\\bin\\amd_fidelityfx_dx12.dll", std::string(2048, 'f'));
    test::writeFile(root + "\\Games\\Ember Frontier\\bin\\libxess.dll", std::string(2048, 'x'));
    test::writeFile(root + "\\Upscalers\\DLSS\\DLSS 3.7.10\\nvngx_dlss.dll", std::string(2048, 'n'));
    if (GameEntry* e = app.findGameById("ember_frontier")) {
        e->upscalerEnabled = true;
        e->upscalerMode = "fsr";
        e->customUpscalerPack = "DLSS/DLSS 3.7.10";
    }
}

Register detailOverview("detail_overview",
                        [](QuillonApp& app) { openDetail(app, "steam_1091500", DetailTab::Overview); });
Register detailOverviewCards(
    "detail_overview_cards", [](QuillonApp& app) { openDetail(app, "steam_1091500", DetailTab::Overview); }, 8,
    kShowSection);
Register detailController(
    "detail_controller",
    [](QuillonApp& app) {
        openDetail(app, "ember_frontier", DetailTab::Controller);
        if (GameEntry* e = app.findGameById("ember_frontier")) applyControllerPreset(*e, "wasd_mouse");
    },
    8, kShowSection);
Register detailFsr(
    "detail_fsr",
    [](QuillonApp& app) {
        withUpscalerFiles(app);
        openDetail(app, "ember_frontier", DetailTab::Upscaling);
    },
    8, kShowSection);
Register detailFsrFiles(
    "detail_fsr_files",
    [](QuillonApp& app) {
        withUpscalerFiles(app);
        openDetail(app, "ember_frontier", DetailTab::Upscaling);
    },
    8, both(scrollWindow("##GameDetailScroll", -1), scrollWindow("##DetUpscalerPane", -1)));
Register detailSaves(
    "detail_saves", [](QuillonApp& app) { openDetail(app, "ember_frontier", DetailTab::Saves); }, 8, kShowSection);
Register detailProton(
    "detail_proton", [](QuillonApp& app) { openDetail(app, "ember_frontier", DetailTab::Proton); }, 8, kShowSection);
Register detailManage(
    "detail_manage", [](QuillonApp& app) { openDetail(app, "ember_frontier", DetailTab::Manage); }, 8, kShowSection);
Register detailMoreMenu("detail_more_menu", [](QuillonApp& app) {
    openDetail(app, "steam_620", DetailTab::Overview);
    app.moreMenuOpenRequest = true;
});
// A window narrow enough that the Overview cards stack (body width 760 px or less).
Register detailStacked(
    "detail_stacked_760",
    [](QuillonApp& app) {
        SDL_SetWindowSize(app.window, 1000, 800);
        openDetail(app, "hollow_lantern", DetailTab::Overview);
    },
    8, kShowSection);

// A long title on a narrow page: the header wraps, the tabs stay below it.
void longTitleDetail(QuillonApp& app, int w, int h) {
    SDL_SetWindowSize(app.window, w, h);
    openDetail(app, "steam_1091500", DetailTab::Overview);
    if (GameEntry* e = app.findGameById("steam_1091500")) {
        e->title = "Warhammer 40,000: Dawn of War II - Chaos Rising";
        e->metacriticScore = 84;
    }
}
Register detailMinSize("detail_min_size_900x580", [](QuillonApp& app) { longTitleDetail(app, 900, 580); });
Register detailLongTitle("detail_long_title_1024", [](QuillonApp& app) { longTitleDetail(app, 1024, 700); });

// The page at the window's minimum size.
Register detailAtMinimum("detail_overview_minimum", [](QuillonApp& app) {
    SDL_SetWindowSize(app.window, 900, 580);
    openDetail(app, "steam_1091500", DetailTab::Overview);
});

Register infoPanelSaves(
    "info_panel_saves",
    [](QuillonApp& app) {
        test::writeFile(fixtureRoot() + "\\Saves\\ember_frontier\\slot1.sav", std::string(4096, 's'));
        showInspectorTab(app, "ember_frontier", InspectorTab::Saves);
        app.refreshSaveCache();
    },
    8, kShowInspectorTab);
Register infoPanelProton(
    "info_panel_proton", [](QuillonApp& app) { showInspectorTab(app, "ember_frontier", InspectorTab::Proton); }, 8,
    kShowInspectorTab);

Register infoPanel("info_panel", [](QuillonApp& app) {
    showInspectorTab(app, "steam_1245620", InspectorTab::Overview);
});
Register infoPanelBody(
    "info_panel_overview_body", [](QuillonApp& app) { showInspectorTab(app, "ember_frontier", InspectorTab::Overview); },
    8, kShowInspectorTab);
// The Info panel scrolled so the item heads it.
std::function<void(QuillonApp&, int)> showAtTop(const char* label, float linesAbove = 0.0f) {
    return showItemAtTop(label, "##GameInspector", linesAbove);
}
void noPadMouseProfile(QuillonApp& app) {
    showInspectorTab(app, "ember_frontier", InspectorTab::Controller);
    if (GameEntry* e = app.findGameById("ember_frontier")) applyControllerPreset(*e, "mouse_strategy");
}
// The top of the tab, then its end with the last bindings.
Register controllerTabNoPad("controller_tab_no_pad", noPadMouseProfile, 12, showAtTop("Controller###InspTabController"));
Register controllerTabNoPadEnd("controller_tab_no_pad_end", noPadMouseProfile, 8, kShowInspectorTab);
void padOnArrowsProfile(QuillonApp& app) {
    fakePad(app);
    openDetail(app, "ember_frontier", DetailTab::Controller);
    if (GameEntry* e = app.findGameById("ember_frontier")) applyControllerPreset(*e, "arrows_retro");
    app.detailFocusZone = int32_t(DetailFocusZone::Tabs);
}
Register controllerTabPad("controller_tab_pad", padOnArrowsProfile, 8, kShowSection);
Register controllerRemapTable(
    "controller_tab_remap_table", padOnArrowsProfile, 8,
    both(scrollWindow("##GameDetailScroll", -1), scrollWindow("##DetControllerPane", -1)));
void upscalingTab(QuillonApp& app) {
    withUpscalerFiles(app);
    showInspectorTab(app, "ember_frontier", InspectorTab::Upscaling);
    app.refreshUpscalerCache(true);
    if (GameEntry* e = app.findGameById("ember_frontier")) e->fsrSharpness = 3;
}
// The top of the tab; its sharpening slider with its heading; its end.
Register fsrTab("fsr_tab", upscalingTab, 12, showAtTop("FSR / DLSS###InspTabUpscale"));
Register fsrTabSharpening("fsr_tab_sharpening", upscalingTab, 12, showAtTop("##FsrSharpSlider", 2.0f));
Register fsrTabEnd("fsr_tab_end", upscalingTab, 8, kShowInspectorTab);

}  // namespace
}  // namespace ql::screens
