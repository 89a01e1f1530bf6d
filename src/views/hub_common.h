// Small drawing helpers of the hub views, the settings view and the
// Add / Install Game dialog (the shared ones are in view_widgets.h).
#pragma once

#include <string>

#include "imgui.h"

namespace ql {

// Outside text in a colour, wrapped at the window's edge.
void coloredTextWrapped(const ImVec4& color, const std::string& text);

// A table cell's text aligned with the framed widgets beside it, ended in
// "..." when wider than the cell.
void alignedCellText(const std::string& text);

// A button width of at least `width` that also fits the label (the fonts in
// use may be wider than the sizes were drawn for).
float fitWidth(const char* label, float width);
// fitWidth for outside text shown whole (a "##" in it is text).
float fitTextWidth(const std::string& text, float width);

// Where right-hand controls start on a line `avail` wide: `offset` before
// the end, or further left when the controls are wider than that.
float rightAlignedX(float avail, float offset, float controlsWidth);
float smallButtonWidth(const char* label);

// A full-width child at least minHeight tall that grows to fit its content
// (at most maxHeight, then it scrolls). Always pair with ImGui::EndChild.
void beginFittedChild(const char* id, float minHeight, ImGuiChildFlags flags, float maxHeight = FLT_MAX);

}  // namespace ql
