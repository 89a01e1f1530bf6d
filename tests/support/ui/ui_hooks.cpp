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

void ImGuiTestEngineHook_ItemAdd(ImGuiContext* ctx, ImGuiID id, const ImRect& bb, const ImGuiLastItemData* last) {
    if (id == 0) return;
    auto& cap = ql::test::hookCapture();
    ql::test::UiItem item;
    item.id = id;
    item.min = bb.Min;
    item.max = bb.Max;
    if (ImGuiWindow* w = ctx->CurrentWindow) {
        item.window = w;
        item.clipMin = w->ClipRect.Min;
        item.clipMax = w->ClipRect.Max;
    }
    if (last) item.itemFlags = int(last->ItemFlags);
    item.font = ctx->Font;
    item.fontSize = ctx->FontSize;
    item.framePadding = ctx->Style.FramePadding;
    if (auto early = cap.early.find(id); early != cap.early.end()) {
        item.label = early->second.first;
        item.statusFlags = early->second.second;
        item.hasInfo = true;
        cap.early.erase(early);
    }
    cap.index[id] = cap.items.size();
    cap.items.push_back(item);
}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext*, ImGuiID id, const char* label, ImGuiItemStatusFlags flags) {
    auto& cap = ql::test::hookCapture();
    auto it = cap.index.find(id);
    // A menu item reports its label after its selectable reported none: the
    // label belongs to that item, not to a later one.
    if (it == cap.index.end() || (cap.items[it->second].hasInfo && !cap.items[it->second].label.empty())) {
        if (label) cap.early[id] = {label, int(flags)};
        return;
    }
    auto& item = cap.items[it->second];
    if (label) item.label = label;
    item.statusFlags = int(flags);
    item.hasInfo = true;
}

void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}

const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext*, ImGuiID) { return nullptr; }
