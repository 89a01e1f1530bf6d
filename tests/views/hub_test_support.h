// Set-up shared by the hub, settings and Add / Install Game tests: a tall
// host window (so every section is on screen and clickable), the desktop
// opener caught, and a few file helpers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "detail_test_support.h"
#include "views/view_open.h"

namespace ql::test {

// Each frame: the app's tick, then `body` inside one window `height` px high.
inline void drawTall(AppFixture& f, std::function<void()> body, float height = 2600.0f) {
    QuillonApp* app = f.app.get();
    HeadlessUi* ui = f.ui.get();
    ui->setBeforeFrame([app, ui, height] {
        // The display as tall as the window: clicks land only inside the display.
        ImGui::GetIO().DisplaySize = ImVec2(1280.0f, height);
        app->tick(ui->now());
    });
    ui->setDraw([body, height] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(ImGui::GetIO().DisplaySize.x, height));
        ImGui::Begin("##HubUnderTest", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
        body();
        ImGui::End();
    });
    ui->frames(2);
}

// What the views hand to the desktop while the object lives.
struct CaughtOpens {
    std::vector<std::string> targets;
    CaughtOpens() {
        setDesktopOpenerForTests([this](const std::string& t) { targets.push_back(t); });
    }
    ~CaughtOpens() { setDesktopOpenerForTests({}); }
};

inline bool anyToastContains(const QuillonApp& app, const std::string& needle) {
    for (const auto& t : app.messageLog)
        if (t.text.find(needle) != std::string::npos) return true;
    return false;
}

}  // namespace ql::test
