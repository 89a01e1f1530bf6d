// Start-up of the application on a 10,000-entry library, step by step, to
// the first frame (headless: ImGui builds the frame, nothing is uploaded),
// and the cost on the UI thread of one save of the whole library (views
// save on every keystroke of a text field). One line per figure.

#define SDL_MAIN_HANDLED  // a console program with its own main
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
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

}  // namespace

int main() {
    const std::string root = bench::makeBenchRoot("lumaro_bench_startup", ql::LauncherConfig(), makeLibrary(10000));
    bench::createHeadlessImGui();

    const auto t0 = Clock::now();
    auto app = bench::makeHeadlessApp();
    app->initAt(nullptr, true, root);
    const double initMs = msSince(t0);
    const auto f0 = Clock::now();
    app->tick(1.0);
    ImGui::NewFrame();
    app->render(1.0);
    ImGui::Render();
    const double firstFrameMs = msSince(f0);

    for (const auto& [step, ms] : ql::lastStartupTimings().steps) std::printf("startup %-10s %8.1f ms\n", step.c_str(), ms);
    std::printf("startup first-frame %6.1f ms\n", firstFrameMs);
    std::printf("startup total       %6.1f ms (goal: under 1000 ms) for %zu entries\n", initMs + firstFrameMs,
                app->games.size());

    double frameBest = 1e300;
    for (int i = 0; i < 20; ++i) {
        const auto t = Clock::now();
        app->tick(1.0 + i * 0.016);
        ImGui::NewFrame();
        app->render(1.0 + i * 0.016);
        ImGui::Render();
        frameBest = std::min(frameBest, msSince(t));
    }
    std::printf("steady frame        %6.2f ms (best of 20)\n", frameBest);

    double persistBest = 1e300, persistSum = 0;
    for (int i = 0; i < 5; ++i) {
        const auto t = Clock::now();
        app->persist();
        const double ms = msSince(t);
        persistBest = std::min(persistBest, ms);
        persistSum += ms;
    }
    std::printf("persist             %6.1f ms best, %6.1f ms mean = %.1f frames of 16 ms on the UI thread\n", persistBest,
                persistSum / 5, persistBest / 16.0);

    app->shutdown();
    app.reset();
    ImGui::DestroyContext();
    ql::removeTreeNoFollow(root);
    return 0;
}
