// Set-up of the layout tests: the launcher on a fixture library with the
// interface fonts the window itself loads (the built-in bitmap font is
// narrower than any font a user has, and hides what does not fit).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "detail_test_support.h"
#include "text_runs.h"

namespace ql::test {

struct FontedApp {
    std::unique_ptr<AppFixture> f;
    FontedApp(const std::vector<GameEntry>& games, ImVec2 display = ImVec2(1280, 800),
              LauncherConfig config = LauncherConfig())
        : f(std::make_unique<AppFixture>(libraryJsonWith(games, config))) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = display;
        f->app->loadFonts(io);
        io.FontDefault = f->app->fontBody;
    }
    QuillonApp& app() { return *f->app; }
    HeadlessUi& ui() { return *f->ui; }
};

inline std::string rectText(ImVec2 a, ImVec2 b) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.0f,%.0f)-(%.0f,%.0f)", a.x, a.y, b.x, b.y);
    return buf;
}
inline std::string describe(const UiItem& it) { return visibleLabel(it.label) + " " + rectText(it.min, it.max); }
inline std::string describe(const TextRun& r) { return "\"" + r.text + "\" " + rectText(r.min, r.max); }

}  // namespace ql::test
