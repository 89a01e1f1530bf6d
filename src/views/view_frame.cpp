// The window frame drawn every frame: the root window and its five bands
// (top bar, sidebar, main area, controller prompt bar, footer), the keyboard
// shortcuts, ImGui's own gamepad navigation switch and the Add / Install
// Game modal's opening.
//
//   render               frame order and bands
//   renderTopBar         toggles, search, Grid/List, View, Metadata, Messages, Update
//   renderControllerBar  controller name and the prompts of the current context
//   renderAdFooterBar    the advertising slot
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "imgui_internal.h"
#include "views/library_rules.h"
#include "views/view_open.h"
#include "views/view_widgets.h"

namespace ql {

namespace {

// The maker's pages and site name.
constexpr const char* kMakerSiteName = "lumaro.app";
// Fallback target of the Update button, opened when the update's own download address does not
// pass isWebLink.
constexpr const char* kMakerDownloadPage = "https://lumaro.app/download";
// Fallback target of the footer slot, used when the feed's ad address does not pass isWebLink.
constexpr const char* kMakerContactPage = "https://lumaro.app/advertise";

// ImGui shows only the part before ##, but the whole string makes the popup's id. OpenPopup and
// IsPopupOpen must get this same constant, or the open state is asked for under another id.
constexpr const char* kAddGameModalId = "Add / Install Game##QLModal";

// Button colour of a panel toggle: a lighter, opaque tone while the panel shows, and a slightly
// darker one at 85% opacity while it is hidden.
ImVec4 toggleColor(const ThemePalette& th, bool shown) {
    return shown ? ui::plusRgb(th.raisedBg, 0.04f, 0.04f, 0.05f, 1)
                 : ImVec4(th.raisedBg.x - 0.02f, th.raisedBg.y - 0.02f, th.raisedBg.z - 0.02f, 0.85f);
}

// Grey section title inside a popup. The FontScope lives to the end of the function, so the items
// after the heading get their own font back.
void popupHeading(ImFont* small, const char* text) {
    ui::FontScope font(small);
    ui::coloredText(ImVec4(0.58f, 0.63f, 0.72f, 1), text);
}

}  // namespace

// --- frame ---

void QuillonApp::render(double now) {
    ImGuiIO& io = ImGui::GetIO();
    const ThemePalette th = currentTheme();
    const ImGuiViewport* vp = ImGui::GetMainViewport();

    // 1. Root window.
    ImGui::SetNextWindowPos(vp->WorkPos);
    ImGui::SetNextWindowSize(vp->WorkSize);
    // These three apply to the root window alone. Begin reads them, and they are popped right
    // after it so that bands, popups and modals do not inherit zero padding and square corners.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("##QuillonRoot", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::PopStyleVar(3);
    // With zero spacing the bands stack without gaps, which the height sums below rely on. It
    // stays pushed until after the footer, so each band that needs spacing between its items
    // pushes its own once its child has begun.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));

    // 2. Popups. Escape closes a popup before this frame is drawn: the
    // previous frame's state tells that it was meant for the popup.
    const bool popupWasOpen = anyPopupOpen;
    // ImGui hashes a popup name with the current id stack, so this question must be asked directly
    // in the root window, where OpenPopup is also called further down.
    const bool modalOpen = addGameModalOpen || ImGui::IsPopupOpen(kAddGameModalId);
    // Must stay after popupWasOpen has taken last frame's value. If Escape has just closed a
    // popup, this is now false while popupWasOpen is still true, and that alone keeps the same key
    // press from also closing the detail page.
    anyPopupOpen = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);

    // 3. ImGui's gamepad navigation only where the controller navigation hands over.
    const bool padConnected = !gamepad.controllers.empty();
    // The outer conditions must all hold, plus one of the places listed in the brackets. In the
    // Library with no modal and no detail page the result is false; on the Settings view with a
    // pad connected, input accepted, and neither the pad browser nor the sidebar holding the
    // focus, it is true.
    const bool imguiPadNav =
        padInputAccepted && !padBrowserOpen && !sidebarPadFocus && padConnected &&
        (modalOpen || currentView != int32_t(MainView::Library) ||
         (detailPageOpen && (detailFocusZone == int32_t(DetailFocusZone::Content) || moreMenuOpen)));
    // The flag is written both ways every frame, so it cannot stay on after the focus moves
    // elsewhere. ImGui looks at it when it starts a frame, so a change made here counts from the
    // next one.
    if (imguiPadNav) io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    else io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;

    // 4. Keyboard shortcuts.
    if (io.KeyCtrl && ImGui::IsKeyPressed(ImGuiKey_F, true)) {
        // The request is consumed by the search field in the top bar, which is drawn later in this
        // same frame. An open detail page stays open until the search text is actually edited.
        currentView = int32_t(MainView::Library);
        focusSearchRequest = true;
    }
    if (io.KeyCtrl && ImGui::IsKeyPressed(ImGuiKey_B, true)) {
        // Toggled before any band is drawn, so the top bar, the sidebar and the main area's
        // padding all use the new value in this frame.
        config.showSidebar = !config.showSidebar;
        persistSettings();
    }
    if (io.KeyCtrl && ImGui::IsKeyPressed(ImGuiKey_I, true)) {
        config.showInspector = !config.showInspector;
        persistSettings();
    }
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    // Escape pressed while typing belongs to the text field. The ActiveId != 0 test is needed
    // because with no active item both ids can be 0 and would compare as equal.
    const bool textFieldActive = io.WantTextInput || (g.ActiveId != 0 && g.InputTextState.ID == g.ActiveId);
    if (detailPageOpen && ImGui::IsKeyPressed(ImGuiKey_Escape, true) && !textFieldActive && !anyPopupOpen &&
        !popupWasOpen)
        detailPageOpen = false;

    // 5.
    processGamepadNavigation();

    // 6.
    const bool controllerBar = config.enableControllerNav && !gamepad.controllers.empty();

    // 7. Top bar.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, 10));
    // As with the root window, BeginChild reads the child's padding, rounding and background, and
    // they are popped directly after it. The other bands follow the same pattern; the pop counts
    // must match the pushes.
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, th.panelBg);
    // A width of 0 takes all the width that is left; the height is fixed.
    ImGui::BeginChild("##GlobalTopBar", ImVec2(0, kTopBarHeight),
                      ImGuiChildFlags_Borders | ImGuiChildFlags_AlwaysUseWindowPadding,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    // Narrow frame padding: the fixed button widths hold their labels.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, 8));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6, 4));
    renderTopBar();
    ImGui::PopStyleVar(2);
    ImGui::EndChild();

    // A library not read whole: a band under the top bar says so, and the
    // body gives it its height.
    float noticeH = 0.0f;
    if (libraryReadOnly) {
        const ImVec2 pad(14, 8);
        const ImVec2 spacing(10, 8);
        // The text wraps at the band's inner width: a work area 1280 wide less 14 on each side
        // leaves 1252. Measuring with another width could give a different number of lines than
        // are drawn.
        const float wrapW = vp->WorkSize.x - 2.0f * pad.x;
        // Sum of what renderLibraryReadOnlyNotice draws: padding above and below, the wrapped
        // text, one item gap and one button row. The band has no scrollbar, so anything added
        // there must be added here too or it is cut off.
        noticeH = 2.0f * pad.y + ImGui::CalcTextSize(libraryReadOnlyNoticeText().c_str(), nullptr, false, wrapW).y +
                  spacing.y + ImGui::GetFrameHeight();
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, pad);
        ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0.0f);
        ImGui::PushStyleColor(ImGuiCol_ChildBg, th.panelBg);
        ImGui::BeginChild("##LibraryReadOnlyNotice", ImVec2(0, noticeH), ImGuiChildFlags_AlwaysUseWindowPadding,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
        ImGui::PopStyleColor();
        ImGui::PopStyleVar(2);
        // The same spacing that was counted into noticeH.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, spacing);
        renderLibraryReadOnlyNotice();
        ImGui::PopStyleVar();
        ImGui::EndChild();
    }

    // 8. Sidebar.
    const float bodyH = frameBodyHeight(vp->WorkSize.y, controllerBar) - noticeH;
    // The body height has the notice band taken off, and frameBodyHeight is told whether the
    // controller bar will be drawn. Both have to agree with what is really drawn, or the footer no
    // longer ends at the window's lower edge.
    if (config.showSidebar) {
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, 14));
        ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0.0f);
        ImGui::PushStyleColor(ImGuiCol_ChildBg, th.panelBg);
        // The border takes the accent colour while the controller focus is in the sidebar;
        // otherwise it keeps the style's normal border colour.
        ImGui::PushStyleColor(ImGuiCol_Border, sidebarPadFocus ? th.accentLight : ImGui::GetStyleColorVec4(ImGuiCol_Border));
        // Scrolls as a whole only on a window too short for its list's least
        // height.
        ImGui::BeginChild("##Sidebar", ImVec2(sidebarWidthFor(vp->WorkSize.x), bodyH),
                          ImGuiChildFlags_Borders | ImGuiChildFlags_AlwaysUseWindowPadding);
        ImGui::PopStyleColor(2);
        ImGui::PopStyleVar(2);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, 8));
        renderSidebar();
        ImGui::PopStyleVar();
        ImGui::EndChild();
        // Puts the main area to the right of the sidebar on the same line. Without a sidebar the
        // main area starts at the left edge and takes the full width.
        ImGui::SameLine(0, 0);
    }

    // 9. Main area.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(mainAreaPaddingX(config.showSidebar), 14));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, th.windowBg);
    // The library pane scrolls inside its own children; every other page
    // scrolls here, by wheel, keys and the right stick.
    const bool pageScrolls = currentView != int32_t(MainView::Library) || detailPageOpen;
    // Width 0 takes whatever the sidebar left over, so the sidebar has to be drawn first.
    ImGui::BeginChild("##MainArea", ImVec2(0, bodyH), ImGuiChildFlags_AlwaysUseWindowPadding,
                      pageScrolls ? ImGuiWindowFlags_None
                                  : ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    // Must run between BeginChild and EndChild, because SetScrollY moves the current window. Stick
    // values up to 0.05 are ignored as rest noise. DeltaTime makes the speed independent of the
    // frame rate: a scrollY of 1 moves 520 pixels per second, about 8.7 per frame at 60 frames per
    // second. The detail page is left out here.
    if (pageScrolls && !detailPageOpen && std::fabs(padFrame.scrollY) > 0.05f)
        ImGui::SetScrollY(ImGui::GetScrollY() + padFrame.scrollY * 520.0f * io.DeltaTime);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, 8));
    // A pending card id is kept only while the Library is the current view; a frame spent on any
    // other view drops it. This runs before the switch below reads detailPageOpen.
    if (currentView == int32_t(MainView::Library)) openPendingCardPage();
    else cardPagePendingId.clear();
    // A currentView value that matches none of the four cases falls to the default branch and
    // shows the Library.
    switch (MainView(currentView)) {
        case MainView::RomsHub: renderRomsHubView(); break;
        case MainView::SavesHub: renderSavesHubView(); break;
        case MainView::ProtonHub: renderProtonHubView(); break;
        case MainView::Settings: renderSettingsView(); break;
        default:
            // The entry is looked up by id anew in every frame, so a game removed from the library
            // is noticed here. The flag is then cleared and the main area stays empty for this one
            // frame; the list returns in the next.
            if (detailPageOpen) {
                if (GameEntry* entry = findGameById(selectedGameId)) renderGameDetailPage(*entry, now);
                else detailPageOpen = false;
            } else {
                renderQuickFilterPills();
                ImGui::Dummy(ImVec2(0, 2 - ImGui::GetStyle().ItemSpacing.y));
                renderLibraryView(now);
            }
            break;
    }
    ImGui::PopStyleVar();
    ImGui::EndChild();

    // 10. Controller bar, footer.
    if (controllerBar) renderControllerBar();
    // Drawn in every frame, with or without the controller bar above it.
    renderAdFooterBar();
    ImGui::PopStyleVar();  // band spacing

    // 11. Modals.
    if (addGameModalRequested) {
        // Other places only set the request flag; the popup itself is opened here, with the root
        // window's id stack, so that its id matches the IsPopupOpen question at the top. A request
        // from the top bar's import button is served in the same frame, because the top bar is
        // drawn earlier.
        ImGui::OpenPopup(kAddGameModalId);
        addGameModalRequested = false;
    }
    // Both are called in every frame, not only on a request, because an ImGui popup stays up only
    // as long as it is submitted each frame.
    renderAddGameModal();
    renderPadBrowserModal();

    // 12.
    ImGui::End();
}

// --- read-only notice ---

std::string QuillonApp::libraryReadOnlyNoticeText() const {
    // One source for the text: render measures it for the band's height and
    // renderLibraryReadOnlyNotice draws it, so both see the same wrapping.
    return libraryReadOnlyMessage +
           " Retry reads it again and loads it; changes made since Lumaro started may then be lost.";
}

// Draws the wrapped message and one button row inside the band that render has opened. Its content
// must match the height summed up there.
void QuillonApp::renderLibraryReadOnlyNotice() {
    ImGui::PushTextWrapPos(0.0f);
    ui::coloredText(toast::kAmber, libraryReadOnlyNoticeText());
    ImGui::PopTextWrapPos();
    // While a read is running the button is greyed out, so a second retry cannot be started on top
    // of it.
    ImGui::BeginDisabled(libraryReadInFlight);
    // The id is fixed while the label changes with the state, so ImGui keeps treating it as the
    // same button.
    if (ui::textButton("##LibraryRetry", libraryReadInFlight ? "Reading lumaro.json..." : "Retry")) retryLibraryRead();
    ImGui::EndDisabled();
}

// --- top bar ---

void QuillonApp::renderTopBar() {
    const ThemePalette th = currentTheme();
    const float W = ImGui::GetWindowWidth();
    const float startY = ImGui::GetCursorPosY();
    // Places the next item of the row at an x counted from the window's left edge. SameLine keeps
    // the layout on this row, and startY gives every item the same top edge whatever the height of
    // the one before it.
    auto sameLineAt = [&](float x) {
        ImGui::SameLine(0, 0);
        ImGui::SetCursorPos(ImVec2(x, startY));
    };

    // Left group.
    ImGui::PushStyleColor(ImGuiCol_Button, toggleColor(th, config.showSidebar));
    if (ui::fittedButton("##SideTog", config.showSidebar ? "<  Explorer" : ">  Explorer", ImVec2(108, 28))) {
        config.showSidebar = !config.showSidebar;
        persistSettings();
    }
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", config.showSidebar ? "Hide Left Explorer Panel (Ctrl+B)" : "Show Left Explorer Panel (Ctrl+B)");

    // Drawn only while the mapper is active. It widens the left group, which the centre cluster
    // allows for through leftEnd below.
    if (inputMapper.active) {
        ImGui::SameLine(0, 8);
        ui::FontScope small(fontSmall);
        ImGui::PushStyleColor(ImGuiCol_Button, inputMapper.userPaused ? ImVec4(0.42f, 0.32f, 0.08f, 1) : th.accent);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, th.accentBright);
        if (ui::fittedButton("##StopPadMapTop", inputMapper.userPaused ? "Pad Map Paused [Stop]" : "Pad Map ON [Stop]",
                             ImVec2(126, 28))) {
            inputMapper.stop();
            pushToast("Lumaro Controller Mapper stopped.", ImVec4(0.75f, 0.8f, 0.88f, 1), 2.5);
        }
        ImGui::PopStyleColor(2);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("Active for: %s (%s)\nTranslates controller to Keyboard & Mouse while game has focus.\n"
                              "Click to stop (or hold Back+Start in-game to pause).",
                              inputMapper.gameTitle.c_str(), getControllerProfileLabel(inputMapper.profileId).c_str());
    }

    // The pointer is tested first, as there may be no import job at all.
    if (importJob && importJob->running) {
        ImGui::SameLine(0, 8);
        ui::FontScope small(fontSmall);
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.08f, 0.48f, 0.72f, 1));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.12f, 0.58f, 0.86f, 1));
        // The total is loaded once, so the test for zero and the percentage use the same number
        // even if the job changes it meanwhile. While it is still 0 there is nothing to divide by,
        // and the label falls back to "Importing...".
        const uint64_t total = importJob->bytesTotal.load();
        const std::string label = total > 0
            ? "Copying " + std::to_string(importPercent(importJob->bytesDone.load(), total)) + "%..."
            : std::string("Importing...");
        if (ui::fittedButton("##TopImpBtn", label, ImVec2(104, 28))) {
            // Only asks for the dialog and selects the import tab; render opens it after the bands
            // are drawn.
            addGameModalRequested = true;
            addGameTab = int32_t(AddGameTab::ImportFolder);
        }
        ImGui::PopStyleColor(2);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Click to view live copy progress or cancel");
    }

    // Centre cluster.
    const bool busy = metadata.isBusy();
    // Left and right frame padding together, to be added to a label's width to get a button's
    // width. With the padding of 6 that render pushes, this is 12.
    const float pad2 = 2.0f * ImGui::GetStyle().FramePadding.x;
    // Must be taken before another item is drawn, because it reads the last item's rectangle. That
    // may be the Explorer, the mapper or the import button. Subtracting the window position turns
    // the screen coordinate into one counted from the window's left edge, as sameLineAt expects.
    const float leftEnd = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x;  // the left group's last item
    // While syncing, the Metadata width is measured on a sample with a two-digit count, not on the
    // real one, so the buttons to its right do not shift as the count falls from, say, 12 to 9.
    const TopBarLayout L = topBarLayout(W, busy, ui::textSize("View  v").x + pad2,
                                        ui::textSize(busy ? "Syncing (99)..." : "Metadata  v").x + pad2, leftEnd);
    sameLineAt(L.start);

    // Search.
    {
        ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 15.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
        // The vertical padding makes the field as high as the 28 pixel buttons: a 16 pixel font
        // gets 6 above and below. From a 26 pixel font upward the padding stays at its floor of 1
        // and the field grows taller instead.
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                            ImVec2(12, std::max((28.0f - ImGui::GetFontSize()) * 0.5f, 1.0f)));
        ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(1, 1, 1, 0.14f));
        ImGui::SetNextItemWidth(L.search);
        // SetKeyboardFocusHere aims at the next widget, so nothing may be drawn between it and the
        // input. Clearing the flag makes the request work once; otherwise the field would take the
        // focus back in every frame.
        if (focusSearchRequest) {
            ImGui::SetKeyboardFocusHere();
            focusSearchRequest = false;
        }
        // True when the text was edited. Any edit leads back to the Library list, since the
        // results would not be visible on another view or behind the detail page.
        if (ui::inputWithHint("##SearchGames", "Search games, ROMs and your library...", &searchBuffer)) {
            currentView = int32_t(MainView::Library);
            detailPageOpen = false;
        }
        ImGui::PopStyleColor();
        ImGui::PopStyleVar(3);
    }

    // Grid/List switch.
    {
        sameLineAt(L.start + L.search + 10);
        // Taken before the invisible button moves the cursor. The button only handles the mouse;
        // the switch itself is painted over the same rectangle with screen coordinates.
        const ImVec2 p0 = ImGui::GetCursorScreenPos();
        const ImVec2 p1(p0.x + 90, p0.y + 28);
        const bool clicked = ImGui::InvisibleButton("##GridListSwitch", ImVec2(90, 28));
        const bool hovered = ImGui::IsItemHovered();
        if (clicked) {
            // A click on the inactive half selects it, and a click on the active half changes to
            // the other one. With Grid active (0), x = 70 gives half 1, which differs and is
            // taken; x = 20 gives half 0, which equals active, so 1 - 0 = 1 is taken.
            const int half = ImGui::GetIO().MousePos.x - p0.x < 45.0f ? 0 : 1;
            const int active = config.layoutMode == 0 ? 0 : 1;
            config.layoutMode = half != active ? half : 1 - active;
            currentView = int32_t(MainView::Library);
            detailPageOpen = false;
            persistSettings();
        }
        ImDrawList* dl = ImGui::GetWindowDrawList();
        dl->AddRectFilled(p0, p1, ui::u32(th.raisedBg), 14.0f);
        dl->AddRect(p0, p1, hovered ? ui::u32(ui::withAlpha(th.accentLight, 0.72f)) : IM_COL32(255, 255, 255, 34), 14.0f,
                    0, 1.0f);
        // Read after the click was handled, so the knob already sits on the new side in this
        // frame. Any layout value other than 0 counts as the list.
        const bool grid = config.layoutMode == 0;
        // The knob keeps 2.5 pixels from the edge on both sides: for Grid it runs from 2.5 to 45,
        // for List from 45 to 87.5 of the 90. Its 23 pixels of height leave the same margin above
        // and below.
        const ImVec2 k0(p0.x + (grid ? 2.5f : 45.0f), p0.y + 2.5f);
        dl->AddRectFilled(k0, ImVec2(k0.x + 42.5f, k0.y + 23.0f), ui::u32(hovered ? th.accentBright : th.accent), 11.5f);
        ImFont* small = fontSmall ? fontSmall : ImGui::GetFont();
        // CalcTextSize measures with the current font, so the small font is pushed for it. The
        // AddText calls below name the font themselves and need no push.
        ImGui::PushFont(small, small->LegacySize);
        const ImVec2 gs = ImGui::CalcTextSize("Grid"), ls = ImGui::CalcTextSize("List");
        ImGui::PopFont();
        const ImU32 on = IM_COL32_WHITE, off = IM_COL32(175, 184, 198, 225);
        // Each label is centred in its own half, 45 pixels wide.
        dl->AddText(small, small->LegacySize, ImVec2(p0.x + (45 - gs.x) * 0.5f, p0.y + (28 - gs.y) * 0.5f), grid ? on : off,
                    "Grid");
        dl->AddText(small, small->LegacySize, ImVec2(p0.x + 45 + (45 - ls.x) * 0.5f, p0.y + (28 - ls.y) * 0.5f),
                    grid ? off : on, "List");
        if (hovered) {
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
            ImGui::SetTooltip("Switch between Poster Grid and Compact List view");
        }
    }

    // View popup.
    sameLineAt(L.start + L.search + 10 + 90 + 8);
    if (ui::fittedButton("##ViewDrop", "View  v", ImVec2(L.view, 28))) {
        ImGui::OpenPopup("##ViewOptionsPopup");
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Sort order, Grid/List layout, poster size & Proton runtime");
    // Reads the rectangle of the View button, the last item drawn, and has to come before
    // BeginPopup. An item added in between would move the popup to that item.
    ui::anchorNextPopup(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    if (ImGui::BeginPopup("##ViewOptionsPopup")) {
        popupHeading(fontSmall, "LAYOUT");
        if (ImGui::MenuItem("Poster Grid", nullptr, config.layoutMode == 0)) {
            config.layoutMode = 0;
            persistSettings();
        }
        if (ImGui::MenuItem("Compact List", nullptr, config.layoutMode != 0)) {
            config.layoutMode = 1;
            persistSettings();
        }
        // The poster size is offered only for the grid layout.
        if (config.layoutMode == 0) {
            // Stored as a factor but edited as a percentage: 1.0 shows as 100, and the slider's 70
            // to 145 become 0.7 to 1.45. AlwaysClamp holds typed values to that range too, and
            // NoRoundToFormat keeps the fraction that the label does not show.
            float percent = config.cardScale * 100.0f;
            ImGui::SetNextItemWidth(175);
            if (ui::valueSlider("##PopCardScale", &percent, 70.0f, 145.0f, "Poster Size %.0f%%",
                                ImGuiSliderFlags_NoRoundToFormat | ImGuiSliderFlags_AlwaysClamp)) {
                config.cardScale = percent / 100.0f;
                persistSettings();
            }
        }
        // Focus mode is not stored; it is simply the state with both side panels hidden. The click
        // assigns the old value to both panels: if only the sidebar was showing, focusMode is
        // false and both are hidden. The next click finds true and shows both, including the one
        // that was hidden before.
        const bool focusMode = !config.showSidebar && !config.showInspector;
        if (ImGui::MenuItem("Games-Only Focus Mode", nullptr, focusMode)) {
            config.showSidebar = focusMode;
            config.showInspector = focusMode;
            persistSettings();
        }
        // Given a pointer, MenuItem flips the setting itself, so only saving is left to do.
        if (ImGui::MenuItem("Show 'Continue Playing' Spotlight", nullptr, &config.showHeroSpotlight)) persistSettings();
        ImGui::Separator();
        popupHeading(fontSmall, "SORT BY");
        const char* sorts[4] = {"Name (A-Z)", "Recently Played", "Most Played", "Date Added"};
        // The index in the array is the value kept in the settings. Reordering the names would
        // change what an already saved sortMode means.
        for (int i = 0; i < 4; ++i) {
            if (ImGui::MenuItem(sorts[i], nullptr, config.sortMode == i)) {
                config.sortMode = i;
                persistSettings();
            }
        }
        ImGui::Separator();
        popupHeading(fontSmall, "DEFAULT PROTON (LINUX)");
        ImGui::SetNextItemWidth(220);
        renderProtonDropdown("##ViewPopProton", config.defaultProtonId, nullptr);
        ImGui::EndPopup();
    }

    // Metadata popup.
    sameLineAt(L.start + L.search + 10 + 90 + 8 + L.view + 8);
    {
        // Both branches draw the button under the same id and width, so its state and its popup
        // carry over when a sync starts or ends.
        bool clicked = false;
        if (busy) {
            const std::string label = "Syncing (" + std::to_string(metadata.pendingCount()) + ")...";
            ImGui::PushStyleColor(ImGuiCol_Button, th.accent);
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, th.accentBright);
            clicked = ui::fittedButton("##MetaDrop", label, ImVec2(L.metadata, 28));
            ImGui::PopStyleColor(2);
            if (ImGui::IsItemHovered()) {
                // The title can be empty while work is still pending; the tooltip then shows dots.
                const std::string job = metadata.currentJobTitle();
                ImGui::SetTooltip("Fetching artwork, heroes & ProtonDB for: %s", job.empty() ? "..." : job.c_str());
            }
        } else {
            clicked = ui::fittedButton("##MetaDrop", "Metadata  v", ImVec2(L.metadata, 28));
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("Refresh box art, hero banners, metadata & ProtonDB badges");
        }
        if (clicked) ImGui::OpenPopup("##MetadataDropdownMenu");
    }
    ui::anchorNextPopup(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    if (ImGui::BeginPopup("##MetadataDropdownMenu")) {
        if (ImGui::MenuItem("Refresh Missing Metadata")) queueMetadataRefreshAll(false);
        if (ImGui::MenuItem("Update All Metadata (Force Re-download)")) queueMetadataRefreshAll(true);
        // Null when no game is selected or the selected one no longer exists. The menu item is
        // greyed out in that case, and the extra test after it guards the dereference.
        GameEntry* sel = findGameById(selectedGameId);
        if (ImGui::MenuItem("Update Selected Game Metadata", nullptr, false, sel != nullptr) && sel) {
            queueMetadataForGame(*sel, true, std::string());
            pushToast("Updating metadata for " + sel->title + "...", th.accentLight, 2.8);
        }
        ImGui::Separator();
        if (ImGui::MenuItem("Auto-Download Metadata for New Games", nullptr, &config.autoFetchMetadata)) persistSettings();
        if (ImGui::MenuItem("Prefer SteamGridDB for Covers & Heroes", nullptr, &config.preferSteamGridDB)) persistSettings();
        if (ImGui::MenuItem("Fetch ProtonDB Compatibility Badges", nullptr, &config.fetchProtonDb)) persistSettings();
        if (ImGui::MenuItem(config.steamGridDbApiKey.empty() ? "Setup SteamGridDB API Key..."
                                                             : "SteamGridDB API Key (Configured)..."))
            currentView = int32_t(MainView::Settings);
        ImGui::EndPopup();
    }

    // Messages button.
    sameLineAt(L.start + L.search + 10 + 90 + 8 + L.view + 8 + L.metadata + 8);
    {
        // Built like the Grid/List switch: an invisible button takes the mouse and the draw list
        // paints the field in the same rectangle.
        const ImVec2 p0 = ImGui::GetCursorScreenPos();
        const float G = L.messages;
        const ImVec2 p1(p0.x + G, p0.y + 28);
        const bool clicked = ImGui::InvisibleButton("##TopMessagesBtn", ImVec2(G, 28));
        const bool hovered = ImGui::IsItemHovered();
        ImDrawList* dl = ImGui::GetWindowDrawList();
        if (hovered) {
            dl->AddRectFilled(p0, p1, ui::u32(ui::plusRgb(th.raisedBg, 0.04f, 0.04f, 0.05f, 1)), 8.0f);
            dl->AddRect(p0, p1, ui::u32(ui::withAlpha(th.accentLight, 0.75f)), 8.0f, 0, 1.0f);
        } else {
            dl->AddRectFilled(p0, p1, ui::u32(ui::withAlpha(th.cardBg, 0.96f)), 8.0f);
            dl->AddRect(p0, p1, IM_COL32(255, 255, 255, 28), 8.0f, 0, 1.0f);
        }
        // The front entry is the one shown on the button. The log has to be tested for empty
        // first, since front() on an empty container is undefined.
        const ImVec4 dot = messageLog.empty() ? th.accent : messageLog.front().color;
        dl->AddCircleFilled(ImVec2(p0.x + 11, p0.y + 14), 3.8f, ui::u32(dot), 12);
        ImFont* small = fontSmall ? fontSmall : ImGui::GetFont();
        // Right limit of the message text, 6 pixels inside the button, or 6 pixels left of the
        // unread badge when there is one.
        float textRight = p1.x - 6;
        if (unreadMessages > 0) {
            const std::string num = std::to_string(unreadBadgeNumber(unreadMessages));
            ImGui::PushFont(small, small->LegacySize);
            const ImVec2 ns = ImGui::CalcTextSize(num.c_str());
            ImGui::PopFont();
            // At least 18 wide. Inset by 5 above and below, the badge is also 18 high, so with a
            // radius of 9 a narrow number gives a full circle: a digit 7 wide would need 15 and
            // gets 18, while a number 14 wide gets 22.
            const float bw = std::max(ns.x + 8, 18.0f);
            const ImVec2 b1(p1.x - 5, p1.y - 5), b0(b1.x - bw, p0.y + 5);
            dl->AddRectFilled(b0, b1, ui::u32(th.accent), 9.0f);
            dl->AddText(small, small->LegacySize, ImVec2(b0.x + (bw - ns.x) * 0.5f, b0.y + (b1.y - b0.y - ns.y) * 0.5f),
                        IM_COL32_WHITE, num.c_str());
            textRight = b0.x - 6;
        }
        const std::string shown = messageLog.empty() ? std::string("Ready") : messageLog.front().text;
        std::string fitted;
        {
            // The text has to be measured in the small font it is drawn with. On a button 200 wide
            // without a badge, 200 - 6 - 20 leaves 174 pixels for it. The tooltip below shows the
            // uncut text.
            ui::FontScope smallFont(small);
            fitted = ui::fitText(shown, textRight - (p0.x + 20));
        }
        ui::drawText(dl, small, small->LegacySize, ImVec2(p0.x + 20, p0.y + (28 - small->LegacySize) * 0.5f - 1),
                     hovered ? IM_COL32_WHITE : IM_COL32(204, 212, 224, 235), fitted);
        if (hovered) {
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
            ImGui::SetTooltip("%s\n(Click to view Messages & Activity log)", shown.c_str());
        }
        // Opening the log counts as reading it. The badge was already painted above, so it
        // disappears with the next frame.
        if (clicked) {
            unreadMessages = 0;
            ImGui::OpenPopup("##TopMessagesLogPopup");
        }
        ui::anchorNextPopup(p0, p1);
        // Position and size apply to the next window that is begun. While the popup is closed,
        // BeginPopup discards them, so they do not leak into another window.
        ImGui::SetNextWindowSize(ImVec2(410, 260), ImGuiCond_Always);
        if (ImGui::BeginPopup("##TopMessagesLogPopup")) {
            {
                ui::FontScope bold(fontBold);
                ui::coloredText(th.accentLight, "Messages & Activity");
            }
            ImGui::SameLine(0, 0);
            // Right-aligns the Clear button while keeping it at least 58 from the edge. A label 34
            // wide with 6 of frame padding on each side is 46; with 8 of window padding that makes
            // 54, so the 58 applies. A larger font pushes the button further left instead of
            // letting it run over the edge.
            const float clearW = ImGui::CalcTextSize("Clear").x + ImGui::GetStyle().FramePadding.x * 2.0f;
            ImGui::SetCursorPosX(ImGui::GetWindowWidth() -
                                 std::max(58.0f, clearW + ImGui::GetStyle().WindowPadding.x));
            if (ImGui::SmallButton("Clear##ClrTopMsgs")) {
                // Runs before the list is drawn, so the popup shows its empty text in this same
                // frame.
                messageLog.clear();
                unreadMessages = 0;
            }
            ImGui::Separator();
            ImGui::BeginChild("##TopMsgLogScroll", ImVec2(0, 0));
            // Without a small font, the null pointer and size 0 tell ImGui to keep the current
            // font and size. The push still happens, so the PopFont below always has its match.
            ImGui::PushFont(fontSmall, fontSmall ? fontSmall->LegacySize : 0.0f);
            if (messageLog.empty()) {
                ui::coloredText(ImVec4(0.56f, 0.62f, 0.7f, 1), "No messages yet. Activity notifications appear here.");
            } else {
                for (const ToastMsg& m : messageLog) {
                    ImGui::PushStyleColor(ImGuiCol_Text, m.color);
                    ImGui::Text("[%s]", m.timeLabel.c_str());
                    ImGui::PopStyleColor();
                    ImGui::SameLine(0, 8);
                    // 0 wraps at the window's right edge, so long messages continue on further
                    // lines instead of running out of the popup.
                    ImGui::PushTextWrapPos(0.0f);
                    // Message text goes in unformatted, so a percent sign in it is printed as it
                    // stands.
                    ImGui::TextUnformatted(m.text.c_str());
                    ImGui::PopTextWrapPos();
                    ImGui::Separator();
                }
            }
            ImGui::PopFont();
            ImGui::EndChild();
            ImGui::EndPopup();
        }
    }

    // Right group; the Info Panel button grows to its label.
    const float infoW = std::max(104.0f, ui::textSize("<  Info Panel").x + pad2);
    // Left edge of the Info Panel button, with 14 kept free at the right: W = 1280 and infoW = 104
    // give 1162.
    const float R = W - infoW - 14;
    if (updateResult.updateAvailable) {
        const std::string label = "Update v" + updateResult.latestVersion;
        // The label's width plus 11 pixels on either side.
        const float bw = ui::textSize(label).x + 22;
        const float x = updateButtonX(W, bw, L);
        // A negative position means that there is no room for the button, and it is then left out.
        if (x >= 0) {
            sameLineAt(x);
            ImGui::PushStyleColor(ImGuiCol_Button, ui::scaleRgb(th.accent, 0.42f, 0.95f));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, th.accent);
            ImGui::PushStyleColor(ImGuiCol_Text, th.accentLight);
            if (ui::textButton("##UpdateBtn", label, ImVec2(bw, 28))) {
                // The address comes with the update result, so it is opened only if it is a web
                // link. Otherwise the download page is opened and a message tells the user where
                // they were sent.
                if (isWebLink(updateResult.downloadUrl)) {
                    openWebLink(updateResult.downloadUrl);
                } else {
                    openWebLink(kMakerDownloadPage);
                    pushToast(std::string("Opened the Lumaro download page (") + kMakerSiteName + ")", th.accentLight,
                              4.0);
                }
            }
            ImGui::PopStyleColor(3);
            if (ImGui::IsItemHovered() && !updateResult.notes.empty())
                ImGui::SetTooltip("%s\nDownload the update from %s", updateResult.notes.c_str(), kMakerSiteName);
        }
    }
    sameLineAt(R);
    // On a library too narrow for the panel it shows nowhere: the button
    // reads as off and says why rather than toggling what cannot show.
    const bool panelRoom =
        inspectorPanelWidth(libraryPaneWidth(ImGui::GetMainViewport()->WorkSize.x, config.showSidebar), true, true) > 0;
    // The setting alone is not enough: a panel that is switched on but has no room reads as
    // hidden, while the stored choice stays untouched and applies again once the window is wider.
    const bool shown = config.showInspector && panelRoom;
    ImGui::PushStyleColor(ImGuiCol_Button, toggleColor(th, shown));
    ImGui::BeginDisabled(!panelRoom);
    if (ui::fittedButton("##InspTog", shown ? "Info Panel  >" : "<  Info Panel", ImVec2(infoW, 28))) {
        config.showInspector = !config.showInspector;
        persistSettings();
    }
    ImGui::EndDisabled();
    ImGui::PopStyleColor();
    // ImGui normally reports a disabled item as not hovered. Without this flag the tooltip that
    // explains the greyed-out button would never show.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", !panelRoom            ? "The Info Panel needs a wider window (or hide the Explorer, Ctrl+B)"
                                : config.showInspector ? "Hide Right Info Panel (Ctrl+I)"
                                                       : "Show Right Info Panel (Ctrl+I)");
}

// --- controller bar ---

void QuillonApp::renderControllerBar() {
    const ConnectedController* pad = gamepad.activeController();
    // render tests only that the controller list is not empty, so there may still be no active
    // one. Returning before the first push keeps the style stacks balanced.
    if (!pad) return;
    const ThemePalette th = currentTheme();
    const ControllerPrompts p = gamepad.activePrompts();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16, 7));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.094f, 0.102f, 0.114f, 1));
    ImGui::BeginChild("##ControllerBar", ImVec2(0, kControllerBarHeight),
                      ImGuiChildFlags_Borders | ImGuiChildFlags_AlwaysUseWindowPadding,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    {
        ui::FontScope small(fontSmall);  // popped before the child ends
        ImGui::PushStyleColor(ImGuiCol_Text, th.accentLight);
        ImGui::Text("[%s]", pad->familyLabel.c_str());
        ImGui::PopStyleColor();
        ImGui::SameLine(0, 6);
        // The name keeps at most a third of the bar; the prompts get the rest.
        const float barRight = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
        // Both ends are counted from the bar's left edge: if the right limit lies 1264 pixels in,
        // the name gets about 421.
        const float nameRoom = (barRight - ImGui::GetWindowPos().x) / 3.0f;
        ui::coloredText(ImVec4(0.88f, 0.9f, 0.93f, 1), ui::fitText(cutWithEllipsis(pad->name, 27, 30), nameRoom));

        PromptContextInputs in;
        // Gathers the state that decides which prompts apply; promptContextFor turns it into a
        // single context.
        in.sidebarPadFocus = sidebarPadFocus;
        in.addGameModalOpen = addGameModalOpen;  // the dialog's own flag: a popup name hashes per id stack
        in.libraryView = currentView == int32_t(MainView::Library);
        in.detailPageOpen = detailPageOpen;
        in.installedBarFocus = installedBarFocus;
        in.moreMenuOpen = moreMenuOpen;
        in.detailFocusZone = detailFocusZone;
        // The labels are filled in by position, so their order must match the fields of
        // ButtonLabels.
        const ButtonLabels labels{p.a, p.b, p.x, p.y, p.lb, p.rb, p.view, p.ls, p.rs};
        // Prompts come most useful first: the ones that no longer fit are left out, never cut.
        for (const auto& [button, action] : controllerPrompts(promptContextFor(in), labels)) {
            ImGui::SameLine(0, 14);
            // Width of the bracketed button, the gap of 5 used below, and the action text. The
            // cursor has already moved past the gap of 14. At x = 1200 with 80 needed and the
            // limit at 1264, 1280 is too far and the loop ends, so a shorter prompt further on is
            // not drawn either.
            const float need = ui::textSize("[" + button + "]").x + 5 + ui::textSize(action).x;
            if (ImGui::GetCursorScreenPos().x + need > barRight) break;
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.95f, 0.96f, 0.98f, 0.95f));
            ImGui::Text("[%s]", button.c_str());
            ImGui::PopStyleColor();
            ImGui::SameLine(0, 5);
            ui::coloredText(ImVec4(0.58f, 0.62f, 0.68f, 1), action);
        }
    }
    ImGui::EndChild();
}

// --- footer ---

void QuillonApp::renderAdFooterBar() {
    const ThemePalette th = currentTheme();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16, 10));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, th.panelBg);
    ImGui::BeginChild("##AdFooterBar", ImVec2(0, kFooterHeight),
                      ImGuiChildFlags_Borders | ImGuiChildFlags_AlwaysUseWindowPadding,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);

    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float F = footerSlotWidth(avail.x);
    const float H = 48.0f;
    // Centres the slot in the band: with 1248 available and a slot of 900 it starts 174 in. The
    // floor of 0 keeps a slot larger than the space from starting left of or above the content
    // area.
    const ImVec2 cur = ImGui::GetCursorPos();
    ImGui::SetCursorPos(ImVec2(cur.x + std::max((avail.x - F) / 2.0f, 0.0f), cur.y + std::max((avail.y - H) / 2.0f, 0.0f)));

    const std::string text = updateResult.adText.empty() ? std::string("You could Advertise here") : updateResult.adText;
    // Only an http(s) link of the feed is ever handed to the shell.
    const std::string link = isWebLink(updateResult.adUrl) ? updateResult.adUrl : std::string(kMakerContactPage);

    // Screen coordinates, as the draw list needs them, taken before the button moves the cursor.
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const ImVec2 p1(p0.x + F, p0.y + H);
    // One button covers the whole slot. The tag, the text and the site pill are only painted on
    // top, so a click on any of them opens the same link.
    if (ImGui::InvisibleButton("##AdBannerSlot", ImVec2(F, H))) {
        openWebLink(link);
        pushToast("Opening " + link, th.accentLight, 3.2);
    }
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (hovered) {
        dl->AddRectFilled(p0, p1, ui::u32(ui::plusRgb(th.raisedBg, 0.03f, 0.03f, 0.04f, 1)), 10.0f);
        dl->AddRect(p0, p1, ui::u32(ui::withAlpha(th.accentLight, 0.85f)), 10.0f, 0, 1.5f);
    } else {
        dl->AddRectFilled(p0, p1, ui::u32(ui::plusRgb(th.windowBg, 0.015f, 0.015f, 0.02f, 1)), 10.0f);
        dl->AddRect(p0, p1, IM_COL32(255, 255, 255, 30), 10.0f, 0, 1.0f);
    }
    ImFont* small = fontSmall ? fontSmall : ImGui::GetFont();
    ImFont* bold = fontBold ? fontBold : ImGui::GetFont();
    ImGui::PushFont(small, small->LegacySize);
    const ImVec2 adSize = ImGui::CalcTextSize("AD");
    ImGui::PopFont();
    // Tag box with 8 pixels on each side of the text. Its height of 22 placed 13 below the top
    // leaves 13 underneath in the slot of 48.
    const ImVec2 t0(p0.x + 14, p0.y + 13), t1(t0.x + adSize.x + 16, t0.y + 22);
    dl->AddRectFilled(t0, t1, ui::u32(ui::withAlpha(th.accent, 0.25f)), 6.0f);
    dl->AddRect(t0, t1, ui::u32(ui::withAlpha(th.accentLight, 0.55f)), 6.0f, 0, 1.0f);
    dl->AddText(small, small->LegacySize, ImVec2(t0.x + 8, t0.y + (22 - adSize.y) * 0.5f), ui::u32(th.accentLight), "AD");

    // Pushed only for measuring; the width has to come from the bold font that draws the text, or
    // the text would sit off centre.
    ImGui::PushFont(bold, bold->LegacySize);
    const ImVec2 ts = ui::textSize(text);
    ImGui::PopFont();
    // The text is centred on the whole slot, not on the space beside the tag, so a long one
    // reaches past both ends: 500 wide in a slot of 400, it would start 50 left of the slot. The
    // clip cuts it 6 pixels after the tag and 6 before the right edge.
    const ImVec4 clip(t1.x + 6, p0.y, p1.x - 6, p1.y);
    ui::drawText(dl, bold, bold->LegacySize, ImVec2(p0.x + (F - ts.x) * 0.5f, p0.y + (H - ts.y) * 0.5f),
                 hovered ? IM_COL32_WHITE : IM_COL32(232, 238, 246, 245), text, 0.0f, &clip);

    // The pill is shown only at slot widths that footerShowsSitePill accepts. It is painted after
    // the text and therefore lies on top of it.
    if (footerShowsSitePill(F)) {
        const std::string pill = std::string(kMakerSiteName) + "  >";
        ImGui::PushFont(small, small->LegacySize);
        const ImVec2 ps = ImGui::CalcTextSize(pill.c_str());
        ImGui::PopFont();
        // Laid out from the right edge, as its width follows its text plus 10 on each side. From
        // 11 to 37 it is 26 high, which centres it in the 48 and is the height used to centre the
        // label below.
        const ImVec2 q1(p1.x - 12, p0.y + 37), q0(q1.x - (ps.x + 20), p0.y + 11);
        dl->AddRectFilled(q0, q1, hovered ? ui::u32(th.accent) : IM_COL32(255, 255, 255, 16), 7.0f);
        dl->AddText(small, small->LegacySize, ImVec2(q0.x + 10, q0.y + (26 - ps.y) * 0.5f),
                    hovered ? IM_COL32_WHITE : ui::u32(th.accentLight), pill.c_str());
    }
    if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        // Shows the address a click will really open, after the fallback has been applied.
        ImGui::SetTooltip("Click to open %s", link.c_str());
    }
    ImGui::EndChild();
}

}  // namespace ql
