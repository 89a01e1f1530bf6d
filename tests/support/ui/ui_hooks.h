// Storage the ImGui item hooks fill during a frame.
#pragma once

#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/ui_driver.h"

namespace ql::test {

struct HookCapture {
    std::vector<UiItem> items;
    std::vector<UiText> texts;
    std::vector<UiGrab> grabs;
    // Each shortened text of the frame and the texts it was shortened from.
    std::unordered_map<std::string, std::set<std::string>> shortenedFrom;
    bool watchText = false;  // record texts and grabs from the draw lists
    const ImDrawList* lastTextList = nullptr;
    std::unordered_map<ImGuiID, size_t> index;
    // A tab reports its label before it adds its item: kept for the add.
    std::unordered_map<ImGuiID, std::pair<std::string, int>> early;
    void clear() {
        items.clear();
        texts.clear();
        grabs.clear();
        shortenedFrom.clear();
        lastTextList = nullptr;
        index.clear();
        early.clear();
    }
};

HookCapture& hookCapture();

// A text ending in "..." or in the ellipsis character.
bool endsWithEllipsis(const std::string& text);

}  // namespace ql::test

// The names of a wrapped link symbol's wrapper and of the original it calls
// (the linker's --wrap, set in tests/support/CMakeLists.txt).
#define LQ_CAT(a, b) a##b
#define LQ_REAL(name) LQ_CAT(__real_, name)
#define LQ_WRAP(name) LQ_CAT(__wrap_, name)
