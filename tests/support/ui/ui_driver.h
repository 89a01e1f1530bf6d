// Headless window tests: a real ImGui context with no backend, frames driven
// by the test, every item ImGui adds seen through its test hooks, and the
// text drawn by widgets captured through ImGui's logging.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "imgui.h"

struct ImGuiWindow;
struct ImFont;

namespace ql {
class QuillonApp;
}

namespace ql::test {

struct UiItem {
    ImGuiID id = 0;
    std::string label;  // as passed to the widget, "##" part included
    ImVec2 min, max;    // screen rectangle
    int statusFlags = 0;
    // What the hooks saw when the item was added: its window, ImGui item
    // flags, the clip rectangle in force, the font and frame padding, and
    // whether the widget reported its label (every widget does; child
    // windows, tables and scroll bars do not).
    ImGuiWindow* window = nullptr;
    int itemFlags = 0;
    ImVec2 clipMin, clipMax;
    ImFont* font = nullptr;
    float fontSize = 0.0f;
    ImVec2 framePadding;
    bool hasInfo = false;
    ImVec2 center() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
};

// A text drawn on a draw list this frame (every ImGui widget's text and the
// views' own; recorded while watchDrawnText is on): its whole rectangle as
// laid out, the room it may show in, its window and the item before it.
struct UiText {
    std::string text;
    ImVec2 min, max;
    // Clip in force (the caller's own clip, else the draw list's) narrowed to
    // the table column it was drawn in.
    ImVec2 roomMin, roomMax;
    bool ownClip = false;             // the caller gave a clip of its own
    ImVec2 ownClipMin, ownClipMax;    // that clip
    bool glyphLost = false;           // its own clip hides most of a glyph's ink (an underscore below the line)
    bool callerFont = false;          // drawn with a font named by the caller, not by ImGui's clipped-text path
    ImVec2 drawClipMin, drawClipMax;  // the draw list's clip, which cuts it too
    ImGuiWindow* window = nullptr;    // the window whose draw list it is on; null for overlays
    ImGuiID item = 0;                 // the last item added before it
    bool fieldText = false;           // a text field's own content (it scrolls inside the field)
    bool shortened = false;           // ends in an ellipsis, its own or one ImGui drew after it
};

// A slider's grab as drawn, with the font size in force.
struct UiGrab {
    ImGuiID item = 0;
    ImVec2 min, max;
    float fontSize = 0.0f;
    ImGuiWindow* window = nullptr;
};

class HeadlessUi {
public:
    // `defaultFont` false: the caller adds its own fonts before the first frame.
    explicit HeadlessUi(ImVec2 displaySize = ImVec2(1280, 800), bool defaultFont = true);
    ~HeadlessUi();
    HeadlessUi(const HeadlessUi&) = delete;
    HeadlessUi& operator=(const HeadlessUi&) = delete;

    // What each frame draws, and what runs before NewFrame (an app's tick).
    void setDraw(std::function<void()> draw) { draw_ = std::move(draw); }
    void setBeforeFrame(std::function<void()> before) { before_ = std::move(before); }

    // Text capture through ImGui's log, on by default. While ImGui logs, its
    // list clippers draw every row (so the log holds them all): frames that
    // must draw only what is in view, as the launcher's do, turn it off.
    void setTextCapture(bool on) { captureText_ = on; }

    // One frame; `dt` seconds pass.
    void frame(float dt = 1.0f / 60.0f);
    void frames(int n) { for (int i = 0; i < n; ++i) frame(); }

    // Items and text of the last frame.
    const std::vector<UiItem>& items() const { return items_; }
    const std::string& text() const { return text_; }
    const std::vector<UiText>& drawnTexts() const { return texts_; }
    const std::vector<UiGrab>& sliderGrabs() const { return grabs_; }
    bool hasText(const std::string& needle) const { return text_.find(needle) != std::string::npos; }
    // The first item whose label is `label`, or whose label before "##"/"###"
    // is `label`; null when none.
    const UiItem* find(const std::string& label) const;
    // Every item whose visible label contains `part`.
    std::vector<const UiItem*> findAll(const std::string& part) const;

    // Input over frames (each runs the frames it needs).
    bool click(const std::string& label);  // false when no such item
    void clickAt(ImVec2 pos, int button = 0);
    void doubleClickAt(ImVec2 pos);  // two clicks well within the double-click time
    // One frame later than ImGui's double-click time after the last press:
    // what a single click decides only then has happened.
    void passDoubleClickTime();
    void hover(ImVec2 pos);
    void typeText(const std::string& utf8);
    void pressKey(ImGuiKey key);
    void scrollWheel(ImVec2 pos, float dy, float dx = 0.0f);
    ImGuiContext* context() const { return ctx_; }

    double now() const { return now_; }

private:
    std::function<void()> draw_;
    std::function<void()> before_;
    std::vector<UiItem> items_;
    std::vector<UiText> texts_;
    std::vector<UiGrab> grabs_;
    std::string text_;
    double now_ = 1.0;
    bool captureText_ = true;
    ImGuiContext* ctx_ = nullptr;
};

// A fresh ImGui context, made current, that keeps no settings file (no
// imgui.ini in the working folder).
ImGuiContext* createContextWithoutIni();

// A HeadlessUi that runs an application's tick and render each frame.
void driveApp(HeadlessUi& ui, QuillonApp& app);

// The visible part of a label (before "##").
std::string visibleLabel(const std::string& label);

}  // namespace ql::test
