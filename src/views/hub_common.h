// Small drawing helpers of the hub views, the settings view and the
// Add / Install Game dialog (the shared ones are in view_widgets.h).
#pragma once

#include <string>

#include "imgui.h"

namespace ql {

// Outside text in a colour, wrapped at the window's edge.
void coloredTextWrapped(const ImVec4& color, const std::string& text);

// A table cell's text aligned with the framed widgets beside it.
void alignedCellText(const std::string& text);

}  // namespace ql
