// Drawing helpers of the detail page, the Info panel and the settings tab
// bodies (the library screens' shared ones are in view_widgets.h).
#pragma once

#include <string>

#include "imgui.h"

namespace ql {

// Colours the detail page and the Info panel share.
inline constexpr ImVec4 kMuted{0.58f, 0.64f, 0.72f, 1.0f};
inline constexpr ImVec4 kHiddenOrange{0.95f, 0.65f, 0.20f, 1.0f};

// Outside text as the visible part of a widget label with a fixed id:
// "##" inside the text is broken up so it cannot end the visible part or
// change the id.
std::string labelWithId(const std::string& text, const char* id);

// Wrapped text in a colour, never read as a format string.
void textWrappedColoured(const ImVec4& colour, const std::string& text);

// 2.5 px outline around a rectangle grown by 3 px on every side.
void drawFocusRing(const ImVec2& min, const ImVec2& max, const ImVec4& colour, float radius);

// A full-width bordered card of at least `minHeight` that grows to its
// content, so a wrapped line on a narrow panel never pushes a control out of
// sight. Close with ImGui::EndChild.
void beginFittedCard(const char* id, float minHeight, ImGuiChildFlags extraFlags);

// ImGui's own gamepad navigation is on this frame.
bool imguiGamepadNavOn();

}  // namespace ql
