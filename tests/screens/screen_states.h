// Named states of the real launcher window for the screenshot program. Each
// screen's file registers its states:
//   static ql::screens::Register r("library_grid", [](ql::QuillonApp& app) { ... });
// The setup runs after QuillonApp::initAt on the fixture folder; `frames`
// frames are drawn before the PNG is taken (the last one is captured).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "imgui.h"

namespace ql {
class QuillonApp;
}

namespace ql::screens {

struct ScreenState {
    std::string name;
    std::function<void(QuillonApp&)> setup;
    int frames = 6;
    // Runs before every frame (drive input, move focus); may be empty.
    std::function<void(QuillonApp&, int frame)> beforeFrame;
    // Runs after the PNG is written (undo what the state attached); may be empty.
    std::function<void(QuillonApp&)> teardown;
};

std::vector<ScreenState>& registry();

struct Register {
    Register(std::string name, std::function<void(QuillonApp&)> setup, int frames = 6,
             std::function<void(QuillonApp&, int)> beforeFrame = {}, std::function<void(QuillonApp&)> teardown = {}) {
        registry().push_back(
            {std::move(name), std::move(setup), frames, std::move(beforeFrame), std::move(teardown)});
    }
};

// The fixture portable folder's root (valid inside setup functions); the
// program running the states sets it.
const std::string& fixtureRoot();
void setFixtureRoot(const std::string& root);

// Where the pointer is from the next frame on (a state that shows a hover);
// each state starts with it outside the window (resetPointer). The program
// running the states feeds pointer() to ImGui before every frame.
void setPointer(float x, float y);
void resetPointer();
ImVec2 pointer();

}  // namespace ql::screens
