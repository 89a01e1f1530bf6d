/*
 * Lays out ImGui widgets by id and puts their text on top, measured and cut apart from the id.
 * Buttons, selectables, menu entries and wrapped lines pass their text to drawText, which feeds
 * the draw list, ImGui's log and an optional observer; check boxes, combo previews and coloured
 * text use ImGui's own text items. The fitText pair does the cutting, measuring with the font that
 * will draw. Several helpers read the last item or prepare the next one, so their place between
 * two widgets matters. The observer pointer is the only state held here; keepInViewOnce stores its
 * key in the ImGui window.
 */
#include "views/view_widgets.h"

#include <algorithm>
#include <cfloat>
#include <string>

#include "imgui_internal.h"
#include "views/library_rules.h"

namespace ql::ui {

void pushLaunchButtonColours(bool steamBusy, const ThemePalette& th) {
    ImGui::PushStyleColor(ImGuiCol_Button, steamBusy ? ImVec4(0.10f, 0.52f, 0.90f, 1.0f) : th.accent);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, steamBusy ? ImVec4(0.16f, 0.60f, 0.98f, 1.0f) : th.accentBright);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, steamBusy ? ImVec4(0.08f, 0.44f, 0.78f, 1.0f) : th.accentDark);
}

ImVec4 withAlpha(const ImVec4& c, float a) { return ImVec4(c.x, c.y, c.z, a); }
// Clamps only at the top: 0.95 + 0.10 gives 1.0. The alpha is replaced by `a`, not added to.
ImVec4 plusRgb(const ImVec4& c, float dr, float dg, float db, float a) {
    return ImVec4(std::min(c.x + dr, 1.0f), std::min(c.y + dg, 1.0f), std::min(c.z + db, 1.0f), a);
}
// Scales the colour channels without clamping, so a factor above 1 can push one past 1. The alpha
// is set to `a` and not scaled.
ImVec4 scaleRgb(const ImVec4& c, float f, float a) { return ImVec4(c.x * f, c.y * f, c.z * f, a); }

FontScope::FontScope(ImFont* font, float size) {
    if (!font) return;
    // The font's own size is passed explicitly because a size of 0 would make ImGui keep the
    // current one. A null font returns earlier with `pushed_` false, so the destructor pops
    // nothing.
    ImGui::PushFont(font, size > 0.0f ? size : font->LegacySize);
    pushed_ = true;
}
FontScope::~FontScope() {
    if (pushed_) ImGui::PopFont();
}

namespace {
DrawnTextObserver g_drawnTextObserver = nullptr;
}

void setDrawnTextObserver(DrawnTextObserver observer) { g_drawnTextObserver = observer; }

void drawText(ImDrawList* dl, ImFont* font, float size, ImVec2 pos, ImU32 col, std::string_view text, float wrapWidth,
              const ImVec4* clip) {
    if (text.empty()) return;
    if (!font) font = ImGui::GetFont();
    // Font and size are settled before drawing because the observer's measurement below needs the
    // real values too.
    if (size <= 0.0f) size = ImGui::GetFontSize();
    dl->AddText(font, size, pos, col, text.data(), text.data() + text.size(), wrapWidth, clip);
    // Text put straight on a draw list bypasses ImGui's log, so it is written here by hand. The
    // length goes with it, as a string_view need not end in a null.
    if (ImGui::GetCurrentContext()->LogEnabled) ImGui::LogText("%.*s\n", int(text.size()), text.data());
    if (g_drawnTextObserver) {
        const ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, wrapWidth, text.data(), text.data() + text.size());
        DrawnText d;
        // A view of the caller's text, valid only during the call: drawTextLines, for one, passes
        // a string that dies with its loop step. An observer that keeps text has to copy it.
        d.text = text;
        d.min = pos;
        d.max = ImVec2(pos.x + ts.x, pos.y + ts.y);
        d.roomMin = clip ? ImVec2(clip->x, clip->y) : dl->GetClipRectMin();
        d.roomMax = clip ? ImVec2(clip->z, clip->w) : dl->GetClipRectMax();
        d.ownClip = clip != nullptr;
        d.drawClipMin = dl->GetClipRectMin();
        d.drawClipMax = dl->GetClipRectMax();
        g_drawnTextObserver(d);
    }
}

ImVec2 textSize(std::string_view text) {
    // The false makes ImGui measure text from "##" on as well, since drawText shows it.
    return ImGui::CalcTextSize(text.data(), text.data() + text.size(), false);
}

std::string fitText(const std::string& text, float width) {
    return fitWithEllipsis(text, width, [](std::string_view t) { return textSize(t).x; });
}

// Measures with the given font and size, where the other overload uses whatever font is current.
// drawTextLines needs this one, as its font may not be pushed.
std::string fitText(ImFont* font, float size, const std::string& text, float width) {
    if (!font) font = ImGui::GetFont();
    return fitWithEllipsis(text, width, [font, size](std::string_view t) {
        return font->CalcTextSizeA(size, FLT_MAX, 0.0f, t.data(), t.data() + t.size()).x;
    });
}

// Each pass finds where a line ends, trims it and draws it one `size` lower: three lines at size
// 16 start at 0, 16 and 32 and return 48. `size` must be a real positive size here, since the line
// step comes from it.
float drawTextLines(ImDrawList* dl, ImFont* font, float size, ImVec2 pos, ImU32 col, std::string_view text,
                    float width, int maxLines) {
    if (!font) font = ImGui::GetFont();
    const char* s = text.data();
    const char* const end = s + text.size();
    auto isBlankChar = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    int line = 0;
    while (s < end && line < maxLines) {
        const char* eol = font->CalcWordWrapPosition(size, s, end, width);
        // Moves on by at least one byte when the width holds nothing or a newline comes first;
        // otherwise the loop would never end.
        if (eol <= s) eol = s + 1;
        // The next line starts past the blanks, so no line begins with a space and empty lines
        // vanish: "a", two newlines and "b" give two lines.
        const char* next = eol;
        while (next < end && isBlankChar(*next)) ++next;
        std::string shown;
        if (line == maxLines - 1 && next < end) {
            // The last line takes the rest, cut to the width.
            shown.assign(s, end);
            // A newline left in the text would break the last line and draw below the height
            // returned.
            std::replace(shown.begin(), shown.end(), '\n', ' ');
            shown = fitText(font, size, shown, width);
        } else {
            shown.assign(s, eol);
            while (!shown.empty() && isBlankChar(shown.back())) shown.pop_back();
        }
        drawText(dl, font, size, ImVec2(pos.x, pos.y + float(line) * size), col, shown);
        ++line;
        s = next;
    }
    return float(line) * size;
}

// The plain form is used when the label fits beside the box: with 200 of room, a box of 20 and
// spacing of 4, labels up to 176 wide stay on one line.
bool wrappingCheckbox(const char* id, const char* label, bool* value) {
    const ImGuiStyle& st = ImGui::GetStyle();
    const float box = ImGui::GetFrameHeight();
    const float labelRoom = ImGui::GetContentRegionAvail().x - box - st.ItemInnerSpacing.x;
    if (ImGui::CalcTextSize(label).x <= labelRoom) {
        // ImGui takes the id from "###" on, so the label in front does not change it and the box
        // stays the same item when a resize switches form.
        const std::string full = std::string(label) + id;
        return ImGui::Checkbox(full.c_str(), value);
    }
    // A wrap position of 0 means the window's right edge. It affects the text item textCheckbox
    // draws, not the box.
    ImGui::PushTextWrapPos(0.0f);
    const bool changed = textCheckbox(id, label, value);
    ImGui::PopTextWrapPos();
    return changed;
}

void keepInViewOnce(ImGuiID key) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiID slot = ImHashStr("##keptInView", 0, window->ID);  // the same under any PushID
    ImGuiStorage* storage = &window->StateStorage;
    // An unused slot reads as 0, so a key of 0 counts as already shown.
    if (storage->GetInt(slot, 0) == int(key)) return;
    const ImRect item(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    // The half pixel of tolerance stops rounding from making a fully visible item look cut off.
    const bool shown = item.Min.y >= window->InnerRect.Min.y - 0.5f && item.Max.y <= window->InnerRect.Max.y + 0.5f;
    // A scroll takes effect on a later frame, so the key is stored only once the item is seen in
    // view; until then the request repeats.
    if (shown) storage->SetInt(slot, int(key));
    else ImGui::ScrollToItem(ImGuiScrollFlags_KeepVisibleEdgeY);
}

bool valueSlider(const char* id, float* value, float minValue, float maxValue, const char* format,
                 ImGuiSliderFlags flags) {
    // The theme's light grab would hide the light value text passing under
    // it: the grab takes the pressed-button accent, the text reads over both.
    ImGui::PushStyleColor(ImGuiCol_SliderGrab, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
    const bool changed = ImGui::SliderFloat(id, value, minValue, maxValue, format, flags);
    ImGui::PopStyleColor();
    return changed;
}

bool inputWithHint(const char* id, const std::string& hint, std::string* text, ImGuiInputTextFlags flags) {
    // CalcItemWidth reads a width set for the next item without using it up, so the field below
    // still gets it.
    const float room = ImGui::CalcItemWidth() - 2.0f * ImGui::GetStyle().FramePadding.x;
    return ImGui::InputTextWithHint(id, fitText(hint, room).c_str(), text, flags);
}

bool textCheckbox(const char* id, std::string_view text, bool* value) {
    bool changed = ImGui::Checkbox(id, value);
    ImGui::SameLine(0, ImGui::GetStyle().ItemInnerSpacing.x);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    // The text is an item of its own, so its click is tested right after it and the value flipped
    // by hand.
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
        *value = !*value;
        changed = true;
    }
    return changed;
}

bool beginTextCombo(const char* id, ImGuiComboFlags flags) {
    // Without the custom preview flag ImGui records no preview area for comboPreviewText to draw
    // in.
    return ImGui::BeginCombo(id, nullptr, flags | ImGuiComboFlags_CustomPreview);
}

void comboPreviewText(std::string_view text) {
    // When ImGui declines, as for a combo scrolled out of view, there is nothing to end.
    if (!ImGui::BeginComboPreview()) return;
    // Cut with "..." to the room left of the arrow.
    const float room = GImGui->ComboPreviewData.PreviewRect.Max.x - ImGui::GetCursorScreenPos().x -
                       ImGui::GetStyle().FramePadding.x;
    const std::string shown = fitText(std::string(text), room);
    ImGui::TextUnformatted(shown.c_str(), shown.c_str() + shown.size());
    ImGui::EndComboPreview();
}

void coloredText(const ImVec4& col, std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, col);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
}

bool textButton(const char* id, std::string_view text, ImVec2 size) {
    const ImGuiStyle& st = ImGui::GetStyle();
    const ImVec2 ts = textSize(text);
    // The sizes are worked out here because ImGui sees only an empty label. A negative width is
    // taken off the room left, so -10 in 300 gives 290, and never goes below 4.
    if (size.x == 0.0f) size.x = ts.x + st.FramePadding.x * 2.0f;
    else if (size.x < 0.0f) size.x = std::max(ImGui::GetContentRegionAvail().x + size.x, 4.0f);
    if (size.y == 0.0f) size.y = ts.y + st.FramePadding.y * 2.0f;
    const bool pressed = ImGui::Button(id, size);
    const ImVec2 mn = ImGui::GetItemRectMin(), mx = ImGui::GetItemRectMax();
    const float room = mx.x - mn.x - 2.0f * st.FramePadding.x;
    // Text that is too wide is cut and starts at the left padding, whatever the style's alignment,
    // as there is no slack to share out.
    if (ts.x > room) {
        const std::string cut = fitText(std::string(text), room);
        const ImVec4 clip(mn.x + 1, mn.y, mx.x - 1, mx.y);
        drawText(ImGui::GetWindowDrawList(), nullptr, 0.0f,
                 ImVec2(mn.x + st.FramePadding.x, mn.y + (mx.y - mn.y - ts.y) * 0.5f),
                 ImGui::GetColorU32(ImGuiCol_Text), cut, 0.0f, &clip);
        return pressed;
    }
    // Slack is shared by the style's alignment: text 60 wide in a button of 100 at 0.5 starts 20
    // in, and never nearer than the padding.
    const float x = mn.x + std::max(st.FramePadding.x, (mx.x - mn.x - ts.x) * st.ButtonTextAlign.x);
    const float y = mn.y + (mx.y - mn.y - ts.y) * 0.5f;
    const ImVec4 clip(mn.x + 1, mn.y, mx.x - 1, mx.y);
    drawText(ImGui::GetWindowDrawList(), nullptr, 0.0f, ImVec2(x, y), ImGui::GetColorU32(ImGuiCol_Text), text, 0.0f,
             &clip);
    return pressed;
}

bool fittedButton(const char* id, const std::string& text, ImVec2 size) {
    const float room = size.x - 2.0f * ImGui::GetStyle().FramePadding.x;
    // The id is added after the cut, so the ellipsis cannot swallow it. `size.x` has to be a real
    // width, since the room comes from it.
    const std::string label = fitText(text, room) + id;
    return ImGui::Button(label.c_str(), size);
}

bool textSelectable(const char* id, std::string_view text, bool selected, ImGuiSelectableFlags flags, ImVec2 size) {
    const ImVec2 ts = textSize(text);
    // Saved before the selectable moves the cursor; the text is drawn back over this spot.
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    if (size.x == 0.0f && !(flags & ImGuiSelectableFlags_SpanAllColumns)) {
        size.x = ts.x;
        flags |= ImGuiSelectableFlags_SpanAvailWidth;
    }
    const float h = size.y > 0.0f ? size.y : ts.y;
    const bool pressed = ImGui::Selectable(id, selected, flags, size);
    const float right = ImGui::GetItemRectMax().x;
    // Clipped to the item's real right edge, and kept at least one pixel wide so the rectangle
    // cannot turn inside out.
    const ImVec4 clip(pos.x, pos.y - 1, std::max(right, pos.x + 1), pos.y + h + 1);
    drawText(ImGui::GetWindowDrawList(), nullptr, 0.0f, ImVec2(pos.x, pos.y + (h - ts.y) * 0.5f),
             ImGui::GetColorU32(ImGuiCol_Text), text, 0.0f, &clip);
    return pressed;
}

bool textMenuItem(const char* id, std::string_view text, bool selected, bool enabled) {
    const float fs = ImGui::GetFontSize();
    const ImVec2 ts = textSize(text);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const float markRoom = fs * 1.6f;
    if (!enabled) ImGui::BeginDisabled();
    // Passes false for selected, since the tick shows the state and not a highlighted row. The
    // width keeps room for it: at font size 15 that is 24, and a tick of about 13 starts 9.75
    // after the text.
    const bool pressed = ImGui::Selectable(id, false, ImGuiSelectableFlags_None, ImVec2(ts.x + markRoom, 0.0f));
    if (!enabled) ImGui::EndDisabled();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Picked after EndDisabled, so the disabled colour is not dimmed a second time by the block's
    // alpha.
    const ImU32 col = ImGui::GetColorU32(enabled ? ImGuiCol_Text : ImGuiCol_TextDisabled);
    drawText(dl, nullptr, 0.0f, pos, col, text);
    if (selected) ImGui::RenderCheckMark(dl, ImVec2(pos.x + ts.x + markRoom - fs * 0.95f, pos.y + fs * 0.067f), col,
                                         fs * 0.866f);
    return pressed && enabled;
}

void sameLineOrWrap(float width, float spacing, float rightX) {
    if (rightX <= 0.0f) rightX = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    // Call it between the two items; doing nothing leaves the next one on a new row. With a right
    // edge of 400, a last item ending at 300 and spacing of 8, a width of 90 ends at 398 and
    // stays, while 95 wraps.
    if (ImGui::GetItemRectMax().x + spacing + width <= rightX) ImGui::SameLine(0.0f, spacing);
}

float checkboxWidth(const char* label) {
    // The true leaves out anything from "##" on, as the check box does not show it.
    return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + ImGui::CalcTextSize(label, nullptr, true).x;
}

bool firstClickOnly(bool pressed) {
    // A mouse press counts on its release; ImGui numbers the clicks of a series.
    const ImGuiIO& io = ImGui::GetIO();
    // Tests the release, so a key or controller press passes even after a double-click. The first
    // click of a series counts 1 and passes, the second counts 2 and is dropped.
    const bool repeatClick = io.MouseReleased[ImGuiMouseButton_Left] && io.MouseClickedLastCount[ImGuiMouseButton_Left] >= 2;
    return pressed && !repeatClick;
}

void anchorNextPopup(ImVec2 itemMin, ImVec2 itemMax, bool alignRight) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // The popup about to begin, as the last frame sized it (none until ImGui
    // has measured it, on the frames it keeps the popup hidden).
    if (g.OpenPopupStack.Size <= g.BeginPopupStack.Size) return;
    // With no popup open at this level the function has already returned; a position set then
    // would go to whichever window began next.
    const ImGuiWindow* popup = g.OpenPopupStack[g.BeginPopupStack.Size].Window;
    const ImVec2 size = popup ? popup->SizeFull : ImVec2(0, 0);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const ImVec2 lo = vp->WorkPos, hi(vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + vp->WorkSize.y);
    const float gap = ImGui::GetStyle().ItemSpacing.y;
    // Lined up with the item's edge through the pivot, so the place is right
    // on the frame the size is; the other edge when that one runs off.
    ImVec2 pos(alignRight ? itemMax.x : itemMin.x, itemMax.y + gap), pivot(alignRight ? 1.0f : 0.0f, 0.0f);
    if (alignRight && itemMax.x - size.x < lo.x) pos.x = lo.x, pivot.x = 0.0f;
    // Example: an item at x 1800, a popup 200 wide and an edge at 1920 would reach 2000, so the
    // popup's right side is pinned to 1920 and it spans 1720 to 1920.
    if (!alignRight && itemMin.x + size.x > hi.x) pos.x = hi.x, pivot.x = 1.0f;
    // Below when it fits there, else above, else where it shows most.
    if (pos.y + size.y > hi.y) {
        // Above, the pivot makes `pos.y` the popup's bottom: an item top at 900 with a gap of 4
        // puts it at 896. The fallback below keeps the top pivot and may cover the item.
        if (itemMin.y - gap - size.y >= lo.y) pos.y = itemMin.y - gap, pivot.y = 1.0f;
        else pos.y = std::max(lo.y, hi.y - size.y);
    }
    // Set on each call, not only when the popup appears, so the place follows the size once it is
    // measured. Call it right before beginning the popup.
    ImGui::SetNextWindowPos(pos, ImGuiCond_Always, pivot);
}

void textTooltip(std::string_view text) { ImGui::SetTooltip("%.*s", int(text.size()), text.data()); }

}  // namespace ql::ui
