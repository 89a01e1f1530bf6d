// The left "Explorer" panel: brand, Add / Install Game, the LIBRARY filters
// with counts, the most recent games, collections, the tool views, the
// running-game banner and the maintenance buttons. Rows are numbered each
// frame for the controller navigation.
#include <algorithm>
#include <string>
#include <vector>

#include "app/app.h"
#include "imgui_internal.h"
#include "platform/host.h"
#include "views/library_rules.h"
#include "views/view_widgets.h"

namespace ql {

namespace {

// Default colour of a section heading; a caller of sectionHeading may pass another, as MOST RECENT
// does.
const ImVec4 kHeadingColor(0.54f, 0.58f, 0.66f, 1);

void sectionHeading(ImFont* small, const char* text, const ImVec4& color = kHeadingColor) {
    ui::FontScope font(small);
    ui::coloredText(color, text);
}

void sectionEnd() {
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
}

}  // namespace

// Draws one numbered row and returns true when it is clicked or activated from the controller. A
// count of zero still gets a badge; a negative count means no badge. activatedByPad is set but not
// cleared here, so one flag can gather the result of a whole frame of rows.
bool QuillonApp::sidebarRow(const char* id, const std::string& label, bool selected, int count, int& rowNumber,
                            bool& activatedByPad) {
    const ThemePalette th = currentTheme();
    // The number is taken on each call, whether or not the row has focus, so the order of the
    // calls is the order the controller cursor moves through.
    const int n = rowNumber++;
    // Nothing here resets sidebarActiveRow, so it keeps its last value in a frame where no row is
    // selected.
    if (selected) sidebarActiveRow = n;
    const bool focused = sidebarPadFocus && sidebarCursor == n;
    if (focused) {
        // Each of the three branches pushes exactly three colours, to match the single
        // PopStyleColor(3) below. Focus is tested first, so a row that is both focused and
        // selected gets the focus colours.
        ImGui::PushStyleColor(ImGuiCol_Button, ui::scaleRgb(th.accent, 0.42f, 0.96f));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ui::scaleRgb(th.accent, 0.55f, 1));
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    } else if (selected) {
        ImGui::PushStyleColor(ImGuiCol_Button, ui::plusRgb(th.raisedBg, 0.025f, 0.025f, 0.03f, 1));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ui::plusRgb(th.raisedBg, 0.055f, 0.055f, 0.065f, 1));
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.98f, 0.98f, 0.99f, 1));
    } else {
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ui::withAlpha(th.raisedBg, 0.9f));
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.74f, 0.77f, 0.82f, 1));
    }
    // A negative width is measured back from the right edge, so this tiny one fills the line,
    // where zero would fit the button to its text. The id starts with ## and shows nothing; the
    // label is drawn by hand further down.
    const bool clicked = ImGui::Button(id, ImVec2(-1.0f / 1024.0f, 31));
    if (selected) ui::keepInViewOnce(ImGui::GetItemID());  // a newly active filter or view
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The label starts 6% in and ends in "..." before the badge.
    const std::string num = count >= 0 ? std::to_string(count) : std::string();
    const ImVec2 numSize = ui::textSize(num);
    // At least 24 wide, so that single digits get a pill and not a sliver: text 7 wide gives 21
    // and is raised to 24, text 21 wide gives 35.
    const float badgeW = std::max(numSize.x + 14.0f, 24.0f);
    const ImVec2 labelSize = ui::textSize(label);
    // For a row from x = 0 to 240 with a badge 24 wide, the label must end at 240 - 8 - 24 - 1 =
    // 207; without a badge it may run to 236. The 8 is the same right inset used when the badge is
    // drawn.
    const float labelRight = count >= 0 ? b.x - 8 - badgeW - 1 : b.x - 4;
    const float labelX = a.x + 0.06f * (b.x - a.x);
    // Must come before the colours are popped, since it reads the text colour pushed for this
    // row's state. It goes through the draw list and adds no item, so the button stays the last
    // item for the scroll call here and for a caller's context menu.
    ui::drawText(dl, nullptr, 0.0f, ImVec2(labelX, a.y + (b.y - a.y - labelSize.y) * 0.5f),
                 ImGui::GetColorU32(ImGuiCol_Text), ui::fitText(label, labelRight - labelX));
    ImGui::PopStyleColor(3);
    // A mouse click takes over from the controller. The local focused keeps its value, so this row
    // is still drawn as focused until the next frame.
    if (clicked) sidebarPadFocus = false;
    if (focused && sidebarScrollRequest) ImGui::SetScrollHereY(0.5f);

    if (selected || focused)
        dl->AddRectFilled(ImVec2(a.x + 2, a.y + 6), ImVec2(a.x + 5.5f, b.y - 6), ui::u32(th.accentLight), 2.0f);
    if (focused) dl->AddRect(a, b, ui::u32(th.accentLight), 7.0f, 0, 2.0f);
    if (count >= 0) {
        const ImVec2 ts = numSize;
        const float bw = badgeW;
        const float midY = (a.y + b.y) * 0.5f;
        // The badge is 18 high, centred on the row, and is built leftwards from its right edge, so
        // a wider number grows towards the label.
        const ImVec2 b1(b.x - 8, midY + 9), b0(b1.x - bw, midY - 9);
        const bool plain = !selected && !focused;
        dl->AddRectFilled(b0, b1, IM_COL32(255, 255, 255, plain ? 14 : 34), 9.0f);
        dl->AddText(ImVec2(b0.x + (bw - ts.x) * 0.5f, midY - ts.y * 0.5f - 0.5f),
                    plain ? IM_COL32(158, 166, 178, 255) : IM_COL32(248, 250, 252, 255), num.c_str());
    }
    // The request stays set while the remaining rows are drawn; row numbers are unique within a
    // frame, so just the row under the cursor answers it.
    const bool padActivated = focused && sidebarActivateRequest;
    if (padActivated) activatedByPad = true;
    return clicked || padActivated;
}

// Draws the whole panel from top to bottom and acts on its input in the same pass. The local row
// runs through the Add button, the library filters, collections, tools and maintenance buttons, so
// moving a block also changes the controller order. The sidebarCursor, sidebarPadFocus and request
// members are read along the way, and the requests are cleared near the end.
void QuillonApp::renderSidebar() {
    const ThemePalette th = currentTheme();
    const SidebarCounts counts = computeSidebarCounts(games, config.showAppImages);
    int row = 0;
    bool padActivated = false;

    // 1. Brand.
    if (logoTexture.textureId != 0) {
        // The position is read before Dummy reserves the square and moves the cursor on; the image
        // is then painted over that space. A rounding of 18 on a side of 36 makes it a circle.
        const ImVec2 p = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(36, 36));
        ImGui::GetWindowDrawList()->AddImageRounded(ImTextureRef((ImTextureID)(intptr_t)logoTexture.textureId), p,
                                                    ImVec2(p.x + 36, p.y + 36), ImVec2(0, 0), ImVec2(1, 1),
                                                    IM_COL32_WHITE, 18.0f);
        ImGui::SameLine(0, 10);
    }
    // The group makes the name and version lines one item, so both stand to the right of the logo.
    ImGui::BeginGroup();
    {
        ui::FontScope heading(fontHeading);
        ui::coloredText(ImVec4(0.96f, 0.97f, 0.98f, 1), "Lum");
        ImGui::SameLine(0, 0);
        ui::coloredText(th.accentLight, "aro");
    }
    {
        ui::FontScope small(fontSmall);
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.6f, 0.64f, 0.7f, 1));
        ImGui::Text("v%s  |  Build %s", "2.0.0", "26.350.17");
        ImGui::PopStyleColor();
    }
    ImGui::EndGroup();
    sectionEnd();

    // 2. Row 0: Add / Install Game.
    {
        // Follows the same number, focus and activation steps as sidebarRow, but with its own
        // button style, so changes to those steps belong in both places.
        const int n = row++;
        const bool focused = sidebarPadFocus && sidebarCursor == n;
        ui::FontScope bold(fontBold);
        ImGui::PushStyleColor(ImGuiCol_Button, focused ? th.accentBright : th.accent);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, th.accentBright);
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, th.accentDark);
        const bool clicked = ImGui::Button("+  Add / Install Game", ImVec2(-1.0f / 1024.0f, 36));
        ImGui::PopStyleColor(3);
        if (focused) {
            ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                                IM_COL32(255, 255, 255, 235), 7.0f, 0, 2.2f);
            if (sidebarScrollRequest) ImGui::SetScrollHereY(0.5f);
        }
        const bool pad = focused && sidebarActivateRequest;
        if (pad) padActivated = true;
        if (clicked || pad) {
            // Just a request is left here; the dialog is not opened from inside the sidebar.
            addGameModalRequested = true;
            sidebarPadFocus = false;
        }
    }
    ImGui::Spacing();

    // 3. One scrolling list of every section. Room below it for the banner,
    // the two buttons and the watch line, from the metrics in use, so that
    // nothing below overlaps the list and the last line is never cut.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float gap = style.ItemSpacing.y;
    const float smallH = fontSmall ? fontSmall->LegacySize : ImGui::GetFontSize();
    // Two buttons of 30, four gaps, the small text line and 2 spare. With a gap of 8 and small
    // text of 13 that is 60 + 32 + 13 + 2 = 107, and a running game adds 44 + 16 for 167. The
    // button and banner heights are repeated where they are drawn and must change together with
    // these.
    float below = 30.0f * 2 + gap * 4 + smallH + 2.0f;
    if (runningProcess.running) below += 44.0f + gap * 2;
    // At least the heading and two rows; a shorter sidebar scrolls as a whole.
    const float leastList = smallH + gap + (31.0f + gap) * 2;
    // With the same metrics the least height is 13 + 8 + 2 * 39 = 99. If 600 is available the list
    // gets 493; if 150 is available, 43 would be left and 99 is used instead.
    const float listH = std::max(ImGui::GetContentRegionAvail().y - below, leastList);
    ImGui::BeginChild("##SideNavScroll", ImVec2(0, listH), ImGuiChildFlags_None);
    // Taken once before the rows, so a click that changes currentView partway through the list
    // does not alter this value until the next frame.
    const bool inLibrary = currentView == int32_t(MainView::Library);
    const std::vector<SidebarLibraryRow> libraryRows =
        sidebarLibraryRows(counts, config.scanOtherStorefronts, config.scanRoms);
    const std::vector<int> recent = recentEntryIndices(games, 3);

    // 4. LIBRARY.
    sectionHeading(fontSmall, "LIBRARY");
    for (const SidebarLibraryRow& r : libraryRows) {
        // While a detail page is open no library filter is highlighted, although libraryFilter
        // keeps its value.
        const bool selected = inLibrary && !detailPageOpen && libraryFilter == r.filter;
        // The ## prefix keeps the text off the button, while the label after it gives each row its
        // own ID.
        const std::string id = std::string("##side") + r.label;
        if (sidebarRow(id.c_str(), r.label, selected, r.count, row, padActivated)) {
            currentView = int32_t(MainView::Library);
            libraryFilter = r.filter;
            activeCollection.clear();
            detailPageOpen = false;
        }
        // Attaches to the last item, which is the button inside sidebarRow, so no other item may
        // be submitted between the two.
        if (r.filter == int32_t(LibraryFilter::Installed) && ImGui::BeginPopupContextItem("##InstalledGamesSideCtx")) {
            if (ImGui::MenuItem("+ Add Custom Games Folder...")) pendingAddFolderDialog = true;
            if (ImGui::MenuItem("Open Portable Games/ Folder")) openGamesFolder();
            if (!config.customGamesDirs.empty()) {
                ImGui::Separator();
                for (size_t i = 0; i < config.customGamesDirs.size(); ++i) {
                    // dir refers into the vector being walked. The menu item just records the
                    // folder in pendingRemoveFolder, and the vector is not changed during the
                    // loop.
                    const std::string& dir = config.customGamesDirs[i];
                    // The menu items share the ID ##rmdir, so the index is what tells them apart.
                    ImGui::PushID(int(i));
                    if (ui::textMenuItem("##rmdir", "Remove \"" + lastPathComponentOrWhole(dir) + "\""))
                        pendingRemoveFolder = dir;
                    ImGui::PopID();
                }
            }
            ImGui::EndPopup();
        }
    }
    sectionEnd();

    // 5. MOST RECENT (not controller rows).
    if (!recent.empty()) {
        sectionHeading(fontSmall, "MOST RECENT", ImVec4(0.56f, 0.6f, 0.68f, 1));
        for (int gi : recent) {
            GameEntry& e = games[size_t(gi)];
            // The game's index separates the ##mrec items, which would otherwise share one ID.
            ImGui::PushID(gi);
            drawGameArtThumb(e, 24, 24, 5);
            ImGui::SameLine(0, 8);
            ui::FontScope small(fontSmall);
            const bool sel = inLibrary && e.id == selectedGameId;
            // A selectable reaches half the item spacing past its width.
            const float rowW = ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x * 0.5f;
            // Title and selectable use the same rowW. With an item spacing of 8 and 200 available
            // it is 196, and the extra reach of 4 then ends at the edge.
            if (ui::textSelectable("##mrec", ui::fitText(e.title, rowW), sel, 0, ImVec2(rowW, 24))) {
                currentView = int32_t(MainView::Library);
                selectGame(e.id);
                detailPageOpen = true;
                detailTab = int32_t(DetailTab::Overview);
            }
            // The first click of a double click has already opened the detail page when the second
            // one launches the game.
            if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) launchSelectedGame(e);
            ImGui::PopID();
        }
            sectionEnd();
    }

    // 6. COLLECTIONS.
    sectionHeading(fontSmall, "COLLECTIONS");
    {
        ImGui::SameLine(0, 0);
        const float bw = ImGui::CalcTextSize("+ New").x + ImGui::GetStyle().FramePadding.x * 2.0f;
        // Moves the button to the right end of the heading line: with 150 left and a button 50
        // wide the cursor moves by 100. In a panel too narrow for it the shift is held at zero and
        // not allowed to go negative.
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(ImGui::GetContentRegionAvail().x - std::max(bw, 36.0f), 0.0f));
        if (ImGui::SmallButton("+ New##NewCol")) {
            // Cleared on opening, so text from a cancelled attempt does not come back.
            newCollectionBuffer.clear();
            ImGui::OpenPopup("##CreateCollectionPop");
        }
        // Uses the rectangle of the last item, so it has to stay directly after the + New button
        // and before BeginPopup.
        ui::anchorNextPopup(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        if (ImGui::BeginPopup("##CreateCollectionPop")) {
            ImGui::TextUnformatted("New Collection Name");
            ImGui::SetNextItemWidth(200);
            // With EnterReturnsTrue the field reports true on Enter and not on every edit, so
            // Enter and the Create button share one path.
            bool submit = ui::inputWithHint("##ColNameIn", "e.g. Co-Op, Currently Playing",
                                            &newCollectionBuffer,
                                                   ImGuiInputTextFlags_EnterReturnsTrue);
            if (ImGui::Button("Create", ImVec2(95, 0))) submit = true;
            ImGui::SameLine();
            if (ImGui::Button("Cancel", ImVec2(95, 0))) ImGui::CloseCurrentPopup();
            if (submit) {
                createCollection(newCollectionBuffer);
                ImGui::CloseCurrentPopup();
            }
            ImGui::EndPopup();
        }
    }
    if (config.collections.empty()) {
        ui::FontScope small(fontSmall);
        ui::coloredText(ImVec4(0.45f, 0.48f, 0.55f, 1), "  Click + New to group games");
    } else {
        std::string toDelete;
        // A separate flag rather than a test for an empty toDelete, so a collection whose name is
        // empty can be deleted too.
        bool deleteMarked = false;
        // The loop walks a copy, so its size and the name references hold even if a handler
        // changes config.collections.
        const std::vector<std::string> names = config.collections;
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string& name = names[i];
            // All collection rows use the IDs ##col and ##colCtx; the index keeps the rows and
            // their menus apart, even for equal names.
            ImGui::PushID(int(i));
            const bool selected =
                inLibrary && libraryFilter == int32_t(LibraryFilter::Collection) && activeCollection == name;
            if (sidebarRow("##col", "  # " + name, selected, collectionMemberCount(games, name), row, padActivated)) {
                currentView = int32_t(MainView::Library);
                libraryFilter = int32_t(LibraryFilter::Collection);
                activeCollection = name;
                detailPageOpen = false;
            }
            if (ImGui::BeginPopupContextItem("##colCtx")) {
                if (ui::textMenuItem("##delCol", "Delete \"" + name + "\"")) {
                    toDelete = name;
                    deleteMarked = true;
                }
                ImGui::EndPopup();
            }
            ImGui::PopID();
        }
        // Runs after the loop, when every row has been drawn and each PushID has its PopID.
        if (deleteMarked) deleteCollection(toDelete);
    }
    sectionEnd();

    // 7. TOOLS & COMPATIBILITY.
    sectionHeading(fontSmall, "TOOLS & COMPATIBILITY");
    // Counts the profiles with a path set: three profiles, one of them with a blank path, show 2.
    const int emulatorsSet = int(std::count_if(config.emulators.begin(), config.emulators.end(),
                                               [](const EmulatorProfile& p) { return !p.emulatorPath.empty(); }));
    // Entries of any other kind are left out of the badge, so it can be lower than the size of
    // protons.
    const int runtimes = int(std::count_if(protons.begin(), protons.end(),
                                           [](const ProtonEntry& p) { return p.kind == "proton" || p.kind == "wine"; }));
    struct ToolRow {
        const char* label;
        MainView view;
        int count;
    };
    // A count of -1 gives a row without a badge. The order here is also the controller order.
    const ToolRow tools[] = {
        {"  ROMs & Emulators", MainView::RomsHub, emulatorsSet},
        {"  Save File Manager", MainView::SavesHub, -1},
        {"  Linux & Proton", MainView::ProtonHub, runtimes},
        {"  Launcher Settings", MainView::Settings, -1},
    };
    for (const ToolRow& t : tools) {
        const std::string id = std::string("##tool") + t.label;
        if (sidebarRow(id.c_str(), t.label, currentView == int32_t(t.view), t.count, row, padActivated)) {
            currentView = int32_t(t.view);
            // The cache is refreshed on each activation of this row, even when the view is already
            // open, and not on every frame.
            if (t.view == MainView::SavesHub) refreshSaveCache();
        }
    }
    // 8. Selectable rows reach half the item spacing below their line: the
    // scroll range takes in the spacing after the last one.
    ImGui::Dummy(ImVec2(0, 0));
    ImGui::EndChild();

    // 9. Running banner.
    if (runningProcess.running) {
        const int64_t elapsed = nowEpochSeconds() - runningProcess.startedEpoch;
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::scaleRgb(th.accent, 0.25f, 0.9f));
        ImGui::PushStyleColor(ImGuiCol_Border, th.accentLight);
        // Padding and colours are needed when the child begins and are popped right after, so they
        // do not carry over to what is drawn inside it.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 4));
        ImGui::BeginChild("##RunningBanner", ImVec2(0, 44), ImGuiChildFlags_Borders | ImGuiChildFlags_AlwaysUseWindowPadding,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
        ImGui::PopStyleVar();
        ImGui::PopStyleColor(2);
        // The fixed height of 44 less the padding of 4 above and below leaves 36 for two lines of
        // text, hence a vertical spacing of just 1.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, 1));
        ImGui::PushStyleColor(ImGuiCol_Text, th.accentLight);
        ImGui::Text("RUNNING  %s", elapsedClock(elapsed).c_str());
        ImGui::PopStyleColor();
        {
            ui::FontScope small(fontSmall);
            ImGui::TextUnformatted(runningProcess.title.c_str());
        }
        ImGui::PopStyleVar();
        ImGui::EndChild();
        ImGui::Spacing();
    }

    // 10. Maintenance rows.
    auto maintenanceButton = [&](const char* label) {
        // row and padActivated are captured by reference, so these buttons continue the numbering
        // after the tools and report to the same flag.
        const int n = row++;
        const bool focused = sidebarPadFocus && sidebarCursor == n;
        const bool clicked = ImGui::Button(label, ImVec2(-1.0f / 1024.0f, 30));
        if (focused)
            ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                                ui::u32(th.accentLight), 7.0f, 0, 2.2f);
        const bool pad = focused && sidebarActivateRequest;
        if (pad) padActivated = true;
        return clicked || pad;
    };
    if (maintenanceButton("Open Games Folder")) openGamesFolder();
    if (maintenanceButton("Rescan Library Now")) doRescan(true);

    // 11. Row count and the one-shot requests.
    sidebarRowCount = row;
    // Both requests are cleared after the last numbered row has had its chance to see them;
    // clearing them earlier would make the rows below miss them. A request whose cursor matches no
    // row is dropped here as well.
    sidebarScrollRequest = false;
    sidebarActivateRequest = false;
    if (padActivated) sidebarPadFocus = false;

    // 12. Folder watch state.
    ImGui::Spacing();
    ui::FontScope small(fontSmall);
    if (config.autoWatchGamesDir) ui::coloredText(th.accentLight, "[LIVE] Auto-watching Games/");
    else ui::coloredText(ImVec4(0.5f, 0.55f, 0.65f, 1), "[OFF] Auto-watch paused");
}

}  // namespace ql
