// Start-up of the application on a 10,000-entry library, step by step, to
// the first frame (headless: ImGui builds the frame, nothing is uploaded);
// the peak working set after 100 frames of the grid; and what a save costs
// the UI thread (views save on every switch and every key typed into a text
// field), also while typing. One line per figure, each with its goal.

#define SDL_MAIN_HANDLED  // a console program with its own main
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "bench_size.h"
#include "headless_app.h"
#include "app/startup_steps.h"
#include "library/layout.h"
#include "library/library_file.h"
#include "platform/fs_nofollow.h"
#include "platform/host.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// A library of every kind of entry with every text field filled.
std::vector<ql::GameEntry> makeLibrary(int count) {
    static const char* const kinds[] = {"steam", "local", "rom", "epic", "flatpak"};
    std::vector<ql::GameEntry> games;
    games.reserve(count);
    for (int i = 0; i < count; ++i) {
        ql::GameEntry e;
        const std::string kind = kinds[i % 5];
        e.title = "Benchmark Game " + std::to_string(i) + " \xE2\x80\x94 Edition";
        e.id = (kind == "local" ? "" : kind + "_") + ql::makeSlug(e.title);
        e.genre = i % 2 ? "Action, RPG" : "Puzzle";
        e.developer = "Studio " + std::to_string(i % 97);
        e.description = std::string(400, 'd');
        e.notes = "notes " + std::to_string(i);
        e.coverRel = "Covers/" + e.id + ".jpg";
        e.playtimeSeconds = i * 37;
        e.lastPlayedEpoch = 1700000000 + i;
        e.metadataFetched = true;
        if (kind == "steam") {
            e.isSteamGame = true;
            e.sourceStore = "steam";
            e.steamAppId = 100000 + i;
        } else if (kind == "local") {
            e.folderRel = e.title;
            e.exeRel = "game.exe";
        } else if (kind == "rom") {
            e.sourceStore = "rom";
            e.romPath = "D:\\ROMs\\snes\\" + e.title + ".sfc";
            e.emulatorId = "snes9x";
        } else if (kind == "epic") {
            e.sourceStore = "epic";
            e.launchUri = "com.epicgames.launcher://apps/" + e.id;
        } else {
            e.sourceStore = "flatpak";
        }
        games.push_back(std::move(e));
    }
    return games;
}

// The measured run, in a process of its own so its peak working set is the
// program's alone (the parent built the library in its own memory).
int runMeasured(const std::string& root) {
    bench::createHeadlessImGui();

    const auto t0 = Clock::now();
    auto app = bench::makeHeadlessApp();
    app->initAt(nullptr, true, root);
    const double initMs = msSince(t0);
    const auto f0 = Clock::now();
    bench::drawFrame(*app, 1.0);
    const double firstFrameMs = msSince(f0);

    for (const auto& [step, ms] : ql::lastStartupTimings().steps) {
        if (step == "load")
            std::printf("startup %-11s %8.1f ms (goal: loadLibrary and theme under 250 ms)\n", step.c_str(), ms);
        else
            std::printf("startup %-11s %8.1f ms (goal: within the total's 600 ms)\n", step.c_str(), ms);
    }
    std::printf("startup first-frame %8.1f ms (goal: under 60 ms)\n", firstFrameMs);
    std::printf("startup total       %8.1f ms (goal: under 600 ms) for %zu entries\n", initMs + firstFrameMs,
                app->games.size());

    std::vector<double> frameMs;
    double t = 1.0;
    for (int i = 0; i < 100; ++i) {
        const auto f = Clock::now();
        t += 0.016;
        bench::drawFrame(*app, t);
        frameMs.push_back(msSince(f));
    }
    std::sort(frameMs.begin(), frameMs.end());
    std::printf("steady frame        %8.2f ms median, %.2f ms worst of 100 (goal: under 4 ms)\n",
                frameMs[frameMs.size() / 2], frameMs.back());
    PROCESS_MEMORY_COUNTERS mem{};
    mem.cb = sizeof mem;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &mem, sizeof mem))
        std::printf("peak working set    %8.1f MB after start-up and 100 frames of the grid (goal: under 300 MB)\n",
                    static_cast<double>(mem.PeakWorkingSetSize) / (1024.0 * 1024.0));

    // A save of an edit, as every switch does: one entry changed.
    ql::GameEntry* edited = app->findGameById(app->selectedGameId);
    if (!edited) edited = &app->games.front();
    std::vector<double> persistMs;
    for (int i = 0; i < 50; ++i) {
        edited->favorite = !edited->favorite;
        const auto p = Clock::now();
        app->persist(*edited);
        persistMs.push_back(msSince(p));
    }
    std::sort(persistMs.begin(), persistMs.end());
    std::printf("persist             %8.2f ms median, %.2f ms worst of 50 on the UI thread (goal: under 2 ms)\n",
                persistMs[persistMs.size() / 2], persistMs.back());

    // Typing into the Info panel's title field: each key changes the title and
    // saves, and that frame is drawn.
    std::vector<double> keyPersistMs, keyFrameMs;
    for (int i = 0; i < 60; ++i) {
        const auto k = Clock::now();
        t += 0.016;
        app->tick(t);
        ImGui::NewFrame();
        app->render(t);
        edited->title.push_back(static_cast<char>('a' + i % 26));
        const auto p = Clock::now();
        app->persist(*edited);
        keyPersistMs.push_back(msSince(p));
        ImGui::Render();
        keyFrameMs.push_back(msSince(k));
    }
    std::sort(keyPersistMs.begin(), keyPersistMs.end());
    std::sort(keyFrameMs.begin(), keyFrameMs.end());
    std::printf("persist per key     %8.2f ms median, %.2f ms worst of 60 keys typed (goal: under 2 ms)\n",
                keyPersistMs[keyPersistMs.size() / 2], keyPersistMs.back());
    std::printf("frame with a key    %8.2f ms median, %.2f ms worst, save included (goal: under 16 ms)\n",
                keyFrameMs[keyFrameMs.size() / 2], keyFrameMs.back());

    // The writer: the newest state on disk after the last key.
    const auto w = Clock::now();
    app->waitForSaves();
    std::printf("last key on disk    %8.1f ms after its frame (goal: under 1000 ms)\n", msSince(w));

    // An edit that does not name its entry: found by the sweep over the next
    // frames (the road that still catches an edit that forgot its name).
    ql::GameEntry& middle = app->games[app->games.size() / 2];
    ql::GameEntry& other = middle.id == app->selectedGameId ? app->games[1] : middle;
    other.hidden = !other.hidden;
    const auto o = Clock::now();
    app->persistSettings();  // names no entry: the sweep finds it
    std::vector<double> sweepFrameMs;
    while (app->librarySaver.sweepPending() && msSince(o) < 5000) {
        const auto f = Clock::now();
        t += 0.016;
        bench::drawFrame(*app, t);
        sweepFrameMs.push_back(msSince(f));
        // Frames at 60 a second: the rest of each 16 ms is the wait for the screen.
        const double rest = 16.0 - sweepFrameMs.back();
        if (rest > 0) Sleep(static_cast<DWORD>(rest));
    }
    app->librarySaver.flush();
    const double otherMs = msSince(o);
    std::sort(sweepFrameMs.begin(), sweepFrameMs.end());
    if (!sweepFrameMs.empty())
        std::printf("frame while sweeping %7.2f ms median, %.2f ms worst of %zu frames (goal: under 16 ms)\n",
                    sweepFrameMs[sweepFrameMs.size() / 2], sweepFrameMs.back(), sweepFrameMs.size());
    std::printf("other entry on disk %8.1f ms after its edit at 60 frames a second (goal: under 1000 ms)\n", otherMs);

    app->shutdown();
    app.reset();
    ImGui::DestroyContext();

    // The six fonts as the launcher loads them, without and with the other
    // scripts' fallback files merged in, then a first frame with a title in
    // Japanese, Korean and Cyrillic (its glyphs are made then, on demand).
    for (bool withFallbacks : {false, true}) {
        ImGuiContext* ctx = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280, 800);
        io.DeltaTime = 1.0f / 60.0f;
        io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
        const std::vector<std::string> fallbacks = withFallbacks ? ql::findFallbackFonts() : std::vector<std::string>();
        ql::QuillonApp fonts;
        const auto l0 = Clock::now();
        fonts.loadFontFiles(io, ql::findSystemUIFont(false), ql::findSystemUIFont(true), fallbacks);
        const double loadMs = msSince(l0);
        const auto d0 = Clock::now();
        ImGui::NewFrame();
        ImGui::Begin("fonts");
        ImGui::PushFont(fonts.fontTitle, fonts.fontTitle->LegacySize);
        ImGui::TextUnformatted("\xE5\xA4\xA9\xE7\xA9\xBA\xE3\x81\xAE\xE5\x9F\x8E \xEA\xB2\x80\xEC\x9D\x80 "
                               "\xD0\x9C\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE");
        ImGui::PopFont();
        ImGui::End();
        ImGui::Render();
        std::printf("fonts %-13s %6.1f ms to load, %6.1f ms first frame with such a title (%zu fallback files)\n",
                    withFallbacks ? "+ fallbacks" : "UI font only", loadMs, msSince(d0), fallbacks.size());
        ImGui::DestroyContext(ctx);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--run") return runMeasured(argv[2]);

    const std::string root = bench::makeBenchRoot("lumaro_bench_startup", ql::LauncherConfig(), makeLibrary(bench::sized(10000, 200)));
    // The same program on that folder, as a child whose lines go to our output.
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --run \"" + ql::utf8ToWide(root) + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::fflush(stdout);
    DWORD code = 1;
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    } else {
        std::printf("ERROR: could not start the measured run\n");
    }
    ql::removeTreeNoFollow(root);
    return static_cast<int>(code);
}
