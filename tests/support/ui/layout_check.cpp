// Index: what is interactive -- frame checks (overlap, texts and their room,
// controls alike, slider grabs, labels, tabs, popups) -- reach and scroll
// traps by the mouse wheel -- the check -- the shortening helper's wrapper.
#include "ui/layout_check.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "imgui_internal.h"
#include "ui/ui_hooks.h"

namespace ql::test {

namespace {

// Rounding and anti-aliasing leave a pixel or so between neighbours.
constexpr float kTol = 1.5f;

ImRect rectOf(ImVec2 a, ImVec2 b) { return ImRect(a, b); }
bool isEmpty(const ImRect& r) { return r.GetWidth() <= 0.5f || r.GetHeight() <= 0.5f; }
ImRect intersect(ImRect a, const ImRect& b) {
    a.ClipWithFull(b);
    return a;
}
bool overlaps(const ImRect& a, const ImRect& b, float tol) {
    const ImRect i = intersect(a, b);
    return i.GetWidth() > tol && i.GetHeight() > tol;
}
bool contains(const ImRect& outer, const ImRect& inner, float tol) {
    return inner.Min.x >= outer.Min.x - tol && inner.Min.y >= outer.Min.y - tol && inner.Max.x <= outer.Max.x + tol &&
           inner.Max.y <= outer.Max.y + tol;
}
std::string shortWindowName(const ImGuiWindow* w) {
    if (!w) return "";
    std::string n = w->Name;
    const size_t slash = n.rfind('/');
    return slash == std::string::npos ? n : n.substr(slash + 1);
}

// --- what is interactive ---

struct FrameView {
    ImGuiContext& g;
    std::vector<const UiItem*> interactive;
    std::unordered_map<ImGuiID, ImGuiTabBar*> tabOf;
    ImGuiWindow* modal = nullptr;
    ImRect display;
};

std::string itemName(const UiItem& it) {
    const std::string v = visibleLabel(it.label);
    if (!v.empty()) return v;
    return it.label.empty() ? "#" + std::to_string(it.id) : it.label;
}

bool isTooltip(const ImGuiWindow* w) { return w && (w->Flags & ImGuiWindowFlags_Tooltip); }

// Buttons, fields, combos, tabs, check boxes, selectable rows: items with an
// id that are neither a child window's region, a table's frame, nor a scroll
// bar or resize border (those come without a label and take no navigation).
FrameView viewFrame(const HeadlessUi& ui) {
    FrameView v{*ui.context(), {}, {}, nullptr, ImRect()};
    ImGuiContext& g = v.g;
    v.display = ImRect(ImVec2(0, 0), g.IO.DisplaySize);
    std::unordered_set<ImGuiID> notItems;
    for (ImGuiWindow* w : g.Windows) {
        notItems.insert(w->ID);
        if (w->Flags & ImGuiWindowFlags_ChildWindow) notItems.insert(w->ChildId);
    }
    for (int i = 0; i < g.Tables.GetMapSize(); ++i)
        if (ImGuiTable* t = g.Tables.TryGetMapData(i)) notItems.insert(t->ID);
    for (int i = 0; i < g.TabBars.GetMapSize(); ++i)
        if (ImGuiTabBar* bar = g.TabBars.TryGetMapData(i))
            if (bar->CurrFrameVisible == g.FrameCount)
                for (ImGuiTabItem& tab : bar->Tabs) v.tabOf[tab.ID] = bar;
    std::unordered_set<ImGuiID> seen;
    for (const UiItem& it : ui.items()) {
        if (isEmpty(rectOf(it.min, it.max)) || notItems.count(it.id) || !it.window || isTooltip(it.window)) continue;
        if (!it.hasInfo && (it.itemFlags & ImGuiItemFlags_NoNav)) continue;
        if (!seen.insert(it.id).second) continue;  // a multi-line field adds its id twice
        v.interactive.push_back(&it);
    }
    v.modal = ImGui::GetTopMostAndVisiblePopupModal();
    return v;
}

ImRect visibleRect(const UiItem& it) { return intersect(rectOf(it.min, it.max), rectOf(it.clipMin, it.clipMax)); }
ImRect visibleRect(const UiText& t) {
    return intersect(intersect(rectOf(t.min, t.max), rectOf(t.roomMin, t.roomMax)), rectOf(t.drawClipMin, t.drawClipMax));
}

// Only what the user can see behind no modal is checked for reach.
bool blockedByModal(const FrameView& v, ImGuiWindow* w) {
    return v.modal && !ImGui::IsWindowWithinBeginStackOf(w->RootWindow, v.modal) && w->RootWindow != v.modal;
}

void add(std::vector<LayoutFault>& out, const char* kind, std::string label, const ImRect& r, std::string detail) {
    out.push_back({kind, std::move(label), r.Min, r.Max, std::move(detail)});
}

// --- frame checks ---

void checkOverlaps(const FrameView& v, std::vector<LayoutFault>& out) {
    const auto& items = v.interactive;
    for (size_t i = 0; i < items.size(); ++i) {
        const ImRect a = visibleRect(*items[i]);
        if (isEmpty(a)) continue;
        for (size_t j = i + 1; j < items.size(); ++j) {
            if (items[i]->window->RootWindow != items[j]->window->RootWindow) continue;
            const ImRect b = visibleRect(*items[j]);
            if (isEmpty(b) || !overlaps(a, b, kTol)) continue;
            // An item inside another (a button on a card, a box in a row) is drawn on it on purpose.
            if (contains(a, b, kTol) || contains(b, a, kTol)) continue;
            add(out, "overlap", itemName(*items[i]) + "' and '" + itemName(*items[j]), intersect(a, b),
                "in " + shortWindowName(items[i]->window));
        }
    }
}

// A text shows whole where its room lets it, or ends in an ellipsis. Cut at
// the top or bottom by a scrolling parent is normal; so is a field's own text
// (it scrolls inside the field), a tab's (its tab bar's matter) and a text a
// window scrolls sideways to.
bool cutSideways(const FrameView& v, const UiText& t) {
    if (t.fieldText || t.shortened || v.tabOf.count(t.item)) return false;
    const ImRect full = rectOf(t.min, t.max), room = rectOf(t.roomMin, t.roomMax);
    if (isEmpty(intersect(full, room))) return false;  // wholly out of view: reach's matter
    const bool left = full.Min.x < room.Min.x - kTol, right = full.Max.x > room.Max.x + kTol;
    if (!left && !right) return false;
    if (t.window && t.window->ScrollbarX) {
        const ImRect win = t.window->InnerClipRect;
        if ((!left || room.Min.x <= win.Min.x + kTol) && (!right || room.Max.x >= win.Max.x - kTol)) return false;
    }
    return true;
}

// A clip of the text's own cuts it at its top or bottom: its line, or most
// of a glyph's ink below the line (a scrolling parent's clip, which cuts rows
// on its edges, is not the text's own).
bool cutTall(const UiText& t) {
    if (!t.ownClip || t.fieldText) return false;
    if (isEmpty(intersect(rectOf(t.min, t.max), rectOf(t.roomMin, t.roomMax)))) return false;
    if (t.glyphLost) return true;
    if (!t.callerFont || t.shortened) return false;
    return t.min.y < t.ownClipMin.y - kTol || t.max.y > t.ownClipMax.y + kTol;
}

void checkTexts(const HeadlessUi& ui, const FrameView& v, std::vector<LayoutFault>& out) {
    const auto& texts = ui.drawnTexts();
    for (size_t i = 0; i < texts.size(); ++i) {
        const UiText& t = texts[i];
        if (isTooltip(t.window)) continue;
        const ImRect full = rectOf(t.min, t.max), room = rectOf(t.roomMin, t.roomMax);
        const bool wide = cutSideways(v, t);
        if (wide || cutTall(t))
            add(out, "cut", t.text, full,
                std::string(wide ? "text wider than its room [" : "text cut at its top or bottom by its clip [") +
                    std::to_string(int(room.Min.x)) + "," + std::to_string(int(room.Min.y)) + " - " +
                    std::to_string(int(room.Max.x)) + "," + std::to_string(int(room.Max.y)) + "]");
        const ImRect seen = visibleRect(t);
        if (isEmpty(seen) || !t.window) continue;
        for (const UiItem* it : v.interactive) {
            if (it->window->RootWindow != t.window->RootWindow) continue;
            const ImRect r = visibleRect(*it);
            // Text inside an item is its label or content; text crossing its edge is not.
            if (isEmpty(r) || !overlaps(seen, r, 2.0f) || contains(r, seen, 1.0f)) continue;
            add(out, "text over item", t.text, intersect(seen, r), "over '" + itemName(*it) + "'");
        }
        for (size_t j = i + 1; j < texts.size(); ++j) {
            const UiText& u = texts[j];
            if (!u.window || u.window->RootWindow != t.window->RootWindow || u.text == t.text) continue;
            const ImRect other = visibleRect(u);
            if (!isEmpty(other) && overlaps(seen, other, 2.0f))
                add(out, "text over text", t.text, intersect(seen, other), "over '" + u.text + "'");
        }
    }
}

// Two controls shortened to the same reading cannot be told apart. A
// control reads as all its texts together (a title on two lines, a value
// beside a name).
void checkShortenedAlike(const HeadlessUi& ui, const FrameView& v, std::vector<LayoutFault>& out) {
    std::unordered_set<ImGuiID> controls;
    for (const UiItem* it : v.interactive) controls.insert(it->id);
    struct Reading {
        ImGuiWindow* root = nullptr;
        std::string text;
        bool shortened = false;
        ImRect at;
    };
    // Plain text laid out on a control (a combo's preview) belongs to the
    // smallest control around it.
    auto controlOf = [&](const UiText& t) -> ImGuiID {
        if (controls.count(t.item)) return t.item;
        const ImRect seen = visibleRect(t);
        const UiItem* best = nullptr;
        for (const UiItem* it : v.interactive)
            if (it->window->RootWindow == t.window->RootWindow && contains(visibleRect(*it), seen, 1.0f) &&
                (!best || visibleRect(*it).GetArea() < visibleRect(*best).GetArea()))
                best = it;
        return best ? best->id : 0;
    };
    // What a control reads at full length: a shortened text stands for the
    // one text it was shortened from, or for itself alone when that is not
    // known or it came from several.
    const auto& sources = hookCapture().shortenedFrom;
    auto fullText = [&sources](const UiText& t, ImGuiID control) {
        if (!t.shortened) return t.text;
        auto from = sources.find(t.text);
        if (from != sources.end() && from->second.size() == 1) return *from->second.begin();
        return t.text + "#" + std::to_string(control);
    };
    std::map<ImGuiID, std::string> fullReadings;
    std::map<ImGuiID, Reading> readings;
    for (const UiText& t : ui.drawnTexts()) {
        if (!t.window || isTooltip(t.window) || isEmpty(visibleRect(t))) continue;
        const ImGuiID control = controlOf(t);
        if (!control) continue;
        Reading& r = readings[control];
        if (r.text.empty()) r.at = rectOf(t.min, t.max);
        r.root = t.window->RootWindow;
        r.text += (r.text.empty() ? "" : " ") + t.text + (t.shortened && !endsWithEllipsis(t.text) ? "..." : "");
        r.shortened |= t.shortened;
        fullReadings[control] += " " + fullText(t, control);
    }
    std::map<std::pair<ImGuiWindow*, std::string>, std::vector<ImGuiID>> alike;
    for (const auto& [id, r] : readings)
        if (r.shortened) alike[{r.root, r.text}].push_back(id);
    for (const auto& [key, same] : alike) {
        // Controls that say the same at full length (one value in many rows) are alike on purpose.
        std::set<std::string> whole;
        for (ImGuiID id : same) whole.insert(fullReadings[id]);
        if (whole.size() >= 2)
            add(out, "alike", key.second, readings[same[0]].at,
                "read the same on " + std::to_string(same.size()) + " controls once shortened");
    }
}

// A slider's grab is a handle, not a bar: at most twice the font size long.
void checkGrabs(const HeadlessUi& ui, const FrameView& v, std::vector<LayoutFault>& out) {
    std::set<ImGuiID> seen;
    for (const UiGrab& gr : ui.sliderGrabs()) {
        if (!seen.insert(gr.item).second) continue;
        const float len = std::max(gr.max.x - gr.min.x, gr.max.y - gr.min.y);
        if (len <= 2.0f * gr.fontSize + kTol) continue;
        std::string name = "#" + std::to_string(gr.item);
        for (const UiItem* it : v.interactive)
            if (it->id == gr.item) name = itemName(*it);
        add(out, "grab", name, rectOf(gr.min, gr.max),
            "slider grab " + std::to_string(int(len)) + " px long, font " + std::to_string(int(gr.fontSize)));
    }
}

// A label ImGui draws in its item (buttons, selectable rows) cut at the
// item's edge; tabs shorten their own labels with an ellipsis, and check
// boxes, fields and menus lay their labels out beside the frame.
void checkLabels(const FrameView& v, std::vector<LayoutFault>& out) {
    constexpr int kLaidOutBeside =
        ImGuiItemStatusFlags_Checkable | ImGuiItemStatusFlags_Inputable | ImGuiItemStatusFlags_Openable;
    for (const UiItem* it : v.interactive) {
        if (!it->hasInfo || (it->statusFlags & kLaidOutBeside) || v.tabOf.count(it->id) || !it->font) continue;
        const std::string label = visibleLabel(it->label);
        if (label.empty() || endsWithEllipsis(label)) continue;
        const ImVec2 ts = it->font->CalcTextSizeA(it->fontSize, FLT_MAX, 0.0f, label.c_str());
        const float room = it->max.x - it->min.x - it->framePadding.x;
        if (ts.x > room + kTol)
            add(out, "cut", label, rectOf(it->min, it->max),
                "label " + std::to_string(int(ts.x)) + " px in an item of " + std::to_string(int(it->max.x - it->min.x)));
    }
}

// An item wider than the clip it was drawn in (a table column, a pushed
// clip): part of it is never seen. The window's own clip is reach's matter.
void checkClips(const FrameView& v, std::vector<LayoutFault>& out) {
    for (const UiItem* it : v.interactive) {
        if (v.tabOf.count(it->id)) continue;
        const ImRect win = it->window->InnerClipRect;
        const bool pushed = it->clipMin.x > win.Min.x + kTol || it->clipMax.x < win.Max.x - kTol;
        if (pushed && (it->min.x < it->clipMin.x - kTol || it->max.x > it->clipMax.x + kTol))
            add(out, "cut", itemName(*it), rectOf(it->min, it->max),
                "item wider than its clip [" + std::to_string(int(it->clipMin.x)) + " - " + std::to_string(int(it->clipMax.x)) + "]");
    }
}

void checkTabs(const FrameView& v, std::vector<LayoutFault>& out) {
    for (const UiItem* it : v.interactive) {
        auto bar = v.tabOf.find(it->id);
        if (bar == v.tabOf.end()) continue;
        const ImGuiTabBar* b = bar->second;
        if (it->min.x < b->ScrollingRectMinX - kTol || it->max.x > b->ScrollingRectMaxX + kTol)
            add(out, "unreachable", itemName(*it), rectOf(it->min, it->max), "tab hidden behind the tab bar's arrows");
    }
}

float gapBetween(float aMin, float aMax, float bMin, float bMax) {
    return std::max(0.0f, std::max(aMin - bMax, bMin - aMax));
}

// A popup or menu lies inside the window and touches the row or the column
// of what opened it: the item under the point it opened at, else the item
// nearest to it in the window it opened from.
void checkPopups(const FrameView& v, std::vector<LayoutFault>& out) {
    ImGuiContext& g = v.g;
    for (const ImGuiPopupData& p : g.OpenPopupStack) {
        ImGuiWindow* w = p.Window;
        if (!w || !w->Active || w->Hidden || isTooltip(w)) continue;
        const ImRect r = w->Rect();
        const std::string name = shortWindowName(w);
        if (!contains(v.display, r, kTol)) add(out, "popup", name, r, "outside the window");
        if (w->Flags & ImGuiWindowFlags_Modal) continue;
        ImGuiWindow* from = w->ParentWindow ? w->ParentWindow->RootWindow : nullptr;
        const UiItem* opener = nullptr;
        float best = FLT_MAX;
        for (const UiItem* it : v.interactive) {
            if (it->window->RootWindow == w || (from && it->window->RootWindow != from)) continue;
            const ImRect ir = visibleRect(*it);
            if (isEmpty(ir)) continue;
            if (ir.Contains(p.OpenPopupPos)) {
                opener = it;
                break;
            }
            const float d = gapBetween(ir.Min.x, ir.Max.x, r.Min.x, r.Max.x) + gapBetween(ir.Min.y, ir.Max.y, r.Min.y, r.Max.y);
            if (d < best) best = d, opener = it;
        }
        if (!opener) continue;
        const ImRect o = visibleRect(*opener);
        const float near = g.FontSize;
        const bool sameColumn = gapBetween(o.Min.x, o.Max.x, r.Min.x, r.Max.x) <= kTol &&
                                gapBetween(o.Min.y, o.Max.y, r.Min.y, r.Max.y) <= near;
        const bool sameRow = gapBetween(o.Min.y, o.Max.y, r.Min.y, r.Max.y) <= kTol &&
                             gapBetween(o.Min.x, o.Max.x, r.Min.x, r.Max.x) <= near;
        if (!sameColumn && !sameRow)
            add(out, "popup", name, r, "away from its opener '" + itemName(*opener) + "'");
        // Pushed back over what opened it (no room below, and not placed
        // above or beside instead): it hides the point it opened from.
        const bool openedAtPointer = v.display.Contains(p.OpenPopupPos);
        // (A menu opened at the pointer has its corner on it.)
        ImRect inside = r;
        inside.Expand(-2.0f * kTol);
        if (inside.Contains(openedAtPointer ? p.OpenPopupPos : o.GetCenter()))
            add(out, "popup", name, r, "covers its opener '" + itemName(*opener) + "'");
        // Below its opener but cut by the window's bottom, while it would
        // show whole above the opener or beside it.
        const float whole = w->ContentSize.y + w->WindowPadding.y * 2.0f + w->TitleBarHeight + w->MenuBarHeight;
        const bool below = r.Min.y >= o.Max.y - near;
        const bool cut = r.Max.y > v.display.Max.y + kTol ||
                         (r.Max.y >= v.display.Max.y - kTol && whole > r.GetHeight() + kTol);
        const bool fitsAbove = o.Min.y - v.display.Min.y >= whole;
        const bool fitsBeside = v.display.GetHeight() >= whole &&
                                (v.display.Max.x - o.Max.x >= r.GetWidth() || o.Min.x - v.display.Min.x >= r.GetWidth());
        if (below && cut && (fitsAbove || fitsBeside))
            add(out, "popup", name, r,
                "cut by the window's bottom below '" + itemName(*opener) + "', though it fits " +
                    (fitsAbove ? "above" : "beside") + " it");
    }
}

// --- reach by the mouse wheel ---

struct WindowAtCheck {
    ImVec2 scroll;
    ImRect inner;
    ImRect decoration;  // title and menu bars: they never scroll
    bool child = false;
    ImGuiWindow* parent = nullptr;
    ImVec2 lo, hi;  // scroll range the wheel reached (starts at the frame's own)
};

// The point over `w`'s visible part where a wheel turn scrolls `w` on `axis`
// (the hovered window, or the first scrolling one it hands the wheel up to).
bool wheelPoint(ImGuiContext& g, ImGuiWindow* w, int axis, const ImRect& display, ImVec2& out) {
    ImRect vis = intersect(w->InnerClipRect, display);
    if (vis.GetWidth() < 4 || vis.GetHeight() < 4) return false;
    constexpr int kGrid = 6;
    for (int yi = 0; yi < kGrid; ++yi) {
        for (int xi = 0; xi < kGrid; ++xi) {
            const ImVec2 p(vis.Min.x + (xi + 0.5f) * vis.GetWidth() / kGrid, vis.Min.y + (yi + 0.5f) * vis.GetHeight() / kGrid);
            ImGuiWindow* hovered = nullptr;
            ImGuiWindow* under = nullptr;
            ImGui::FindHoveredWindowEx(p, false, &hovered, &under);
            if (!hovered) continue;
            ImGuiWindow* target = hovered;
            for (; target->Flags & ImGuiWindowFlags_ChildWindow; target = target->ParentWindow) {
                const bool scrolls = target->ScrollMax[axis] != 0.0f;
                const bool noWheel = (target->Flags & ImGuiWindowFlags_NoScrollWithMouse) &&
                                     !(target->Flags & ImGuiWindowFlags_NoMouseInputs);
                if (scrolls && !noWheel) break;
            }
            if (target == w) {
                out = p;
                (void)g;
                return true;
            }
        }
    }
    return false;
}

// The windows a wheel turn at `p` may move: the one under it and those
// around it, up to its top window.
std::vector<ImGuiWindow*> chainAt(ImVec2 p) {
    ImGuiWindow* hovered = nullptr;
    ImGuiWindow* under = nullptr;
    ImGui::FindHoveredWindowEx(p, false, &hovered, &under);
    std::vector<ImGuiWindow*> chain;
    for (ImGuiWindow* w = hovered; w; w = (w->Flags & ImGuiWindowFlags_ChildWindow) ? w->ParentWindow : nullptr)
        chain.push_back(w);
    return chain;
}

bool hasRoom(const ImGuiWindow* w, int axis, float turn) {
    return turn < 0.0f ? w->Scroll[axis] < w->ScrollMax[axis] - 0.5f : w->Scroll[axis] > 0.5f;
}

struct Explorer {
    HeadlessUi& ui;
    ImGuiContext& g;
    ImRect display;
    std::unordered_map<ImGuiWindow*, WindowAtCheck>& windows;
    std::vector<LayoutFault>& out;
    std::unordered_set<ImGuiWindow*> done;
    std::set<std::tuple<ImGuiWindow*, ImGuiWindow*, int, bool>> traps;
    // Items some frame of the wheel's showed whole: a layout that changes as
    // it scrolls (a card sized while in view) is judged by what it showed.
    std::unordered_set<ImGuiID> shownWhole;

    void noteShownWhole() {
        for (const UiItem& it : ui.items()) {
            if (!it.window || shownWhole.count(it.id)) continue;
            ImRect view = display;
            for (ImGuiWindow* w = it.window; w; w = (w->Flags & ImGuiWindowFlags_ChildWindow) ? w->ParentWindow : nullptr)
                view = intersect(view, w->InnerRect);
            if (contains(view, rectOf(it.min, it.max), kTol)) shownWhole.insert(it.id);
        }
    }
    ImVec2 pointer = ImVec2(-FLT_MAX, -FLT_MAX);
    int budget = 2000;  // frames, for a runaway page

    bool scrolls(ImGuiWindow* w) const { return w->ScrollMax.x > 0.5f || w->ScrollMax.y > 0.5f; }

    // One wheel turn at `p` after a pause (ImGui keeps the wheel on the
    // window it last scrolled for a moment; a user's next batch comes later).
    // True when it moved a window under `p`; a turn that moves none while
    // one of them has room that way is a scroll trap.
    bool turnWheel(ImVec2 p, int axis, float turn) {
        if (p.x != pointer.x || p.y != pointer.y) {
            ui.hover(p);
            pointer = p;
            --budget;
        }
        ImGui::SetCurrentContext(&g);
        const std::vector<ImGuiWindow*> chain = chainAt(p);
        std::vector<float> before;
        for (ImGuiWindow* c : chain) before.push_back(c->Scroll[axis]);
        g.WheelingWindow = nullptr;
        g.WheelingWindowReleaseTimer = 0.0f;
        ImGui::GetIO().AddMouseWheelEvent(axis == 0 ? turn : 0.0f, axis == 1 ? turn : 0.0f);
        ui.frame();
        --budget;
        noteShownWhole();
        bool moved = false;
        for (size_t i = 0; i < chain.size(); ++i) moved |= std::fabs(chain[i]->Scroll[axis] - before[i]) >= 0.5f;
        if (moved || chain.empty()) return moved;
        for (ImGuiWindow* c : chain) {
            if (!hasRoom(c, axis, turn)) continue;
            if (traps.insert({chain[0], c, axis, turn < 0.0f}).second) {
                const std::string way = axis ? (turn < 0.0f ? "down" : "up") : (turn < 0.0f ? "right" : "left");
                add(out, "scroll trap", shortWindowName(chain[0]), chain[0]->InnerClipRect,
                    "a wheel turn " + way + " over it moves nothing, while " +
                        (c == chain[0] ? std::string("it") : shortWindowName(c)) + " has room that way");
            }
            break;
        }
        return false;
    }

    void explore(ImGuiWindow* w) {
        if (!done.insert(w).second) return;
        auto at = windows.find(w);
        if (at == windows.end()) return;
        for (int axis = 1; axis >= 0; --axis) {
            // Sideways only where a scroll bar shows that there is more.
            if (w->ScrollMax[axis] <= 0.5f || (axis == 0 && !w->ScrollbarX)) continue;
            for (float turn : {-2.0f, 2.0f}) {
                // The pointer stays where it is while the page moves under it,
                // as a user's does; it moves on only past a trap.
                ImVec2 p;
                bool placed = false;
                int still = 0;
                for (int step = 0; step < 400 && still < 3 && budget > 0; ++step) {
                    exploreChildren(w);
                    if (!w->Active) break;
                    if (!placed || !intersect(w->InnerClipRect, display).Contains(p)) {
                        if (!wheelPoint(g, w, axis, display, p)) break;
                        placed = true;
                    }
                    const float before = w->Scroll[axis];
                    const bool moved = turnWheel(p, axis, turn);
                    const float now = w->Scroll[axis];
                    at->second.lo[axis] = std::min(at->second.lo[axis], now);
                    at->second.hi[axis] = std::max(at->second.hi[axis], now);
                    if (std::getenv("LUMARO_LAYOUT_DEBUG"))
                        std::fprintf(stderr, "wheel %s axis %d turn %.0f at %.0f,%.0f: %.0f -> %.0f (max %.0f, content %.0f)\n",
                                     w->Name, axis, turn, p.x, p.y, before, now, w->ScrollMax[axis], w->ContentSize[axis]);
                    if (moved) {
                        still = 0;
                        continue;
                    }
                    ++still;
                    if (!hasRoom(w, axis, turn)) break;
                    placed = false;  // something under the pointer held the wheel: aim at the page itself
                }
            }
        }
    }
    void exploreChildren(ImGuiWindow* w) {
        for (ImGuiWindow* c : g.Windows)
            if (c->ParentWindow == w && (c->Flags & ImGuiWindowFlags_ChildWindow) && c->Active && scrolls(c) &&
                !done.count(c) && windows.count(c)) {
                ImVec2 p;
                const int axis = c->ScrollMax.y > 0.5f ? 1 : 0;
                if (wheelPoint(g, c, axis, display, p)) explore(c);
            }
    }
};

// Where the item can be brought by the scroll ranges the wheel reached, level
// by level up to the top window; false with the window that hides it.
bool reachable(const UiItem& it, const std::unordered_map<ImGuiWindow*, WindowAtCheck>& windows, const ImRect& display,
               std::string& where) {
    ImRect r = rectOf(it.min, it.max);
    for (ImGuiWindow* w = it.window; w;) {
        auto at = windows.find(w);
        if (at == windows.end()) return true;
        const WindowAtCheck& c = at->second;
        const bool onBar = w == it.window && c.decoration.GetArea() > 0.0f && contains(c.decoration, r, kTol);
        for (int axis = 0; axis < 2 && !onBar; ++axis) {
            const float vMin = c.inner.Min[axis], vMax = c.inner.Max[axis];
            const float rMin = r.Min[axis], rMax = r.Max[axis];
            // Shift d = new scroll - scroll at check: content moves by -d.
            float need0, need1;
            if (rMax - rMin <= vMax - vMin + kTol) need0 = rMax - vMax - kTol, need1 = rMin - vMin + kTol;
            else need0 = rMin - vMin, need1 = rMax - vMax;  // taller than the view: any position showing it whole-ish
            const float can0 = c.lo[axis] - c.scroll[axis], can1 = c.hi[axis] - c.scroll[axis];
            const float d0 = std::max(need0, can0), d1 = std::min(need1, can1);
            if (d0 > d1 + 0.01f) {
                where = (axis ? "below or above" : "beside") + std::string(" what the wheel shows of ") + shortWindowName(w) +
                        " (by " + std::to_string(int(std::ceil(d0 - d1))) + " px)";
                return false;
            }
            const float d = (d0 <= 0.0f && d1 >= 0.0f) ? 0.0f : (d0 > 0.0f ? d0 : d1);
            r.Min[axis] -= d;
            r.Max[axis] -= d;
        }
        if (!c.child) {
            if (!contains(display, r, kTol)) {
                where = "outside the window";
                return false;
            }
            return true;
        }
        w = c.parent;
    }
    return true;
}

}  // namespace

std::string describe(const LayoutFault& f) {
    char rect[96];
    std::snprintf(rect, sizeof rect, "[%.0f,%.0f - %.0f,%.0f]", f.min.x, f.min.y, f.max.x, f.max.y);
    return f.kind + " '" + f.label + "' " + rect + (f.detail.empty() ? "" : " " + f.detail);
}

void watchDrawnText() { hookCapture().watchText = true; }

// A window's scroll range follows its content a frame late: the frame
// checked is one whose windows no longer change size or range.
void settle(HeadlessUi& ui) {
    ImGuiContext& g = *ui.context();
    auto shape = [&g] {
        std::vector<float> s;
        for (ImGuiWindow* w : g.Windows)
            if (w->Active) s.insert(s.end(), {w->Size.x, w->Size.y, w->ContentSize.x, w->ContentSize.y, w->ScrollMax.x, w->ScrollMax.y});
        return s;
    };
    for (int i = 0; i < 3; ++i) {
        const std::vector<float> before = shape();
        ui.frame();
        if (shape() == before) return;
    }
}

std::vector<LayoutFault> checkLayout(HeadlessUi& ui) {
    std::vector<LayoutFault> out;
    ImGui::SetCurrentContext(ui.context());
    settle(ui);
    const FrameView v = viewFrame(ui);
    checkOverlaps(v, out);
    checkTexts(ui, v, out);
    checkShortenedAlike(ui, v, out);
    checkGrabs(ui, v, out);
    checkLabels(v, out);
    checkClips(v, out);
    checkTabs(v, out);
    checkPopups(v, out);

    // The frame's geometry, before the wheel moves anything.
    std::unordered_map<ImGuiWindow*, WindowAtCheck> windows;
    for (ImGuiWindow* w : v.g.Windows) {
        if (!w->Active || w->Hidden) continue;
        WindowAtCheck c;
        c.scroll = c.lo = c.hi = w->Scroll;
        c.inner = w->InnerRect;
        if (w->TitleBarHeight > 0.0f || w->MenuBarHeight > 0.0f)
            c.decoration = ImRect(w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x, w->Pos.y + w->TitleBarHeight + w->MenuBarHeight);
        c.child = (w->Flags & ImGuiWindowFlags_ChildWindow) != 0;
        c.parent = w->ParentWindow;
        windows[w] = c;
    }
    // The wheel runs frames, which replace ui's items: keep copies.
    std::vector<UiItem> checked;
    checked.reserve(v.interactive.size());
    for (const UiItem* it : v.interactive) checked.push_back(*it);

    Explorer ex{ui, v.g, v.display, windows, out, {}, {}};
    // Top windows first; each explores the children it scrolls into view.
    const std::vector<ImGuiWindow*> all(v.g.Windows.begin(), v.g.Windows.end());
    for (bool child : {false, true})
        for (ImGuiWindow* w : all) {
            auto at = windows.find(w);
            if (at != windows.end() && at->second.child == child && !blockedByModal(v, w) && ex.scrolls(w)) ex.explore(w);
        }

    for (const UiItem& it : checked) {
        // A tab's reach is its tab bar's (checkTabs).
        if (blockedByModal(v, it.window) || v.tabOf.count(it.id)) continue;
        std::string where;
        if (!ex.shownWhole.count(it.id) && !reachable(it, windows, v.display, where))
            add(out, "unreachable", itemName(it), rectOf(it.min, it.max), where);
    }
    return out;
}

}  // namespace ql::test

// The views' shortening helper, seen from the test programs' link (see
// tests/support/CMakeLists.txt): which text each shortened text stands for.
#define LQ_FITTEXT _ZN2ql15fitWithEllipsisERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEfRKSt8functionIFfSt17basic_string_viewIcS3_EEE

extern "C" {
std::string LQ_REAL(LQ_FITTEXT)(const std::string&, float, const std::function<float(std::string_view)>&);
std::string LQ_WRAP(LQ_FITTEXT)(const std::string& text, float maxWidth,
                                const std::function<float(std::string_view)>& measure) {
    std::string shown = LQ_REAL(LQ_FITTEXT)(text, maxWidth, measure);
    auto& cap = ql::test::hookCapture();
    if (cap.watchText && shown != text) cap.shortenedFrom[shown].insert(text);
    return shown;
}
}
