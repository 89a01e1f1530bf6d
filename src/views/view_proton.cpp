// The Proton / Linux tab body of one entry and the Linux & Proton view:
// the runtime a Windows game starts with on a Linux host, globally and per
// game, the custom Proton folders and the Linux performance switches.
#include <algorithm>
#include <filesystem>
#include <string>

#include "app/app.h"
#include "library/fs_path.h"
#include "platform/host.h"
#include "platform/linux_bridge.h"
#include "views/hub_common.h"
#include "views/view_open.h"
#include "views/view_widgets.h"
#include "views/hub_rules.h"

namespace ql {

namespace {

const ImVec4 kHeadingBlue{0.76f, 0.84f, 0.94f, 1.0f};
const ImVec4 kPathText{0.58f, 0.67f, 0.8f, 1.0f};

}  // namespace

// Draws one game's tab from the entry itself: the checkboxes write straight into its fields, and
// each change is persisted at once, so there is no separate apply step. The prefix path is worked
// out again on each call from rootDir and the entry id.
void QuillonApp::renderInspectorProton(GameEntry& entry) {
    ImGui::Spacing();
    // The colour is pushed before the child begins because ImGui paints the child's background at
    // that point. The pop follows EndChild to keep the style stack balanced.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.11f, 0.14f, 0.22f, 0.9f));
    beginFittedChild("##ProtonBanner", 64.0f, ImGuiChildFlags_Borders | ImGuiChildFlags_NavFlattened);
    ui::coloredText(ImVec4(0.55f, 0.78f, 1.0f, 1.0f), "Portable Linux / Steam Deck Config");
    {
        ui::FontScope small(fontSmall);
        ImGui::TextWrapped(
            "On Windows, games run natively. Proton settings configured here are saved in lumaro.json for Linux.");
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();

    ImGui::Spacing();
    ui::coloredText(kHeadingBlue, "Proton / Compatibility Layer");
    ImGui::SetNextItemWidth(-FLT_MIN);
    // SetKeyboardFocusHere targets the next widget, so this block has to stay directly before the
    // dropdown. The request is cleared only when it is used; without the detail page or gamepad
    // navigation it stays pending.
    if (detailPageOpen && detailContentFocusRequest &&
        (ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableGamepad)) {
        ImGui::SetKeyboardFocusHere();
        detailContentFocusRequest = false;
    }
    // Passing the entry along with its protonId ties this dropdown to one game; the global picker
    // in renderProtonHubView passes nullptr instead.
    renderProtonDropdown("##GameProtonCombo", entry.protonId, &entry);

    ImGui::Spacing();
    if (ImGui::Button("Rescan Installed Protons", ImVec2(-FLT_MIN, 30))) refreshProtons(true);

    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    ui::coloredText(kHeadingBlue, "Linux Performance & Runtime Flags");
    if (ui::wrappingCheckbox("###ProtonEsync", "Enable Esync (PROTON_NO_ESYNC=0)", &entry.enableEsync)) persist(entry);
    if (ui::wrappingCheckbox("###ProtonFsync", "Enable Fsync (PROTON_NO_FSYNC=0)", &entry.enableFsync)) persist(entry);
    if (ui::wrappingCheckbox("###ProtonGameMode", "Wrap with Feral GameMode (gamemoderun)", &entry.useGameMode)) persist(entry);
    if (ui::wrappingCheckbox("###ProtonMangoHud", "Enable MangoHud Overlay (MANGOHUD=1)", &entry.useMangoHud)) persist(entry);

    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    const std::string prefix = gamePrefixFolder(rootDir, entry.id);
    ui::coloredText(kHeadingBlue, "Portable Proton Prefix");
    {
        ui::FontScope small(fontSmall);
        // A wrap position of 0 wraps at the right edge of the window. TextUnformatted prints the
        // path literally, so a percent sign in it is not read as a format.
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(prefix.c_str());
        ImGui::PopTextWrapPos();
    }
    ImGui::Spacing();
    if (ImGui::Button("Open Prefix Folder", ImVec2(-FLT_MIN, 30))) {
        // The prefix folder may not exist yet, so it is created before openFolderOrNotify looks
        // for it. The error_code overload reports a filesystem error without throwing. The code is
        // not examined here: if the path is still missing afterwards, openFolderOrNotify shows its
        // notification.
        std::error_code ec;
        std::filesystem::create_directories(pathFromUtf8(prefix), ec);
        openFolderOrNotify(*this, prefix);
    }
}

// Lays out the global default, the custom folder form, the runtime table and the per-game table
// from top to bottom. The last two read the shared protons and games lists, and the per-game rows
// edit the same GameEntry fields as renderInspectorProton, so both views show the same values.
void QuillonApp::renderProtonHubView() {
    {
        ui::FontScope titleFont(fontTitle);
        ui::coloredText(ImVec4(0.95f, 0.97f, 1.0f, 1.0f), "Linux & Proton Compatibility");
    }
    coloredTextWrapped(kPathText,
                       "Choose your installed Steam Proton, GE-Proton, or Wine runtime from the dropdown menu. Every "
                       "game gets an isolated portable prefix in Prefixes/.");
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();

    // --- Global default ---
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.125f, 0.133f, 0.149f, 1.0f));
    beginFittedChild("##GlobalProtonCard", 128.0f, ImGuiChildFlags_Borders);
    {
        ui::FontScope bold(fontBold);
        ui::coloredText(ImVec4(0.0f, 0.85f, 1.0f, 1.0f), "Global Default Proton / Compatibility Runtime");
    }
    ImGui::Spacing();
    ImGui::SetNextItemWidth(380.0f);
    // The null entry marks the global choice, stored in config.defaultProtonId rather than in a
    // game.
    renderProtonDropdown("##GlobalProtonMain", config.defaultProtonId, nullptr);
    ImGui::SameLine(0.0f, 12.0f);
    if (ImGui::Button("Rescan Installed Protons", ImVec2(fitWidth("Rescan Installed Protons", 195.0f), 0.0f))) refreshProtons(true);
    ImGui::Spacing();
    {
        ui::FontScope small(fontSmall);
        coloredTextWrapped(ImVec4(0.65f, 0.75f, 0.9f, 1.0f),
                           "Currently running on Windows. When you launch Lumaro.sh on Linux / Steam Deck, all "
                           "installed Proton versions appear here automatically.");
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();

    // --- Custom folder ---
    ImGui::Spacing();
    {
        ui::FontScope bold(fontBold);
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted("Add Custom Proton Folder (e.g. GE-Proton9-20 or custom path)");
        ImGui::PopTextWrapPos();
    }
    // The field takes what the two buttons leave, at most its drawn width.
    const float protonButtons = fitWidth("Browse...##CustomP", 95.0f) + fitWidth("+ Add Proton", 115.0f) + 16.0f;
    // The 16 in protonButtons covers the two 8-pixel gaps. With button widths of 95 and 115, an
    // available width of 600 leaves 374 for the field, while 1000 is capped at 420. The lower
    // bound of eight font sizes must not exceed 420, as std::clamp requires ordered bounds.
    ImGui::SetNextItemWidth(std::clamp(ImGui::GetContentRegionAvail().x - protonButtons, ImGui::GetFontSize() * 8.0f, 420.0f));
    ui::inputWithHint("##CustomProtonPath", "/home/user/.steam/root/compatibilitytools.d/GE-Proton9-20",
                      &editBuffers.customProtonDir);
    // The width given here must match the button's own, since it decides whether the button still
    // fits on the line or moves to the next one.
    ui::sameLineOrWrap(fitWidth("Browse...##CustomP", 95.0f), 8.0f);
    if (ImGui::Button("Browse...##CustomP", ImVec2(fitWidth("Browse...##CustomP", 95.0f), 0.0f))) {
        const std::string picked = browseFolderDialog("Select Proton Directory (contains 'proton' script)", "");
        // An empty result leaves the typed path untouched.
        if (!picked.empty()) editBuffers.customProtonDir = picked;
    }
    ui::sameLineOrWrap(fitWidth("+ Add Proton", 115.0f), 8.0f);
    if (ImGui::Button("+ Add Proton", ImVec2(fitWidth("+ Add Proton", 115.0f), 0.0f))) {
        const std::string text = editBuffers.customProtonDir;
        // A refused folder stays in the field for correction. An accepted one joins the config
        // before the rescan and the save, so both run with the new folder already listed.
        if (canAddCustomProtonDir(config.customProtonDirs, text)) {
            config.customProtonDirs.push_back(text);
            editBuffers.customProtonDir.clear();
            refreshProtons(true);
            persistSettings();
        }
    }

    // --- Runtime table ---
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    {
        ui::FontScope bold(fontBold);
        ImGui::Text("Available Compatibility Runtimes (%d)", int(protons.size()));
    }
    ImGui::Spacing();
    const ImGuiTableFlags runtimeFlags =
        ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders;
    const float rowHeight = ImGui::GetFrameHeight();
    // One extra row counts the header. With a frame height of 24, ten runtimes give 11 * 24 + 8 =
    // 272, while three give 104 and are raised to 175. Without ScrollY this is a minimum, so the
    // table can grow with its rows.
    const float tableHeight = std::max(175.0f, rowHeight * float(protons.size() + 1) + 8.0f);
    if (ImGui::BeginTable("##ProtonTable", 4, runtimeFlags, ImVec2(0.0f, tableHeight))) {
        ImGui::TableSetupColumn("Runtime Name", ImGuiTableColumnFlags_WidthStretch, 1.5f);
        ImGui::TableSetupColumn("Source", ImGuiTableColumnFlags_WidthFixed, 170.0f);
        ImGui::TableSetupColumn("Type", ImGuiTableColumnFlags_WidthFixed, 85.0f);
        ImGui::TableSetupColumn("Path", ImGuiTableColumnFlags_WidthStretch, 2.2f);
        ImGui::TableHeadersRow();
        // Each cell's text ends in "..." when wider than its column.
        auto cell = [](const ImVec4& colour, const std::string& text) {
            // Moving to the column comes first, because the available width read on the next line
            // is that of the current cell.
            ImGui::TableNextColumn();
            ui::coloredText(colour, ui::fitText(text, ImGui::GetContentRegionAvail().x));
        };
        const ImVec4 plain = ImGui::GetStyleColorVec4(ImGuiCol_Text);
        for (const ProtonEntry& p : protons) {
            ImGui::TableNextRow();
            cell(plain, p.displayName);
            cell(ImVec4(0.0f, 0.83f, 1.0f, 1.0f), p.source);
            cell(plain, p.kind);
            cell(kPathText, p.path.empty() ? std::string("(Built-in)") : p.path);
        }
        ImGui::EndTable();
    }

    ImGui::Spacing();
    // All children, fonts, tables and style colours are closed by now, so returning here leaves
    // the ImGui stacks balanced.
    if (games.empty()) return;

    // --- Per-game table ---
    {
        ui::FontScope bold(fontBold);
        ImGui::TextUnformatted("Per-Game Proton Selection");
    }
    ImGui::Spacing();
    const ImGuiTableFlags gameFlags = ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_ScrollY;
    // The rest of the view, but never fewer than about six rows (the page
    // scrolls instead).
    const float gameTableHeight = std::max(ImGui::GetContentRegionAvail().y, ImGui::GetFrameHeightWithSpacing() * 7.0f);
    if (ImGui::BeginTable("##PerGameProtonTbl", 3, gameFlags, ImVec2(0.0f, gameTableHeight))) {
        // Keeps the header row visible while the table scrolls. ImGui expects this and the column
        // setup before the first row is submitted.
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("Game", ImGuiTableColumnFlags_WidthStretch, 1.4f);
        ImGui::TableSetupColumn("Proton / Runtime Override", ImGuiTableColumnFlags_WidthStretch, 1.8f);
        const ImGuiStyle& style = ImGui::GetStyle();
        const float box = ImGui::GetFrameHeight() + style.ItemInnerSpacing.x;
        // Two checkbox squares with their label gaps, both labels, and the 10-pixel gap used
        // between them in the rows. With a box of 24 and labels of 90 each, that is 48 + 180 + 10
        // = 238, which wins over the minimum of 210.
        const float flagsWidth =
            box * 2.0f + ImGui::CalcTextSize("GameMode").x + ImGui::CalcTextSize("MangoHud").x + 10.0f;
        ImGui::TableSetupColumn("Flags", ImGuiTableColumnFlags_WidthFixed, std::max(210.0f, flagsWidth));
        ImGui::TableHeadersRow();
        // Borrows a member vector so its capacity is reused between frames; whatever it held
        // before is discarded. It stores positions in games, not copies of entries.
        std::vector<int>& rows = listRowScratch;
        rows.clear();
        // Filtering comes before clipping because the clipper needs the final row count. If only
        // games 0 and 2 of three are listed, rows is {0, 2} and table row 1 shows games[2].
        for (size_t i = 0; i < games.size(); ++i)
            if (protonTableListsEntry(games[i], showHiddenTemporarily)) rows.push_back(int(i));
        // Every row is one frame high: only the rows in view are laid out.
        ImGuiListClipper clipper;
        clipper.Begin(int(rows.size()));
        while (clipper.Step()) for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
            const size_t i = size_t(rows[size_t(r)]);
            // This reference points into games, so nothing called while drawing the row may resize
            // or reorder that list.
            GameEntry& e = games[i];
            // Scoped by position: ids read from the file may repeat.
            ImGui::PushID(int(i));
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            alignedCellText(e.title);
            ImGui::TableNextColumn();
            ImGui::SetNextItemWidth(-FLT_MIN);
            renderProtonDropdown("##RowP", e.protonId, &e);
            ImGui::TableNextColumn();
            if (ImGui::Checkbox("GameMode", &e.useGameMode)) persist(e);
            ImGui::SameLine(0.0f, 10.0f);
            if (ImGui::Checkbox("MangoHud", &e.useMangoHud)) persist(e);
            ImGui::PopID();
        }
        // The clipper has to finish before EndTable, as it moves the cursor past the rows it
        // skipped and so sets the scroll range.
        clipper.End();
        ImGui::EndTable();
    }
}

}  // namespace ql
