// The table of named states and what they share with the program running
// them (the screenshot program, the headless layout check).
#include "screen_states.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "imgui_internal.h"
#include "ui/ui_hooks.h"

namespace ql::screens {

std::vector<ScreenState>& registry() {
    static std::vector<ScreenState> states;
    return states;
}

namespace {
std::string g_root;
ImVec2 g_pointer(-FLT_MAX, -FLT_MAX);
}  // namespace

const std::string& fixtureRoot() { return g_root; }
void setFixtureRoot(const std::string& root) { g_root = root; }

bool findItem(const std::string& label, FoundItem& out, int nth) {
    // An id ("##..." or "###...") matches the labels ending in it.
    auto endsInId = [&label](const std::string& l) {
        return label.rfind("##", 0) == 0 && l.size() >= label.size() &&
               l.compare(l.size() - label.size(), label.size(), label) == 0;
    };
    for (const test::UiItem& it : test::hookCapture().items) {
        // Items outside their window's view report no label: those drawn
        // straight into their window are known by the id the label makes.
        const bool byId = it.label.empty() && it.window && it.id == ImHashStr(label.c_str(), 0, it.window->ID);
        if (it.label != label && test::visibleLabel(it.label) != label && !endsInId(it.label) && !byId) continue;
        if (nth-- > 0) continue;
        out.min = it.min;
        out.max = it.max;
        out.window = it.window;
        return true;
    }
    return false;
}

ImGuiWindow* findWindow(const char* part) {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        if (!w->Active && !w->WasActive) continue;  // between frames Active is the last frame's
        const std::string name = w->Name;
        const size_t slash = name.rfind('/');
        if (name.compare(slash == std::string::npos ? 0 : slash + 1, std::strlen(part), part) == 0) return w;
    }
    return nullptr;
}

bool scrollItemToTop(const std::string& label, float margin) {
    FoundItem item;
    if (!findItem(label, item) || !item.window) return false;
    // The first scrolling window around the item takes what it can, the
    // scrolling windows around that one the rest.
    ImGuiWindow* w = item.window;
    while (w && w->ScrollMax.y <= 0.0f && (w->Flags & ImGuiWindowFlags_ChildWindow)) w = w->ParentWindow;
    if (!w) return true;
    float rest = item.min.y - margin - w->InnerRect.Min.y;
    for (; w && std::fabs(rest) >= 0.5f; w = w->ParentWindow) {
        if (w->ScrollMax.y > 0.0f) {
            const float to = std::clamp(w->Scroll.y + rest, 0.0f, w->ScrollMax.y);
            rest -= to - w->Scroll.y;
            ImGui::SetScrollY(w, to);
        }
        if (!(w->Flags & ImGuiWindowFlags_ChildWindow)) break;
    }
    return true;
}

std::function<void(QuillonApp&, int)> showItemAtTop(const std::string& label, const std::string& pager,
                                                   float linesAbove) {
    return [label, pager, linesAbove](QuillonApp&, int frame) {
        if (frame < 2) return;
        const ImGuiStyle& style = ImGui::GetStyle();
        if (scrollItemToTop(label, style.ItemSpacing.y + linesAbove * (ImGui::GetFontSize() + style.ItemSpacing.y)))
            return;
        if (ImGuiWindow* w = findWindow(pager.c_str())) ImGui::SetScrollY(w, w->Scroll.y + w->InnerRect.GetHeight() * 0.8f);
    };
}

void hoverItem(int frame, int from, const std::string& label, int nth) {
    FoundItem item;
    if (frame == from && findItem(label, item, nth)) setPointer(item.center().x, item.center().y);
}

void clickItem(int frame, int at, int button, const std::string& label, int nth) {
    hoverItem(frame, at - 1, label, nth);
    if (frame == at) ImGui::GetIO().AddMouseButtonEvent(button, true);
    if (frame == at + 1) ImGui::GetIO().AddMouseButtonEvent(button, false);
}

void setPointer(float x, float y) { g_pointer = ImVec2(x, y); }
void resetPointer() { g_pointer = ImVec2(-FLT_MAX, -FLT_MAX); }
ImVec2 pointer() { return g_pointer; }

}  // namespace ql::screens
