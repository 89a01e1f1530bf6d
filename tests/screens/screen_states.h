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

struct ImGuiWindow;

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

// Items of the frame drawn last, found by what they are, so a state means the
// same at every window size. `label` is the label passed to the widget, or its
// part before "##"; `nth` counts the items so labelled in drawing order.
// Null when there is none.
struct FoundItem {
    ImVec2 min, max;
    ImGuiWindow* window = nullptr;
    ImVec2 center() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
};
bool findItem(const std::string& label, FoundItem& out, int nth = 0);
// The window drawn last frame whose own name (after its parents') starts with `part`.
ImGuiWindow* findWindow(const char* part);
// Scrolls the item's window (and the windows around it) so the item's top
// sits `margin` below the window's top; false when the item was not drawn.
bool scrollItemToTop(const std::string& label, float margin = 0.0f);

// For a state's beforeFrame: from frame 2 on, the item at the top of its
// scrolling window with `linesAbove` lines of text above it. Until the item
// is drawn in view (an item out of view reports no label to find it by) the
// window whose name starts with `pager` turns a page a frame.
std::function<void(QuillonApp&, int)> showItemAtTop(const std::string& label, const std::string& pager,
                                                   float linesAbove = 0.0f);

// For a state's beforeFrame: the pointer over the item from frame `at` - 1
// on, where that frame's items put it; its `button` (0 left, 1 right)
// pressed at frame `at` and released at the next.
void clickItem(int frame, int at, int button, const std::string& label, int nth = 0);
// The pointer over the item from frame `from` on.
void hoverItem(int frame, int from, const std::string& label, int nth = 0);

// Where the pointer is from the next frame on (a state that shows a hover);
// each state starts with it outside the window (resetPointer). The program
// running the states feeds pointer() to ImGui before every frame.
void setPointer(float x, float y);
void resetPointer();
ImVec2 pointer();

}  // namespace ql::screens
