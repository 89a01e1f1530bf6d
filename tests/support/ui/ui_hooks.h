// Storage the ImGui item hooks fill during a frame.
#pragma once

#include <unordered_map>
#include <vector>

#include "ui/ui_driver.h"

namespace ql::test {

struct HookCapture {
    std::vector<UiItem> items;
    std::unordered_map<ImGuiID, size_t> index;
    void clear() { items.clear(); index.clear(); }
};

HookCapture& hookCapture();

}  // namespace ql::test
