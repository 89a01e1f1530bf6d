// Shared set-up of the detail page, Info panel and tab tests: a fixture
// library, one host window drawing the screen under test, and lumaro.json
// read back.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "imgui_internal.h"
#include "library/library_file.h"
#include "support/temp_dir.h"
#include "ui/app_fixture.h"
#include "views_fixture.h"

namespace ql::test {

inline GameEntry plainEntry(const std::string& id, const std::string& title) {
    GameEntry e;
    e.id = id;
    e.title = title;
    e.folderRel = title;
    e.exeRel = "game.exe";
    e.candidateExes = {"game.exe"};
    e.addedEpoch = 1700000000;
    return e;
}

// lumaro.json text holding these entries; start-up scans are off.
inline std::string libraryJsonWith(const std::vector<GameEntry>& games, LauncherConfig config = LauncherConfig()) {
    config.autoScanOnStartup = false;
    TempDir scratch;
    saveLibrary(scratch.str(), config, games);
    return readFile(scratch.sub("lumaro.json"));
}

// Each frame: the app's tick, then `body` inside one window of the given
// width (0 = the whole display) at the top left.
inline void drawInWindow(AppFixture& f, std::function<void()> body, float width = 0) {
    QuillonApp* app = f.app.get();
    HeadlessUi* ui = f.ui.get();
    ui->setBeforeFrame([app, ui] { app->tick(ui->now()); });
    ui->setDraw([body, width] {
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width > 0 ? width : display.x, display.y));
        ImGui::Begin("##ScreenUnderTest", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
        body();
        ImGui::End();
    });
    ui->frames(2);
}

inline std::vector<GameEntry> savedGames(const AppFixture& f) {
    f.app->waitForSaves();
    LauncherConfig config;
    std::vector<GameEntry> games;
    loadLibrary(f.root(), config, games);
    return games;
}

inline const GameEntry* savedEntry(const AppFixture& f, const std::string& id, std::vector<GameEntry>& holder) {
    holder = savedGames(f);
    for (const auto& e : holder)
        if (e.id == id) return &e;
    return nullptr;
}

inline std::string newestToast(const QuillonApp& app) {
    return app.messageLog.empty() ? std::string() : app.messageLog.front().text;
}
inline ImVec4 newestToastColour(const QuillonApp& app) {
    return app.messageLog.empty() ? ImVec4() : app.messageLog.front().color;
}
inline bool sameColour(const ImVec4& a, const ImVec4& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// A controller entry standing in for a connected pad (no SDL handle).
inline void attachFakePad(QuillonApp& app, const std::string& name = "Test Pad") {
    ConnectedController pad;
    pad.instanceId = 77;
    pad.name = name;
    pad.family = ControllerFamily::Xbox;
    pad.familyLabel = "Xbox";
    app.gamepad.controllers.push_back(pad);
    app.gamepad.activeInstanceId = 77;
}

// Items without a logged label (combos, tab items) are found by the id ImGui
// gives them: a label hashed over its scope's seed.
inline ImGuiWindow* windowNamed(const std::string& part) {
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->WasActive && std::string(w->Name).find(part) != std::string::npos) return w;
    return nullptr;
}
inline ImGuiID idOf(ImGuiID seed, const char* label) { return ImHashStr(label, 0, seed); }
inline ImGuiID idOf(ImGuiID seed, int n) { return ImHashData(&n, sizeof n, seed); }
inline const UiItem* itemWithId(const HeadlessUi& ui, ImGuiID id) {
    for (const UiItem& item : ui.items())
        if (item.id == id) return &item;
    return nullptr;
}
// The id scope of the widgets drawn for one entry (EntryIdScope).
inline ImGuiID entryScope(ImGuiID seed, const std::string& entryId) {
    return idOf(seed, int(ImHashData(entryId.data(), entryId.size(), 0)));
}
// A widget drawn straight into a window (no extra id scope).
inline const UiItem* itemIn(const HeadlessUi& ui, const std::string& windowPart, const char* label) {
    ImGuiWindow* w = windowNamed(windowPart);
    return w ? itemWithId(ui, idOf(w->ID, label)) : nullptr;
}
constexpr const char* kHostWindow = "##ScreenUnderTest";

}  // namespace ql::test
