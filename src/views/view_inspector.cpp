// The game panel beside the library grid, and the game's settings form it
// shares with the detail page: metadata, launch target, edit fields,
// collections, notes and cover tools. Every edit is saved at once.
#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "imgui.h"
#include "library/fs_path.h"
#include "library/layout.h"
#include "platform/host.h"
#include "sources/import.h"
#include "stores/storefronts.h"
#include "views/detail_rules.h"
#include "views/detail_widgets.h"
#include "views/view_open.h"
#include "views/view_widgets.h"

namespace ql {

namespace {

const ImVec4 kFieldLabel{0.68f, 0.76f, 0.88f, 1.0f};
const ImVec4 kStatCaption{0.55f, 0.64f, 0.78f, 1.0f};
// Compared with the height left under the tab row: with 300 px left the tab body grows to its
// content, with 320 or more it gets a fixed height and scrolls by itself.
constexpr float kMinTabBodyHeight = 320.0f;

// After a text field of the shown entry: a selection change while it is
// active ends it (QuillonApp::endEntryEdit).
void noteEntryField(QuillonApp& app) {
    // Both ImGui calls refer to the last item submitted, so this function has to run straight
    // after the field's own call. It stores the id while the field is active and never clears it.
    if (ImGui::IsItemActive()) app.entryEditFieldId = ImGui::GetItemID();
}

// A text field bound to an edit buffer; writes the entry's field and saves
// on every change. Returns true when it changed.
bool editField(QuillonApp& app, const GameEntry& entry, const char* label, const char* id, const char* hint,
               std::string& buffer, std::string& field) {
    // The label is drawn as wrapped text above the field instead of as the widget's own label,
    // which leaves the field the full width. The id strings start with ## so that ImGui shows
    // nothing beside it.
    ImGui::Spacing();
    textWrappedColoured(kFieldLabel, label);
    ImGui::SetNextItemWidth(-1);
    const bool changed = hint ? ui::inputWithHint(id, hint, &buffer) : ImGui::InputText(id, &buffer);
    noteEntryField(app);
    if (changed) {
        // The callers pass a member of the same entry as field, so it must be assigned before
        // persist, or the save would still hold the previous text.
        field = buffer;
        app.persist(entry);
    }
    return changed;
}

// Draws a path or URI as plain text in the small font. The text is not treated as a format string,
// so a percent sign in it stays as it is, and a wrap position of 0.0 breaks lines at the window's
// right edge.
void wrappedValue(ImFont* smallFont, const std::string& value) {
    ui::FontScope f(smallFont);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(value.c_str(), value.c_str() + value.size());
    ImGui::PopTextWrapPos();
}

}  // namespace

// Brings the cached data in line with the entry, draws the header, launch button, quick actions
// and stats, then passes the body to one of five tab renderers. The switches and the favourite
// button write into the entry by reference and save it straight after the change.
void QuillonApp::renderGameInspector(GameEntry& entry, double /*now*/) {
    const ThemePalette th = currentTheme();

    // Caches belong to the shown entry.
    if (editGameId != entry.id) syncEditBuffers(entry);
    // This check doesn't depend on the open tab, unlike the next one, because the stats strip
    // below shows the number of saveCacheFiles whichever tab is open.
    if (saveCacheGameId != entry.id) refreshSaveCache();
    // Looks at the tab kept from the previous frame or set by a request. A click on the tab row
    // further down changes inspectorTab later in the frame, so it reaches this check on the next
    // one.
    if (inspectorTab == int32_t(InspectorTab::Upscaling) && upscalerCacheGameId != entry.id)
        refreshUpscalerCache(false);

    // Banner.
    if (config.showHeroBanners) {
        const TextureHandle hero = textures.getHeroTexture(rootDir, entry);
        // A texture id of 0 means there is no banner image. Nothing is reserved then, and the art
        // and titles start at the top of the panel.
        if (hero.textureId != 0) {
            const float W = ImGui::GetContentRegionAvail().x;
            // The corner is read before the Dummy moves the cursor. Draw-list calls take up no
            // layout space, so the Dummy reserves the 104 px and the image is painted over them.
            const ImVec2 p0 = ImGui::GetCursorScreenPos();
            const ImVec2 p1(p0.x + W, p0.y + 104);
            ImGui::Dummy(ImVec2(W, 104));
            ImDrawList* dl = ImGui::GetWindowDrawList();
            const UvRect uv = coverFillCrop(W, 104, float(hero.width), float(hero.height));
            dl->AddImageRounded(ImTextureRef((ImTextureID)(intptr_t)hero.textureId), p0, p1, ImVec2(uv.u0, uv.v0),
                                ImVec2(uv.u1, uv.v1), IM_COL32(255, 255, 255, 225), 8.0f);
            // ImGui takes the four corner colours clockwise from the top left, so top, top,
            // bottom, bottom gives a vertical fade: almost clear above, nearly the card's colour
            // below, so that the banner runs into the panel.
            const ImU32 top = IM_COL32(18, 18, 22, 40);
            const ImU32 bottom = ImGui::GetColorU32(ui::withAlpha(th.cardBg, 0.96f));
            dl->AddRectFilledMultiColor(p0, p1, top, top, bottom, bottom);
            dl->AddRect(p0, p1, IM_COL32(255, 255, 255, 28), 8.0f, 0, 1.0f);
            ImGui::Spacing();
        }
    }

    // Art, titles and switches.
    drawGameArtThumb(entry, 56, 82, 7);
    ImGui::SameLine(0, 12);
    // The group holds the titles and switches together to the right of the art. Without it, each
    // new line after the first would go back to the panel's left margin.
    ImGui::BeginGroup();
    {
        ui::FontScope f(fontHeading);
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(entry.title.c_str(), entry.title.c_str() + entry.title.size());
        ImGui::PopTextWrapPos();
    }
    {
        ui::FontScope f(fontSmall);
        const SourceLine s = inspectorSourceLine(entry);
        textWrappedColoured(s.accent ? th.accentLight : s.colour, s.text);
        if (!entry.genre.empty()) ui::coloredText(th.accentLight, entry.genre);
        if (!entry.protonDbTier.empty())
            ui::coloredText(protonDbTextColour(entry.protonDbTier), "ProtonDB: " + upperAscii(entry.protonDbTier));
    }
    ImGui::Spacing();
    // The pill works on "shown", the opposite of the stored hidden flag, so it gets an inverted
    // copy that is inverted again when written back.
    bool shown = !entry.hidden;
    if (drawPillToggle("##inspVisTog", &shown, "Toggle ON/OFF to show or hide this game/app in library")) {
        entry.hidden = !shown;
        persist(entry);
    }
    ImGui::SameLine(0, 7);
    {
        ui::FontScope f(fontSmall);
        if (entry.hidden) ui::coloredText(kHiddenOrange, "Hidden");
        else ui::coloredText(th.accentLight, "Shown in Library");
    }
    const std::string shortLabel = getUpscalerShortLabel(entry);
    const std::string upTip = "Toggle " + shortLabel + " ON or OFF when launching this game";
    // The pill flips upscalerEnabled in place through the pointer, so only the save is left to do.
    // The toast and the label after it read the flag afterwards and name the new state.
    if (drawPillToggle("##inspUpscalerTog", &entry.upscalerEnabled, upTip.c_str())) {
        persist(entry);
        if (entry.upscalerEnabled) pushToast(entry.title + ": " + shortLabel + " ON", th.accentLight, 2.8);
        else pushToast(entry.title + ": " + shortLabel + " OFF", toast::kGreyBlue, 2.8);
    }
    ImGui::SameLine(0, 7);
    {
        ui::FontScope f(fontSmall);
        ui::coloredText(entry.upscalerEnabled ? th.accentLight : kMuted,
                     shortLabel + (entry.upscalerEnabled ? " ON" : " OFF"));
    }
    ImGui::EndGroup();

    // Launch area.
    ImGui::Spacing();
    {
        ui::FontScope f(fontBold);
        // An installer run doesn't count as the game running, even when it carries this entry's
        // id, so the launch button stays available in that case.
        const bool runningHere =
            runningProcess.running && !runningProcess.isInstaller && runningProcess.gameId == entry.id;
        if (runningHere) {
            const std::string label =
                "RUNNING  (" + runningClock(nowEpochSeconds() - runningProcess.startedEpoch) + ")##InspRunning";
            ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.85f, 0.52f, 0.05f, 1.0f));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.92f, 0.58f, 0.08f, 1.0f));
            // The result is ignored because this button only displays the elapsed time. It takes
            // the launch button's place, so the game can't be started a second time from here
            // while it runs.
            ImGui::Button(label.c_str(), ImVec2(-1, 44));
            ImGui::PopStyleColor(2);
        } else {
            const bool steamBusy = entry.isSteamGame && (entry.steamUpdatePending || entry.steamUpdating);
            ui::pushLaunchButtonColours(steamBusy, th);
            // An entry marked missing keeps its button and label, but ImGui ignores clicks on it
            // until EndDisabled.
            ImGui::BeginDisabled(entry.missing);
            const std::string label = inspectorLaunchLabel(entry) + "##InspLaunch";
            if (ui::firstClickOnly(ImGui::Button(label.c_str(), ImVec2(-1, 42)))) launchSelectedGame(entry);
            ImGui::EndDisabled();
            // Has to match the number of colours pushed by ui::pushLaunchButtonColours; a
            // different count would leave ImGui's colour stack unbalanced for the rest of the
            // frame.
            ImGui::PopStyleColor(3);
        }
    }

    // Quick actions.
    ImGui::Spacing();
    // Three equal buttons with two gaps of 8 px: a panel with 376 px free gives (376 - 16) / 3 =
    // 120 px each.
    const float qw = (ImGui::GetContentRegionAvail().x - 16) / 3.0f;
    // The small text size when a label would touch its button's edges.
    {
        // The room inside a button without its side padding: 120 px wide with a padding of 4
        // leaves 112. The longer of the two favourite labels is measured, so the text size doesn't
        // change when the flag is toggled.
        const float quickRoom = qw - 2.0f * ImGui::GetStyle().FramePadding.x;
        const bool quickSmall = ImGui::CalcTextSize("* Favorited").x > quickRoom ||
                                ImGui::CalcTextSize("Open Folder").x > quickRoom ||
                                ImGui::CalcTextSize("Set Cover").x > quickRoom;
        ui::FontScope quickFont(quickSmall ? fontSmall : nullptr);
        // Kept from before the click, because the button flips entry.favorite between the push and
        // the pop. Testing the live flag at the pop would unbalance the colour stack on that
        // frame.
        const bool wasFavorite = entry.favorite;
        if (wasFavorite) {
            ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.45f, 0.34f, 0.06f, 1.0f));
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.86f, 0.28f, 1.0f));
        }
        if (ImGui::Button(wasFavorite ? "* Favorited##InspFav" : "Favorite##InspFav", ImVec2(qw, 30))) {
            entry.favorite = !entry.favorite;
            persist(entry);
        }
        if (wasFavorite) ImGui::PopStyleColor(2);
        ImGui::SameLine(0, 8);
        if (ImGui::Button("Open Folder##InspFolder", ImVec2(qw, 30))) {
            openFolderOrNotify(*this, gameFolderForEntry(entry, rootDir, config, false));
        }
        ImGui::SameLine(0, 8);
        if (ImGui::Button("Set Cover##InspCover", ImVec2(qw, 30))) pickCoverArt(entry, "Cover art updated!", toast::kGreen);
    }

    // Stats strip.
    ImGui::Spacing();
    // ImGui reads the child background when the child begins, so the colour is popped right after
    // that call and doesn't reach children opened inside.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.133f, 0.145f, 0.161f, 1.0f));
    beginFittedCard("##StatsStrip", 56, ImGuiChildFlags_None);
    ImGui::PopStyleColor();
    // EndTable may only be called when BeginTable returned true, so it sits inside the branch,
    // while the EndChild further down runs in both cases.
    if (ImGui::BeginTable("##StatsStripCols", 3, ImGuiTableFlags_SizingStretchSame)) {
        // Fills one column with a caption above a value. The inner block ends the small font
        // before the bold one starts, and the bold one lasts until the lambda returns.
        auto stat = [&](const char* caption, const std::string& value) {
            ImGui::TableNextColumn();
            {
                ui::FontScope f(fontSmall);
                ui::coloredText(kStatCaption, caption);
            }
            ui::FontScope f(fontBold);
            ImGui::TextUnformatted(value.c_str());
        };
        stat("PLAYTIME", formatPlaytime(entry.playtimeSeconds));
        stat("LAUNCHES", std::to_string(entry.launchCount));
        stat("SAVES", std::to_string(saveCacheFiles.size()) + " files");
        ImGui::EndTable();
    }
    ImGui::EndChild();

    // Tabs; a request forces the asked tab open once.
    ImGui::Spacing();
    // Holds the asked tab, or -1 when there is no request. The flag is cleared in the same frame,
    // so later clicks on the tab row aren't overridden.
    const int requested = inspectorTabRequest ? inspectorTab : -1;
    inspectorTabRequest = false;
    // The tab row wraps onto a second line when the panel is too narrow for
    // all five labels (an ImGui tab bar would hide some behind arrows).
    struct TabRow {
        // ImGui builds the id only from the part from ### on, so the visible wording can change
        // without the button becoming a different item.
        const char* label;
        // Names the child window that holds the tab's body. Each tab has its own name, so ImGui
        // keeps a separate scroll position for each.
        const char* region;
    };
    static constexpr TabRow kTabs[5] = {{"Overview###InspTabOverview", "##InspOverviewScroll"},
                                        {"Controller###InspTabController", "##InspControllerScroll"},
                                        {"FSR / DLSS###InspTabUpscale", "##InspUpscaleScroll"},
                                        {"Saves###InspTabSaves", "##InspSavesScroll"},
                                        {"Proton / Linux###InspTabProton", "##InspProtonScroll"}};
    // The clamp keeps the index inside kTabs, which is read with it below: a stored value of 7
    // opens the last tab, 4.
    int open = std::clamp(requested >= 0 ? requested : int(inspectorTab), 0, 4);
    {
        const ImGuiStyle& style = ImGui::GetStyle();
        const float rowLeft = ImGui::GetCursorScreenPos().x;
        const float rowRight = rowLeft + ImGui::GetContentRegionAvail().x;
        ImGui::PushID("##InspectorTabs");
        for (int i = 0; i < 5; ++i) {
            // The last argument leaves out the text after ##, so the width covers only what is
            // seen, plus the padding on both sides.
            const float w = ImGui::CalcTextSize(kTabs[i].label, nullptr, true).x + 2.0f * style.FramePadding.x;
            if (i > 0) {
                // SameLine first puts the cursor where the button would start, so its end can be
                // tested. Starting at 300 with a width of 90 and a right edge of 380, it would end
                // at 390, so NewLine sends it to the next row.
                ImGui::SameLine(0, style.ItemInnerSpacing.x);
                if (ImGui::GetCursorScreenPos().x + w > rowRight) ImGui::NewLine();
            }
            const bool selected = i == open;
            ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(selected ? ImGuiCol_TabSelected : ImGuiCol_Tab));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImGui::GetStyleColorVec4(ImGuiCol_TabHovered));
            // The colours were pushed before the click is known, so the clicked button gets its
            // selected look on the next frame, while the body below switches in this one.
            if (ImGui::Button(kTabs[i].label, ImVec2(w, 0))) open = i;
            ImGui::PopStyleColor(2);
        }
        ImGui::PopID();
        // The cursor already stands one item spacing below the buttons. Going back by half of it
        // puts the line in the middle of that gap, for example 4 px up with a spacing of 8.
        const float y = ImGui::GetCursorScreenPos().y - style.ItemSpacing.y * 0.5f;
        ImGui::GetWindowDrawList()->AddLine(ImVec2(rowLeft, y), ImVec2(rowRight, y),
                                            ImGui::GetColorU32(ImGuiCol_TabSelected), 1.0f);
    }
    inspectorTab = open;
    // Fills the rest of the panel. On a short panel the body instead grows to
    // its content and the panel scrolls it all: a body scrolling on its own
    // would keep the wheel from ever reaching its bottom.
    const bool panelScrolls = ImGui::GetContentRegionAvail().y < kMinTabBodyHeight;
    if (panelScrolls)
        ImGui::BeginChild(kTabs[open].region, ImVec2(0, 0), ImGuiChildFlags_AutoResizeY,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    else
        ImGui::BeginChild(kTabs[open].region, ImVec2(0, ImGui::GetContentRegionAvail().y), ImGuiChildFlags_None);
    // Right-stick scrolling.
    if (std::fabs(padFrame.scrollY) > 0.05f)
        ImGui::SetScrollY(ImGui::GetScrollY() + padFrame.scrollY * 420.0f * ImGui::GetIO().DeltaTime);
    {
        // The braces end this scope before EndChild, so whatever it sets up stays within the child
        // window.
        const EntryIdScope scope(entry.id);
        // The index is cast straight to the enum, so the order of kTabs has to follow the values
        // of InspectorTab. There is no default case because open was clamped to 0 to 4 above.
        switch (InspectorTab(open)) {
        case InspectorTab::Overview: renderInspectorOverview(entry); break;
        case InspectorTab::Controller: renderInspectorController(entry); break;
        case InspectorTab::Upscaling: renderInspectorUpscaling(entry); break;
        case InspectorTab::Saves: renderInspectorSaves(entry); break;
        case InspectorTab::Proton: renderInspectorProton(entry); break;
        }
    }
    ImGui::EndChild();
}

// Draws the metadata card, the launch target, the edit fields, the collections, the notes and the
// cover tools. editBuffers must already belong to this entry: a changed field copies its buffer
// into the entry and saves it, so buffers of another game would overwrite this one's data.
void QuillonApp::renderInspectorOverview(GameEntry& entry) {
    const ThemePalette th = currentTheme();

    // Metadata card.
    ImGui::Spacing();
    // The score and the source don't count. An entry that has only those shows them in the
    // heading, but still gets the hint to fetch metadata.
    const bool hasMetadata = !entry.developer.empty() || !entry.publisher.empty() || !entry.releaseDate.empty() ||
                             !entry.description.empty();
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::scaleRgb(th.raisedBg, 0.88f, 1.0f));
    beginFittedCard("##MetaCard", hasMetadata ? 172.0f : 86.0f, ImGuiChildFlags_NavFlattened);
    ImGui::PopStyleColor();
    {
        ui::FontScope f(fontSmall);
        // The line's start and width are read before anything is drawn, since both the room for
        // the source and the right edge for Refresh are worked out from them.
        const float lineStart = ImGui::GetCursorPosX();
        const float cardWidth = ImGui::GetContentRegionAvail().x;
        const float gap = ImGui::GetStyle().ItemSpacing.x;
        const float refreshW = ImGui::CalcTextSize("Refresh").x + 2.0f * ImGui::GetStyle().FramePadding.x;
        const std::string score = entry.metacriticScore > 0 ? "  MC " + std::to_string(entry.metacriticScore) : "";
        // The source gives way ("...", then entirely) so the score and
        // Refresh stay on the heading's line.
        std::string source = entry.metadataSource.empty() ? "" : "(" + entry.metadataSource + ")";
        if (!source.empty()) {
            // For example, a card of 400 with a heading of 120, Refresh 60 and gaps of 8 leaves
            // 400 - 120 - 8 - 60 - 8 = 204. A score 50 wide takes 58 more, leaving 146 for the
            // source.
            float room = cardWidth - ui::textSize("GAME METADATA").x - gap - refreshW - gap;
            if (!score.empty()) room -= ui::textSize(score).x + gap;
            source = room >= ui::textSize("(...)").x ? ui::fitText(source, room) : "";
        }
        ui::coloredText(th.accentLight, "GAME METADATA");
        if (!source.empty()) {
            ImGui::SameLine();
            ui::coloredText(ImVec4(0.54f, 0.64f, 0.78f, 1.0f), source);
        }
        if (!score.empty()) {
            ImGui::SameLine();
            ui::coloredText(metacriticTextColour(entry.metacriticScore), score);
        }
        if (detailPageOpen && detailContentFocusRequest && imguiGamepadNavOn()) {
            // Focus goes to the next widget submitted, which is the Refresh button below. Clearing
            // the request makes this happen once, so the player can then move away.
            ImGui::SetKeyboardFocusHere();
            detailContentFocusRequest = false;
        }
        // At the right of the line, or after the texts when a narrow card has no room.
        ImGui::SameLine();
        const float afterTexts = ImGui::GetCursorPosX();
        const float rightEdge = lineStart + cardWidth;
        // With a right edge of 400 and a button of 60, texts ending at 310 put it at 340. Texts
        // ending at 360 push it to 360, where it would end at 420, so it moves to the next line.
        // The half pixel in the test absorbs rounding.
        const float refreshX = std::max(rightEdge - refreshW, afterTexts);
        // On the next line, at the right, when even that would run past the card.
        if (refreshX + refreshW <= rightEdge + 0.5f) {
            // SameLine's offset and GetCursorPosX both count from the window's left edge, so the
            // value can be passed on unchanged.
            ImGui::SameLine(refreshX);
        } else {
            ImGui::NewLine();
            // The lower limit keeps the button from starting left of the card's content when the
            // card is narrower than the button.
            ImGui::SetCursorPosX(std::max(rightEdge - refreshW, lineStart));
        }
        if (ImGui::SmallButton("Refresh##MetaBtn")) {
            // Refresh searches with the text in the search box below, just as Fetch does, and not
            // with the display title that the toast names.
            queueMetadataForGame(entry, true, editBuffers.searchTitle);
            pushToast("Refreshing metadata for " + entry.title + "...", toast::kCyan, 2.8);
        }
        if (hasMetadata) {
            // The separator is added only when a developer comes before the date, so an entry with
            // just a date shows the date alone.
            std::string line = entry.developer;
            if (!entry.releaseDate.empty()) line += (line.empty() ? "" : "  |  ") + entry.releaseDate;
            if (!line.empty()) ui::coloredText(ImVec4(0.84f, 0.90f, 0.98f, 1.0f), line);
            // Left out when it repeats the developer, which already stands on the line above.
            if (!entry.publisher.empty() && entry.publisher != entry.developer)
                ui::coloredText(ImVec4(0.60f, 0.69f, 0.82f, 1.0f), "Publisher: " + entry.publisher);
            if (!entry.description.empty()) {
                // Wrapped in the card, which grows to it (the tab body scrolls).
                ImGui::Spacing();
                ImGui::PushTextWrapPos(0.0f);
                ImGui::TextUnformatted(entry.description.c_str(),
                                       entry.description.c_str() + entry.description.size());
                ImGui::PopTextWrapPos();
            }
        } else {
            textWrappedColoured(ImVec4(0.58f, 0.67f, 0.80f, 1.0f),
                                "No online metadata downloaded yet. Enter a title below and click Fetch.");
        }
        ImGui::Spacing();
        // Leaves 64 px for the rest of the row: the Fetch button's 56, the gap of 6 and 2 to
        // spare.
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 64);
        // This text lives only in the buffer and isn't saved with the entry, so editField isn't
        // used. It is still noted as an entry field, so that a change of selection ends its
        // editing.
        ui::inputWithHint("##MetaQuery", "Search title (e.g. GTA Vice City)", &editBuffers.searchTitle);
        noteEntryField(*this);
        ImGui::SameLine(0, 6);
        if (ImGui::Button("Fetch##MetaQ", ImVec2(56, 0))) {
            const std::string query = editBuffers.searchTitle;
            queueMetadataForGame(entry, true, query);
            pushToast("Searching metadata for '" + query + "'...", toast::kCyan, 2.8);
        }
    }
    ImGui::EndChild();

    // Launch target.
    ImGui::Spacing();
    // The first matching case wins, so a Steam entry is shown as one whatever its other fields
    // hold. An entry of another launcher without a launch URI falls through to the later cases and
    // can end at the executable list.
    if (entry.isSteamGame) {
        ui::coloredText(kFieldLabel, "Host Steam Install Folder");
        wrappedValue(fontSmall, entry.hostInstallDir.empty() ? "(Not installed on this PC)" : entry.hostInstallDir);
    } else if (entry.sourceStore == "flatpak" || (isOtherLauncherStore(entry.sourceStore) && !entry.launchUri.empty())) {
        ui::coloredText(kFieldLabel, "External Launch Target (" + entry.platformTag + ")");
        wrappedValue(fontSmall, entry.launchUri);
    } else if (entry.sourceStore == "rom") {
        ui::coloredText(th.accentLight, "ROM File & Emulator (" + entry.platformTag + ")");
        wrappedValue(fontSmall, entry.romPath);
        ImGui::Spacing();
        if (ImGui::Button("Configure Emulator in ROMs & Emulators", ImVec2(-1, 28)))
            currentView = int32_t(MainView::RomsHub);
    } else if (entry.isAppImage) {
        ui::coloredText(ImVec4(0.75f, 0.56f, 1.0f, 1.0f), "Linux AppImage Location");
        // A recorded install location is used as it is. Otherwise the path is put together from
        // the root, Apps, the entry's folder and its file: folder Foo with foo.AppImage gives
        // Apps/Foo/foo.AppImage under the root. The join returns a path object, hence the
        // conversion back to UTF-8 at each step.
        std::string where = entry.hostInstallDir;
        if (where.empty())
            where = wideToUtf8(joinUtf8Path(wideToUtf8(joinUtf8Path(wideToUtf8(joinUtf8Path(rootDir, "Apps").wstring()),
                                                                     entry.folderRel)
                                                           .wstring()),
                                            entry.exeRel)
                                   .wstring());
        wrappedValue(fontSmall, where);
        ImGui::Spacing();
        if (ui::wrappingCheckbox("###AppImageExtract", "Extract & Run if FUSE missing (APPIMAGE_EXTRACT_AND_RUN=1)",
                                 &entry.appImageExtractAndRun))
            persist(entry);
    } else {
        // The list is built again on each frame this section is drawn, also while the combo is
        // closed, because the caption shows its size.
        const std::vector<std::string> choices = executableChoices(entry);
        ui::coloredText(kFieldLabel, "Target Executable (" + std::to_string(choices.size()) + " detected)");
        ImGui::SetNextItemWidth(-1);
        if (ui::beginTextCombo("##ExeSelect")) {
            for (size_t i = 0; i < choices.size(); ++i) {
                const std::string candidate = choices[i];
                const bool selected = candidate == entry.exeRel;
                // All rows share the label ##exe, so the index on the id stack is what tells them
                // apart.
                ImGui::PushID(int(i));
                if (ui::textSelectable("##exe", candidate, selected)) {
                    entry.exeRel = candidate;
                    textures.invalidateGame(entry.id);
                    persist(entry);
                    pushToast("Executable switched to " + candidate, toast::kCyan, 4.2);
                }
                if (selected) ImGui::SetItemDefaultFocus();
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        // The combo is opened without preview text; the current executable is drawn over it here,
        // after the popup is closed, so a choice made in this frame already shows.
        ui::comboPreviewText(entry.exeRel);
    }

    // Edit fields.
    editField(*this, entry, "Display Title", "##EditTitle", nullptr, editBuffers.title, entry.title);
    editField(*this, entry, "Genre / Tag", "##EditGenre", "e.g. Action, RPG, Recomp", editBuffers.genre, entry.genre);
    editField(*this, entry, "Launch Arguments", "##EditArgs", "e.g. -windowed -skipintro", editBuffers.launchArgs,
              entry.launchArgs);
    // The text is stored exactly as typed; its KEY=VAL form isn't checked here.
    editField(*this, entry, "Environment Variables (KEY=VAL;KEY2=VAL2)", "##EditEnv", "e.g. DXVK_HUD=fps",
              editBuffers.envVars, entry.envVars);

    // Collections, two per row.
    if (!config.collections.empty()) {
        ImGui::Spacing();
        ui::coloredText(kFieldLabel, "Collections");
        for (size_t i = 0; i < config.collections.size(); ++i) {
            const std::string name = config.collections[i];
            // Odd positions stay on the line of the one before, so the pairs are 0 and 1, then 2
            // and 3.
            if (i % 2 == 1) ImGui::SameLine(0, 14);
            ImGui::PushID(int(i));
            // Only a local copy for the checkbox. The membership is read again on each frame, and
            // toggleGameCollection makes the actual change.
            bool ticked = gameInCollection(entry, name);
            if (ui::textCheckbox("##inspCol", name, &ticked)) toggleGameCollection(entry, name);
            ImGui::PopID();
        }
    }

    // Notes.
    ImGui::Spacing();
    ui::coloredText(kFieldLabel, "Notes");
    // The result is kept in a variable because noteEntryField has to come directly after the
    // widget, before the entry is written and saved.
    const bool notesChanged = ImGui::InputTextMultiline("##EditNotes", &editBuffers.notes, ImVec2(-1, 68));
    noteEntryField(*this);
    if (notesChanged) {
        entry.notes = editBuffers.notes;
        persist(entry);
    }

    // Dates.
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    {
        ui::FontScope f(fontSmall);
        ui::coloredText(kStatCaption, "Last Played: " + formatTimestamp(entry.lastPlayedEpoch));
        ui::coloredText(kStatCaption, "Added: " + formatTimestamp(entry.addedEpoch));
    }

    // Cover tools and visibility.
    ImGui::Spacing();
    if (ImGui::Button("Open Covers/ in Explorer", ImVec2(-1, 28))) {
        // Runs before the folder is opened so that the layout is set up by the time the path is
        // used.
        ensurePortableLayout(rootDir, config);
        openFolderOrNotify(*this, wideToUtf8(joinUtf8Path(rootDir, "Covers").wstring()));
    }
    // The button is submitted only when the first test holds, so it takes no space for an entry
    // without a custom cover.
    if (!entry.coverRel.empty() && ImGui::Button("Clear Custom Cover", ImVec2(-1, 28))) {
        // The path is cleared before the textures are invalidated, so a reload works from an entry
        // that no longer names the cover.
        entry.coverRel.clear();
        textures.invalidateGame(entry.id);
        persist(entry);
    }
    // The click flips entry.hidden part-way through, so colours and label use this copy and agree
    // with each other. It is the same flag as the pill in the panel's header.
    const bool hidden = entry.hidden;
    ImGui::PushStyleColor(ImGuiCol_Button,
                          hidden ? ImVec4(0.28f, 0.14f, 0.16f, 0.92f) : ImVec4(0.08f, 0.50f, 0.34f, 0.92f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered,
                          hidden ? ImVec4(0.42f, 0.18f, 0.20f, 1.0f) : ImVec4(0.10f, 0.62f, 0.42f, 1.0f));
    if (ImGui::Button(hidden ? "Visible in Library:  OFF (Hidden)##InspVis" : "Visible in Library:  ON##InspVis",
                      ImVec2(-1, 30))) {
        entry.hidden = !entry.hidden;
        persist(entry);
    }
    ImGui::PopStyleColor(2);
}

}  // namespace ql
