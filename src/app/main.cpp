// Program entry: options and test modes, SDL / OpenGL / ImGui set-up, the
// frame loop and the teardown in a fixed order.
#include <SDL.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/frame_gl.h"
#include "app/program_options.h"
#include "app/startup_steps.h"
#include "imgui_impl_opengl3.h"
#include "imgui_impl_sdl2.h"
#include "platform/host.h"

namespace {

constexpr const char* kWindowTitle = "Lumaro - Game Launcher  |  Build 26.350.17";

void setControllerHints() {
    const char* hidapi[] = {
        SDL_HINT_JOYSTICK_HIDAPI,          SDL_HINT_JOYSTICK_HIDAPI_PS4,
        SDL_HINT_JOYSTICK_HIDAPI_PS4_RUMBLE, SDL_HINT_JOYSTICK_HIDAPI_PS5,
        SDL_HINT_JOYSTICK_HIDAPI_PS5_RUMBLE, SDL_HINT_JOYSTICK_HIDAPI_SWITCH,
        SDL_HINT_JOYSTICK_HIDAPI_JOY_CONS, SDL_HINT_JOYSTICK_HIDAPI_COMBINE_JOY_CONS,
        SDL_HINT_JOYSTICK_HIDAPI_STEAM,    SDL_HINT_JOYSTICK_HIDAPI_XBOX,
        SDL_HINT_JOYSTICK_HIDAPI_XBOX_360, SDL_HINT_JOYSTICK_HIDAPI_XBOX_ONE,
    };
    for (const char* h : hidapi) SDL_SetHint(h, "1");
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "0");
}

void setGlAttributes(bool compatibility) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        compatibility ? SDL_GL_CONTEXT_PROFILE_COMPATIBILITY : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, compatibility ? 2 : 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, compatibility ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

// Test-mode lines go out byte for byte ("\n", not the text mode's "\r\n").
void writeOut(const std::string& text) {
    if (text.empty()) return;
    _setmode(_fileno(stdout), _O_BINARY);
    fwrite(text.data(), 1, text.size(), stdout);
    fflush(stdout);
}

void writeErr(const std::string& text) {
    fwrite(text.data(), 1, text.size(), stderr);
    fflush(stderr);
}

// Milliseconds since the process was created (the loader's share included).
double msSinceProcessStart() {
    FILETIME created{}, exited{}, kernel{}, user{}, now{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1.0;
    GetSystemTimePreciseAsFileTime(&now);
    auto ticks = [](const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return double(ticks(now) - ticks(created)) / 10000.0;
}

// SDL pushes a close from its window procedure, so this runs as it arrives,
// also inside the message loop of a file dialog the tick opened. The window
// goes first: ending the dialog and the frame that opened it takes a while.
// The dialog is then ended there, so the frame loop gets to the close.
int SDLCALL endDialogOnQuit(void* window, SDL_Event* event) {
    if (event->type != SDL_QUIT) return 0;
    if (window) SDL_HideWindow(static_cast<SDL_Window*>(window));
    ql::cancelOpenFileDialog();
    return 0;
}

// The steps of one frame: tick, ImGui frame, GL draw, swap.
constexpr const char* kFrameSteps[4] = {"tick", "imgui", "draw", "swap"};
struct FrameClock {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last = start;
    double step[4] = {};
    void lap(int i) {
        const auto now = std::chrono::steady_clock::now();
        step[i] = std::chrono::duration<double, std::milli>(now - last).count();
        last = now;
    }
    double total() const { return std::chrono::duration<double, std::milli>(last - start).count(); }
};

// The figures --print-frame-times writes, one "name=value" line each.
struct FrameTimes {
    double firstFrameAt = 0;  // ms since the process started
    double firstFrameMs = 0;  // the first frame's own time, its swap included
    double laterWorst = 0;
    double laterSum = 0;
    double stepWorst[4] = {};
    int laterFrames = 0;

    void add(unsigned int index, const FrameClock& clock) {
        if (index == 0) {
            firstFrameAt = msSinceProcessStart();
            firstFrameMs = clock.total();
            return;
        }
        // The swap waits for the display's refresh: not work of the frame.
        const double work = clock.total() - clock.step[3];
        laterWorst = std::max(laterWorst, work);
        laterSum += work;
        for (int i = 0; i < 4; ++i) stepWorst[i] = std::max(stepWorst[i], clock.step[i]);
        ++laterFrames;
    }
    std::string report(size_t coversShown) const {
        char line[160];
        std::string out;
        for (const auto& [name, ms] : ql::lastStartupTimings().steps) {
            std::snprintf(line, sizeof line, "startup-%s-ms=%.1f\n", name.c_str(), ms);
            out += line;
        }
        std::snprintf(line, sizeof line,
                      "first-frame-at-ms=%.1f\nfirst-frame-ms=%.1f\nlater-frames=%d\nlater-worst-ms=%.2f\n"
                      "later-mean-ms=%.2f\ncovers-shown=%zu\n",
                      firstFrameAt, firstFrameMs, laterFrames, laterWorst,
                      laterFrames ? laterSum / laterFrames : 0.0, coversShown);
        out += line;
        for (int i = 0; i < 4; ++i) {
            std::snprintf(line, sizeof line, "later-worst-%s-ms=%.2f\n", kFrameSteps[i], stepWorst[i]);
            out += line;
        }
        return out;
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    ql::ProgramOptions options = ql::parseProgramOptions(args);

    // Test modes never open a window.
    {
        std::string out;
        const std::string root = ql::getPortableRoot();
        if (!options.testSteamArtworkFolder.empty() || !options.testSteamFolder.empty()) {
            const int code = ql::runProgramTestMode(options, root, out);
            writeOut(out);
            return code;
        }
        if (!options.smokeTest && ql::bigPictureFromEnvironment()) options.bigPicture = true;
        if (!options.testMetadataTitle.empty()) {
            const int code = ql::runProgramTestMode(options, root, out);
            writeOut(out);
            return code;
        }
    }

    SetProcessDPIAware();
    setControllerHints();
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
        writeErr(std::string("SDL_Init error: ") + SDL_GetError() + "\n");
        return 1;
    }
    setGlAttributes(false);
    // The window is shown after its first frame: until then nothing answers
    // it, and a close (or a click) during the start-up steps would wait for
    // all of them.
    Uint32 windowFlags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (!options.smokeTest && options.bigPicture) windowFlags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Window* window = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 800,
                                          windowFlags);
    if (!window) {
        writeErr(std::string("SDL_CreateWindow error: ") + SDL_GetError() + "\n");
        SDL_Quit();
        return 1;
    }
    SDL_SetWindowMinimumSize(window, 900, 580);

    const char* glslVersion = "#version 130";
    SDL_GLContext gl = SDL_GL_CreateContext(window);
    if (!gl) {
        setGlAttributes(true);
        glslVersion = "#version 120";
        gl = SDL_GL_CreateContext(window);
    }
    if (!gl) {
        writeErr(std::string("SDL_GL_CreateContext error: ") + SDL_GetError() + "\n");
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }
    SDL_GL_MakeCurrent(window, gl);
    SDL_GL_SetSwapInterval(1);
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    SDL_AddEventWatch(endDialogOnQuit, window);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
    // The program writes nothing but test-mode lines; ImGui's own checks run
    // (with asserts) in the window tests.
    io.ConfigErrorRecoveryEnableDebugLog = false;
    io.ConfigErrorRecoveryEnableTooltip = false;

    auto app = std::make_unique<ql::QuillonApp>();
    app->applyTheme();
    app->loadFonts(io);
    ImGui_ImplSDL2_InitForOpenGL(window, gl);
    ImGui_ImplSDL2_SetGamepadMode(ImGui_ImplSDL2_GamepadMode_AutoAll);
    ImGui_ImplOpenGL3_Init(glslVersion);
    app->init(window, options.smokeTest);

    unsigned int framesDrawn = 0;
    FrameTimes frameTimes;
    bool running = true;
    bool shown = false;
    while (running) {
        bool quit = false;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            ImGui_ImplSDL2_ProcessEvent(&event);
            app->handleSDLEvent(event);
            if (event.type == SDL_QUIT ||
                (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
                 event.window.windowID == SDL_GetWindowID(window))) {
                quit = true;
            } else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F11) {
                const Uint32 f = SDL_GetWindowFlags(window);
                SDL_SetWindowFullscreen(window, (f & SDL_WINDOW_FULLSCREEN) ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            } else if (event.type == SDL_DROPFILE && event.drop.file) {
                const std::string path = event.drop.file;
                SDL_free(event.drop.file);
                app->handleDroppedFile(path);
            }
        }
        const Uint32 flags = SDL_GetWindowFlags(window);
        const double now = double(SDL_GetTicks64()) / 1000.0;
        if (!(flags & SDL_WINDOW_MINIMIZED) || options.smokeTest) {
            FrameClock clock;
            app->tick(now);
            clock.lap(0);
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplSDL2_NewFrame();
            ImGui::NewFrame();
            app->render(now);
            ImGui::Render();
            clock.lap(1);
            ql::drawImGuiFrameGL(window);
            clock.lap(2);
            SDL_GL_SwapWindow(window);
            clock.lap(3);
            if (!options.smokeTest && !shown) {
                SDL_ShowWindow(window);
                shown = true;
            }
            if (options.printFrameTimes) frameTimes.add(framesDrawn, clock);
            // Timing runs go on until the start-up scan is back and its covers
            // have arrived (a bound keeps a stuck decode from hanging it).
            const bool stillArriving = options.printFrameTimes && framesDrawn < 20000 &&
                                       (app->textures.pendingCount() > 0 || app->backgroundWorkInFlight() > 0);
            if (options.smokeTest && framesDrawn >= 4 && !stillArriving) running = false;
            if (options.smokeTest) ++framesDrawn;
        } else {
            app->tick(now);
            SDL_Delay(app->inputMapper.active ? 8 : 60);
        }
        if (quit) running = false;
    }

    SDL_HideWindow(window);
    if (options.smokeTest && options.printFrameTimes) {
        size_t shown = 0;
        for (const auto& [id, slot] : app->textures.covers) shown += slot.handle.textureId != 0;
        writeOut(frameTimes.report(shown));
    }
    app->shutdown();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(gl);
    SDL_DelEventWatch(endDialogOnQuit, window);
    SDL_DestroyWindow(window);
    SDL_Quit();
    // A worker let go at shutdown may still be copying or downloading; the
    // library is saved, so end here rather than race it through the static
    // destructors of the runtime.
    const bool workersLeft = app->hasDetachedWorkers();
    if (!workersLeft) app.reset();
    fflush(stdout);
    fflush(stderr);
    if (workersLeft) TerminateProcess(GetCurrentProcess(), 0);
    return 0;
}
