// The Library view's main area: genre pills, the visible and sorted entries,
// the installed-folders bar, the spotlight banner, the empty state, the
// poster grid or the compact list, and the Info panel beside them.
//
//   renderQuickFilterPills   genre pills above the pane
//   renderLibraryView        visibility, order, stage, grid / list, Info panel
//   renderHeroSpotlight      the "continue playing" banner
#include <algorithm>
#include <cmath>
#include <string>

#include "app/app.h"
#include "imgui_internal.h"
#include "library/layout.h"
#include "library/library_file.h"
#include "platform/host.h"
#include "views/library_rules.h"
#include "views/view_open.h"
#include "views/view_widgets.h"

namespace ql {

namespace {

ImTextureRef texRef(const TextureHandle& h) { return ImTextureRef((ImTextureID)(intptr_t)h.textureId); }

// Draws an outline 2 px outside the last submitted item, so it has to be called before another
// item follows. A button from (10, 10) to (168, 38) gets a ring from (8, 8) to (170, 40).
void focusRing(const ImVec4& color) {
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddRect(ImVec2(a.x - 2, a.y - 2), ImVec2(b.x + 2, b.y + 2), ui::u32(color), 8.0f, 0,
                                        2.4f);
}

// Adds a backslash only when the root doesn't already end in either kind of separator. D:\Lib with
// Games gives D:\Lib\Games, and an empty root leaves the relative folder name alone.
std::string gamesFolderPath(const QuillonApp& app) {
    std::string root = app.rootDir;
    if (!root.empty() && root.back() != '\\' && root.back() != '/') root += "\\";
    return root + app.config.gamesFolderRel;
}

}  // namespace

void QuillonApp::openGamesFolder() {
    // The layout is prepared before the path is handed over, as the folder may not have been set
    // up yet.
    ensurePortableLayout(rootDir, config);
    openFolderOrNotify(*this, gamesFolderPath(*this));
}

// --- genre pills ---

void QuillonApp::renderQuickFilterPills() {
    // The pills are rebuilt only when the fingerprint of the games changes, as this runs while
    // drawing. The valid flag covers the first call, when the stored key means nothing yet.
    const uint64_t key = genreInputFingerprint(games);
    if (!genrePillCacheValid || key != genrePillCacheKey) {
        genrePillCache = genrePills(games, 8);
        genrePillCacheKey = key;
        genrePillCacheValid = true;
    }
    if (genrePillCache.empty()) {
        // With no pills there would be nothing left to click to lift a genre filter, so it is
        // dropped before leaving.
        genreFilter.clear();
        return;
    }
    const ThemePalette th = currentTheme();
    ImGui::Spacing();
    ui::FontScope font(fontSmall);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 12.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10, 4));
    // Both branches push exactly three colours, which is what lets each caller pop three without
    // knowing which branch ran.
    auto pushPill = [&](bool selected) {
        if (selected) {
            ImGui::PushStyleColor(ImGuiCol_Button, th.accent);
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, th.accentBright);
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
        } else {
            ImGui::PushStyleColor(ImGuiCol_Button, ui::withAlpha(th.raisedBg, 0.85f));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ui::plusRgb(th.raisedBg, 0.05f, 0.05f, 0.06f, 1));
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.78f, 0.81f, 0.86f, 1));
        }
    };
    // An empty genreFilter means no filter, so this pill is the selected one in that state.
    pushPill(genreFilter.empty());
    if (ImGui::Button("All Genres##gpAll")) genreFilter.clear();
    ImGui::PopStyleColor(3);
    // A copy: a click changes genreFilter while the row is drawn.
    const auto pills = genrePillCache;
    for (size_t i = 0; i < pills.size(); ++i) {
        const bool selected = genreFilter == pills[i].first;
        // The row wraps rather than run past the pane.
        ui::sameLineOrWrap(ui::textSize(pills[i].first).x + 2.0f * ImGui::GetStyle().FramePadding.x, 6);
        // The pills share the label ##gp and differ only by the index on the id stack.
        ImGui::PushID(int(i));
        pushPill(selected);
        if (ui::textButton("##gp", pills[i].first)) {
            // A click on the selected pill turns the filter off again; a click on another pill
            // replaces it, so at most one genre is active.
            if (selected) genreFilter.clear();
            else genreFilter = pills[i].first;
        }
        ImGui::PopStyleColor(3);
        ImGui::PopID();
    }
    ImGui::PopStyleVar(2);
}

// --- library pane ---

void QuillonApp::renderLibraryView(double now) {
    const ThemePalette th = currentTheme();

    // 1. Visible entries in library order, then the configured order; the
    // sort is redone only when its inputs change.
    LibraryFilterState st;
    // Copies what decides visibility into one struct, so that the rule works from its arguments
    // and not from this class.
    st.filter = libraryFilter;
    st.activeCollection = activeCollection;
    st.genreFilter = genreFilter;
    st.searchText = searchBuffer;
    st.showAppImages = config.showAppImages;
    st.showHiddenTemporarily = showHiddenTemporarily;
    // Filled in place: a fresh library-sized block every frame can cost
    // milliseconds on a fragmented heap.
    uint64_t sortKey = 0;
    // Writes the indices of the visible games into visibleGameIndices and returns through sortKey
    // a key for the state of the sort's inputs.
    visibleEntryIndices(games, st, config.sortMode, visibleGameIndices, sortKey);
    // The size is a second check beside the key: after 200 cached entries, a list of 199 is sorted
    // again even if the keys match. On a hit the cached order replaces the fresh, unsorted list.
    if (sortKey != librarySortCacheKey || librarySortCache.size() != visibleGameIndices.size()) {
        sortEntryIndices(visibleGameIndices, games, config.sortMode);
        librarySortCache = visibleGameIndices;
        librarySortCacheKey = sortKey;
    } else {
        // Assigning into the existing vector lets it reuse its storage, in keeping with filling it
        // in place above.
        visibleGameIndices = librarySortCache;
    }

    // 2. The selection follows the visible list.
    if (!visibleGameIndices.empty()) {
        // Has to come after the sort, since the replacement is the first entry as displayed. When
        // nothing is visible this is skipped and the old selection stays.
        bool found = false;
        for (int i : visibleGameIndices)
            if (games[size_t(i)].id == selectedGameId) { found = true; break; }
        if (!found) selectGame(games[size_t(visibleGameIndices.front())].id);
    }

    // 3. Info panel.
    GameEntry* selected = findGameById(selectedGameId);
    const float avail = ImGui::GetContentRegionAvail().x;
    const float panelW = inspectorPanelWidth(avail, selected != nullptr, config.showInspector);
    const float fullH = ImGui::GetContentRegionAvail().y;

    // 4. Stage.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 8));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, th.windowBg);
    // Without a panel the stage takes the full width. With 1200 available and a panel of 360 it
    // gets 1200 - 360 - 14 = 826.
    const float stageW = panelW > 0 ? avail - panelW - 14.0f : avail;
    ImGui::BeginChild("##GamesStage", ImVec2(stageW, fullH), ImGuiChildFlags_AlwaysUseWindowPadding);
    // Colour and padding are read when the child begins. Popping them here keeps the cards and
    // bars inside from inheriting them.
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    // The Info panel scrolls with the same stick, so the stage follows it only when that panel is
    // switched off. Values up to 0.05 are ignored; 0.5 at 60 frames a second moves 0.5 * 560 / 60,
    // about 4.7 px a frame.
    if (std::fabs(padFrame.scrollY) > 0.05f && !config.showInspector)
        ImGui::SetScrollY(ImGui::GetScrollY() + padFrame.scrollY * 560.0f * ImGui::GetIO().DeltaTime);

    // 5. Installed-folders bar.
    if (libraryFilter == int32_t(LibraryFilter::Installed)) {
        renderInstalledFoldersBar();
        // ImGui has already added one item spacing below the bar, so the dummy makes up the rest
        // of 8 px: with a spacing of 6 it is 2 high.
        ImGui::Dummy(ImVec2(0, 8 - ImGui::GetStyle().ItemSpacing.y));
    }
    // 6. Spotlight.
    if (!visibleGameIndices.empty() && config.layoutMode == 0) renderHeroSpotlight(now);

    // 7. Empty state, list or grid.
    if (visibleGameIndices.empty()) renderEmptyLibraryState();
    else if (config.layoutMode != 0) renderLibraryList(now);
    else renderLibraryGrid(now);
    ImGui::EndChild();

    // 8. Info panel.
    if (panelW > 0 && selected) {
        // Puts the panel to the right of the stage child that has just ended; without it the panel
        // would start below the stage.
        ImGui::SameLine(0, 16);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16, 16));
        ImGui::PushStyleColor(ImGuiCol_ChildBg, th.cardBg);
        ImGui::BeginChild("##GameInspector", ImVec2(panelW, fullH),
                          ImGuiChildFlags_Borders | ImGuiChildFlags_AlwaysUseWindowPadding);
        ImGui::PopStyleColor();
        ImGui::PopStyleVar();
        // The panel may reload the list; look the entry up again.
        if (GameEntry* e = findGameById(selectedGameId)) renderGameInspector(*e, now);
        // Closes the child even when the second lookup found no entry, because ImGui needs an
        // EndChild for each BeginChild.
        ImGui::EndChild();
    }
}

// Shows three buttons and, when custom folders are set, a chip for each of them. Adding and
// removing only leave a request in a member variable, while the buttons that open a folder act at
// once. installedBarIndex 0, 1 and 2 stand for the three buttons from left to right.
void QuillonApp::renderInstalledFoldersBar() {
    const ThemePalette th = currentTheme();
    // With nothing visible, renderEmptyLibraryState draws the ring on its own three buttons from
    // the same index, so the bar leaves it out to avoid two rings.
    const bool ringShown = installedBarFocus && !sidebarPadFocus && !visibleGameIndices.empty();
    // At least the drawn height; taller when the chips wrap or the fonts need it.
    const float barH = config.customGamesDirs.empty() ? 46.0f : 80.0f;
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 9.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12, 8));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, th.cardBg);
    // Applies to the next window only, so it has to stand directly before BeginChild. It sets the
    // lower limit for the automatic height: 46 for one line, 80 once there is a line of chips.
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, barH), ImVec2(FLT_MAX, FLT_MAX));
    ImGui::BeginChild("##InstalledFoldersBar", ImVec2(0, 0),
                      ImGuiChildFlags_Borders | ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_AutoResizeY,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);

    // The bar's buttons use the small text size so their labels fit the widths.
    const float smallSize = fontSmall ? fontSmall->LegacySize : ImGui::GetFontSize();
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6, 4));
    ImGui::PushFont(fontSmall, smallSize);
    if (ImGui::Button("+ Add / Install Game##InstAddGame", ImVec2(158, 28))) {
        addGameModalRequested = true;
        // Takes the focus off the bar once the dialog is asked for. ringShown was read at the top,
        // so the ring disappears on the next frame.
        installedBarFocus = false;
    }
    if (ringShown && installedBarIndex == 0) focusRing(th.accentLight);
    ImGui::SameLine(0, 8);
    {
        // The bold font is set at the small size, so the label still fits the button's fixed
        // width. The scope ends with the block and puts the previous font back.
        ui::FontScope bold(fontBold, smallSize);
        ImGui::PushStyleColor(ImGuiCol_Button, th.accent);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, th.accentBright);
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, th.accentDark);
        if (ImGui::Button("+ Add Custom Folder##InstAddDir", ImVec2(168, 28))) {
            pendingAddFolderDialog = true;
            installedBarFocus = false;
        }
        ImGui::PopStyleColor(3);
    }
    // Popping the colours and the font submits no item, so this still asks about the Add Custom
    // Folder button, as does the focus ring after it.
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Add another folder containing your installed games (e.g. D:\\Games or /home/deck/Games)");
    if (ringShown && installedBarIndex == 1) focusRing(th.accentLight);
    ImGui::SameLine(0, 8);
    if (ImGui::Button("Open Games/##InstOpenDef", ImVec2(104, 28))) openGamesFolder();
    if (ringShown && installedBarIndex == 2) focusRing(th.accentLight);
    ImGui::PopFont();
    ImGui::PopStyleVar();

    ImGui::SameLine(0, 12);
    // When fontSmall is null, a null font with size 0.0 tells ImGui to keep the current font and
    // size, so the later pop still has its match.
    ImGui::PushFont(fontSmall, fontSmall ? fontSmall->LegacySize : 0.0f);
    ImGui::AlignTextToFramePadding();
    const ImVec4 grey(0.6f, 0.66f, 0.74f, 1);
    // The line ends in "..." where the buttons leave it too little room.
    if (config.customGamesDirs.empty()) {
        ui::coloredText(grey, ui::fitText("Scanning portable '" + config.gamesFolderRel +
                                              "/'  |  Add any custom game folder on your PC or SD card.",
                                          ImGui::GetContentRegionAvail().x));
    } else {
        ui::coloredText(grey, ui::fitText("Scanning '" + config.gamesFolderRel + "/' + " +
                                              std::to_string(config.customGamesDirs.size()) + " custom folder(s):",
                                          ImGui::GetContentRegionAvail().x));
        // The chips take the second line of the bar.
        ImGui::Dummy(ImVec2(0, 1));
        ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 10.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8, 3));
        // A click on a chip's x only notes the index, with -1 for none. The path goes to
        // pendingRemoveFolder after the loop, so the folder list isn't changed while its chips are
        // being drawn.
        int removeAt = -1;
        const std::vector<std::string> dirs = config.customGamesDirs;
        const ImGuiStyle& style = ImGui::GetStyle();
        // Measured after the padding of 8 was pushed; style refers to the live values. A letter 7
        // px wide gives 7 + 16 = 23.
        const float removeW = ui::textSize("x").x + 2.0f * style.FramePadding.x;
        for (size_t i = 0; i < dirs.size(); ++i) {
            ImGui::PushID(int(i));
            // Chips wrap onto further lines rather than run past the bar.
            const std::string chip = cutWithEllipsis(lastPathComponentOrWhole(dirs[i]), 23, 26);
            // Covers the name button, the gap of 2 and the x button, so the two never end up on
            // different lines. A name of 90 px with an x button of 23 gives 90 + 16 + 2 + 23 =
            // 131.
            const float chipW = ui::textSize(chip).x + 2.0f * style.FramePadding.x + 2.0f + removeW;
            if (i > 0) {
                // SameLine moves to where the chip would start, which makes the remaining width
                // the room on that line. When it is too small, NewLine undoes the move and starts
                // the next one.
                ImGui::SameLine(0, 8);
                if (ImGui::GetContentRegionAvail().x < chipW) ImGui::NewLine();
            }
            ImGui::PushStyleColor(ImGuiCol_Button, ui::withAlpha(th.raisedBg, 0.95f));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ui::plusRgb(th.raisedBg, 0.06f, 0.06f, 0.08f, 1));
            if (ui::textButton("##cdirOpen", chip))
                openFolderOrNotify(*this, dirs[i]);
            // The path is passed as an argument to %s, so a percent sign in a folder name isn't
            // read as a format code.
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("Open folder: %s", dirs[i].c_str());
            ImGui::PopStyleColor(2);
            ImGui::SameLine(0, 2);
            ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.32f, 0.14f, 0.14f, 0.85f));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.72f, 0.2f, 0.2f, 1));
            if (ImGui::Button("x##cdirDel")) removeAt = int(i);
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("Remove custom folder: %s", dirs[i].c_str());
            ImGui::PopStyleColor(2);
            ImGui::PopID();
        }
        ImGui::PopStyleVar(2);
        if (removeAt >= 0) pendingRemoveFolder = dirs[size_t(removeAt)];
    }
    ImGui::PopFont();
    ImGui::EndChild();
}

// Draws a welcome card in place of the grid or list when nothing is visible, which can mean an
// empty library or a filter that matches nothing. Its three buttons follow the order of the
// installed-folders bar and share its focus index.
void QuillonApp::renderEmptyLibraryState() {
    const ThemePalette th = currentTheme();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // For 1000 by 800 free, the card is 560 wide, starts (1000 - 560) / 2 = 220 from the left and
    // (800 - 290) * 0.35 = 178.5 down. At 400 wide it shrinks to 368 with the minimum margin of
    // 16.
    const float w = std::min(avail.x - 32.0f, 560.0f);
    const float x = std::max((avail.x - w) / 2.0f, 16.0f);
    const float y = std::max((avail.y - 290.0f) * 0.35f, 28.0f);
    // The offsets are added to the current position, so the card stays below the installed-folders
    // bar when that is shown above it.
    const ImVec2 base = ImGui::GetCursorPos();
    ImGui::SetCursorPos(ImVec2(base.x + x, base.y + y));
    // The theme's card colour: the theme's buttons are drawn to stand out from it.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, th.cardBg);
    ImGui::BeginChild("##EmptyWelcome", ImVec2(w, 290), ImGuiChildFlags_Borders | ImGuiChildFlags_AlwaysUseWindowPadding);
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0, 8 - ImGui::GetStyle().ItemSpacing.y));
    {
        ui::FontScope heading(fontHeading);
        // games is the whole library, not the visible part, which is how the two reasons for an
        // empty stage are told apart.
        ui::coloredText(ImVec4(0.95f, 0.97f, 1, 1),
                        games.empty() ? "Drop Your Games Into Lumaro" : "No Games Match This Filter");
    }
    ImGui::Spacing();
    ImGui::TextWrapped("Copy any game folder (for example, Grand Theft Auto Vice City) into the portable '%s/' folder, "
                       "drag & drop a folder or .zip right onto this window, or run a Windows .exe installer directly "
                       "into Lumaro.",
                       config.gamesFolderRel.c_str());
    ImGui::Spacing();
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.55f, 0.65f, 0.8f, 1));
    ImGui::TextWrapped("Lumaro automatically detects every .exe inside each game folder, extracts icons, and tracks "
                       "playtime & saves.");
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0, 14 - ImGui::GetStyle().ItemSpacing.y));
    // Needs no test for visible entries as in the bar, since this function is called only when
    // there are none.
    const bool ringShown = installedBarFocus && !sidebarPadFocus;
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6, 4));
    ImGui::PushStyleColor(ImGuiCol_Button, th.accent);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, th.accentBright);
    if (ImGui::Button("+ Add / Install Game", ImVec2(175, 38))) addGameModalRequested = true;
    ImGui::PopStyleColor(2);
    if (ringShown && installedBarIndex == 0) focusRing(th.accentLight);
    ImGui::SameLine(0, 10);
    if (ImGui::Button("+ Add Custom Folder", ImVec2(170, 38))) pendingAddFolderDialog = true;
    if (ringShown && installedBarIndex == 1) focusRing(th.accentLight);
    ImGui::SameLine(0, 10);
    if (ImGui::Button("Open Games/", ImVec2(115, 38))) openGamesFolder();
    if (ringShown && installedBarIndex == 2) focusRing(th.accentLight);
    ImGui::PopStyleVar();
    ImGui::EndChild();
}

// Works out columns and row height, scrolls to the selection if asked, then draws just the rows
// the clipper reports. The scroll target and the clipper both depend on pitch, so it has to equal
// the height a row really takes.
void QuillonApp::renderLibraryGrid(double now) {
    const GridLayout grid = gridLayoutFor(ImGui::GetContentRegionAvail().x, cardSizeFor(config.cardScale));
    const CardSize card = grid.card;
    const int cols = grid.columns;
    // Kept in a member so that the current column count is known outside this function; the list
    // sets it to 1.
    gridColumns = cols;
    const int count = int(visibleGameIndices.size());
    // Rounds up so that a part-filled last row counts: 23 cards in 5 columns give 27 / 5 = 5 rows.
    // cols must be at least 1, as it divides here and in the scroll below.
    const int rows = (count + cols - 1) / cols;
    const float spacingY = ImGui::GetStyle().ItemSpacing.y;
    // Mirrors the loop below: the card and the 6 px dummy are each followed by one item spacing. A
    // card of 240 with a spacing of 8 gives 240 + 8 + 6 + 8 = 262.
    const float pitch = card.h + spacingY + 6.0f + spacingY;  // card, row spacing, 6 px gap

    const float gridTop = ImGui::GetCursorPosY();
    // The request is cleared only when the selected game is found, so it stays pending while that
    // game isn't in the visible list.
    if (scrollToSelection) {
        for (int p = 0; p < count; ++p) {
            if (games[size_t(visibleGameIndices[size_t(p)])].id != selectedGameId) continue;
            // Integer division finds the row: position 12 in 5 columns lies in row 2, so the
            // centre is two pitches plus half a card below the top.
            const float rowCentre = gridTop + float(p / cols) * pitch + card.h * 0.5f;
            // The cursor position includes the scroll offset, while ImGui expects a position
            // relative to the visible top, so the offset is taken off. The ratio 0.5 centres the
            // row.
            ImGui::SetScrollFromPosY(rowCentre - ImGui::GetScrollY(), 0.5f);
            scrollToSelection = false;
            break;
        }
    }
    // Only the rows on screen are drawn.
    ImGuiListClipper clipper;
    clipper.Begin(rows, pitch);
    while (clipper.Step()) {
        for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
            for (int k = 0; k < cols; ++k) {
                const int p = r * cols + k;
                // The last row may have fewer cards than columns.
                if (p >= count) break;
                if (k > 0) ImGui::SameLine(0, grid.gap);
                const int gi = visibleGameIndices[size_t(p)];
                // An index that doesn't fit the games vector is skipped instead of being used to
                // read past its end.
                if (gi < 0 || size_t(gi) >= games.size()) continue;
                renderGameCard(games[size_t(gi)], card.w, card.h, now);
            }
            // This strip belongs to the row's height and is counted in pitch; a change to one
            // needs the same change in the other.
            ImGui::Dummy(ImVec2(0, 6));
        }
    }
    clipper.End();
}

// Measures the columns, drops those that don't fit, then draws the visible rows in a table with
// its own scrolling. Controls in a row lie over a selectable that spans it, so a double-click is
// judged only after they have been drawn.
void QuillonApp::renderLibraryList(double now) {
    (void)now;
    gridColumns = 1;
    const ThemePalette th = currentTheme();
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH |
                                  ImGuiTableFlags_ScrollY;
    // Column widths from the fonts in use: the Game column keeps room for
    // about twenty characters of title; the others drop out when the stage
    // is too narrow, the least useful first (Visible, Last Played, Playtime,
    // Genre); the launch button always stays.
    const ImGuiStyle& style = ImGui::GetStyle();
    const char* kHeaders[6] = {"Game", "Genre / Source", "Playtime", "Last Played", "Visible", "Action"};
    float widths[6];
    {
        auto header = [&](int i) { return ui::textSize(kHeaders[i]).x; };
        float titleChar = 0.0f;
        {
            ui::FontScope bold(fontBold);
            // The average letter width, taken over the alphabet in the bold font that the titles
            // are drawn with.
            titleChar = ui::textSize("abcdefghijklmnopqrstuvwxyz").x / 26.0f;
        }
        ui::FontScope small(fontSmall);
        const float cellChar = ui::textSize("abcdefghijklmnopqrstuvwxyz").x / 26.0f;
        // The thumbnail's 32, the gap of 10 and twenty average letters: with 8 px a letter that is
        // 202. The first two numbers repeat those used when the cell is drawn.
        widths[0] = std::max(header(0), 32.0f + 10.0f + 20.0f * titleChar);
        widths[1] = std::max(header(1), 8.0f * cellChar);
        // The sample texts only serve as a measure for the width of a long value; they don't limit
        // what can be shown.
        widths[2] = std::max(header(2), ui::textSize("9999h 59m").x);
        widths[3] = std::max(header(3), ui::textSize("Sep 30, 2025  23:59").x);
        widths[4] = std::max(header(4), 44.0f);
    }
    // The action button is drawn in the body font: measured in it, for its
    // longest label.
    widths[5] = std::max(ui::textSize(kHeaders[5]).x,
                         std::max(72.0f, ui::textSize("UPDATING 100%").x + 2.0f * style.FramePadding.x));
    // The table scrolls by itself, so the width of its scrollbar is set aside before the columns
    // are fitted.
    const float tableRoom = ImGui::GetContentRegionAvail().x - style.ScrollbarSize;
    // The weights 2.3 and 1.2 repeat those passed to TableSetupColumn below and have to change
    // with them; zero marks a fixed width. The last list is the order in which columns are
    // dropped. Game, 0, and Action, 5, aren't in it.
    const std::vector<bool> shown =
        listColumnsShown(tableRoom, std::vector<float>(widths, widths + 6), {2.3f, 1.2f, 0, 0, 0, 0},
                         2.0f * style.CellPadding.x + 1.0f, {4, 3, 2, 1});
    // When ImGui returns false, the table hasn't been opened, and EndTable must not be called,
    // hence the early return.
    if (!ImGui::BeginTable("##GamesListTable", 6, flags, ImVec2(0, 0))) return;
    // Keeps the heading row in place while the rows scroll beneath it.
    ImGui::TableSetupScrollFreeze(0, 1);
    // A dropped column is disabled and not left out, so the indices 0 to 5 used by the cells keep
    // their meaning. TableSetColumnIndex then returns false for it, and its cell is skipped.
    auto hideUnless = [&](int i) { return shown[size_t(i)] ? ImGuiTableColumnFlags_None : ImGuiTableColumnFlags_Disabled; };
    ImGui::TableSetupColumn(kHeaders[0], ImGuiTableColumnFlags_WidthStretch, 2.3f);
    ImGui::TableSetupColumn(kHeaders[1], ImGuiTableColumnFlags_WidthStretch | hideUnless(1), 1.2f);
    for (int i = 2; i < 6; ++i)
        ImGui::TableSetupColumn(kHeaders[i], ImGuiTableColumnFlags_WidthFixed | hideUnless(i), widths[i]);
    ImGui::TableHeadersRow();

    const int count = int(visibleGameIndices.size());
    // Rows are 52 high plus the cells' padding above and below: the clipper
    // must know the whole pitch or the last rows fall past the scroll range.
    const float rowPitch = 52.0f + 2.0f * style.CellPadding.y;
    if (scrollToSelection) {
        for (int p = 0; p < count; ++p) {
            if (games[size_t(visibleGameIndices[size_t(p)])].id != selectedGameId) continue;
            // Aims at the middle of row p: with a pitch of 56, row 10 lies 10 * 56 + 28 = 588
            // below the cursor. The scroll offset is then removed as in the grid.
            const float y = ImGui::GetCursorPosY() + float(p) * rowPitch + rowPitch * 0.5f;
            ImGui::SetScrollFromPosY(y - ImGui::GetScrollY(), 0.5f);
            scrollToSelection = false;
            break;
        }
    }
    // Moves the cursor down inside a cell, so that texts and controls sit near the middle of the
    // 52 px row instead of at its top.
    const auto down = [](float px) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + px); };
    ImGuiListClipper clipper;
    clipper.Begin(count, rowPitch);
    while (clipper.Step()) {
        for (int p = clipper.DisplayStart; p < clipper.DisplayEnd; ++p) {
            const int gi = visibleGameIndices[size_t(p)];
            if (gi < 0 || size_t(gi) >= games.size()) continue;
            GameEntry& e = games[size_t(gi)];
            // The widget labels are the same in each row; the game's index keeps their ids apart.
            ImGui::PushID(gi);
            ImGui::TableNextRow(ImGuiTableRowFlags_None, 52.0f);

            ImGui::TableSetColumnIndex(0);
            drawGameArtThumb(e, 32, 46, 5);
            ImGui::SameLine(0, 10);
            down(3);
            // The row spans the controls drawn over it: a double-click on one
            // of them is theirs, not the row's.
            bool rowDoubleClick = false;
            {
                ui::FontScope bold(fontBold);
                const bool isSel = e.id == selectedGameId;
                // The row spans all columns; its title is cut to the Game column.
                if (ui::textSelectable("##row", ui::fitText(e.title, ImGui::GetContentRegionAvail().x), isSel,
                                       ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowOverlap,
                                       ImVec2(0, 40)))
                    selectGame(e.id);
                // Has to be read here, while the selectable is still the last item. Whether it
                // counts is decided at the end of the row, once it is known if the mouse was over
                // the toggle or the button.
                rowDoubleClick = ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
            }

            // Cell texts in the small size, as the column widths were measured.
            if (ImGui::TableSetColumnIndex(1)) {
                ui::FontScope small(fontSmall);
                down(10);
                // A genre takes precedence over the source. Without one, AppImage is tested before
                // Steam, and anything else is labelled Portable.
                if (!e.genre.empty())
                    ui::coloredText(ImVec4(0.68f, 0.76f, 0.88f, 1),
                                    ui::fitText(e.genre, ImGui::GetContentRegionAvail().x));
                else if (e.isAppImage) ui::coloredText(ImVec4(0.75f, 0.52f, 1, 1), "AppImage");
                else if (e.isSteamGame) ui::coloredText(ImVec4(0.35f, 0.76f, 1, 1), "Steam Library");
                else ui::coloredText(ImVec4(0.55f, 0.64f, 0.78f, 1), "Portable");
            }

            if (ImGui::TableSetColumnIndex(2)) {
                ui::FontScope small(fontSmall);
                down(10);
                ImGui::TextUnformatted(formatPlaytime(e.playtimeSeconds).c_str());
            }

            if (ImGui::TableSetColumnIndex(3)) {
                ui::FontScope small(fontSmall);
                down(10);
                ui::coloredText(ImVec4(0.58f, 0.66f, 0.78f, 1), formatTimestamp(e.lastPlayedEpoch));
            }

            // Declared outside the cell because the double-click test needs it; it stays false
            // when the Visible column has been dropped.
            bool overToggle = false;
            if (ImGui::TableSetColumnIndex(4)) {
                down(10);
                bool on = !e.hidden;
                if (drawPillToggle("##rowVis", &on, "Toggle ON/OFF to show or hide this item in your library")) {
                    // The row stays in this frame's list even if it was just hidden, since
                    // renderLibraryView works out the visible entries anew on the next frame.
                    e.hidden = !on;
                    persist(e);
                    pushToast((e.hidden ? "Hidden: " : "Shown: ") + e.title, toast::kCyan, 2.2);
                }
                overToggle = ImGui::IsItemHovered();
            }

            ImGui::TableSetColumnIndex(5);
            down(8);
            const bool steamBlue = hasSteamUpdateState(e);
            ImGui::PushStyleColor(ImGuiCol_Button, steamBlue ? ImVec4(0.1f, 0.52f, 0.9f, 1) : th.accent);
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, steamBlue ? ImVec4(0.16f, 0.6f, 0.98f, 1) : th.accentBright);
            const std::string action = listActionLabel(e) + "##rowAct";
            if (ui::firstClickOnly(ImGui::Button(action.c_str(), ImVec2(widths[5], 26)))) {
                // Selected before the launch, so that the selection and the launched game are the
                // same entry even when the row wasn't selected.
                selectGame(e.id);
                launchSelectedGame(e);
            }
            ImGui::PopStyleColor(2);
            // The last item is now the action button. A double-click on it or on the toggle is
            // left out here, so it doesn't launch the game through the row as well.
            if (rowDoubleClick && !overToggle && !ImGui::IsItemHovered()) {
                selectGame(e.id);
                launchSelectedGame(e);
            }
            ImGui::PopID();
        }
    }
    clipper.End();
    ImGui::EndTable();
}

// --- spotlight ---

void QuillonApp::renderHeroSpotlight(double now) {
    (void)now;
    // Each of the early returns comes before the space is reserved, so a banner that isn't shown
    // leaves no gap above the grid.
    if (!spotlightAllowed(libraryFilter, config.showHeroSpotlight, searchBuffer.empty(), genreFilter.empty())) return;
    const int index = spotlightEntryIndex(games, libraryFilter, selectedGameId);
    if (index < 0) return;
    // The 6 px are taken off before the test, so a stage with 425 free gives 419 and shows no
    // banner.
    const float W = ImGui::GetContentRegionAvail().x - 6.0f;
    if (W < 420.0f) return;
    GameEntry& e = games[size_t(index)];
    const ThemePalette th = currentTheme();
    const float H = 188.0f;
    const ImVec2 b0 = ImGui::GetCursorScreenPos();
    const ImVec2 b1(b0.x + W, b0.y + H);
    // Reserves the banner's area in the layout. The picture and texts are painted over it, and the
    // real buttons are placed on top later.
    ImGui::Dummy(ImVec2(W, H));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(b0, b1, ui::u32(th.cardBg), 12.0f);

    TextureHandle tex = textures.getHeroTexture(rootDir, e);
    // The cover stands in when there is no hero image. With neither, the card-coloured rectangle
    // drawn above remains as the background.
    if (tex.textureId == 0) tex = textures.getCoverTexture(rootDir, e);
    if (tex.textureId != 0) {
        const UvRect uv = heroCropUv(W, H, float(tex.width), float(tex.height));
        dl->AddImageRounded(texRef(tex), b0, b1, ImVec2(uv.u0, uv.v0), ImVec2(uv.u1, uv.v1), IM_COL32(255, 255, 255, 235),
                            12.0f);
    }
    // Keeps the gradients and texts inside the banner, and has to be popped again before the
    // border is drawn round it.
    dl->PushClipRect(b0, b1, true);
    // Corners run clockwise from the top left, so the left side is darkened strongly, where the
    // texts stand, and the top right lets most of the picture through.
    dl->AddRectFilledMultiColor(b0, b1, IM_COL32(20, 22, 26, 236), IM_COL32(20, 22, 26, 55), IM_COL32(18, 20, 24, 155),
                                IM_COL32(18, 20, 24, 245));
    // A second fade, from clear to dark, behind the buttons and the status label. It starts at
    // 103.4, which is 55 % of the height of 188, so it has to be changed along with H.
    dl->AddRectFilledMultiColor(ImVec2(b0.x, b0.y + 103.4f), b1, IM_COL32(18, 20, 24, 0), IM_COL32(18, 20, 24, 0),
                                IM_COL32(18, 20, 24, 215), IM_COL32(18, 20, 24, 215));

    // Each font falls back to the current one when null, because its size is read directly in the
    // calls below.
    ImFont* small = fontSmall ? fontSmall : ImGui::GetFont();
    ImFont* title = fontTitle ? fontTitle : ImGui::GetFont();
    ImFont* body = fontBody ? fontBody : ImGui::GetFont();
    ui::drawText(dl, small, small->LegacySize, ImVec2(b0.x + 24, b0.y + 24), IM_COL32(188, 196, 210, 220),
                 e.lastPlayedEpoch > 0 ? "CONTINUE PLAYING" : "FEATURED IN YOUR LIBRARY");
    // The title and its line end in "..." before the banner's edge.
    const ImVec4 textClip(b0.x + 16, b0.y, b1.x - 16, b1.y);
    // The clip rectangle's z is its right edge. For a banner 600 wide, that is 584 from the left,
    // and with the text starting at 24 the room is 560.
    const float textRoom = textClip.z - (b0.x + 24);
    ui::drawText(dl, title, title->LegacySize, ImVec2(b0.x + 24, b0.y + 44), IM_COL32(250, 252, 255, 255),
                 ui::fitText(title, title->LegacySize, e.title, textRoom), 0.0f, &textClip);
    ui::drawText(dl, body, body->LegacySize, ImVec2(b0.x + 24, b0.y + 82), IM_COL32(198, 206, 220, 225),
                 ui::fitText(body, body->LegacySize, heroSubtitle(e, formatPlaytime(e.playtimeSeconds)), textRoom), 0.0f,
                 &textClip);

    const std::string status = heroStatusText(e);
    // ui::textSize takes no font here, so the small font is pushed for the measuring; in another
    // font the box wouldn't fit the text drawn into it.
    ImGui::PushFont(small, small->LegacySize);
    const ImVec2 ss = ui::textSize(status);
    ImGui::PopFont();
    // The box is laid out from its bottom-right corner, 20 and 16 px inside the banner. A text of
    // 80 makes it 98 wide, which leaves 9 on each side, and it is 22 high.
    const ImVec2 s1(b1.x - 20, b1.y - 16), s0(s1.x - (ss.x + 18), s1.y - 22);
    dl->AddRectFilled(s0, s1, ui::u32(ui::scaleRgb(th.accent, 0.42f, 0.9f)), 5.0f);
    dl->AddRect(s0, s1, ui::u32(ui::withAlpha(th.accentLight, 0.65f)), 5.0f, 0, 1.0f);
    ui::drawText(dl, small, small->LegacySize, ImVec2(s0.x + 9, s0.y + 3), ui::u32(th.accentLight), status);
    dl->PopClipRect();
    dl->AddRect(b0, b1, IM_COL32(255, 255, 255, 24), 12.0f, 0, 1.0f);

    // The position below the banner is saved before the cursor is moved back up for the buttons,
    // and is restored after the last one.
    const ImVec2 after = ImGui::GetCursorScreenPos();
    ImGui::PushID(index);
    // 54 from the bottom with a button 34 high leaves 20 px below it.
    ImGui::SetCursorScreenPos(ImVec2(b0.x + 24, b0.y + H - 54));
    const bool steamBlue = hasSteamUpdateState(e);
    {
        ui::FontScope bold(fontBold);
        ui::pushLaunchButtonColours(steamBlue, th);
        const std::string play = heroPlayLabel(e) + "##HeroPlay";
        if (ui::firstClickOnly(ImGui::Button(play.c_str(), ImVec2(114, 34)))) {
            // The banner's game can differ from the selected one, so it is selected before the
            // launch, as in the list.
            selectGame(e.id);
            launchSelectedGame(e);
        }
        ImGui::PopStyleColor(3);
    }
    ImGui::SameLine(0, 10);
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.18f, 0.2f, 0.24f, 0.82f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.25f, 0.27f, 0.32f, 0.92f));
    if (ImGui::Button("Details##HeroDet", ImVec2(92, 34))) {
        // Selects the game first, so that the detail page opens on the one in the banner; the page
        // is only requested here, through members.
        selectGame(e.id);
        detailPageOpen = true;
        detailTab = int32_t(DetailTab::Overview);
    }
    ImGui::PopStyleColor(2);
    ImGui::SetCursorScreenPos(ImVec2(b1.x - 32, b0.y + 10));
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.1f, 0.11f, 0.14f, 0.65f));
    if (ImGui::SmallButton("x##HideHero")) {
        // The setting is saved at once and read by spotlightAllowed at the top, while the rest of
        // this frame is still drawn normally.
        config.showHeroSpotlight = false;
        persistSettings();
    }
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Hide spotlight banner (re-enable in Metadata menu or Settings)");
    ImGui::PopID();
    ImGui::SetCursorScreenPos(after);
    // Submits an item at the restored position, which ImGui needs after a cursor move for the
    // content size to be right, and adds the gap above the grid.
    ImGui::Dummy(ImVec2(0, 10 - ImGui::GetStyle().ItemSpacing.y));
}

}  // namespace ql
