// The layout check over a headless frame: every interactive item reachable
// (inside the window, or inside what the mouse wheel scrolls into view), no
// two interactive items overlapping, no text over an item it does not belong
// to or over other text, no label or text wider than its room unless cut with
// "...", no tab hidden behind a tab bar's arrows, every popup inside the
// window and beside what opened it.
#pragma once

#include <string>
#include <vector>

#include "ui/ui_driver.h"

namespace ql::test {

struct LayoutFault {
    std::string kind;   // "unreachable", "overlap", "text over item", "text over text", "cut", "popup"
    std::string label;  // the item's label or the text
    ImVec2 min, max;    // its rectangle in the frame checked
    std::string detail;
};

// One line: kind 'label' [x0,y0 - x1,y1] detail.
std::string describe(const LayoutFault& fault);

// Starts recording what the views' text helper draws (once per program;
// HeadlessUi::drawnTexts() then holds each frame's texts).
void watchDrawnText();

// The faults of the frame `ui` drew last. Reach is found by scrolling every
// scrolling window with wheel events over it, so this runs frames and leaves
// the windows scrolled.
std::vector<LayoutFault> checkLayout(HeadlessUi& ui);

}  // namespace ql::test
