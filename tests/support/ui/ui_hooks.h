// Storage the ImGui item hooks fill during a frame.
#pragma once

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
    bool watchText = false;  // record texts and grabs from the draw lists
    const ImDrawList* lastTextList = nullptr;
    std::unordered_map<ImGuiID, size_t> index;
    // A tab reports its label before it adds its item: kept for the add.
    std::unordered_map<ImGuiID, std::pair<std::string, int>> early;
    void clear() {
        items.clear();
        texts.clear();
        grabs.clear();
        lastTextList = nullptr;
        index.clear();
        early.clear();
    }
};

HookCapture& hookCapture();

}  // namespace ql::test
