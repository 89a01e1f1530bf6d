// Where text landed on screen in the last rendered frame: every line of
// glyphs read back from the draw lists (the glyphs are found by their place
// in the font atlas), with its visible rectangle. Text drawn by widgets has
// no item of its own, so overlap tests between text and items start here.
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "imgui.h"
#include "imgui_internal.h"
#include "ui/ui_driver.h"

namespace ql::test {

struct TextRun {
    std::string text;  // the line's characters, one space where glyphs leave a gap
    ImVec2 min, max;   // ink box of the glyphs, cut to the clip rectangle
    bool cut = false;  // a glyph reaches past the clip rectangle
};

inline bool rectsOverlap(ImVec2 aMin, ImVec2 aMax, ImVec2 bMin, ImVec2 bMax, float slack = 0.5f) {
    return aMin.x < bMax.x - slack && bMin.x < aMax.x - slack && aMin.y < bMax.y - slack && bMin.y < aMax.y - slack;
}

inline std::vector<TextRun> textRuns() {
    std::vector<TextRun> runs;
    ImDrawData* dd = ImGui::GetDrawData();
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    if (!dd || !atlas || !atlas->Builder) return runs;
    std::map<std::pair<int, int>, std::pair<unsigned, float>> glyphAt;  // atlas place -> character, size
    auto key = [](float u, float v) { return std::make_pair(int(std::lround(u * 1e6f)), int(std::lround(v * 1e6f))); };
    for (int b = 0; b < atlas->Builder->BakedPool.Size; ++b)
        for (const ImFontGlyph& g : atlas->Builder->BakedPool[b].Glyphs)
            if (g.Visible) glyphAt[key(g.U0, g.V0)] = {g.Codepoint, atlas->Builder->BakedPool[b].Size};

    for (const ImDrawList* dl : dd->CmdLists) {
        for (const ImDrawCmd& cmd : dl->CmdBuffer) {
            if (cmd.UserCallback) continue;
            TextRun run;
            unsigned lastVtx = 0;
            float lastRight = 0, lineTop = 0, lineBottom = 0, runSize = 0;
            bool open = false;
            auto flush = [&] {
                if (open && run.max.x > run.min.x) runs.push_back(run);
                run = TextRun();
                open = false;
            };
            const ImVec4 c = cmd.ClipRect;
            // Glyphs are quads (two triangles); other shapes are walked a triangle at a time.
            for (unsigned i = cmd.IdxOffset, step = 6; i + 6 <= cmd.IdxOffset + cmd.ElemCount; i += step) {
                step = 3;
                const unsigned v0 = dl->IdxBuffer[int(i)] + cmd.VtxOffset;
                const bool quad = dl->IdxBuffer[int(i + 1)] + cmd.VtxOffset == v0 + 1 &&
                                  dl->IdxBuffer[int(i + 2)] + cmd.VtxOffset == v0 + 2 &&
                                  dl->IdxBuffer[int(i + 5)] + cmd.VtxOffset == v0 + 3;
                auto found = quad ? glyphAt.find(key(dl->VtxBuffer[int(v0)].uv.x, dl->VtxBuffer[int(v0)].uv.y))
                                  : glyphAt.end();
                if (found == glyphAt.end()) {
                    flush();
                    continue;
                }
                step = 6;
                const ImVec2 a = dl->VtxBuffer[int(v0)].pos, b = dl->VtxBuffer[int(v0 + 2)].pos;
                const float h = b.y - a.y;
                const bool sameLine = open && found->second.second == runSize && v0 == lastVtx + 4 && a.x >= lastRight - h && a.y < lineBottom &&
                                      b.y > lineTop && a.x - lastRight < 3.0f * (lineBottom - lineTop);
                if (!sameLine) {
                    flush();
                    open = true;
                    run.min = ImVec2(FLT_MAX, FLT_MAX);
                    run.max = ImVec2(-FLT_MAX, -FLT_MAX);
                    lineTop = a.y;
                    lineBottom = b.y;
                    runSize = found->second.second;
                } else if (a.x - lastRight > 0.25f * (lineBottom - lineTop)) {
                    run.text += ' ';
                }
                if (found->second.first < 0x80) run.text += char(found->second.first);
                else run.text += '?';
                lineTop = std::fmin(lineTop, a.y);
                lineBottom = std::fmax(lineBottom, b.y);
                if (a.x < c.x - 0.5f || b.x > c.z + 0.5f || a.y < c.y - 0.5f || b.y > c.w + 0.5f) run.cut = true;
                const ImVec2 mn(std::fmax(a.x, c.x), std::fmax(a.y, c.y)), mx(std::fmin(b.x, c.z), std::fmin(b.y, c.w));
                if (mx.x > mn.x && mx.y > mn.y) {
                    run.min = ImVec2(std::fmin(run.min.x, mn.x), std::fmin(run.min.y, mn.y));
                    run.max = ImVec2(std::fmax(run.max.x, mx.x), std::fmax(run.max.y, mx.y));
                }
                lastVtx = v0;
                lastRight = b.x;
            }
            flush();
        }
    }
    return runs;
}

// Runs whose text starts with `prefix`.
inline std::vector<TextRun> runsStartingWith(const std::vector<TextRun>& runs, const std::string& prefix) {
    std::vector<TextRun> out;
    for (const TextRun& r : runs)
        if (r.text.rfind(prefix, 0) == 0) out.push_back(r);
    return out;
}

}  // namespace ql::test
