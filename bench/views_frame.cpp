// Frame cost of every screen with 10,000 entries at 1280 x 800 (headless:
// tick, NewFrame, render, Render on the UI thread; nothing is uploaded): the
// poster grid, the compact list, a search being typed, a frame right after an
// edit that changes the order, the grid with the Info panel hidden (its own
// cost), each Info panel tab, the detail page's tabs, the ROMs, Save File
// Manager, Linux & Proton and Settings screens, and frames in which a key is
// typed into the Info panel's title field. One line per figure.

#define SDL_MAIN_HANDLED  // a console program with its own main
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "imgui_internal.h"
#include "bench_size.h"
#include "headless_app.h"
#include "library/layout.h"
#include "library/library_file.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"
#include "support/large_library.h"

namespace {

using Clock = std::chrono::steady_clock;

double frameMs(ql::QuillonApp& app, double& now) {
    const auto t0 = Clock::now();
    now += 1.0 / 60.0;
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    bench::drawFrame(app, now);
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Mean and worst of `frames` frames after a few to settle.
void measure(const char* name, ql::QuillonApp& app, double& now, int frames = bench::sized(120, 3)) {
    for (int i = 0; i < 5; ++i) frameMs(app, now);
    double sum = 0, worst = 0;
    for (int i = 0; i < frames; ++i) {
        const double ms = frameMs(app, now);
        sum += ms;
        worst = std::max(worst, ms);
    }
    std::printf("%-26s %6.2f ms mean, %6.2f ms worst for %zu entries (goal: under 4 ms mean, 8 ms worst)\n", name,
                sum / frames, worst, app.games.size());
}

// The child window whose name holds `part` (child names carry their parent's).
ImGuiWindow* findWindowNamed(const char* part) {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::strstr(w->Name, part)) return w;
    return nullptr;
}

// Frames in which one key is typed into the Info panel's title field, each
// with the edit it makes (the field saves on every change).
void measureTyping(ql::QuillonApp& app, double& now) {
    app.currentView = int32_t(ql::MainView::Library);
    app.detailPageOpen = false;
    app.inspectorTab = int32_t(ql::InspectorTab::Overview);
    app.inspectorTabRequest = true;
    for (int i = 0; i < 5; ++i) frameMs(app, now);
    ImGuiWindow* panel = findWindowNamed("##InspOverviewScroll");
    if (!panel) {
        std::printf("typing in the title field: the Info panel is not shown\n");
        return;
    }
    // The field sits in the tab's scroll region inside the entry's id scope
    // (EntryIdScope: the entry id's hash pushed as an int).
    const std::string& id = app.selectedGameId;
    const int entrySeed = int(ImHashData(id.data(), id.size(), 0));
    const ImGuiID entryScope = ImHashData(&entrySeed, sizeof entrySeed, panel->ID);
    ImGui::ActivateItemByID(ImHashStr("##EditTitle", 0, entryScope));
    ImGui::GetCurrentContext()->NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
    frameMs(app, now);
    frameMs(app, now);
    const ql::GameEntry* entry = app.findGameById(app.selectedGameId);
    const std::string before = entry ? entry->title : std::string();
    const int keys = 20;
    double sum = 0, worst = 0;
    for (int i = 0; i < keys; ++i) {
        ImGui::GetIO().AddInputCharacter('a' + i % 26);
        const double ms = frameMs(app, now);
        sum += ms;
        worst = std::max(worst, ms);
    }
    // Activation selects the whole title, so the keys replace it.
    std::string expected;
    for (int i = 0; i < keys; ++i) expected += char('a' + i % 26);
    entry = app.findGameById(app.selectedGameId);
    const bool typed = entry && entry->title != before &&
                       entry->title.size() >= expected.size() &&
                       entry->title.compare(entry->title.size() - expected.size(), expected.size(), expected) == 0;
    std::printf("%-26s %6.2f ms mean, %6.2f ms worst over %d keys%s (goal: under 4 ms mean, 8 ms worst)\n",
                "key typed in title field", sum / keys, worst, keys, typed ? "" : " [KEYS NOT TYPED]");
    ImGui::ClearActiveID();
}

}  // namespace

int main() {
    ql::LauncherConfig config;
    config.autoScanOnStartup = false;
    config.autoWatchGamesDir = false;
    config.collections = {"Backlog", "Co-Op"};
    const std::string root = bench::makeBenchRoot("lumaro_bench_views", config, ql::test::largeLibrary(bench::sized(10000, 300)));
    bench::createHeadlessImGui();
    auto app = bench::makeHeadlessApp();
    app->initAt(nullptr, true, root);
    app->libraryFilter = int32_t(ql::LibraryFilter::All);
    double now = 1.0;

    // The first frame sorts the library; the frames of the first seconds run
    // on a cold cache (the figures settle within about 20 s of frames).
    std::printf("%-26s %6.2f ms\n", "first frame", frameMs(*app, now));
    app->config.layoutMode = 0;
    measure("grid, first seconds", *app, now);
    for (int i = 0; i < bench::sized(1500, 5); ++i) frameMs(*app, now);
    measure("grid", *app, now);
    // The Info panel's share of the frame (it shows the selected entry).
    app->config.showInspector = false;
    measure("grid, no Info panel", *app, now);
    app->config.showInspector = true;
    app->config.layoutMode = 1;
    measure("list", *app, now);
    app->config.layoutMode = 0;
    app->config.sortMode = 2;
    measure("grid most played", *app, now);
    app->searchBuffer = "game 1";
    measure("grid with search", *app, now);
    app->searchBuffer.clear();

    // An edit that changes the order: the next frame sorts again.
    double editSum = 0, editWorst = 0;
    for (int i = 0; i < 20; ++i) {
        app->games[size_t(i * 97) % app->games.size()].playtimeSeconds += 100000;
        const double ms = frameMs(*app, now);
        editSum += ms;
        editWorst = std::max(editWorst, ms);
    }
    std::printf("%-26s %6.2f ms mean, %6.2f ms worst (one re-sort each) (goal: under 4 ms mean, 8 ms worst)\n",
                "frame after an edit", editSum / 20, editWorst);

    // The Info panel's tabs on the grid.
    const char* const inspectorTabs[] = {"Info panel Overview", "Info panel Controller", "Info panel FSR / DLSS",
                                         "Info panel Saves", "Info panel Proton"};
    for (int tab = 0; tab < 5; ++tab) {
        app->inspectorTab = tab;
        app->inspectorTabRequest = true;
        measure(inspectorTabs[tab], *app, now);
    }
    app->inspectorTab = 0;
    app->inspectorTabRequest = true;

    // The detail page of the selected entry, tab by tab.
    const char* const detailTabs[] = {"detail Overview", "detail Controller", "detail FSR / DLSS",
                                      "detail Saves", "detail Proton", "detail Manage"};
    app->detailPageOpen = true;
    for (int tab = 0; tab < 6; ++tab) {
        app->detailTab = tab;
        measure(detailTabs[tab], *app, now);
    }
    app->detailPageOpen = false;
    app->detailTab = 0;

    // The other screens.
    const std::pair<ql::MainView, const char*> screens[] = {{ql::MainView::RomsHub, "ROMs & Emulators"},
                                                            {ql::MainView::SavesHub, "Save File Manager"},
                                                            {ql::MainView::ProtonHub, "Linux & Proton"},
                                                            {ql::MainView::Settings, "Settings"}};
    for (const auto& [view, name] : screens) {
        app->currentView = int32_t(view);
        measure(name, *app, now);
    }
    app->currentView = int32_t(ql::MainView::Library);

    measureTyping(*app, now);

    // The controller file browser on a folder of 10,000 files: what opening
    // it costs the UI thread, how long the worker takes to list and sort,
    // and its frames.
    {
        const std::string folder = root + "\\BrowseMe";
        CreateDirectoryW(ql::utf8ToWide(folder).c_str(), nullptr);
        const int files = bench::sized(10000, 100);
        for (int i = 0; i < files; ++i) {
            const std::string name = folder + "\\Archive " + std::to_string((i * 7919) % files) + ".zip";
            if (HANDLE h = CreateFileW(ql::utf8ToWide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
                h != INVALID_HANDLE_VALUE)
                CloseHandle(h);
        }
        auto t0 = Clock::now();
        app->openPadBrowser(ql::QuillonApp::PadBrowserTarget::ImportArchive, "Pick an archive", false, ".zip", folder,
                            false);
        const double openMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        double worstWhileListing = 0;
        int framesWhileListing = 0;
        while (app->padBrowserListing) {
            worstWhileListing = std::max(worstWhileListing, frameMs(*app, now));
            ++framesWhileListing;
        }
        const double listedMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        std::printf("%-26s %6.2f ms on the UI thread (goal: under 16 ms)\n", "browser: open 10,000 files", openMs);
        std::printf("%-26s %6.2f ms worst over %d frames, rows after %.0f ms (goal: under 16 ms)\n",
                    "browser: frames listing", worstWhileListing, framesWhileListing, listedMs);
        measure("browser: 10,000 rows", *app, now);
        app->padBrowserCursor = files * 9 / 10;
        app->padBrowserScrollToCursor = true;
        measure("browser: cursor at 9,000", *app, now);
        app->padBrowserOpen = false;
        app->padBrowserCloseRequest = true;
        frameMs(*app, now);
    }

    app->shutdown();
    app.reset();
    ImGui::DestroyContext();
    ql::removeTreeNoFollow(root);
    return 0;
}
