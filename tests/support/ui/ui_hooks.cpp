// ImGui's test-engine hooks: collect every item of the current frame.
#include <cfloat>
#include <cstring>

#include "imgui.h"
#include "imgui_internal.h"

#include "ui/ui_hooks.h"

namespace ql::test {

HookCapture& hookCapture() {
    static HookCapture capture;
    return capture;
}

bool endsWithEllipsis(const std::string& t) {
    return (t.size() >= 3 && t.compare(t.size() - 3, 3, "...") == 0) ||
           (t.size() >= 3 && t.compare(t.size() - 3, 3, "\xE2\x80\xA6") == 0);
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

// --- text and grabs as they reach the draw lists ---
// The test programs link with the draw list's text, rectangle and glyph
// calls wrapped (see tests/support/CMakeLists.txt), so every text a widget or
// a view draws is seen once, whatever drew it, with the clip it met.

namespace {

// The window whose draw list `dl` is; null for overlay lists.
ImGuiWindow* windowOf(ImGuiContext& g, const ImDrawList* dl) {
    if (g.CurrentWindow && g.CurrentWindow->DrawList == dl) return g.CurrentWindow;
    return nullptr;
}

// Whether `clip` leaves less than half of some glyph's ink of a one-line
// text: ink may reach past the line (an underscore), and such a glyph is
// lost to the reader.
bool hidesMostOfAGlyph(ImFont* font, float size, ImVec2 pos, const char* begin, const char* end, const ImVec4& clip) {
    ImFontBaked* baked = font->GetFontBaked(size);
    const float scale = size / baked->Size, y = IM_TRUNC(pos.y);
    float x = IM_TRUNC(pos.x);
    for (const char* s = begin; s < end;) {
        unsigned int c = 0;
        s += ImTextCharFromUtf8(&c, s, end);
        const ImFontGlyph* glyph = baked->FindGlyph(ImWchar(c));
        if (!glyph) continue;
        const float x1 = x + glyph->X0 * scale, x2 = x + glyph->X1 * scale;
        const float y1 = y + glyph->Y0 * scale, y2 = y + glyph->Y1 * scale;
        x += glyph->AdvanceX * scale;
        if (!glyph->Visible || x2 <= clip.x || x1 >= clip.z || y2 <= y1) continue;
        if (ImMin(y2, clip.w) - ImMax(y1, clip.y) < (y2 - y1) * 0.5f) return true;
    }
    return false;
}

void recordText(ImDrawList* dl, ImFont* font, float size, const ImVec2& pos, ImU32 col, const char* begin,
                const char* end, float wrapWidth, const ImVec4* fineClip) {
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    auto& cap = ql::test::hookCapture();
    if (!ctx || !cap.watchText || !begin) return;
    if (!end) end = begin + std::strlen(begin);
    if (begin == end) return;
    ImGuiContext& g = *ctx;
    const bool callerFont = font != nullptr;
    if (!font) font = dl->_Data->Font;
    if (size <= 0.0f) size = dl->_Data->FontSize;
    if (!font) return;
    const ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, wrapWidth, begin, end);
    ql::test::UiText t;
    t.text.assign(begin, end);
    t.min = pos;
    t.max = ImVec2(pos.x + ts.x, pos.y + ts.y);
    ImRect clip(dl->_CmdHeader.ClipRect);
    t.drawClipMin = clip.Min;
    t.drawClipMax = clip.Max;
    if (fineClip) clip.ClipWithFull(ImRect(*fineClip));
    t.ownClip = fineClip != nullptr;
    if (fineClip) {
        t.ownClipMin = ImVec2(fineClip->x, fineClip->y);
        t.ownClipMax = ImVec2(fineClip->z, fineClip->w);
        if (wrapWidth <= 0.0f && !std::memchr(begin, '\n', size_t(end - begin)))
            t.glyphLost = hidesMostOfAGlyph(font, size, pos, begin, end, *fineClip);
    }
    t.callerFont = callerFont;
    t.window = windowOf(g, dl);
    if (t.window) {
        // A table cell's room is its column, clipped or not.
        ImGuiTable* table = g.CurrentTable;
        if (table && table->InnerWindow == t.window && table->CurrentColumn >= 0) {
            const ImGuiTableColumn& c = table->Columns[table->CurrentColumn];
            clip.Min.x = ImMax(clip.Min.x, c.ClipRect.Min.x);
            clip.Max.x = ImMin(clip.Max.x, c.ClipRect.Max.x);
        }
        t.item = g.LastItemData.ID;
        // A single-line field draws its content (never its hint, which is in
        // the disabled colour) with its font and its frame as the clip.
        t.fieldText = callerFont && fineClip && (g.LastItemData.ItemFlags & ImGuiItemFlags_Inputable) &&
                      col != ImGui::GetColorU32(ImGuiCol_TextDisabled);
    }
    t.roomMin = clip.Min;
    t.roomMax = clip.Max;
    t.shortened = ql::test::endsWithEllipsis(t.text);
    cap.texts.push_back(std::move(t));
    cap.lastTextList = dl;
}

}  // namespace

#define LQ_ADDTEXT _ZN10ImDrawList7AddTextEP6ImFontfRK6ImVec2jPKcS6_fPK6ImVec4
#define LQ_ADDTEXT_SHORT _ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_
#define LQ_RENDERCHAR _ZN6ImFont10RenderCharEP10ImDrawListfRK6ImVec2jtPK6ImVec4
#define LQ_RECTFILLED _ZN10ImDrawList13AddRectFilledERK6ImVec2S2_jfi

extern "C" {
void LQ_REAL(LQ_ADDTEXT)(ImDrawList*, ImFont*, float, const ImVec2&, ImU32, const char*, const char*, float,
                         const ImVec4*);
void LQ_REAL(LQ_ADDTEXT_SHORT)(ImDrawList*, const ImVec2&, ImU32, const char*, const char*);
void LQ_REAL(LQ_RENDERCHAR)(ImFont*, ImDrawList*, float, const ImVec2&, ImU32, ImWchar, const ImVec4*);
void LQ_REAL(LQ_RECTFILLED)(ImDrawList*, const ImVec2&, const ImVec2&, ImU32, float, ImDrawFlags);

void LQ_WRAP(LQ_ADDTEXT)(ImDrawList* dl, ImFont* font, float size, const ImVec2& pos, ImU32 col, const char* begin,
                         const char* end, float wrapWidth, const ImVec4* fineClip) {
    LQ_REAL(LQ_ADDTEXT)(dl, font, size, pos, col, begin, end, wrapWidth, fineClip);
    recordText(dl, font, size, pos, col, begin, end, wrapWidth, fineClip);
}

void LQ_WRAP(LQ_ADDTEXT_SHORT)(ImDrawList* dl, const ImVec2& pos, ImU32 col, const char* begin, const char* end) {
    LQ_REAL(LQ_ADDTEXT_SHORT)(dl, pos, col, begin, end);
    recordText(dl, nullptr, 0.0f, pos, col, begin, end, 0.0f, nullptr);
}

// ImGui ends a shortened label with its ellipsis glyph, drawn after the text.
void LQ_WRAP(LQ_RENDERCHAR)(ImFont* font, ImDrawList* dl, float size, const ImVec2& pos, ImU32 col, ImWchar c,
                            const ImVec4* clip) {
    LQ_REAL(LQ_RENDERCHAR)(font, dl, size, pos, col, c, clip);
    auto& cap = ql::test::hookCapture();
    if (cap.watchText && font && c == font->EllipsisChar && cap.lastTextList == dl && !cap.texts.empty())
        cap.texts.back().shortened = true;
}

// A slider's grab: a filled rectangle in the grab colour inside the item
// just added.
void LQ_WRAP(LQ_RECTFILLED)(ImDrawList* dl, const ImVec2& a, const ImVec2& b, ImU32 col, float rounding,
                            ImDrawFlags flags) {
    LQ_REAL(LQ_RECTFILLED)(dl, a, b, col, rounding, flags);
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    auto& cap = ql::test::hookCapture();
    if (!ctx || !cap.watchText || !ctx->CurrentWindow || ctx->LastItemData.ID == 0) return;
    if (col != ImGui::GetColorU32(ImGuiCol_SliderGrab) && col != ImGui::GetColorU32(ImGuiCol_SliderGrabActive)) return;
    const ImRect item = ctx->LastItemData.Rect;
    if (!item.Contains(ImRect(a, b))) return;
    cap.grabs.push_back({ctx->LastItemData.ID, a, b, ctx->FontSize, ctx->CurrentWindow});
}
}
