// Shared set-up of the benchmarks that run the application without a window:
// a fresh portable folder with a library, a headless ImGui context, and the
// application started on that folder.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "library/layout.h"
#include "library/library_file.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"

namespace bench {

// A fresh portable folder in the temporary folder holding `games`; web
// services point at a closed loopback port.
inline std::string makeBenchRoot(const std::string& name, const ql::LauncherConfig& config,
                                 const std::vector<ql::GameEntry>& games) {
    SetEnvironmentVariableW(L"LUMARO_SERVICE_BASE", L"http://127.0.0.1:9");
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    const std::string root = ql::wideToUtf8(tmp) + name;
    ql::removeTreeNoFollow(root);
    ql::ensurePortableLayout(root, config);
    ql::saveLibrary(root, config, games);
    return root;
}

// An ImGui context with no backend at 1280 x 800 and the built-in font.
inline void createHeadlessImGui() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 800);
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    io.Fonts->AddFontDefault();
}

// The application with every font member on the built-in font, not yet started.
inline std::unique_ptr<ql::QuillonApp> makeHeadlessApp() {
    auto app = std::make_unique<ql::QuillonApp>();
    ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    app->fontBody = app->fontSmall = app->fontBold = app->fontHeading = app->fontTitle = app->fontDisplay = font;
    return app;
}

// One headless frame of the application at `t` seconds.
inline void drawFrame(ql::QuillonApp& app, double t) {
    app.tick(t);
    ImGui::NewFrame();
    app.render(t);
    ImGui::Render();
}

}  // namespace bench
