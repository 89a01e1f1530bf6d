// Poster card of the library grid, the cover thumbnail and the ON/OFF switch.
//
//   drawGameArtThumb   cover cropped to its box, or a hue gradient with initials
//   renderGameCard     one poster: art, badges, hover overlay, pill, context menu
//   drawPillToggle     44 x 20 switch that takes part in keyboard navigation
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

#include "app/app.h"
#include "imgui_internal.h"
#include "library/library_file.h"
#include "platform/host.h"
#include "platform/steam_uris.h"
#include "sources/import.h"
#include "views/library_rules.h"
#include "views/view_open.h"
#include "views/view_widgets.h"

namespace ql {

namespace {

// An id of 0 stands for "no texture", so both callers test textureId before converting it.
ImTextureRef texRef(const TextureHandle& h) { return ImTextureRef((ImTextureID)(intptr_t)h.textureId); }

ImU32 rgbfColor(const Rgbf& c, float a = 1.0f) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, a)); }
ImU32 rgba8(const Rgba8& c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// AddRectFilledMultiColor takes its colours clockwise from the top left, so corners[2] is the
// bottom right and corners[3] the bottom left.
void drawGradient(ImDrawList* dl, ImVec2 a, ImVec2 b, const Rgbf corners[4]) {
    dl->AddRectFilledMultiColor(a, b, rgbfColor(corners[0]), rgbfColor(corners[1]), rgbfColor(corners[2]),
                                rgbfColor(corners[3]));
}

// Both edges count as inside. This is plain geometry and knows nothing of clipping or windows on
// top, so the card combines it with the hover state of its button before acting.
bool inside(ImVec2 p, ImVec2 a, ImVec2 b) { return p.x >= a.x && p.x <= b.x && p.y >= a.y && p.y <= b.y; }

std::string joinPath(const std::string& a, const std::string& b) {
    // An empty part adds no separator, so an entry with no folder name gives the parent folder.
    // "Games" and "Doom" give "Games\Doom", while "Games/" and "Doom" give "Games/Doom".
    if (b.empty()) return a;
    if (a.empty()) return b;
    const char last = a.back();
    return (last == '/' || last == '\\') ? a + b : a + "\\" + b;
}

}  // namespace

// --- cover thumbnail ---

void QuillonApp::drawGameArtThumb(const GameEntry& entry, float width, float height, float rounding) {
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const ImVec2 p1(p0.x + width, p0.y + height);
    // Space is reserved before the visibility test, so a row scrolled out of view keeps its height
    // and the scroll range does not jump.
    ImGui::Dummy(ImVec2(width, height));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (!ImGui::IsItemVisible()) return;  // off-screen rows need no texture
    const TextureHandle tex = textures.getCoverTexture(rootDir, entry);
    if (tex.textureId != 0) {
        // The box size and the texture size go in together so that the cover fills the box by
        // cropping instead of being stretched.
        const UvRect uv = coverCropUv(width, height, float(tex.width), float(tex.height));
        dl->AddImageRounded(texRef(tex), p0, p1, ImVec2(uv.u0, uv.v0), ImVec2(uv.u1, uv.v1), IM_COL32_WHITE, rounding);
    } else {
        // The true argument intersects this clip with the current one, so the placeholder cannot
        // spill out of a scrolled list.
        dl->PushClipRect(p0, p1, true);
        Rgbf corners[4];
        placeholderCorners(entry.accentHue, false, corners);
        drawGradient(dl, p0, p1, corners);
        // The heading font is for thumbnails of 48 px and wider; the bold and then the current
        // font stand in when a font was not loaded.
        ImFont* font = (width >= 48.0f && fontHeading) ? fontHeading : fontBold ? fontBold : ImGui::GetFont();
        float size = font->LegacySize > 0 ? font->LegacySize : ImGui::GetFontSize();
        const std::string initials = titleInitials(entry.title);
        ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 0.0f, initials.c_str());
        // Smaller on a thumbnail too narrow for them, a sixth of it left free.
        const float room = width * 5.0f / 6.0f;
        if (ts.x > room) {
            // Scales by the ratio of room to text. A 60 px thumbnail has 50 px of room, so
            // initials 80 px wide at size 32 are drawn at size 20. The text is measured again
            // because the centring below needs the new width.
            size *= room / ts.x;
            ts = font->CalcTextSizeA(size, FLT_MAX, 0.0f, initials.c_str());
        }
        ui::drawText(dl, font, size, ImVec2(p0.x + (width - ts.x) * 0.5f, p0.y + (height - ts.y) * 0.5f),
                     IM_COL32(238, 246, 255, 235), initials);
        dl->PopClipRect();
    }
    dl->AddRect(p0, p1, IM_COL32(54, 72, 104, 210), rounding, 0, 1.0f);
}

// --- ON/OFF switch ---

bool QuillonApp::drawPillToggle(const char* id, bool* flag, const char* tooltip) {
    const ThemePalette th = currentTheme();
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const ImVec2 size(44.0f, 20.0f);
    const ImVec2 p1(p0.x + size.x, p0.y + size.y);
    // A double click is one toggle, not two.
    const bool pressed = ui::firstClickOnly(ImGui::InvisibleButton(id, size, ImGuiButtonFlags_EnableNav));
    // The hover and focus queries refer to the last item, so they have to follow the button before
    // anything else is submitted.
    const bool hovered = ImGui::IsItemHovered();
    // The focus look depends on the navigation cursor being visible, so a switch that was merely
    // clicked does not keep its ring. That state is read from ImGui's internal context.
    const bool focused = ImGui::IsItemFocused() && ImGui::GetCurrentContext()->NavCursorVisible;
    // Flipped before drawing, so the new state shows in the same frame. With a null flag the
    // switch draws as OFF and a press is still reported.
    if (pressed && flag) *flag = !*flag;
    const bool on = flag && *flag;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (on) {
        dl->AddRectFilled(p0, p1, ui::u32((hovered || focused) ? th.accentBright : th.accent), 10.0f);
        dl->AddRect(p0, p1, ui::u32(ui::withAlpha(th.accentLight, 0.78f)), 10.0f, 0, 1.0f);
    } else {
        dl->AddRectFilled(p0, p1, (hovered || focused) ? IM_COL32(68, 72, 86, 255) : IM_COL32(46, 50, 62, 240), 10.0f);
        dl->AddRect(p0, p1, IM_COL32(100, 108, 128, 165), 10.0f, 0, 1.0f);
    }
    // The ring lies 2.5 px outside the switch, and its radius grows by the same amount, from 10 to
    // 12.5, to keep the curves parallel.
    if (focused)
        dl->AddRect(ImVec2(p0.x - 2.5f, p0.y - 2.5f), ImVec2(p1.x + 2.5f, p1.y + 2.5f), ui::u32(th.accentLight), 12.5f,
                    0, 2.2f);
    const float midY = p0.y + size.y * 0.5f;
    // The knob centre lies 10.5 px from the end it rests at: 33.5 px across for ON and 10.5 for
    // OFF in the 44 px width. The label goes on the side the knob leaves free.
    dl->AddCircleFilled(ImVec2(on ? p1.x - 10.5f : p0.x + 10.5f, midY), 7.0f, IM_COL32(250, 252, 255, 255), 16);
    ImFont* small = fontSmall ? fontSmall : ImGui::GetFont();
    if (on) dl->AddText(small, 11.0f, ImVec2(p0.x + 6.0f, p0.y + 4.5f), IM_COL32(245, 255, 250, 255), "ON");
    else dl->AddText(small, 11.0f, ImVec2(p0.x + 19.5f, p0.y + 4.5f), IM_COL32(195, 208, 228, 240), "OFF");
    if (tooltip && *tooltip && hovered) ImGui::SetTooltip("%s", tooltip);
    // Tells the caller that a press happened in this frame, not which state the switch is in; that
    // is read from the flag.
    return pressed;
}

// --- poster card ---

void QuillonApp::renderGameCard(GameEntry& entry, float w, float h, double now) {
    const ThemePalette th = currentTheme();
    const int index = entryIndexIn(games, entry);
    // Scoped by position: two entries that share an id never share widgets.
    if (index >= 0) ImGui::PushID(index);
    else ImGui::PushID(&entry);

    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const ImVec2 p1(p0.x + w, p0.y + h);
    // 44 x 20, set 6 px in from the top right corner: the same size as drawPillToggle's switch,
    // but here it is a zone of the card and not a widget.
    const ImVec2 pillMin(p1.x - 50.0f, p0.y + 6.0f), pillMax(p1.x - 6.0f, p0.y + 26.0f);
    // The PLAY pill: 88 px, or wider (up to the card) for a longer label.
    const bool isRunning = runningProcess.running && !runningProcess.isInstaller && runningProcess.gameId == entry.id;
    const std::string stripLabel = cardPlayStripLabel(entry, isRunning);
    ImFont* stripFont = fontBold ? fontBold : ImGui::GetFont();
    const float stripLabelW = stripFont->CalcTextSizeA(stripFont->LegacySize, FLT_MAX, 0.0f, stripLabel.c_str()).x;
    // On a 200 px card 0.64 * w is 128, capped to 88; a 40 px label needs 64, so the pill stays at
    // 88, while a 90 px label widens it to 114. The last limit leaves 6 px of card on each side.
    const float pw = std::fmin(std::fmax(std::fmin(0.64f * w, 88.0f), stripLabelW + 24.0f), w - 12.0f);
    // The factor 0.46 puts the pill slightly above the middle: on a 300 px card its top is at
    // about 123 px, where exact centring would give 134.
    const ImVec2 stripMin(p0.x + (w - pw) / 2.0f, p0.y + (h - 32.0f) * 0.46f);
    const ImVec2 stripMax(stripMin.x + pw, stripMin.y + 32.0f);
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const bool insideCard = inside(mouse, p0, p1);
    const bool overPill = inside(mouse, pillMin, pillMax);
    const bool inPlayStrip = inside(mouse, stripMin, stripMax);

    // Interaction first, then drawing.
    const bool showPill = insideCard || showHiddenTemporarily || entry.hidden;
    // One button covers the whole card, and the pill and the play strip are zones within it.
    // Separate overlapping buttons would compete for the same click.
    const bool clicked = ImGui::InvisibleButton("##card", ImVec2(w, h));
    const bool hovered = ImGui::IsItemHovered();
    // A missing game has no play zone, and the pill wins where the two zones overlap on a small
    // card.
    const bool overPlay = hovered && !entry.missing && !overPill && inPlayStrip;
    // A second press of a double-click arrives while the card is still drawn:
    // the first click only marks the page to open once the double-click time
    // has passed (openPendingCardPage).
    const bool doubleClick = hovered && !overPill && !overPlay && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    const bool firstClick = ui::firstClickOnly(clicked);
    const bool isSelected = entry.id == selectedGameId;
    // The entry may move when an action reloads the list; act on a copy of its id.
    const std::string id = entry.id;

    bool pillClick = false;
    if (showPill && firstClick && overPill) {  // a double click is one toggle
        pillClick = true;
        // The first click on the pill saves the new state at once, and pillClick keeps the same
        // click from also opening the detail page.
        entry.hidden = !entry.hidden;
        persist(entry);
        if (entry.hidden) pushToast("Moved to Hidden Games: " + entry.title, toast::kAmber, 3.0);
        else pushToast("Restored to Library: " + entry.title, toast::kGreen, 3.0);
    }
    // PLAY launches on its first click without waiting for the double-click time. The doubleClick
    // test leaves this zone out, so a quick second press does not launch again.
    if (firstClick && overPlay) {
        selectGame(id);
        launchSelectedGame(entry);
    } else if (firstClick && !pillClick && !overPlay) {
        selectGame(id);
        cardPagePendingId = id;
    }
    if (doubleClick) {
        // The first click of the pair has already marked the page to open; clearing the mark makes
        // a double click launch the game and nothing else.
        cardPagePendingId.clear();
        selectGame(id);
        launchSelectedGame(entry);
    }

    // Selection counts as a highlight while the grid has the pad's focus. When the sidebar or the
    // installed bar has it, the selected card falls back to the plain border drawn at the end.
    const bool highlighted = hovered || (isSelected && !sidebarPadFocus && !installedBarFocus);
    // A pulse between 0 and 1 that repeats about every 2.1 seconds (2 * pi / 3). It drives the
    // growth below, from 1.6 to 3.4 px on each side, as well as the glow, the cover zoom and the
    // border.
    const float q = highlighted ? 0.5f + 0.5f * float(std::sin(3.0 * now)) : 0.0f;
    const float grow = highlighted ? 1.8f * q + 1.6f : 0.0f;
    // The art and the frame use the grown rectangle, while hit zones, pill and hover text keep to
    // p0 and p1, so the click areas do not move with the pulse.
    const ImVec2 cMin(p0.x - grow, p0.y - grow), cMax(p1.x + grow, p1.y + grow);
    const float cw = cMax.x - cMin.x, ch = cMax.y - cMin.y;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImFont* small = fontSmall ? fontSmall : ImGui::GetFont();
    ImFont* bold = fontBold ? fontBold : ImGui::GetFont();
    const float smallSize = small->LegacySize;
    // The hover overlay carries the title at the bottom; the ProtonDB badge
    // sits bottom left while the card is not hovered.
    const bool overlay = hovered && !entry.missing && !overPill;
    const bool tierBadge = !hovered && !entry.protonDbTier.empty();
    const float tierTop = p1.y - 24;

    // 1-3: shadow, glow, body.
    dl->AddRectFilled(ImVec2(cMin.x + 2, cMin.y + 4), ImVec2(cMax.x + 2, cMax.y + 6),
                      IM_COL32(0, 0, 0, highlighted ? 125 : 85), 9.0f);
    if (highlighted)
        dl->AddRect(ImVec2(cMin.x - 2.5f, cMin.y - 2.5f), ImVec2(cMax.x + 2.5f, cMax.y + 2.5f),
                    ui::u32(ui::withAlpha(th.accentLight, 0.22f + 0.28f * q)), 11.0f, 0, 3.2f);
    dl->AddRectFilled(cMin, cMax, IM_COL32(30, 33, 38, 255), 8.0f);

    // 4-5: cover or placeholder.
    const TextureHandle tex = textures.getCoverTexture(rootDir, entry);
    if (tex.textureId != 0) {
        UvRect uv = coverCropUv(cw, ch, float(tex.width), float(tex.height));
        if (highlighted) {
            // Trims 0.8 to 1.8 percent off each side of the crop, which reads as a slow zoom. With
            // u from 0.1 to 0.9 and z at 0.01, the new range is 0.108 to 0.892. Taking the same
            // share of both axes keeps the picture's proportions.
            const float z = 0.008f + 0.01f * q;
            const float du = uv.u1 - uv.u0, dv = uv.v1 - uv.v0;
            uv = {uv.u0 + z * du, uv.v0 + z * dv, uv.u1 - z * du, uv.v1 - z * dv};
        }
        dl->AddImageRounded(texRef(tex), cMin, cMax, ImVec2(uv.u0, uv.v0), ImVec2(uv.u1, uv.v1), IM_COL32_WHITE, 8.0f);
    } else {
        dl->PushClipRect(cMin, cMax, true);
        Rgbf corners[4];
        placeholderCorners(entry.accentHue, true, corners);
        drawGradient(dl, cMin, cMax, corners);
        // A faint slanted sheen. Its lower left corner lies 12 percent of the width outside the
        // card, so it relies on the clip rectangle pushed above.
        dl->AddQuadFilled(ImVec2(cMin.x + 0.12f * cw, cMin.y), ImVec2(cMin.x + 0.58f * cw, cMin.y),
                          ImVec2(cMin.x + 0.18f * cw, cMax.y), ImVec2(cMin.x - 0.12f * cw, cMax.y),
                          IM_COL32(255, 255, 255, 14));
        dl->AddRect(ImVec2(cMin.x + 8, cMin.y + 8), ImVec2(cMax.x - 8, cMax.y - 8),
                    rgbfColor(hsvToRgb(float(entry.accentHue), 0.55f, 0.90f), 0.22f), 4.0f, 0, 1.0f);
        // The hover overlay draws the title and a second line of its own, so the placeholder's
        // text is left out to avoid two titles.
        if (!overlay) {
            // The hint line above the ProtonDB badge, the title in the room
            // left above the hint.
            const float hintY = tierBadge ? tierTop - 3 - smallSize : cMax.y - 26;
            const float titleSize = std::fmin(16.0f, bold->LegacySize > 0 ? bold->LegacySize : 16.0f);
            const float titleY = cMin.y + 0.36f * ch;
            // Counts the whole lines that fit between the title's top and the hint. On a 300 px
            // card with no tier badge the title starts at 108 and the hint at 274, so (274 - 4 -
            // 108) / 16 gives 10 lines. A very short card still gets one.
            const int titleLines = std::max(1, int((hintY - 4 - titleY) / titleSize));
            ui::drawTextLines(dl, bold, titleSize, ImVec2(cMin.x + 13, titleY), IM_COL32(244, 248, 255, 245),
                              entry.title, cw - 26.0f, titleLines);
            ui::drawText(dl, small, smallSize, ImVec2(cMin.x + 13, hintY), IM_COL32(195, 212, 238, 185),
                         ui::fitText(small, smallSize, cardHintText(entry), cw - 26.0f));
        }
        dl->PopClipRect();
    }

    // Top-left badges end before the switch or the star at the top right.
    const float badgeRight = showPill ? pillMin.x - 4 : entry.favorite ? p1.x - 30 : cMax.x - 7;
    auto drawCardBadge = [&](const std::string& fullText, ImU32 fill, ImU32 border, ImU32 textCol, float offset) {
        // The 14 px are the padding of 7 on each side. Text too long for the room left of
        // badgeRight is cut, so the badge cannot run under the switch or the star.
        const std::string text = ui::fitText(small, smallSize, fullText, badgeRight - (cMin.x + 7) - 14);
        const ImVec2 ts = small->CalcTextSizeA(smallSize, FLT_MAX, 0.0f, text.c_str());
        const ImVec2 a(cMin.x + 7, cMin.y + offset), b(a.x + ts.x + 14, a.y + 19);
        dl->AddRectFilled(a, b, fill, 9.0f);
        dl->AddRect(a, b, border, 9.0f, 0, 1.0f);
        ui::drawText(dl, small, small->LegacySize, ImVec2(a.x + 7, a.y + 2), textCol, text);
    };

    // 6: status badge.
    const CardBadge badge = cardStatusBadge(entry, isRunning);
    const std::string badgeText = cardStatusBadgeText(entry, badge);
    switch (badge) {
        case CardBadge::Running:
            // The fill's opacity swings between 0.27 and 0.9 while the game runs; border and text
            // stay steady, so the label remains readable.
            drawCardBadge(badgeText, ui::u32(ui::withAlpha(th.accent, 0.9f * (0.65f + 0.35f * float(std::sin(5.0 * now))))),
                          ui::u32(th.accentLight), IM_COL32_WHITE, 7);
            break;
        case CardBadge::Missing:
            drawCardBadge(badgeText, IM_COL32(200, 42, 42, 230), IM_COL32(255, 110, 110, 200), IM_COL32_WHITE, 7);
            break;
        case CardBadge::SteamUpdating:
            // The alpha moves between 94 and 235. IM_COL32 packs bytes without clamping, so a
            // change to these factors has to keep the result within 0 to 255.
            drawCardBadge(badgeText, IM_COL32(18, 92, 168, int(235.0 * (0.7 + 0.3 * std::sin(4.5 * now)))),
                          IM_COL32(96, 196, 255, 225), IM_COL32(240, 250, 255, 255), 7);
            break;
        case CardBadge::SteamUpdate:
            drawCardBadge(badgeText, IM_COL32(20, 102, 184, 238), IM_COL32(102, 200, 255, 225),
                          IM_COL32(245, 252, 255, 255), 7);
            break;
        case CardBadge::Steam:
            drawCardBadge(badgeText, IM_COL32(18, 48, 86, 215), IM_COL32(78, 172, 245, 180), IM_COL32(220, 242, 255, 255),
                          7);
            break;
        case CardBadge::AppImage:
            drawCardBadge(badgeText, IM_COL32(62, 28, 110, 220), IM_COL32(178, 120, 255, 190),
                          IM_COL32(240, 224, 255, 255), 7);
            break;
        case CardBadge::Flatpak:
            drawCardBadge(badgeText, IM_COL32(20, 66, 98, 220), IM_COL32(82, 200, 245, 190), IM_COL32(226, 246, 255, 255),
                          7);
            break;
        case CardBadge::Rom:
            drawCardBadge(badgeText, IM_COL32(18, 96, 38, 228), IM_COL32(62, 220, 112, 210), IM_COL32(234, 255, 240, 255),
                          7);
            break;
        case CardBadge::Launcher: {
            // Launcher badges have no fixed colours here; they follow the entry's store.
            const BadgeColors c = launcherBadgeColors(entry.sourceStore);
            drawCardBadge(badgeText, rgba8(c.fill), rgba8(c.border), rgba8(c.text), 7);
            break;
        }
        case CardBadge::None: break;
    }

    // 7: ProtonDB tier.
    if (tierBadge) {
        const std::string tier = ui::fitText(small, smallSize, upperAscii(entry.protonDbTier), w - 26);
        // The colours are looked up with the tier as stored; the upper-case and possibly shortened
        // copy is for display.
        const BadgeColors c = protonTierColors(entry.protonDbTier);
        const ImVec2 ts = small->CalcTextSizeA(smallSize, FLT_MAX, 0.0f, tier.c_str());
        // Sized from the text: 6 px of padding on each side of it, starting 7 px into the card,
        // which gives the 19 in the right edge.
        const ImVec2 a(p0.x + 7, tierTop), b(p0.x + 19 + ts.x, p1.y - 7);
        dl->AddRectFilled(a, b, rgba8(c.fill), 7.0f);
        ui::drawText(dl, small, small->LegacySize, ImVec2(a.x + 6, a.y + 1.5f), rgba8(c.text), tier);
    }

    // 8: favourite star.
    if (entry.favorite && !showPill) {
        const ImVec2 a(p1.x - 26, p0.y + 7), b(p1.x - 7, p0.y + 26);
        dl->AddRectFilled(a, b, IM_COL32(12, 16, 26, 200), 9.0f);
        dl->AddText(ImVec2(a.x + 5, a.y + 1), IM_COL32(250, 204, 21, 255), "*");
    }

    // 9: hidden veil.
    if (entry.hidden) {
        dl->AddRectFilled(p0, p1, IM_COL32(8, 12, 20, 145), 8.0f);
        // The offset of 30 places it under the status badge, which is 19 px high and ends at 26,
        // so both can be seen.
        drawCardBadge("HIDDEN", IM_COL32(180, 95, 16, 230), IM_COL32(245, 168, 66, 195), IM_COL32(255, 245, 225, 255), 30);
    }

    // 10: hover overlay.
    if (overlay) {
        dl->AddRectFilled(cMin, cMax, IM_COL32(6, 8, 14, 72), 8.0f);
        // The lowest 68 px darken from clear to nearly opaque, which keeps the white title and
        // second line readable on a bright cover.
        dl->AddRectFilledMultiColor(ImVec2(cMin.x, cMax.y - 68), cMax, IM_COL32(8, 10, 16, 0), IM_COL32(8, 10, 16, 0),
                                    IM_COL32(8, 10, 16, 242), IM_COL32(8, 10, 16, 242));
        // An entry with a Steam update state gets a blue strip in place of the theme colour; in
        // both cases the hovered strip is brighter with a thicker border.
        if (hasSteamUpdateState(entry)) {
            dl->AddRectFilled(stripMin, stripMax, overPlay ? IM_COL32(38, 152, 250, 255) : IM_COL32(22, 128, 224, 248),
                              16.0f);
            dl->AddRect(stripMin, stripMax, overPlay ? IM_COL32(255, 255, 255, 240) : IM_COL32(130, 212, 255, 220), 16.0f,
                        0, overPlay ? 1.8f : 1.0f);
        } else if (overPlay) {
            dl->AddRectFilled(stripMin, stripMax, ui::u32(th.accentBright), 16.0f);
            dl->AddRect(stripMin, stripMax, IM_COL32(255, 255, 255, 235), 16.0f, 0, 1.8f);
        } else {
            dl->AddRectFilled(stripMin, stripMax, ui::u32(th.accent), 16.0f);
            dl->AddRect(stripMin, stripMax, ui::u32(ui::withAlpha(th.accentLight, 0.85f)), 16.0f, 0, 1.0f);
        }
        if (overPlay) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        // The label is fitted again because pw is limited by the card's width and can be narrower
        // than the label asked for.
        const std::string label = ui::fitText(bold, bold->LegacySize, stripLabel, pw - 8.0f);
        const ImVec2 ls = bold->CalcTextSizeA(bold->LegacySize, FLT_MAX, 0.0f, label.c_str());
        ui::drawText(dl, bold, bold->LegacySize,
                     ImVec2(stripMin.x + (pw - ls.x) * 0.5f, stripMin.y + (32.0f - ls.y) * 0.5f), IM_COL32_WHITE, label);
        // One line each, cut to the card's width.
        ui::drawText(dl, bold, 13.5f, ImVec2(p0.x + 9, p1.y - 38), IM_COL32(245, 249, 255, 255),
                     ui::fitText(bold, 13.5f, entry.title, w - 18.0f));
        ui::drawText(dl, small, smallSize, ImVec2(p0.x + 9, p1.y - 20), IM_COL32(175, 184, 200, 240),
                     ui::fitText(small, smallSize, cardSecondLine(entry, formatPlaytime(entry.playtimeSeconds)),
                                 w - 18.0f));
    }

    // 11: visibility pill.
    if (showPill) {
        // Painted by hand with drawPillToggle's measurements. The click was handled above through
        // the card's own button, so nothing here reacts to input.
        if (!entry.hidden) {
            dl->AddRectFilled(pillMin, pillMax, ui::u32(overPill ? th.accentBright : th.accent), 10.0f);
            dl->AddRect(pillMin, pillMax, ui::u32(ui::withAlpha(th.accentLight, 0.85f)), 10.0f, 0, 1.0f);
            dl->AddCircleFilled(ImVec2(pillMax.x - 10.5f, (pillMin.y + pillMax.y) * 0.5f), 7.0f,
                                IM_COL32(252, 254, 255, 255), 16);
            dl->AddText(small, 11.0f, ImVec2(pillMin.x + 6, pillMin.y + 4.5f), IM_COL32_WHITE, "ON");
        } else {
            dl->AddRectFilled(pillMin, pillMax, overPill ? IM_COL32(76, 82, 98, 255) : IM_COL32(42, 46, 58, 238), 10.0f);
            dl->AddRect(pillMin, pillMax, IM_COL32(115, 124, 145, 200), 10.0f, 0, 1.0f);
            dl->AddCircleFilled(ImVec2(pillMin.x + 10.5f, (pillMin.y + pillMax.y) * 0.5f), 7.0f,
                                IM_COL32(252, 254, 255, 255), 16);
            dl->AddText(small, 11.0f, ImVec2(pillMin.x + 19.5f, pillMin.y + 4.5f), IM_COL32(205, 212, 226, 250), "OFF");
        }
        if (hovered && overPill)
            ImGui::SetTooltip("%s", entry.hidden ? "Toggle ON to show this item" : "Toggle OFF to hide this item");
    }

    // 12: outer border.
    if (highlighted) dl->AddRect(cMin, cMax, ui::u32(th.accentLight), 8.0f, 0, 2.2f + 0.6f * q);
    else if (isSelected) dl->AddRect(cMin, cMax, ui::u32(ui::withAlpha(th.accentLight, 0.72f)), 8.0f, 0, 1.8f);
    else dl->AddRect(cMin, cMax, IM_COL32(255, 255, 255, 24), 8.0f, 0, 1.0f);

    // 13: right-click menu.
    if (ImGui::BeginPopupContextItem("##cardCtx")) {
        // Runs on each frame the menu is open. Menu entries such as the controller page just open
        // the detail view, so this card has to be the selected one by then.
        selectGame(id);
        renderGameCardMenu(entry);
        ImGui::EndPopup();
    }
    ImGui::PopID();
}

void QuillonApp::openPendingCardPage() {
    if (cardPagePendingId.empty()) return;
    const ImGuiIO& io = ImGui::GetIO();
    const int left = ImGuiMouseButton_Left;
    // A fresh press that is not a double-click means the user went elsewhere.
    if (io.MouseClicked[left] && io.MouseClickedCount[left] == 1) {
        cardPagePendingId.clear();
        return;
    }
    // Counts from the press, not the release. With a double-click time of 0.30 s and a press at
    // 10.00, the page opens in the first frame from 10.30 on; until then a second press can still
    // turn the click into a launch.
    if (ImGui::GetTime() - io.MouseClickedTime[left] < double(io.MouseDoubleClickTime)) return;
    const std::string id = std::move(cardPagePendingId);
    // A moved-from string may hold anything, so it is cleared explicitly; a leftover id would open
    // the page again.
    cardPagePendingId.clear();
    // The game may have left the library during the wait, in which case nothing opens.
    if (!findGameById(id)) return;
    selectGame(id);
    // Opens on the Overview tab with Play in focus. The menu and content focus flags are reset so
    // that a request left from an earlier page does not take the focus away.
    detailPageOpen = true;
    detailTab = int32_t(DetailTab::Overview);
    detailFocusZone = int32_t(DetailFocusZone::Header);
    detailHeaderAction = int32_t(DetailHeaderAction::Play);
    moreMenuOpenRequest = moreMenuOpen = detailContentFocusRequest = false;
}

void QuillonApp::renderGameCardMenu(GameEntry& entry) {
    const ThemePalette th = currentTheme();
    // The label changes but the action does not: all three go through launchSelectedGame. An
    // update in progress is tested before a pending one, so an entry with both flags offers the
    // progress view.
    const char* playLabel = (entry.isSteamGame && entry.steamUpdating)        ? "View Steam Update Progress"
                            : (entry.isSteamGame && entry.steamUpdatePending) ? "Update via Steam"
                                                                              : "Play Game";
    if (ImGui::MenuItem(playLabel)) launchSelectedGame(entry);
    // MenuItem comes last in the condition, so the row is not even drawn for a game outside Steam
    // or without a valid app id.
    if (entry.isSteamGame && entry.steamAppId > 0 && ImGui::MenuItem("Verify / Check Files in Steam")) {
        std::string error;
        if (validateSteamGameFiles(entry.steamAppId, error))
            pushToast("Verifying " + entry.title + " in Steam...", toast::kSteamBlue, 4.0);
        else pushToast(error, toast::kRed, 4.5);
    }
    if (ImGui::MenuItem(entry.favorite ? "Remove from Favorites" : "Add to Favorites")) {
        entry.favorite = !entry.favorite;
        persist(entry);
    }
    if (ImGui::BeginMenu("Collections")) {
        if (config.collections.empty()) {
            ImGui::TextDisabled("No collections yet (click + New in sidebar)");
        } else {
            // Copies: toggling saves and may not reorder, but names are outside text.
            const std::vector<std::string> names = config.collections;
            for (size_t i = 0; i < names.size(); ++i) {
                // The rows share the id "##colItem"; the index separates them, even if two
                // collections had the same name.
                ImGui::PushID(int(i));
                if (ui::textMenuItem("##colItem", names[i], gameInCollection(entry, names[i])))
                    toggleGameCollection(entry, names[i]);
                ImGui::PopID();
            }
        }
        ImGui::EndMenu();
    }
    if (ImGui::MenuItem("Controller Layout & Remap...")) {
        // Switches the open page straight to a tab, with the focus in its content instead of on
        // the header. The game itself was selected by renderGameCard before the menu was drawn.
        detailPageOpen = true;
        detailTab = int32_t(DetailTab::Controller);
        detailFocusZone = int32_t(DetailFocusZone::Content);
        detailHeaderAction = int32_t(DetailHeaderAction::Play);
        detailContentFocusRequest = true;
    }
    if (ImGui::MenuItem("Manage Save Files...")) {
        inspectorTab = int32_t(InspectorTab::Saves);
        inspectorTabRequest = true;
        refreshSaveCache();
    }
    const std::string upLabel = "Upscaling: " + getUpscalerShortLabel(entry);
    if (ui::textMenuItem("##upscaleItem", upLabel, entry.upscalerEnabled)) {
        entry.upscalerEnabled = !entry.upscalerEnabled;
        persist(entry);
        // The short label is fetched again after the flip instead of reusing upLabel, so the
        // message describes the new state.
        const std::string text = entry.title + ": " + getUpscalerShortLabel(entry);
        if (entry.upscalerEnabled) pushToast(text + " ON", ui::withAlpha(th.accentLight, 1.0f), 2.8);
        else pushToast(text + " OFF", toast::kGreyBlue, 2.8);
    }
    if (ImGui::MenuItem("FSR / DLSS Settings & Custom DLL...")) {
        detailPageOpen = true;
        detailTab = int32_t(DetailTab::Upscaling);
        detailFocusZone = int32_t(DetailFocusZone::Content);
        detailHeaderAction = int32_t(DetailHeaderAction::Play);
        detailContentFocusRequest = true;
        refreshUpscalerCache(true);
    }
    if (ImGui::MenuItem("Refresh / Update Metadata")) {
        queueMetadataForGame(entry, true, std::string());
        pushToast("Downloading metadata for " + entry.title + "...", toast::kCyan, 2.8);
    }
    if (ImGui::MenuItem("Set Custom Cover Art...")) pickCoverArt(entry, "Updated cover art for " + entry.title, toast::kGreen);
    if (ImGui::MenuItem("Open Game Folder")) {
        std::string path;
        // A known install directory on the host wins over both folders below the root. Otherwise
        // an AppImage is looked up in Apps and the rest in the configured games folder: root
        // "D:\Q", "Games" and "Doom" give "D:\Q\Games\Doom".
        if (!entry.hostInstallDir.empty()) path = entry.hostInstallDir;  // an AppImage's file opens its folder
        else if (entry.isAppImage) path = joinPath(joinPath(rootDir, "Apps"), entry.folderRel);
        else path = joinPath(joinPath(rootDir, config.gamesFolderRel), entry.folderRel);
        openFolderOrNotify(*this, path);
    }
    ImGui::Separator();
    if (ImGui::MenuItem(entry.hidden ? "Unhide Game" : "Hide Game")) {
        entry.hidden = !entry.hidden;
        persist(entry);
    }
}

void QuillonApp::pickCoverArt(GameEntry& entry, const std::string& successText, const ImVec4& successColour) {
    // With a pad in use the pick finishes elsewhere, through the browser's CoverArt target, so the
    // success text and colour passed in go unused on this path.
    if (isUsingControllerRecently()) {
        openPadBrowser(PadBrowserTarget::CoverArt, "Select Custom Cover Art", false, ".png,.jpg,.jpeg,.bmp", "", false);
        return;
    }
    const std::string path =
        browseFileDialog("Select Cover Art", "Images (*.png;*.jpg;*.jpeg;*.bmp)", "*.png;*.jpg;*.jpeg;*.bmp", "");
    // An empty path leaves the current cover in place without a message.
    if (path.empty()) return;
    std::string error;
    if (setGameCustomCover(entry, path, rootDir, error)) {
        // The cards ask for their cover texture by entry on each draw, so the entry's texture is
        // invalidated here; otherwise the old picture could stay on screen after the change.
        textures.invalidateGame(entry.id);
        persist(entry);
        pushToast(successText, successColour, 4.2);
    } else {
        pushToast(error, toast::kRed, 4.2);
    }
}

}  // namespace ql
