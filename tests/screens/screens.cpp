// Screenshot program (test-only): runs the real application in a real SDL
// window with OpenGL on a fixture portable folder and writes one PNG per
// named state into the build folder.
//   screens.exe [--size WxH] [output-folder] [state-name ...]
// The window is W x H pixels (1280 x 800 by default) unless a state sets its own.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/frame_gl.h"
#include "fixture_library.h"
#include "imgui_impl_opengl3.h"
#include "imgui_impl_sdl2.h"
#include "imgui_internal.h"
#include "platform/host.h"
#include "screen_states.h"
#include "stb/stb_image_write.h"
#include "support/temp_dir.h"
#include "ui/ui_hooks.h"

namespace ql::screens {

namespace {

bool savePng(const std::string& path, int w, int h) {
    std::vector<unsigned char> px(size_t(w) * h * 4), flipped(px.size());
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    for (int y = 0; y < h; ++y)
        std::copy_n(&px[size_t(h - 1 - y) * w * 4], size_t(w) * 4, &flipped[size_t(y) * w * 4]);
    for (size_t i = 3; i < flipped.size(); i += 4) flipped[i] = 255;
    return stbi_write_png(path.c_str(), w, h, 4, flipped.data(), w * 4) != 0;
}

// "1920x1080" -> 1920, 1080; false when it is not two sizes the window can take.
bool parseSize(const std::string& text, int& w, int& h) {
    char tail = 0;
    return std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &tail) == 2 && w >= 320 && h >= 240 && w <= 8192 &&
           h <= 8192;
}

bool runState(SDL_Window* window, SDL_GLContext gl, const ScreenState& state, const std::string& outDir, int width,
              int height) {
    SDL_SetWindowSize(window, width, height);  // a state may have resized it
    std::string error;
    if (!buildFixtureLibrary(fixtureRoot(), error)) {
        std::fprintf(stderr, "fixture: %s\n", error.c_str());
        return false;
    }
    IMGUI_CHECKVERSION();
    ImGui::CreateContext()->TestEngineHookItems = true;  // states find their controls among the items
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    auto app = std::make_unique<QuillonApp>();
    app->applyTheme();
    app->loadFonts(io);
    ImGui_ImplSDL2_InitForOpenGL(window, gl);
    ImGui_ImplOpenGL3_Init("#version 130");
    app->initAt(window, true, fixtureRoot());
    app->finishBackgroundWork();  // the start-up scan is back
    markFixtureRuntimeState(*app);
    resetPointer();
    if (state.setup) state.setup(*app);

    bool ok = true;
    for (int f = 0; f < state.frames; ++f) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            ImGui_ImplSDL2_ProcessEvent(&event);
            app->handleSDLEvent(event);
        }
        if (state.beforeFrame) state.beforeFrame(*app, f);
        if (f == state.frames - 1) {  // every cover asked for and the browser's listing are shown
            app->padBrowserWork.finish();
            app->textures.finishPending();
        }
        const double now = double(SDL_GetTicks64()) / 1000.0;
        app->tick(now);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        io.AddMousePosEvent(pointer().x, pointer().y);  // no hover from wherever the real pointer is
        ql::test::hookCapture().clear();
        ImGui::NewFrame();
        app->render(now);
        ImGui::Render();
        drawImGuiFrameGL(window);
        if (f == state.frames - 1) {
            int w = 0, h = 0;
            SDL_GL_GetDrawableSize(window, &w, &h);
            const std::string path = outDir + "\\" + state.name + ".png";
            ok = savePng(path, w, h);
            std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.c_str());
        }
        SDL_GL_SwapWindow(window);
    }
    if (state.teardown) state.teardown(*app);
    app->shutdown();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    app.reset();
    return ok;
}

}  // namespace

}  // namespace ql::screens

int main(int argc, char** argv) {
    using namespace ql::screens;
    SDL_SetMainReady();
    std::vector<std::string> args(argv + 1, argv + argc);
    int width = 1280, height = 800;
    if (args.size() >= 2 && args[0] == "--size") {
        if (!parseSize(args[1], width, height)) {
            std::fprintf(stderr, "--size takes WIDTHxHEIGHT, for example 900x580\n");
            return 2;
        }
        args.erase(args.begin(), args.begin() + 2);
    }
    std::string outDir = args.empty() ? std::string(LUMARO_SCREENS_DIR) : args[0];
    std::vector<std::string> only(args.begin() + (args.empty() ? 0 : 1), args.end());
    ql::test::makeDirs(outDir);
    setFixtureRoot(outDir + "\\fixture");

    SetEnvironmentVariableW(L"LUMARO_SERVICE_BASE", L"http://127.0.0.1:9");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_TIMER) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("Lumaro screens", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_OPENGL);
    if (!window) {
        std::fprintf(stderr, "SDL_CreateWindow: %s (a display is needed: run under xvfb-run)\n", SDL_GetError());
        return 1;
    }
    SDL_GLContext gl = SDL_GL_CreateContext(window);
    if (!gl) {
        std::fprintf(stderr, "SDL_GL_CreateContext: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_MakeCurrent(window, gl);
    SDL_GL_SetSwapInterval(0);

    int failed = 0, ran = 0;
    for (const auto& state : registry()) {
        if (!only.empty() && std::find(only.begin(), only.end(), state.name) == only.end()) continue;
        ++ran;
        if (!runState(window, gl, state, outDir, width, height)) ++failed;
    }
    // Hidden first, as the launcher does: under Wine's X11 driver destroying
    // a GL window still on screen ends the process with a fatal BadWindow
    // (X_UnmapWindow).
    SDL_HideWindow(window);
    SDL_GL_DeleteContext(gl);
    SDL_DestroyWindow(window);
    SDL_Quit();
    std::printf("%d states, %d failed\n", ran, failed);
    return failed == 0 && ran > 0 ? 0 : 1;
}
