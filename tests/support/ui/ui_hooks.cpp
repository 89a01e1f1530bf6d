// ImGui's test-engine hooks: collect every item of the current frame.
#include "imgui.h"
#include "imgui_internal.h"

#include "ui/ui_hooks.h"

namespace ql::test {

HookCapture& hookCapture() {
    static HookCapture capture;
    return capture;
}

}  // namespace ql::test

void ImGuiTestEngineHook_ItemAdd(ImGuiContext*, ImGuiID id, const ImRect& bb, const ImGuiLastItemData*) {
    if (id == 0) return;
    auto& cap = ql::test::hookCapture();
    ql::test::UiItem item;
    item.id = id;
    item.min = bb.Min;
    item.max = bb.Max;
    cap.index[id] = cap.items.size();
    cap.items.push_back(item);
}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext*, ImGuiID id, const char* label, ImGuiItemStatusFlags flags) {
    auto& cap = ql::test::hookCapture();
    auto it = cap.index.find(id);
    if (it == cap.index.end()) return;
    auto& item = cap.items[it->second];
    if (label) item.label = label;
    item.statusFlags = int(flags);
}

void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}

const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext*, ImGuiID) { return nullptr; }
