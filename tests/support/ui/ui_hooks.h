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
    std::unordered_map<ImGuiID, size_t> index;
    // A tab reports its label before it adds its item: kept for the add.
    std::unordered_map<ImGuiID, std::pair<std::string, int>> early;
    void clear() {
        items.clear();
        texts.clear();
        index.clear();
        early.clear();
    }
};

HookCapture& hookCapture();

}  // namespace ql::test
