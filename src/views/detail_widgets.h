// Drawing helpers of the detail page, the Info panel and the settings tab
// bodies (the library screens' shared ones are in view_widgets.h).
#pragma once

#include <string>

#include "imgui.h"

namespace ql {

// Colours the detail page and the Info panel share.
inline constexpr ImVec4 kMuted{0.58f, 0.64f, 0.72f, 1.0f};
inline constexpr ImVec4 kHiddenOrange{0.95f, 0.65f, 0.20f, 1.0f};

// Scopes the widgets drawn for one entry by the entry's id (hashed, so no
// "###" in it resets the scope): a field active when the selection moves is
// not drawn again for the next entry, and ImGui hands its text to no other.
class EntryIdScope {
public:
    explicit EntryIdScope(const std::string& entryId);
    ~EntryIdScope();
    EntryIdScope(const EntryIdScope&) = delete;
    EntryIdScope& operator=(const EntryIdScope&) = delete;
};

// Wrapped text in a colour, never read as a format string.
void textWrappedColoured(const ImVec4& colour, const std::string& text);

// 2.5 px outline around a rectangle grown by 3 px on every side.
void drawFocusRing(const ImVec2& min, const ImVec2& max, const ImVec4& colour, float radius);

// A bordered card of at least `minHeight` that grows to its content, so a
// wrapped line on a narrow panel never pushes a control out of sight; full
// width unless `width` is given. Close with ImGui::EndChild.
void beginFittedCard(const char* id, float minHeight, ImGuiChildFlags extraFlags, float width = -1);

// Height of a tab body's main buttons: a frame with room around its label.
float tallButtonHeight();

// ImGui's own gamepad navigation is on this frame.
bool imguiGamepadNavOn();

}  // namespace ql
