// The library screens at 10,000 entries through headless frames with ImGui's
// assertions on (among them: no draw list past 16-bit indices): the grid, the
// list and every Info panel tab, at the top and scrolled far down. A view
// draws only what is in view, so a window's vertices stay about what a small
// library of the same kinds costs.
#include <gtest/gtest.h>

#include <map>

#include "app/app.h"
#include "imgui_internal.h"
#include "support/large_library.h"
#include "views_fixture.h"

namespace ql::test {
namespace {

struct View {
    const char* name;
    int32_t layoutMode;  // 0 grid, 1 list
    InspectorTab tab;
};
const View kViews[] = {
    {"grid", 0, InspectorTab::Overview},        {"list", 1, InspectorTab::Overview},
    {"Info panel Controller", 0, InspectorTab::Controller}, {"Info panel FSR / DLSS", 0, InspectorTab::Upscaling},
    {"Info panel Saves", 0, InspectorTab::Saves}, {"Info panel Proton", 0, InspectorTab::Proton},
};

// Vertices per window of the last frame (child windows keep their own list).
std::map<std::string, int> verticesPerWindow() {
    std::map<std::string, int> out;
    for (ImGuiWindow* w : GImGui->Windows) {
        if (!w->WasActive || !w->DrawList) continue;
        out[w->Name] = w->DrawList->VtxBuffer.Size;
        EXPECT_LT(w->DrawList->VtxBuffer.Size, 1 << 16) << w->Name;
    }
    return out;
}

// The views' frames on a library of `count`: the vertices of each window,
// per view and scroll place, the largest seen.
std::map<std::string, int> drawEveryView(int count) {
    LauncherConfig config = quietConfig();
    config.collections = {"Backlog", "Co-Op"};
    config.showInspector = true;
    ViewsFixture v(config, largeLibrary(count));
    QuillonApp& app = v.app();
    // As the launcher draws: ImGui's log (the driver's text capture) would
    // make every clipper draw all its rows.
    v.ui().setTextCapture(false);
    app.libraryFilter = int32_t(LibraryFilter::All);
    app.selectGame(app.games.front().id);
    std::map<std::string, int> worst;
    for (const View& view : kViews) {
        SCOPED_TRACE(view.name);
        app.config.layoutMode = view.layoutMode;
        app.inspectorTab = int32_t(view.tab);
        app.inspectorTabRequest = true;
        for (bool farDown : {false, true}) {
            if (farDown) {
                // Most of the way down the stage by wheel.
                const ImVec2 over(ImGui::GetIO().DisplaySize.x * 0.4f, ImGui::GetIO().DisplaySize.y * 0.5f);
                for (int i = 0; i < 40; ++i) v.ui().scrollWheel(over, -200.0f);
            }
            v.ui().frames(3);
            for (const auto& [name, vertices] : verticesPerWindow())
                worst[std::string(view.name) + " / " + name] = std::max(worst[std::string(view.name) + " / " + name], vertices);
        }
    }
    return worst;
}

TEST(LargeLibrary, EveryViewDrawsOnlyWhatIsInView) {
    const std::map<std::string, int> small = drawEveryView(50);
    const std::map<std::string, int> large = drawEveryView(10000);
    for (const auto& [window, vertices] : large) {
        const auto s = small.find(window);
        const int base = s == small.end() ? 0 : s->second;
        // Longer numbers in the texts and a fuller scroll bar, never more rows.
        EXPECT_LE(vertices, base * 3 / 2 + 2000) << window << ": " << base << " vertices at 50 entries";
    }
}

}  // namespace
}  // namespace ql::test
