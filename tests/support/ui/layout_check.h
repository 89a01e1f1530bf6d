// The layout check over a headless frame: every interactive item reachable
// (inside the window, or inside what the mouse wheel scrolls into view), no
// wheel turn that moves nothing while the region under the pointer or the
// page around it could move, no two interactive items overlapping, no text
// over an item it does not belong to or over other text, no text (any that
// reaches the draw lists) wider than its room unless cut with "...", no tab
// hidden behind a tab bar's arrows, every popup inside the window, beside
// what opened it and not over it, slider grabs no longer than twice the font
// size, and no two controls reading the same once shortened.
#pragma once

#include <string>
#include <vector>

#include "ui/ui_driver.h"

namespace ql::test {

struct LayoutFault {
    // "unreachable", "scroll trap", "overlap", "text over item", "text over
    // text", "cut", "popup", "grab", "alike"
    std::string kind;
    std::string label;  // the item's label or the text
    ImVec2 min, max;    // its rectangle in the frame checked
    std::string detail;
};

// One line: kind 'label' [x0,y0 - x1,y1] detail.
std::string describe(const LayoutFault& fault);

// Starts recording every text and slider grab that reaches the draw lists
// (once per program; HeadlessUi::drawnTexts() and sliderGrabs() then hold
// each frame's).
void watchDrawnText();

// The faults of the frame `ui` draws once its layout has settled (a frame or
// two more). Reach and scroll traps are found by turning the wheel over every
// scrolling window, so this runs frames and leaves the windows scrolled.
std::vector<LayoutFault> checkLayout(HeadlessUi& ui);

}  // namespace ql::test
