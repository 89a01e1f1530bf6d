// The Controller and FSR / DLSS tab bodies and the controller bar in the
// launcher's own fonts on narrow and wide panels: the layout check finds no
// fault, and no row (plain text included, which the check does not see) is
// laid out past the right edge of the window it is in.
#include <gtest/gtest.h>

#include "detail_test_support.h"
#include "imgui_internal.h"
#include "ui/layout_check.h"

namespace ql::test {
namespace {

enum class Body { Controller, Upscaler, ControllerBar };

struct Case {
    const char* name;
    Body body;
    float width;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Every row of the panel and of the windows inside it ends within its
// window's work area (nothing needs a sideways scroll bar that is not there).
std::vector<std::string> rowsPastTheirEdge(const char* host) {
    std::vector<std::string> out;
    ImGuiWindow* root = windowNamed(host);
    if (!root) return {"no panel drawn"};
    for (ImGuiWindow* w : GImGui->Windows) {
        if (!w->WasActive || w->ScrollbarX || !ImGui::IsWindowChildOf(w, root, false)) continue;
        if (w->DC.CursorMaxPos.x > w->WorkRect.Max.x + 1.0f)
            out.push_back(std::string(w->Name) + " laid out to " + std::to_string(int(w->DC.CursorMaxPos.x)) +
                          ", its edge at " + std::to_string(int(w->WorkRect.Max.x)));
    }
    return out;
}

GameEntry everythingShownEntry() {
    GameEntry e = plainEntry("g1", "A Game With A Rather Long Title For Its Panel");
    e.isSteamGame = true;
    e.steamAppId = 1091500;
    e.controllerProfile = "custom";  // mapper, stick modes and remap table show
    e.upscalerMode = "fsr";          // sharpening shows
    e.upscalerEnabled = true;
    return e;
}

void gameWithDlls(const std::string& root) {
    writeFile(root + "\\Games\\Alpha\\game.exe", "MZ");
    writeFile(root + "\\Games\\Alpha\\nvngx_dlss.dll", "original");
    writeFile(root + "\\Games\\Alpha\\Engine\\Binaries\\ThirdParty\\AMD\\FidelityFX\\amd_fidelityfx_dx12.dll", "fsr");
}

class LayoutTabs : public ::testing::TestWithParam<Case> {};

TEST_P(LayoutTabs, FitTheirPanel) {
    const Case c = GetParam();
    watchDrawnText();
    GameEntry e = everythingShownEntry();
    AppFixture f(libraryJsonWith({e}));
    gameWithDlls(f.root());
    QuillonApp* app = f.app.get();
    app->loadFonts(ImGui::GetIO());
    app->selectGame(e.id);
    app->refreshUpscalerCache(true);
    if (c.body != Body::Upscaler) attachFakePad(*app, "Wireless Controller With A Name Longer Than Most");
    const std::string id = e.id;
    const Body body = c.body;
    drawInWindow(f, [app, id, body] {
        GameEntry* entry = app->findGameById(id);
        if (!entry) return;
        switch (body) {
        case Body::Controller: app->renderInspectorController(*entry); break;
        case Body::Upscaler: app->renderInspectorUpscaling(*entry); break;
        case Body::ControllerBar: app->renderControllerBar(); break;
        }
    }, c.width);
    f.ui->frames(2);
    for (const std::string& row : rowsPastTheirEdge(kHostWindow)) ADD_FAILURE() << c.name << ": " << row;
    for (const LayoutFault& fault : checkLayout(*f.ui)) ADD_FAILURE() << c.name << ": " << describe(fault);
    app->inputMapper.stop();
}

INSTANTIATE_TEST_SUITE_P(NarrowAndWide, LayoutTabs,
                         ::testing::Values(Case{"controller_300", Body::Controller, 300},
                                           Case{"controller_460", Body::Controller, 460},
                                           Case{"controller_900", Body::Controller, 900},
                                           Case{"upscaler_300", Body::Upscaler, 300},
                                           Case{"upscaler_460", Body::Upscaler, 460},
                                           Case{"upscaler_900", Body::Upscaler, 900},
                                           Case{"bar_900", Body::ControllerBar, 900},
                                           Case{"bar_1280", Body::ControllerBar, 1280}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ql::test
