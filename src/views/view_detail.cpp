// The detail page: the banner header with its actions and the "..." menu,
// then the six section tabs and the open section's body.
//
//   --- header ---     banner, back, cover, titles, chips, switches, launch row
//   --- more menu ---  "##DetailMoreActions"
//   --- sections ---   tab row, settings bodies, the Overview summary
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "imgui.h"
#include "library/fs_path.h"
#include "platform/host.h"
#include "platform/steam_uris.h"
#include "sources/import.h"
#include "views/detail_rules.h"
#include "views/detail_widgets.h"
#include "views/view_open.h"
#include "views/view_widgets.h"

namespace ql {

namespace {

const ImVec4 kWhiteTitle{0.98f, 0.99f, 1.0f, 1.0f};
const ImVec4 kCredits{0.76f, 0.80f, 0.86f, 1.0f};
const ImVec4 kCaption{0.56f, 0.62f, 0.70f, 1.0f};

// One entry of the section table. `width` is the least width of the tab button, which grows if the
// label needs more. `region` and `height` are the child window id and least height of the
// section's card, and the Overview row leaves them empty because it draws its own cards.
struct SectionRow {
    const char* label;
    float width;
    const char* region;
    float height;
};
// The row order must follow the DetailTab values: the tab row stores the row index in `detailTab`,
// and the body turns the same number into a DetailTab and looks its row up here. The tab loop and
// the range check further down also count on exactly six rows.
constexpr SectionRow kSections[6] = {
    {"Overview", 92, nullptr, 0},
    {"Controller", 108, "##DetControllerPane", 660},
    {"FSR / DLSS", 106, "##DetUpscalerPane", 600},
    {"Saves", 82, "##DetSavesPane", 520},
    {"Proton / Linux", 122, "##DetProtonPane", 420},
    {"Manage", 88, "##DetManagePane", 560},
};

// Shared by drawChip and the `chip` lambda, which adds it to the text width before the chip is
// drawn. If the two used different padding, chips would wrap too early or run past the edge.
constexpr ImVec2 kChipPadding{10, 4};

// A button that only shows a text on a fixed colour.
void drawChip(ImFont* font, const char* id, const std::string& label, const ImVec4& bg, const ImVec4& text) {
    ui::FontScope f(font);
    // Normal, hovered and held get the same colour, so the button gives no response to the mouse
    // and reads as a label.
    ImGui::PushStyleColor(ImGuiCol_Button, bg);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, bg);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, bg);
    ImGui::PushStyleColor(ImGuiCol_Text, text);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 7.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, kChipPadding);
    ui::textButton(id, label);
    // The counts must match the two style variables and four colours pushed above, or the style
    // stacks of later widgets are off.
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(4);
}

// Label and value on one line; nothing for an empty value.
void detailRow(ImFont* smallFont, const char* label, const std::string& value) {
    if (value.empty()) return;
    {
        ui::FontScope f(smallFont);
        ui::coloredText(kCaption, label);
    }
    // A value column at 112 px, further right behind a wider caption.
    ImGui::SameLine(std::max(112.0f, ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + 10));
    // A wrap position of 0 means the right edge of the content region, so a long value breaks onto
    // further lines inside its card.
    ImGui::PushTextWrapPos(0.0f);
    // The text goes out unformatted, so a percent sign in a title or publisher name is printed as
    // it is and not read as a format code.
    ImGui::TextUnformatted(value.c_str(), value.c_str() + value.size());
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
}

// Converts a screen x to the local x PushTextWrapPos expects.
float localX(float screenX) { return screenX - ImGui::GetWindowPos().x + ImGui::GetScrollX(); }

}  // namespace

// Draws the whole page anew each frame and handles its clicks on the spot: a switch or button
// changes `entry` directly and then calls persist. The order matters, because positions further
// down come from the measured rectangles of what was drawn before. `now` only drives the pulse of
// the focus rings.
void QuillonApp::renderGameDetailPage(GameEntry& entry, double now) {
    const ThemePalette th = currentTheme();

    // Caches belong to the shown entry.
    if (editGameId != entry.id) syncEditBuffers(entry);
    // Needed whichever tab is open, since the save line in the header and the SAVES figure both
    // read the save cache.
    if (saveCacheGameId != entry.id) refreshSaveCache();
    // The upscaler cache is filled only while its tab is open, so paging through games on other
    // tabs doesn't trigger this refresh.
    if (detailTab == int32_t(DetailTab::Upscaling) && upscalerCacheGameId != entry.id) refreshUpscalerCache(false);

    // One child window holds the header and the sections and scrolls them together. All screen
    // positions below start from its cursor, so they move with the scroll.
    ImGui::BeginChild("##GameDetailScroll", ImVec2(0, 0), ImGuiChildFlags_None);
    // Stick values up to 0.05 are ignored, so a stick at rest doesn't creep. Multiplying by the
    // frame time makes the speed independent of the frame rate: a value of 1 moves 520 px in a
    // second, about 8.7 px in a frame at 60 fps.
    if (std::fabs(padFrame.scrollY) > 0.05f)
        ImGui::SetScrollY(ImGui::GetScrollY() + padFrame.scrollY * 520.0f * ImGui::GetIO().DeltaTime);

    // Measured inside the child, so a visible scroll bar is already taken off the width.
    const float W = ImGui::GetContentRegionAvail().x;
    const DetailLayout layout = detailLayoutFor(W);
    const float H = layout.heroHeight;
    const float A = layout.artWidth;
    // Swings between 0 and 1 about every 1.75 seconds (2 pi / 3.6) and sets the brightness of the
    // focus rings.
    const float q = 0.5f + 0.5f * std::sin(3.6f * float(now));
    // Rings appear only when a controller is connected and enabled and nothing else has its focus:
    // not the sidebar, the pad browser or the add-game dialog.
    const bool padUi = config.enableControllerNav && !gamepad.controllers.empty() && !sidebarPadFocus &&
                       !padBrowserOpen && !addGameModalOpen;
    // `moreMenuOpen` still holds the state from the previous frame here, because the popup is
    // drawn further down.
    const bool headerRings = padUi && detailFocusZone == int32_t(DetailFocusZone::Header) && !moreMenuOpen;
    const ImVec4 ringColour = ui::withAlpha(th.accentLight, 0.72f + 0.28f * q);
    // Reads the rectangle of the last drawn item, so it has to be called straight after its button
    // and before anything else is drawn.
    auto headerRing = [&](DetailHeaderAction action, float radius) {
        if (headerRings && detailHeaderAction == int32_t(action))
            drawFocusRing(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), ringColour, radius);
    };

    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 P0 = ImGui::GetCursorScreenPos();
    const ImVec2 P1(P0.x + W, P0.y + H);

    // --- header: banner ---
    TextureHandle image = textures.getHeroTexture(rootDir, entry);
    // Without hero art the cover fills the banner; without either, the gradient below does.
    if (image.textureId == 0) image = textures.getCoverTexture(rootDir, entry);
    // Lies under the picture too. The picture is drawn at alpha 240 of 255, so a little of this
    // colour shows through.
    dl->AddRectFilled(P0, P1, ImGui::GetColorU32(th.cardBg), 12.0f);
    dl->PushClipRect(P0, P1, true);
    if (image.textureId != 0) {
        const UvRect uv = heroBannerCrop(W, H, float(image.width), float(image.height));
        dl->AddImageRounded(ImTextureRef((ImTextureID)(intptr_t)image.textureId), P0, P1, ImVec2(uv.u0, uv.v0),
                            ImVec2(uv.u1, uv.v1), IM_COL32(255, 255, 255, 240), 12.0f);
    } else {
        // The fallback gradient goes from a dark accent at the top left to the card colour at the
        // top right, and ends in the window colour along the bottom. Corner colours are given
        // clockwise from the top left.
        const ImU32 tl = ImGui::GetColorU32(ImVec4(th.accent.x * 0.32f, th.accent.y * 0.32f, th.accent.z * 0.32f, 1));
        const ImU32 bottom = ImGui::GetColorU32(th.windowBg);
        dl->AddRectFilledMultiColor(P0, P1, tl, ImGui::GetColorU32(th.cardBg), bottom, bottom);
    }
    // Darkens the upper 55% of the banner, more on the left (alpha 65 and 90) than on the right
    // (25 and 40).
    dl->AddRectFilledMultiColor(P0, ImVec2(P1.x, P0.y + H * 0.55f), IM_COL32(14, 16, 20, 65), IM_COL32(14, 16, 20, 25),
                                IM_COL32(14, 16, 20, 40), IM_COL32(14, 16, 20, 90));
    // From 32% of the height downwards the banner fades from clear to the window colour, so its
    // lower edge melts into the page.
    const ImU32 fadeTop = IM_COL32(30, 32, 37, 0);
    const ImU32 fadeBottom = ImGui::GetColorU32(th.windowBg);
    dl->AddRectFilledMultiColor(ImVec2(P0.x, P0.y + H * 0.32f), P1, fadeTop, fadeTop, fadeBottom, fadeBottom);
    // The clip must end before the cover is drawn, as the cover and its shadow reach below the
    // banner and would be cut off.
    dl->PopClipRect();

    // --- header: back ---
    ImGui::SetCursorScreenPos(ImVec2(P0.x + 20, P0.y + 18));
    {
        ui::FontScope f(fontBold);
        ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 8.0f);
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.08f, 0.09f, 0.12f, 0.78f));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.14f, 0.16f, 0.21f, 0.94f));
        // Only closes the page and puts the controller focus back on Play for the next visit. The
        // rest of this frame is still drawn as usual.
        if (ImGui::Button("<  Back##DetailBack", ImVec2(92, 32))) {
            detailPageOpen = false;
            detailFocusZone = int32_t(DetailFocusZone::Header);
            detailHeaderAction = int32_t(DetailHeaderAction::Play);
        }
        ImGui::PopStyleColor(2);
        ImGui::PopStyleVar();
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Return to Library (Esc)");
    headerRing(DetailHeaderAction::Back, 9.0f);

    // --- header: cover art hanging over the banner's lower edge ---
    const float artLeft = P0.x + 26;
    // The cover is 1.5 times as tall as it is wide, with 52% of it above the banner's edge. With A
    // = 200 it is 300 px tall: 156 px lie over the banner and 144 px hang below.
    const float artTop = P1.y - 0.52f * 1.5f * A;
    const float artBottom = artTop + 1.5f * A;
    // The shadow sits 4 px to the right and up to 10 px lower than the cover, and has to be drawn
    // first to end up behind it.
    dl->AddRectFilled(ImVec2(artLeft + 4, artTop + 8), ImVec2(artLeft + A + 4, artBottom + 10), IM_COL32(0, 0, 0, 150),
                      11.0f);
    ImGui::SetCursorScreenPos(ImVec2(artLeft, artTop));
    drawGameArtThumb(entry, A, 1.5f * A, 10.0f);
    dl->AddRect(ImVec2(artLeft, artTop), ImVec2(artLeft + A, artBottom), IM_COL32(255, 255, 255, 45), 10.0f, 0, 1.2f);

    // --- header: titles, chips, switches ---
    // The action column (save line over the launch row) stands right of the
    // titles while both fit; on a narrow page it goes below them. Chips and
    // switches wrap within the titles' column.
    const ImGuiStyle& style = ImGui::GetStyle();
    // A running installer doesn't count as the game running, even when it belongs to this entry.
    const bool runningHere = runningProcess.running && !runningProcess.isInstaller && runningProcess.gameId == entry.id;
    const std::string launchLabel =
        runningHere ? "RUNNING (" + runningClock(nowEpochSeconds() - runningProcess.startedEpoch) + ")##DetRunning"
                    : detailLaunchLabel(entry) + "##DetLaunch";
    // Width and line height are measured before anything is placed, because the titles' wrap edge
    // and the position of the action column depend on them.
    float launchW = 174, smallLineH = 0;
    {
        ui::FontScope f(fontBold);
        // Measured in the bold font the button uses, leaving out the hidden part after "##". Short
        // labels keep 174 px, longer ones such as a running clock widen the button.
        launchW = std::max(launchW, ImGui::CalcTextSize(launchLabel.c_str(), nullptr, true).x + 2 * style.FramePadding.x);
    }
    {
        ui::FontScope f(fontSmall);
        smallLineH = ImGui::GetTextLineHeight();
    }
    // The launch button plus the favourite and "..." buttons of 44 px each, with 8 px gaps: 278 px
    // at the least launch width.
    const float actionsW = launchW + 8 + 44 + 8 + 44;
    const float pageRight = P1.x - 16;
    const float textLeft = artLeft + A + 24;
    // The column stands beside the titles only if they keep at least 220 px. With A = 200 and a
    // 278 px column, a page 1000 px wide leaves 984 - 278 - 24 - 250 = 432 px, so it fits; at 700
    // px only 132 px remain and it goes below.
    const bool actionsBeside = pageRight - actionsW - 24 - textLeft >= 220.0f;
    const float wrapX = actionsBeside ? pageRight - actionsW - 24 : pageRight;
    ImGui::SetCursorScreenPos(ImVec2(textLeft, artTop + 28));
    // The group makes everything up to the switches count as one item, whose lower edge is read
    // after EndGroup as `titlesBottom`.
    ImGui::BeginGroup();
    {
        ui::FontScope f(fontSmall);
        const ImVec2 c = ImGui::GetCursorScreenPos();
        // The dot goes straight to the draw list and takes no layout space, so the cursor is moved
        // 14 px to the right by hand to keep the text clear of it.
        dl->AddCircleFilled(ImVec2(c.x + 4.5f, c.y + 7.5f), 4.0f, ImGui::GetColorU32(th.accentLight), 12);
        ImGui::SetCursorScreenPos(ImVec2(c.x + 14, c.y));
        std::string source = detailSourceTag(entry);
        if (!entry.genre.empty()) source += "   |   " + upperAscii(entry.genre);
        ui::coloredText(th.accentLight, ui::fitText(source, wrapX - c.x - 14));
    }
    {
        // The display font may be null; the title font then stands in.
        ui::FontScope f(fontDisplay ? fontDisplay : fontTitle);
        ImGui::PushTextWrapPos(localX(wrapX));
        ImGui::PushStyleColor(ImGuiCol_Text, kWhiteTitle);
        ImGui::TextUnformatted(entry.title.c_str(), entry.title.c_str() + entry.title.size());
        ImGui::PopStyleColor();
        ImGui::PopTextWrapPos();
    }
    const std::string credits = detailCreditsLine(entry);
    if (!credits.empty()) {
        ImGui::PushTextWrapPos(localX(wrapX));
        ui::coloredText(kCredits, credits);
        ImGui::PopTextWrapPos();
    }
    ImGui::Spacing();
    // Shared by the chips and the switches, so the switches carry on in the chips' row. The first
    // item drawn stays on the fresh line; each later one joins the row or wraps.
    bool firstInRow = true;
    // The width is worked out before drawing, in the same small font, because the choice between
    // the same line and a new one has to be made first.
    auto chip = [&](const char* id, const std::string& label, const ChipColours& c) {
        float width = 0;
        {
            ui::FontScope f(fontSmall);
            width = ui::textSize(label).x + 2 * kChipPadding.x;
        }
        if (!firstInRow) ui::sameLineOrWrap(width, 8, wrapX);
        firstInRow = false;
        drawChip(fontSmall, id, label, c.background, c.text);
    };
    if (!entry.protonDbTier.empty())
        chip("##dpPdb", "ProtonDB: " + upperAscii(entry.protonDbTier), protonDbChipColours(entry.protonDbTier));
    // A score of zero or less gets no chip.
    if (entry.metacriticScore > 0)
        chip("##dpMc", "Metacritic " + std::to_string(entry.metacriticScore),
             metacriticChipColours(entry.metacriticScore));
    const std::string steamChip = steamUpdateChipLabel(entry);
    if (!steamChip.empty())
        chip("##dpStmUpd", steamChip, {ImVec4(0.10f, 0.44f, 0.78f, 0.95f), ImVec4(0.92f, 0.98f, 1.0f, 1.0f)});

    // A switch with its caption, kept together on one line.
    auto switchWithCaption = [&](const char* id, bool* value, const char* tip, const std::string& caption,
                                 const ImVec4& captionColour, DetailHeaderAction action) {
        float captionW = 0;
        {
            ui::FontScope f(fontSmall);
            captionW = ui::textSize(caption).x;
        }
        // The whole unit is measured: 44 px for the switch, a 6 px gap and the caption. That way a
        // caption never wraps away from its switch.
        if (!firstInRow) ui::sameLineOrWrap(44 + 6 + captionW, 12, wrapX);
        firstInRow = false;
        const bool pressed = drawPillToggle(id, value, tip);
        // Must be read now, because after the caption is drawn the last item is the caption and
        // the switch's corner is lost.
        const ImVec2 swMin = ImGui::GetItemRectMin();
        ImGui::SameLine(0, 6);
        {
            ui::FontScope f(fontSmall);
            ui::coloredText(captionColour, caption);
        }
        if (headerRings && detailHeaderAction == int32_t(action)) {
            // One ring goes around both parts, from the switch's corner to the caption's end, and
            // is at least as tall as the 20 px allowed for the switch.
            const ImVec2 labelMax = ImGui::GetItemRectMax();
            drawFocusRing(ImVec2(swMin.x - 3, swMin.y - 2),
                          ImVec2(labelMax.x + 4, std::max(labelMax.y, swMin.y + 20) + 2), ringColour, 11.0f);
        }
        return pressed;
    };
    // The switch shows the opposite of `hidden`, so it works on a local copy that is written back
    // inverted after a press.
    bool shown = !entry.hidden;
    if (switchWithCaption("##detailVisTog", &shown, "Toggle ON/OFF to show or hide this game in your library",
                          entry.hidden ? "Hidden" : "In Library", entry.hidden ? kHiddenOrange : th.accentLight,
                          DetailHeaderAction::Hide)) {
        entry.hidden = !shown;
        persist(entry);
    }
    const std::string shortLabel = getUpscalerShortLabel(entry);
    const std::string upTip = "Toggle " + shortLabel + " ON/OFF when launching " + entry.title +
                              " (configure in FSR / DLSS tab)";
    // Taken before the switch is drawn, because the switch works directly on the entry's own flag.
    // The caption therefore shows the old state for the frame of the click, while the toast below
    // reads the new one.
    const bool upWasOn = entry.upscalerEnabled;
    if (switchWithCaption("##detailUpscalerTog", &entry.upscalerEnabled, upTip.c_str(),
                          shortLabel + (upWasOn ? " ON" : " OFF"), upWasOn ? th.accentLight : kMuted,
                          DetailHeaderAction::Upscaler)) {
        persist(entry);
        if (entry.upscalerEnabled) pushToast(entry.title + ": " + shortLabel + " ON", th.accentLight, 2.8);
        else pushToast(entry.title + ": " + shortLabel + " OFF", toast::kGreyBlue, 2.8);
    }
    ImGui::EndGroup();
    const float titlesBottom = ImGui::GetItemRectMax().y;

    // --- header: action column ---
    // The save line lies wholly on one side of the banner's edge.
    float colX = pageRight - actionsW;
    // Beside the titles, the save line ends 6 px above the banner's edge and the launch row starts
    // 18 px below it.
    float statusY = P1.y - 6 - smallLineH;
    float launchY = P1.y + 18;
    if (!actionsBeside) {
        colX = textLeft;
        statusY = titlesBottom + 12;
        // If the column is too wide even under the titles, it moves to the left margin. There it
        // would run into the cover, so it must also start below the cover's lower edge.
        if (colX + actionsW > pageRight) {
            colX = P0.x + 26;
            statusY = std::max(statusY, artBottom + 12);
        }
        // Keeps the banner's edge from cutting through the text. With the edge at 400, a 14 px
        // line at 390 would end at 404, so it moves to 404 and the launch row starts at 404 + 14 +
        // 8 = 426.
        if (statusY < P1.y && statusY + smallLineH > P1.y) statusY = P1.y + 4;
        launchY = statusY + smallLineH + 8;
    }
    ImGui::SetCursorScreenPos(ImVec2(colX, statusY));
    {
        ui::FontScope f(fontSmall);
        const SaveStatusLine s = detailSaveStatus(saveCacheFiles.size(), saveCacheBackups.size());
        ui::coloredText(s.accent ? th.accentLight : s.colour, ui::fitText(s.text, pageRight - colX));
    }
    ImGui::SetCursorScreenPos(ImVec2(colX, launchY));
    // Kept outside the font scope because the popup's anchor and the start of the tab row need
    // them later.
    ImVec2 moreMin, moreMax;
    {
        ui::FontScope f(fontBold);
        if (runningHere) {
            ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.85f, 0.52f, 0.05f, 1.0f));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.92f, 0.58f, 0.08f, 1.0f));
            // The return value is ignored: while the game runs, this button only shows its clock.
            ImGui::Button(launchLabel.c_str(), ImVec2(launchW, 44));
            ImGui::PopStyleColor(2);
            ui::keepInViewOnce(ImGui::GetID(entry.id.c_str()));  // whole on the page's first view
        } else {
            // A pending or running Steam update only changes the button's colours; the button can
            // still be clicked.
            const bool steamBusy = entry.isSteamGame && (entry.steamUpdatePending || entry.steamUpdating);
            ui::pushLaunchButtonColours(steamBusy, th);
            // An entry marked as missing keeps its launch button in view, but greyed out and
            // without effect.
            ImGui::BeginDisabled(entry.missing);
            if (ui::firstClickOnly(ImGui::Button(launchLabel.c_str(), ImVec2(launchW, 44)))) launchSelectedGame(entry);
            ImGui::EndDisabled();
            ui::keepInViewOnce(ImGui::GetID(entry.id.c_str()));  // whole on the page's first view
            ImGui::PopStyleColor(3);
            if (headerRings && detailHeaderAction == int32_t(DetailHeaderAction::Play))
                drawFocusRing(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                              ImVec4(1, 1, 1, 0.6f + 0.38f * q), 10.0f);
        }
        ImGui::SameLine(0, 8);
        // The state is noted before the button because a click flips it. The colours are popped by
        // this copy, so pushes and pops stay in balance in that frame.
        const bool wasFavorite = entry.favorite;
        if (wasFavorite) {
            ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.45f, 0.34f, 0.06f, 1.0f));
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.86f, 0.28f, 1.0f));
        }
        if (ImGui::Button(wasFavorite ? "*##DetFav" : "+*##DetFav", ImVec2(44, 44))) {
            entry.favorite = !entry.favorite;
            persist(entry);
        }
        if (wasFavorite) ImGui::PopStyleColor(2);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", wasFavorite ? "Remove from Favorites" : "Add to Favorites");
        headerRing(DetailHeaderAction::Favorite, 10.0f);
        ImGui::SameLine(0, 8);
        // The popup name must be the same here, in the request below and in BeginPopup, and all
        // three must run in the same window and id scope, or the menu won't open.
        if (ImGui::Button("...##DetMore", ImVec2(44, 44))) ImGui::OpenPopup("##DetailMoreActions");
        moreMin = ImGui::GetItemRectMin();
        moreMax = ImGui::GetItemRectMax();
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("More actions");
        headerRing(DetailHeaderAction::More, 10.0f);
    }
    const float actionsBottom = moreMax.y;
    // Opens the menu without a click on its button. The flag is cleared at once so that it doesn't
    // open again on the next frame after being closed.
    if (moreMenuOpenRequest) {
        ImGui::OpenPopup("##DetailMoreActions");
        moreMenuOpenRequest = false;
    }
    // Below its button whether the mouse or the controller opened it.
    ui::anchorNextPopup(moreMin, moreMax, true);

    // --- more menu ---
    if (ImGui::BeginPopup("##DetailMoreActions")) {
        // Follows the popup's real state each frame, so it also becomes false when a click
        // elsewhere closes the menu. The focus rings are held back while it is set.
        moreMenuOpen = true;
        if (ImGui::MenuItem("Open Game Folder")) {
            openFolderOrNotify(*this, gameFolderForEntry(entry, rootDir, config, true));
        }
        if (ImGui::MenuItem("Set Custom Cover Art..."))
            pickCoverArt(entry, "Updated cover art for " + entry.title, th.accentLight);
        if (ImGui::MenuItem("Refresh Metadata & Hero Art")) {
            queueMetadataForGame(entry, true, "");
            pushToast("Updating metadata & hero art for " + entry.title + "...", th.accentLight, 3.0);
        }
        // The conditions come before the MenuItem call, so other games and entries without an app
        // id don't get this row at all.
        if (entry.isSteamGame && entry.steamAppId > 0 && ImGui::MenuItem("Verify / Check for Steam Update")) {
            std::string error;
            // On failure the call's `error` text is shown as the toast.
            if (validateSteamGameFiles(entry.steamAppId, error))
                pushToast("Verifying " + entry.title + " in Steam...", toast::kSteamBlue, 4.0);
            else
                pushToast(error, toast::kRed, 4.5);
        }
        if (ImGui::BeginMenu("Collections")) {
            if (config.collections.empty()) {
                ImGui::TextDisabled("No collections yet (click + New in Explorer)");
            } else {
                for (size_t i = 0; i < config.collections.size(); ++i) {
                    // A copy, so the name stays valid even if the toggle below changes the list.
                    const std::string name = config.collections[i];
                    // All rows share the id "##moreCol"; the index keeps them apart.
                    ImGui::PushID(int(i));
                    if (ui::textMenuItem("##moreCol", name, gameInCollection(entry, name)))
                        toggleGameCollection(entry, name);
                    ImGui::PopID();
                }
            }
            ImGui::EndMenu();
        }
        ImGui::Separator();
        if (ImGui::MenuItem(entry.hidden ? "Restore to Library" : "Hide Game")) {
            entry.hidden = !entry.hidden;
            persist(entry);
        }
        ImGui::EndPopup();
    } else {
        moreMenuOpen = false;
    }

    // --- sections: tab row ---
    // Below the lowest header element; the row wraps on a narrow page.
    const float headerBottom = std::max({artBottom, titlesBottom, actionsBottom});
    ImGui::SetCursorScreenPos(ImVec2(P0.x + 26, headerBottom + 22));
    {
        ui::FontScope f(fontBold);
        ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 8.0f);
        for (int i = 0; i < 6; ++i) {
            // The table's width, or wider when the bold font needs it.
            const float width = std::max(kSections[i].width, ImGui::CalcTextSize(kSections[i].label).x +
                                                                 2 * ImGui::GetStyle().FramePadding.x);
            // The last item is still the previous tab here. With the page edge at 684, a tab
            // ending at 560 and a next one of 122 px give 560 + 8 + 122 = 690, so the next one
            // starts a new row.
            if (i > 0) {
                if (ImGui::GetItemRectMax().x + 8 + width <= pageRight) ImGui::SameLine(0, 8);
                else ImGui::SetCursorScreenPos(ImVec2(P0.x + 26, ImGui::GetItemRectMax().y + 8));
            }
            // Fixed before the click is handled, so the tab's colours change on the next frame,
            // while the body below already shows the new section in this one.
            const bool open = detailTab == i;
            ImGui::PushStyleColor(ImGuiCol_Button, open ? ImVec4(0.95f, 0.96f, 0.98f, 1.0f) : ui::withAlpha(th.cardBg, 0.85f));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, open ? ImVec4(1, 1, 1, 1) : th.raisedBg);
            ImGui::PushStyleColor(ImGuiCol_Text, open ? ImVec4(0.08f, 0.09f, 0.11f, 1.0f) : kCredits);
            char label[48];
            // The longest label, "Proton / Linux##DetTab4", has 23 characters and fits easily; a
            // longer one would be cut short, not written past the end.
            std::snprintf(label, sizeof label, "%s##DetTab%d", kSections[i].label, i);
            if (ImGui::Button(label, ImVec2(width, 34))) {
                detailTab = i;
                detailFocusZone = int32_t(DetailFocusZone::Tabs);
                // Runs on every click, even on the tab that is already open, so clicking it again
                // reloads the list.
                if (i == int(DetailTab::Saves)) refreshSaveCache();
                if (i == int(DetailTab::Upscaling)) refreshUpscalerCache(true);
            }
            ImGui::PopStyleColor(3);
            if (open && padUi && detailFocusZone == int32_t(DetailFocusZone::Tabs) && !moreMenuOpen)
                drawFocusRing(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), ringColour, 9.0f);
        }
        ImGui::PopStyleVar();
    }

    // --- sections: body ---
    ImGui::Dummy(ImVec2(0, 14));
    ImGui::Indent(26);
    ImGui::BeginGroup();
    const bool contentRing = padUi && detailFocusZone == int32_t(DetailFocusZone::Content) && !moreMenuOpen;
    const float B = detailBodyWidth(W);
    // A stored tab outside 0 to 5 falls back to the Overview, which also keeps the table lookup
    // below in range.
    const int tab = (detailTab >= 0 && detailTab < 6) ? detailTab : 0;
    if (tab != int(DetailTab::Overview)) {
        const SectionRow& row = kSections[tab];
        ImGui::PushStyleColor(ImGuiCol_ChildBg, th.cardBg);
        // In the settings sections the card's border in the accent colour takes the place of a
        // focus ring. The extra push is why the pop below counts two or one.
        if (contentRing) ImGui::PushStyleColor(ImGuiCol_Border, th.accentLight);
        // At least the table's height, growing with the section: the page is
        // the one region that scrolls, so the wheel reaches all of it.
        beginFittedCard(row.region, row.height, ImGuiChildFlags_None, B);
        // Popped as soon as the card has begun, so that child windows inside the section don't
        // inherit its background or border.
        ImGui::PopStyleColor(contentRing ? 2 : 1);
        // Takes the window focus but leaves the request set; the Overview branch clears it itself.
        if (imguiGamepadNavOn() && detailContentFocusRequest) ImGui::SetWindowFocus();
        {
            const EntryIdScope scope(entry.id);
            // Manage is what lands in the default case, since Overview is ruled out above. Despite
            // its name, renderInspectorOverview draws the Manage pane here and not the Overview
            // summary.
            switch (DetailTab(tab)) {
            case DetailTab::Controller: renderInspectorController(entry); break;
            case DetailTab::Upscaling: renderInspectorUpscaling(entry); break;
            case DetailTab::Saves: renderInspectorSaves(entry); break;
            case DetailTab::Proton: renderInspectorProton(entry); break;
            default: renderInspectorOverview(entry); break;
            }
        }
        ImGui::EndChild();
    } else {
        // Stats bar.
        ImGui::PushStyleColor(ImGuiCol_ChildBg, th.cardBg);
        ImGui::BeginChild("##DetStatsBar", ImVec2(B, 74), ImGuiChildFlags_Borders,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
        ImGui::PopStyleColor();
        // EndTable may only be called when BeginTable returned true, so it sits inside this block,
        // while EndChild below runs in either case.
        if (ImGui::BeginTable("##DetStatsCols", 4, ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_SizingStretchSame)) {
            auto stat = [&](const char* caption, const std::string& value, const ImVec4& colour) {
                ImGui::TableNextColumn();
                {
                    ui::FontScope f(fontSmall);
                    ui::coloredText(kCaption, caption);
                }
                // In the heading font, a smaller one on a narrow column, and
                // with "..." only when even that does not fit.
                const float room = ImGui::GetContentRegionAvail().x;
                ImFont* font = fontHeading;
                // Measures the value in the heading font without pushing it. Both fonts are
                // checked first, so a missing one simply leaves the heading font in place.
                if (fontHeading && fontBold &&
                    fontHeading->CalcTextSizeA(fontHeading->LegacySize, FLT_MAX, 0.0f, value.c_str()).x > room)
                    font = fontBold;
                ui::FontScope f(font);
                ui::coloredText(colour, ui::fitText(value, room));
            };
            const ImVec4 valueColour{0.96f, 0.97f, 0.98f, 1.0f};
            stat("PLAYTIME", formatPlaytime(entry.playtimeSeconds), valueColour);
            stat("LAUNCHES", std::to_string(entry.launchCount), valueColour);
            // A timestamp below 1 means there is no launch on record, so no date is formatted from
            // it.
            stat("LAST PLAYED", entry.lastPlayedEpoch < 1 ? "Never" : formatTimestamp(entry.lastPlayedEpoch),
                 valueColour);
            stat("SAVES", std::to_string(saveCacheFiles.size()) + " files", th.accentLight);
            ImGui::EndTable();
        }
        ImGui::EndChild();
        ImGui::Dummy(ImVec2(0, 12));

        const DetailCardWidths cards = detailCardWidths(B);
        // About card.
        ImGui::PushStyleColor(ImGuiCol_ChildBg, th.cardBg);
        if (contentRing) ImGui::PushStyleColor(ImGuiCol_Border, th.accentLight);
        beginFittedCard("##DetAboutCard", 275, ImGuiChildFlags_None, cards.about);
        ImGui::PopStyleColor(contentRing ? 2 : 1);
        // The focus request is turned into this local flag and cleared, so it works once and
        // doesn't pull the focus back on every frame.
        bool placeFocus = false;
        if (imguiGamepadNavOn() && detailContentFocusRequest) {
            ImGui::SetWindowFocus();
            detailContentFocusRequest = false;
            placeFocus = true;
        }
        // Called ahead of each widget that could take the focus, since ImGui gives it to the next
        // item drawn. The first one reached wins: the fetch button if there is no description,
        // else the first collection box, else the first quick link.
        auto focusHere = [&placeFocus]() {
            if (!placeFocus) return;
            ImGui::SetKeyboardFocusHere();
            placeFocus = false;
        };
        {
            ui::FontScope f(fontBold);
            ui::coloredText(th.accentLight, "About This Game");
        }
        ImGui::Spacing();
        if (!entry.description.empty()) {
            ImGui::PushTextWrapPos(0.0f);
            ImGui::TextUnformatted(entry.description.c_str(), entry.description.c_str() + entry.description.size());
            ImGui::PopTextWrapPos();
        } else {
            textWrappedColoured(kMuted, "No synopsis downloaded yet. Click Refresh Metadata to fetch description, "
                                        "developer info, and wide Hero art.");
            ImGui::Spacing();
            focusHere();
            const char* fetch = "Fetch Metadata & Hero Art##DetFetch";
            const float fetchW = ImGui::CalcTextSize(fetch, nullptr, true).x + 2 * ImGui::GetStyle().FramePadding.x;
            if (ImGui::Button(fetch, ImVec2(std::max(210.0f, fetchW), 32))) {
                queueMetadataForGame(entry, true, "");
                pushToast("Fetching metadata for " + entry.title + "...", th.accentLight, 3.0);
            }
        }
        if (!config.collections.empty()) {
            ImGui::Spacing();
            ImGui::Separator();
            ImGui::Spacing();
            {
                ui::FontScope f(fontSmall);
                ui::coloredText(kMuted, "COLLECTIONS");
            }
            // The boxes wrap onto more lines rather than run past the card.
            const float box = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x;
            for (size_t i = 0; i < config.collections.size(); ++i) {
                const std::string name = config.collections[i];
                if (i > 0) ui::sameLineOrWrap(box + ui::textSize(name).x, 14);
                ImGui::PushID(int(i));
                // Only a copy for drawing. The change itself goes through toggleGameCollection,
                // and the tick is worked out afresh on the next frame.
                bool ticked = gameInCollection(entry, name);
                focusHere();
                if (ui::textCheckbox("##detCol", name, &ticked)) toggleGameCollection(entry, name);
                ImGui::PopID();
            }
        }
        if (!entry.notes.empty()) {
            ImGui::Spacing();
            ImGui::Separator();
            ImGui::Spacing();
            {
                ui::FontScope f(fontSmall);
                ui::coloredText(kMuted, "NOTES");
            }
            ImGui::PushTextWrapPos(0.0f);
            ImGui::TextUnformatted(entry.notes.c_str(), entry.notes.c_str() + entry.notes.size());
            ImGui::PopTextWrapPos();
        }
        ImGui::Spacing();
        bool firstLink = true;
        // Switches sections like the tab row, but puts the controller focus into the section's
        // body instead of on its tab. The Overview is still drawn to its end in this frame, and
        // the target appears on the next.
        auto quickLink = [&](const char* label, DetailTab target) {
            if (!firstLink)
                ui::sameLineOrWrap(ImGui::CalcTextSize(label, nullptr, true).x + 2 * ImGui::GetStyle().FramePadding.x, 8);
            firstLink = false;
            if (ImGui::SmallButton(label)) {
                detailTab = int32_t(target);
                detailFocusZone = int32_t(DetailFocusZone::Content);
                detailContentFocusRequest = true;
                if (target == DetailTab::Upscaling) refreshUpscalerCache(true);
            }
        };
        focusHere();
        quickLink("Controller Layout##DetQuickPad", DetailTab::Controller);
        quickLink("FSR / DLSS##DetQuickFsr", DetailTab::Upscaling);
        quickLink("Manage##DetQuickMgr", DetailTab::Manage);
        ImGui::EndChild();

        // Stacked cards are set 10 px apart. Otherwise the Details card goes back up beside the
        // About card with a 16 px gap.
        if (cards.stacked) ImGui::Dummy(ImVec2(0, 10));
        else ImGui::SameLine(0, 16);

        // Details card.
        ImGui::PushStyleColor(ImGuiCol_ChildBg, th.cardBg);
        beginFittedCard("##DetMetaRight", 275, ImGuiChildFlags_None, cards.details);
        ImGui::PopStyleColor();
        {
            ui::FontScope f(fontBold);
            ui::coloredText(th.accentLight, "Details");
        }
        ImGui::Spacing();
        // Rows with an empty value draw nothing, so an entry without metadata simply gets a
        // shorter card.
        detailRow(fontSmall, "Source", detailSourceTag(entry));
        detailRow(fontSmall, "Controller", getControllerProfileLabel(entry.controllerProfile));
        detailRow(fontSmall, "Developer", entry.developer);
        detailRow(fontSmall, "Publisher", entry.publisher);
        detailRow(fontSmall, "Released", entry.releaseDate);
        detailRow(fontSmall, "Genre", entry.genre);
        // Needs its own check, because a zero id would become the text "0", which detailRow
        // doesn't treat as empty.
        if (entry.steamAppId > 0) detailRow(fontSmall, "Steam AppID", std::to_string(entry.steamAppId));
        detailRow(fontSmall, "Added", formatTimestamp(entry.addedEpoch));
        // The executable is listed only for plain local games, not for Steam games, AppImages or
        // entries from another source. For ROMs just the file name is shown, and the path goes
        // through wide characters so that names outside ASCII survive.
        if (!entry.isSteamGame && !entry.isAppImage && entry.sourceStore.empty())
            detailRow(fontSmall, "Executable", entry.exeRel);
        else if (entry.sourceStore == "rom" && !entry.romPath.empty())
            detailRow(fontSmall, "ROM File", wideToUtf8(pathFromUtf8(entry.romPath).filename().wstring()));
        ImGui::EndChild();
    }
    ImGui::EndGroup();
    ImGui::Unindent(26);
    // Leaves 24 px below the last card at the end of the scroll range. A real item is needed,
    // since moving the cursor alone doesn't reliably extend the content.
    ImGui::Dummy(ImVec2(0, 24));
    // Must run on every path, whatever BeginChild returned, which is why the function has no early
    // return after it.
    ImGui::EndChild();
}

}  // namespace ql
