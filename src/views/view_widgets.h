// Small drawing helpers the library screens share. Outside text (titles,
// genres, folder and collection names) never goes into a widget label: the
// widget gets an id only and the text is drawn as plain text on top of it,
// so "##" or "%" in a title shows as written and never changes an id.
// Text fields edit std::string through ImGui's std::string overloads, which
// grow the string with the text.
#pragma once

#include <string>
#include <string_view>

#include "app/theme.h"
#include "imgui.h"
#include "imgui_stdlib.h"

namespace ql::ui {

// --- colours ---
ImVec4 withAlpha(const ImVec4& c, float a);
ImVec4 plusRgb(const ImVec4& c, float dr, float dg, float db, float a);
ImVec4 scaleRgb(const ImVec4& c, float f, float a);
inline ImU32 rgba8(int r, int g, int b, int a) { return IM_COL32(r, g, b, a); }
inline ImU32 u32(const ImVec4& c) { return ImGui::ColorConvertFloat4ToU32(c); }
// A launch button's three colours: Steam blue while a Steam update is
// pending or running, else the theme's accents. Pop with PopStyleColor(3).
void pushLaunchButtonColours(bool steamBusy, const ThemePalette& th);

// Pushes a font (when loaded) at its own size or at `size`; pops on scope end.
class FontScope {
public:
    explicit FontScope(ImFont* font, float size = 0.0f);
    ~FontScope();
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;

private:
    bool pushed_ = false;
};

// Plain text on a draw list; also written to ImGui's log while it records.
void drawText(ImDrawList* dl, ImFont* font, float size, ImVec2 pos, ImU32 col, std::string_view text,
              float wrapWidth = 0.0f, const ImVec4* clip = nullptr);
ImVec2 textSize(std::string_view text);
// `text` cut with "..." to fit `width` in the current font, or in `font`
// at `size`.
std::string fitText(const std::string& text, float width);
std::string fitText(ImFont* font, float size, const std::string& text, float width);
// Text wrapped to `width` on at most `maxLines` lines, the last one cut with
// "..." when text remains; returns the height drawn.
float drawTextLines(ImDrawList* dl, ImFont* font, float size, ImVec2 pos, ImU32 col, std::string_view text,
                    float width, int maxLines);
// Text at the cursor as an item (TextUnformatted), coloured.
void coloredText(const ImVec4& col, std::string_view text);

// A button with id `id` ("##..." form) showing `text`; a size of 0 on an
// axis means the text's natural size, a negative width fills the row. Text
// wider than the button ends in "...".
bool textButton(const char* id, std::string_view text, ImVec2 size = ImVec2(0, 0));
// An ImGui button of our own label `text` (no "##" in it) and id `id`, the
// label ended in "..." when wider than the button's room.
bool fittedButton(const char* id, const std::string& text, ImVec2 size);
// A selectable showing `text` (with optional size and flags). With no width
// given it is laid out as wide as its text but reacts over the whole row.
bool textSelectable(const char* id, std::string_view text, bool selected, ImGuiSelectableFlags flags = 0,
                    ImVec2 size = ImVec2(0, 0));
// A menu entry showing `text`, ticked when `selected`.
bool textMenuItem(const char* id, std::string_view text, bool selected = false, bool enabled = true);

// A checkbox showing `text` beside its box; a click on the text toggles it too.
bool textCheckbox(const char* id, std::string_view text, bool* value);

// A combo whose preview is outside text: beginTextCombo is BeginCombo with
// no label preview (close with ImGui::EndCombo when it returns true), then
// comboPreviewText, after that block, draws the preview text (cut with
// "..." to the room beside the arrow, never read as a format or an id).
bool beginTextCombo(const char* id, ImGuiComboFlags flags = 0);
void comboPreviewText(std::string_view text);

// A checkbox whose label wraps within the row when it is wider than the
// room left (the label is then drawn beside the box and toggles it too).
// `id` is a "###..." id, the same in both forms.
bool wrappingCheckbox(const char* id, const char* label, bool* value);

// Scrolls the current window so the last item shows whole, once per `key`:
// when `key` differs from the one the window last brought into view and the
// item is not wholly shown. The key is kept once the item shows, so a user
// scrolling away afterwards is left alone.
void keepInViewOnce(ImGuiID key);

// A slider over a float, so its grab is ImGui's minimum grab (an integer
// slider of few steps gets a grab one step wide), with its value text,
// `format` of the value, readable over the grab.
bool valueSlider(const char* id, float* value, float minValue, float maxValue, const char* format,
                 ImGuiSliderFlags flags = ImGuiSliderFlags_AlwaysClamp);

// ImGui::InputTextWithHint on a std::string, its hint ending in "..." when
// it is wider than the field (the next item width).
bool inputWithHint(const char* id, const std::string& hint, std::string* text, ImGuiInputTextFlags flags = 0);

// The next item `width` wide goes on the same row `spacing` after the last
// one when it fits there (before `rightX`, a screen x; 0 = the window's
// edge), else on a new row.
void sameLineOrWrap(float width, float spacing, float rightX = 0.0f);
// Width of a check box with its label.
float checkboxWidth(const char* label);

// A press, less the second (or later) click of a quick series: launch
// buttons take it so a double-click on them starts the game once.
bool firstClickOnly(bool pressed);

// Places the popup begun next just below an item (its left edges lined up,
// or its right edges with `alignRight`), however the popup was opened; above
// the item when it does not fit below, and inside the window.
void anchorNextPopup(ImVec2 itemMin, ImVec2 itemMax, bool alignRight = false);


// Tooltip of outside text (never a format string).
void textTooltip(std::string_view text);

// --- layout test hook ---
// What drawText drew: the text's rectangle and the room it had (its clip,
// else the draw list's clip). The layout check in tests watches these; the
// launcher sets no observer.
struct DrawnText {
    std::string_view text;
    ImVec2 min, max;
    ImVec2 roomMin, roomMax;
    bool ownClip = false;  // the room is the caller's clip, not the window's
    ImVec2 drawClipMin, drawClipMax;  // the draw list's clip, which cuts it too
};
using DrawnTextObserver = void (*)(const DrawnText&);
void setDrawnTextObserver(DrawnTextObserver observer);

}  // namespace ql::ui
