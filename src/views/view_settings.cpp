// Launcher Settings: every switch and field writes LauncherConfig at once and
// saves; the four source switches also rescan. Sections: theme, update,
// save sync, portable folders, custom folders, behaviour switches,
// visibility, Steam artwork, SteamGridDB key, controllers, folder structure.
#include <algorithm>
#include <string>

#include "app/app.h"
#include "imgui_internal.h"
#include "metadata/service_hosts.h"
#include "platform/host.h"
#include "sources/steam_shortcuts.h"
#include "views/hub_common.h"
#include "views/view_open.h"
#include "views/view_widgets.h"
#include "views/hub_rules.h"

namespace ql {

namespace {

constexpr const char* kVersion = "2.0.0";
const ImVec4 kSectionCyan{0.0f, 0.85f, 1.0f, 1.0f};
const ImVec4 kSectionHint{0.60f, 0.69f, 0.82f, 1.0f};

// A bordered card of full width with the settings card background.
void beginCard(const ThemePalette& pal, const char* id, float height, float maxHeight = FLT_MAX) {
    ImGui::Spacing();
    // The colour stays pushed while the card's contents are drawn and is taken off by endCard, so
    // a beginCard without its endCard would tint whatever child windows follow.
    ImGui::PushStyleColor(ImGuiCol_ChildBg,
                          ImVec4(pal.cardBg.x + 0.015f, pal.cardBg.y + 0.015f, pal.cardBg.z + 0.02f, 1.0f));
    // At least the given height; taller when the fonts need it.
    beginFittedChild(id, height, ImGuiChildFlags_Borders, maxHeight);
}

// Closes what beginCard opened, child first and colour second. It must be called exactly once for
// each beginCard, since ImGui's window and style stacks have to balance by the end of the frame.
void endCard() {
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

void cardTitle(ImFont* bold, const ThemePalette& pal, const std::string& text) {
    ui::FontScope f(bold);
    ui::coloredText(pal.accentLight, text);
}

void sectionGap() {
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
}

// A text field whose contents must never reach a log: ImGui's text capture
// is paused around it (a password field is not logged anyway; a shown one
// would be).
bool secretInput(const char* id, const char* hint, std::string* text, bool shown) {
    // The log switch lives in ImGui's internal context, which is why this file includes
    // imgui_internal.h. The old value is kept and put back, not simply set to true, because
    // capture may have been off already.
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const bool wasLogging = g.LogEnabled;
    g.LogEnabled = false;
    // With shown false the Password flag draws the characters masked. The text in the buffer is
    // the real one in both modes, so switching between them never alters the key.
    const bool changed = ui::inputWithHint(id, hint, text, shown ? 0 : ImGuiInputTextFlags_Password);
    g.LogEnabled = wasLogging;
    return changed;
}

}  // namespace

// Draws the page and applies each change in the same pass. Checkboxes get a pointer to their
// config field, so the new value is in place before persistSettings runs. The sync folder and the
// SteamGridDB key are typed into editBuffers instead and must be copied to config before the save.
void QuillonApp::renderSettingsView() {
    // Not const, because a theme click further down changes the palette and the variable is read
    // again later in the page.
    ThemePalette pal = currentTheme();
    const ServiceHosts hosts = currentServiceHosts();

    // --- Heading ---
    {
        ui::FontScope titleFont(fontTitle);
        ui::coloredText(ImVec4(0.95f, 0.97f, 1.0f, 1.0f), "Launcher Settings");
    }
    coloredTextWrapped(ImVec4(0.58f, 0.67f, 0.80f, 1.0f),
                       std::string("Lumaro v") + kVersion +
                           " \xE2\x80\x94 All paths, themes, collections, emulators & configs are stored portably in "
                           "lumaro.json.");
    sectionGap();

    // --- Appearance ---
    beginCard(pal, "##ThemeCard", 174.0f);
    cardTitle(fontBold, pal, "Appearance, Layout & Accent Theme");
    ImGui::Spacing();
    // The count is written out here, so it has to follow the size of kThemePresets: a larger
    // number would read past the table, a smaller one would hide presets.
    for (int i = 0; i < 4; ++i) {
        const ThemePresetRow& preset = kThemePresets[i];
        const ImVec4 swatch(preset.swatch[0], preset.swatch[1], preset.swatch[2], 1.0f);
        // Rows of swatches wrap on a narrow page, as do the pairs below.
        if (i > 0) ui::sameLineOrWrap(fitWidth(preset.name, 168), 8.0f);
        // The active preset wears its own swatch at rest. The others keep the neutral background
        // and show their swatch only while hovered.
        ImGui::PushStyleColor(ImGuiCol_Button, config.themePreset == preset.id
                                                   ? swatch
                                                   : ImVec4(pal.raisedBg.x, pal.raisedBg.y, pal.raisedBg.z, 1.0f));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, swatch);
        const bool clicked = ImGui::Button(preset.name, ImVec2(fitWidth(preset.name, 168), 32));
        ImGui::PopStyleColor(2);
        // Handled after the pop on purpose. PopStyleColor writes the earlier button colours back,
        // so a theme applied between push and pop would have those two colours overwritten with
        // the old ones.
        if (clicked) {
            config.themePreset = preset.id;
            applyTheme();
            persistSettings();
            // The palette is fetched again for the toast, since pal was read at the top of the
            // page and still holds the old accent.
            pushToast(std::string("Theme switched to ") + preset.name, currentTheme().accentLight, 2.5);
        }
    }
    ImGui::Spacing();
    // The checkbox returns true only in the frame in which it is flipped, so the settings are
    // saved once per change and not on each frame.
    if (ImGui::Checkbox("Show 'Continue Playing' Hero Spotlight at top of Library", &config.showHeroSpotlight))
        persistSettings();
    ui::sameLineOrWrap(ui::checkboxWidth("Show Hero Banner in Inspector"), 18.0f);
    if (ImGui::Checkbox("Show Hero Banner in Inspector", &config.showHeroBanners)) persistSettings();
    if (ImGui::Checkbox("Show Left Menu Sidebar (Ctrl+B)", &config.showSidebar)) persistSettings();
    ui::sameLineOrWrap(ui::checkboxWidth("Show Right Game Info Panel (Ctrl+I)"), 18.0f);
    if (ImGui::Checkbox("Show Right Game Info Panel (Ctrl+I)", &config.showInspector)) persistSettings();
    endCard();

    // --- Updates ---
    beginCard(pal, "##UpdateCard", 96.0f);
    cardTitle(fontBold, pal, "Lumaro Updates (" + hosts.updateSiteDomain + ")");
    ImGui::SameLine(0.0f, 12.0f);
    {
        ui::FontScope small(fontSmall);
        // The order matters: an available update is announced first, and "Up to date" needs a
        // check that finished without failing. A check that failed or never ran falls through to
        // the plain version text, so no claim is made about it.
        if (updateResult.updateAvailable)
            ImGui::TextColored(pal.accentLight, "New version v%s available!", updateResult.latestVersion.c_str());
        else if (updateResult.completed && !updateResult.failed)
            ImGui::TextColored(ImVec4(0.32f, 0.88f, 0.56f, 1.0f), "Up to date (v%s)", kVersion);
        else
            ImGui::TextColored(ImVec4(0.60f, 0.66f, 0.76f, 1.0f), "Current version: v%s", kVersion);
    }
    ImGui::Spacing();
    // Read once, so the label and the disabled state can't disagree if the background check ends
    // while this card is being drawn.
    const bool checking = metadata.isUpdateChecking();
    // The site's name comes from the hosts file: drawn as text, not a label.
    const std::string checkLabel =
        checking ? "Contacting " + hosts.updateSiteDomain + "..." : std::string("Check for Updates Now");
    // BeginDisabled is called even when nothing is to be disabled, and needs its EndDisabled
    // either way. That is why the pair stands outside any condition.
    ImGui::BeginDisabled(checking);
    if (ui::textButton("##UpdCheck", checkLabel, ImVec2(fitTextWidth(checkLabel, 195), 28))) {
        // Raised before the request goes out, so it is already set by the time a result comes
        // back.
        updateCheckUserInitiated = true;
        metadata.requestUpdateCheck();
    }
    ImGui::EndDisabled();
    if (updateResult.updateAvailable) {
        ImGui::SameLine(0.0f, 8.0f);
        ImGui::PushStyleColor(ImGuiCol_Button, pal.accent);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, pal.accentBright);
        const std::string downloadLabel = "Download from " + hosts.updateSiteDomain;
        if (ui::textButton("##UpdDownload", downloadLabel, ImVec2(fitTextWidth(downloadLabel, 240), 28)))
            openWebLink(updateDownloadTarget(updateResult.downloadUrl, hosts.updateSite));
        ImGui::PopStyleColor(2);
    }
    ui::sameLineOrWrap(ui::checkboxWidth("Check on startup"), 14.0f);
    if (ImGui::Checkbox("Check on startup", &config.checkUpdatesOnStartup)) persistSettings();
    endCard();

    // --- Save sync ---
    beginCard(pal, "##SaveSyncCfgCard", 108.0f);
    cardTitle(fontBold, pal, "Cross-PC Cloud / Shared Folder Save Sync (Syncthing, OneDrive, NAS, USB)");
    ImGui::Spacing();
    // The field is 420 wide at most and gives way to the Browse button on a narrow page. With 400
    // available and a 95 pixel button it gets 400 - 95 - 8 = 297; with 900 available it stays at
    // 420.
    ImGui::SetNextItemWidth(std::min(420.0f, ImGui::GetContentRegionAvail().x - fitWidth("Browse...##SyncDirBtn", 95) - 8.0f));
    if (ui::inputWithHint("##SyncDirInput", "Select shared folder (e.g. OneDrive/LumaroSaves or NAS path)...",
                          &editBuffers.saveSyncDir)) {
        // The field edits the buffer, so config has to be brought up to date before it is saved;
        // otherwise the old folder would be written again.
        config.saveSyncDir = editBuffers.saveSyncDir;
        persistSettings();
    }
    ImGui::SameLine(0.0f, 8.0f);
    if (ImGui::Button("Browse...##SyncDirBtn", ImVec2(fitWidth("Browse...##SyncDirBtn", 95), 0))) {
        const std::string picked = browseFolderDialog("Select Shared / Cloud Save Sync Folder", "");
        if (!picked.empty()) {
            config.saveSyncDir = picked;
            editBuffers.saveSyncDir = picked;
            persistSettings();
            // The Saves tab takes its synced file count from the save cache, so the cache is
            // loaded again for the new folder.
            refreshSaveCache();
        }
    }
    ImGui::Spacing();
    if (ui::wrappingCheckbox("###AutoSyncOnExit", "Automatically push game saves to Shared Sync Folder when a game closes",
                             &config.autoSyncSavesOnExit))
        persistSettings();
    endCard();

    // --- Portable folder ---
    beginCard(pal, "##PortableInfo", 102.0f);
    cardTitle(fontBold, pal, "Portable Lumaro Directory");
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(rootDir.c_str());
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    if (ImGui::Button("Open Portable Root", ImVec2(fitWidth("Open Portable Root", 150), 28))) openFolderOrNotify(*this, rootDir);
    ui::sameLineOrWrap(fitWidth("Open Games/", 115), 8.0f);
    if (ImGui::Button("Open Games/", ImVec2(fitWidth("Open Games/", 115), 28))) openFolderOrNotify(*this, joinFsPath(rootDir, config.gamesFolderRel));
    // Each row holds a button label and the folder name below rootDir. Games has its own button
    // above because its folder comes from config.gamesFolderRel and isn't a fixed name.
    const char* const sub[3][2] = {{"Open ROMs/", "ROMs"}, {"Open Apps/", "Apps"}, {"Open Saves/", "Saves"}};
    for (const auto& s : sub) {
        ui::sameLineOrWrap(fitWidth(s[0], 105), 8.0f);
        if (ImGui::Button(s[0], ImVec2(fitWidth(s[0], 105), 28))) openFolderOrNotify(*this, joinFsPath(rootDir, s[1]));
    }
    endCard();

    // --- Custom games folders ---
    beginCard(pal, "##CustomGamesDirsCard", customGamesCardHeight(config.customGamesDirs.size()), 220.0f);
    cardTitle(fontBold, pal, "Custom Installed Games Folders");
    {
        ui::FontScope small(fontSmall);
        coloredTextWrapped(ImVec4(0.62f, 0.68f, 0.78f, 1.0f),
                           "Add extra folders on any drive or SD card \xE2\x80\x94 Lumaro scans them automatically into "
                           "Installed Games.");
    }
    ImGui::Spacing();
    ImGui::PushStyleColor(ImGuiCol_Button, pal.accent);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, pal.accentBright);
    // The click only raises a flag, so no dialog is opened while this card and its pushed colours
    // are still open.
    if (ImGui::Button("+ Add Custom Games Folder...", ImVec2(fitWidth("+ Add Custom Games Folder...", 215), 28))) pendingAddFolderDialog = true;
    ImGui::PopStyleColor(2);
    if (!config.customGamesDirs.empty()) {
        ImGui::Spacing();
        const float rowAvail = ImGui::GetContentRegionAvail().x;
        for (size_t i = 0; i < config.customGamesDirs.size(); ++i) {
            const std::string& folder = config.customGamesDirs[i];
            ImGui::PushID(int(i));
            {
                ui::FontScope small(fontSmall);
                ImGui::TextUnformatted(folder.c_str());
            }
            // The space reserved is both buttons plus the 6 pixel gap between them. That gap is
            // repeated in the SameLine before Remove, so the two numbers have to stay equal or the
            // pair no longer ends at the right edge.
            ImGui::SameLine(rightAlignedX(rowAvail, 122.0f, smallButtonWidth("Open") + 6.0f + smallButtonWidth("Remove")));
            if (ImGui::SmallButton("Open##SetCDir")) openFolderOrNotify(*this, folder);
            ImGui::SameLine(0.0f, 6.0f);
            // folder refers to an element of the list being walked. Erasing it here would leave
            // that reference dangling and shift the remaining rows, so the removal is only noted.
            if (ImGui::SmallButton("Remove##SetCDir")) pendingRemoveFolder = folder;
            ImGui::PopID();
        }
    }
    endCard();

    // --- Behaviour switches ---
    ImGui::Spacing();
    {
        ui::FontScope bold(fontBold);
        ImGui::TextUnformatted("Library, Other Launchers & Watcher Behavior");
    }
    ImGui::Spacing();
    // One row of the switch table below. value points at the config field itself, so the checkbox
    // edits the setting directly, and rescan marks settings that change which sources are scanned.
    struct Switch {
        const char* label;
        bool* value;
        bool rescan;
    };
    // The table is rebuilt each frame from the current config, and the loop below does the rest: a
    // new switch needs just one row here. Set rescan when flipping it should add or drop entries
    // from a source at once.
    const Switch switches[] = {
        {"Auto-scan Games/, Apps/ & ROMs/ folders on startup", &config.autoScanOnStartup, false},
        {"Live watch Games/ & Apps/ folders (automatically detects new games & AppImages every 2s)",
         &config.autoWatchGamesDir, false},
        {"Auto-detect Steam games installed on this PC (scans all Steam library drives)", &config.scanHostSteamGames,
         true},
        {"Auto-detect Other Launchers (Epic, GOG, EA, Ubisoft, Xbox, Battle.net, Amazon, itch.io, Heroic & Lutris)",
         &config.scanOtherStorefronts, true},
        {"Auto-detect Linux Flatpak games & emulators", &config.scanFlatpaks, true},
        {"Auto-scan Console ROMs (portable ROMs/ & custom emulator ROM folders)", &config.scanRoms, true},
        {"Show Linux AppImages & Flatpaks in All Games (On / Off)", &config.showAppImages, false},
        {"Fetch ProtonDB compatibility badges (Platinum / Gold / Native) for Steam games", &config.fetchProtonDb,
         false},
        {"Automatically download metadata & HD cover art for newly added games", &config.autoFetchMetadata, false},
        {"Minimize Lumaro while a game is running", &config.minimizeOnLaunch, false},
        {"Automatically backup existing saves before importing saves from another PC",
         &config.autoBackupBeforeSaveImport, false},
    };
    for (const Switch& s : switches) {
        // The checkboxes all use the ID "###sw", so the label serves as their scope. Two rows with
        // the same label would share one ID and react to each other's clicks.
        ImGui::PushID(s.label);
        const bool flipped = ui::wrappingCheckbox("###sw", s.label, s.value);
        ImGui::PopID();
        // The skip comes after PopID, so the ID stack stays balanced for switches that weren't
        // touched.
        if (!flipped) continue;
        // Saved first, so the rescan already reads the new setting.
        persistSettings();
        if (s.rescan) doRescan(true);
    }
    // Not stored: gone at the next start.
    ImGui::Checkbox("Temporarily display hidden items in Library grid", &showHiddenTemporarily);
    sectionGap();

    // --- Visibility manager ---
    {
        ui::FontScope bold(fontBold);
        ui::coloredText(kSectionCyan, "Visibility Manager \xE2\x80\x94 Show / Hide Games & AppImages");
    }
    {
        ui::FontScope small(fontSmall);
        coloredTextWrapped(kSectionHint,
                           "Toggle any individual game, Steam title, emulator, or AppImage ON or OFF in your library "
                           "without deleting its files.");
    }
    ImGui::Spacing();
    // The table is opened in the condition because EndTable may be called only when BeginTable
    // returned true. If the table is scrolled out of sight, the whole block is skipped.
    if (games.empty()) {
        ui::coloredText(ImVec4(0.55f, 0.64f, 0.78f, 1.0f), "No games or AppImages added yet.");
    } else if (ImGui::BeginTable("##VisibilitySwitchboard", 3,
                                 ImGuiTableFlags_ScrollY | ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg,
                                 ImVec2(0.0f, visibilityTableHeight(games.size())))) {
        // Keeps the header row in place while the entries scroll beneath it. It has to be declared
        // before the first row is started.
        ImGui::TableSetupScrollFreeze(0, 1);
        // Title is the only stretching column, so it takes what remains after the fixed 110 and 96
        // pixels of the other two.
        ImGui::TableSetupColumn("Title", ImGuiTableColumnFlags_WidthStretch, 2.2f);
        ImGui::TableSetupColumn("Type", ImGuiTableColumnFlags_WidthFixed, 110.0f);
        ImGui::TableSetupColumn("Visible", ImGuiTableColumnFlags_WidthFixed, 96.0f);
        ImGui::TableHeadersRow();
        std::vector<int>& rows = listRowScratch;
        // The vector may still hold rows from the Save File Manager, which borrows it too. Without
        // the clear those positions would be listed here as well.
        rows.clear();
        for (size_t i = 0; i < games.size(); ++i)
            if (visibilityTableListsEntry(games[i])) rows.push_back(int(i));
        // Rows of one height: only the rows in view are laid out.
        ImGuiListClipper clipper;
        clipper.Begin(int(rows.size()));
        while (clipper.Step()) for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
            const size_t i = size_t(rows[size_t(r)]);
            GameEntry& e = games[i];
            // Scoped by position: ids read from the file may repeat.
            ImGui::PushID(int(i));
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            alignedCellText(e.title);
            ImGui::TableNextColumn();
            const EntryTypeLabel type = entryTypeLabel(e);
            ImVec4 typeColor(0.65f, 0.75f, 0.88f, 1.0f);
            // Installed has a case of its own that keeps the colour set above. With no default
            // branch, a compiler that checks enum switches can warn when a new kind isn't handled.
            switch (type.kind) {
                case EntryTypeKind::AppImage: typeColor = ImVec4(0.75f, 0.52f, 1.0f, 1.0f); break;
                case EntryTypeKind::Steam: typeColor = ImVec4(0.35f, 0.76f, 1.0f, 1.0f); break;
                case EntryTypeKind::Rom: typeColor = pal.accentLight; break;
                case EntryTypeKind::Store: typeColor = ImVec4(0.55f, 0.80f, 0.96f, 1.0f); break;
                case EntryTypeKind::Installed: break;
            }
            // Moves the text down to the baseline of a framed control, so the type lines up with
            // the taller button in the next column.
            ImGui::AlignTextToFramePadding();
            ui::coloredText(typeColor, type.text);
            ImGui::TableNextColumn();
            // Both branches push exactly two colours, which the single PopStyleColor(2) after the
            // button relies on. A colour added to one branch must be added to the other.
            if (e.hidden) {
                ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.22f, 0.25f, 0.32f, 1.0f));
                ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.30f, 0.34f, 0.44f, 1.0f));
            } else {
                ImGui::PushStyleColor(ImGuiCol_Button, pal.accent);
                ImGui::PushStyleColor(ImGuiCol_ButtonHovered, pal.accentBright);
            }
            const bool flip = ImGui::Button(e.hidden ? "OFF##Vis" : "ON##Vis", ImVec2(76, 22));
            ImGui::PopStyleColor(2);
            if (flip) {
                // Only the flag changes; games and rows keep their size and order, so the rows
                // still to be drawn remain valid. The label and colours were chosen from the old
                // value and switch on the next frame.
                e.hidden = !e.hidden;
                persist(e);
            }
            ImGui::PopID();
        }
        clipper.End();
        ImGui::EndTable();
    }
    sectionGap();

    // --- Steam artwork ---
    pal = currentTheme();
    {
        ui::FontScope bold(fontBold);
        ui::coloredText(pal.accentLight, "Steam Library Artwork Auto-Sync (Non-Steam Shortcut)");
    }
    {
        ui::FontScope small(fontSmall);
        ImGui::TextWrapped(
            "When you add Lumaro.exe (or Lumaro-linux) to Steam via Games -> Add a Non-Steam Game, Lumaro "
            "automatically detects its Steam shortcut ID from shortcuts.vdf and installs the Xbox Green Grid Poster, "
            "Hero Banner, Wide Banner, Logo & Icon from assets/ straight into Steam's config/grid/ folder.");
    }
    ImGui::Spacing();
    {
        ui::FontScope bold(fontBold);
        ImGui::PushStyleColor(ImGuiCol_Button, pal.accent);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, pal.accentBright);
        if (ImGui::Button("Sync Lumaro Artwork to Steam Now", ImVec2(fitWidth("Sync Lumaro Artwork to Steam Now", 276), 32))) {
            const SteamArtworkSyncResult r = syncLumaroSteamArtwork(rootDir, true);
            // The text comes from the sync itself, and matched decides only the colour: with 0
            // matches the toast is amber, with 1 or more it takes the accent.
            pushToast(r.message, r.matched > 0 ? pal.accentLight : toast::kAmber, 6.0);
        }
        ImGui::PopStyleColor(2);
    }
    ImGui::SameLine(0.0f, 10.0f);
    if (ImGui::Button("Open assets/ Folder", ImVec2(fitWidth("Open assets/ Folder", 158), 32))) openFolderOrNotify(*this, joinFsPath(rootDir, "assets"));
    sectionGap();

    // --- SteamGridDB ---
    {
        ui::FontScope bold(fontBold);
        ui::coloredText(kSectionCyan, "SteamGridDB HD Cover Art (" + hosts.steamGridDbDomain + ")");
    }
    {
        ui::FontScope small(fontSmall);
        coloredTextWrapped(kSectionHint,
                           "Download high-resolution 600x900 vertical box art from SteamGridDB for both Steam and "
                           "non-Steam/recomp games (falls back to Steam Store & Wikipedia automatically).");
    }
    ImGui::Spacing();
    if (ImGui::Checkbox("Prefer SteamGridDB for game covers (600x900 static grids)", &config.preferSteamGridDB))
        persistSettings();
    ImGui::SetNextItemWidth(std::min(360.0f, ImGui::GetContentRegionAvail().x));
    if (secretInput("##SGDBKey", "Paste your free SteamGridDB API key...", &editBuffers.steamGridDbApiKey,
                    showSteamGridDbKey)) {
        // Each edit is copied to config straight away, so Test Key, which sends the value from
        // config, tests the text now in the field.
        config.steamGridDbApiKey = editBuffers.steamGridDbApiKey;
        persistSettings();
    }
    ui::sameLineOrWrap(fitWidth("Hide", 58), 8.0f);
    if (ImGui::Button(showSteamGridDbKey ? "Hide##SGDBShow" : "Show##SGDBShow", ImVec2(fitWidth("Hide", 58), 0)))
        showSteamGridDbKey = !showSteamGridDbKey;
    // The width is the larger of what the two labels need, here and in the button itself. If "Test
    // Key" gives 86 and "Testing..." 92, both states use 92 and the next button doesn't move when
    // the test starts.
    ui::sameLineOrWrap(std::max(fitWidth("Test Key", 86), fitWidth("Testing...", 0)), 8.0f);
    {
        // The web call runs on the metadata worker; the tick reports its result.
        const bool testing = metadata.isKeyTesting();
        // The button stays disabled while a test is running, so a second request can't be queued
        // by clicking again.
        ImGui::BeginDisabled(testing);
        // ImGui derives the ID from the part after "###" alone, so the button stays the same
        // widget while its visible label changes.
        if (ImGui::Button(testing ? "Testing...###SGDBTest" : "Test Key###SGDBTest",
                          ImVec2(std::max(fitWidth("Test Key", 86), fitWidth("Testing...", 0)), 0)))
            metadata.requestKeyTest(config.steamGridDbApiKey);
        ImGui::EndDisabled();
    }
    ui::sameLineOrWrap(fitWidth("Get Free API Key", 142), 8.0f);
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.0f, 0.50f, 0.68f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.0f, 0.64f, 0.86f, 1.0f));
    if (ImGui::Button("Get Free API Key", ImVec2(fitWidth("Get Free API Key", 142), 0))) {
        openWebLink(hosts.steamGridDb + "/profile/preferences/api");
        pushToast("Opened the SteamGridDB API key page (" + hosts.steamGridDbDomain + ") in your browser",
                  toast::kCyan, 4.0);
    }
    ImGui::PopStyleColor(2);
    sectionGap();

    // --- Controllers ---
    {
        ui::FontScope bold(fontBold);
        ui::coloredText(kSectionCyan, "Controllers & Gamepad Support");
    }
    {
        ui::FontScope small(fontSmall);
        coloredTextWrapped(kSectionHint,
                           "Supports Steam Controller, Xbox, PlayStation DualShock 4 / DualSense, Nintendo Switch "
                           "Pro / Joy-Con, 8BitDo, and SDL2 gamepads (hot-plug ready).");
        if (gamepad.mappingDbFound)
            ImGui::TextColored(ImVec4(0.20f, 0.88f, 0.62f, 1.0f),
                               "Controller Database: gamecontrollerdb.txt loaded (%d extra mappings active)",
                               gamepad.mappingsAdded);
        else
            ui::coloredText(ImVec4(0.65f, 0.72f, 0.84f, 1.0f),
                        "Controller Database: Using built-in SDL2 HIDAPI controller mappings");
    }
    ImGui::Spacing();
    if (ImGui::Checkbox("Enable controller navigation in Lumaro (D-Pad / Stick / Face buttons)",
                        &config.enableControllerNav))
        persistSettings();
    if (ImGui::Checkbox("Subtle controller rumble feedback on navigation & launch", &config.controllerRumbleFeedback))
        persistSettings();
    ImGui::Spacing();
    // Pushed before the branch because both sides open a child window. They share the EndChild and
    // PopStyleColor after it, so each branch must open exactly one child and leave it open.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.125f, 0.133f, 0.149f, 1.0f));
    if (gamepad.controllers.empty()) {
        beginFittedChild("##NoPadBox", 46.0f, ImGuiChildFlags_Borders);
        coloredTextWrapped(ImVec4(0.58f, 0.67f, 0.80f, 1.0f),
                           "No controller connected yet. Plug in via USB or pair via Bluetooth \xE2\x80\x94 Lumaro "
                           "detects it automatically.");
    } else {
        // The list grows by 34 pixels per controller up to 140 and scrolls after that. One
        // controller gives 54, three give 122, and four would need 156 and are held at 140.
        const float listHeight = std::min(20.0f + 34.0f * float(gamepad.controllers.size()), 140.0f);
        ImGui::BeginChild("##PadListBox", ImVec2(0.0f, listHeight), ImGuiChildFlags_Borders);
        const float rowAvail = ImGui::GetContentRegionAvail().x;
        for (size_t i = 0; i < gamepad.controllers.size(); ++i) {
            const ConnectedController& pad = gamepad.controllers[i];
            // A copy of the name, so the toast below doesn't depend on the list entry after the
            // rumble call has run.
            const std::string padName = pad.name;
            ImGui::PushID(int(i));
            ImGui::AlignTextToFramePadding();
            ImGui::TextColored(ImVec4(0.10f, 0.86f, 0.58f, 1.0f), "[%s]", pad.familyLabel.c_str());
            ImGui::SameLine(0.0f, 8.0f);
            ImGui::TextUnformatted(padName.c_str());
            if (pad.hasRumble) {
                // rowAvail was measured inside the list before any row was drawn, so the buttons
                // line up at the right whatever the length of the names.
                ImGui::SameLine(rightAlignedX(rowAvail, 104.0f, smallButtonWidth("Test Rumble")));
                if (ImGui::SmallButton("Test Rumble")) {
                    // The controller is identified by its position in gamepad.controllers, so this
                    // loop has to walk that list directly; a sorted or filtered view would send
                    // the rumble to another one.
                    gamepad.testRumbleByIndex(uint64_t(i));
                    pushToast("Rumble test sent to " + padName, toast::kCyan, 2.0);
                }
            }
            ImGui::PopID();
        }
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
    sectionGap();

    // --- Folder structure ---
    {
        ui::FontScope bold(fontBold);
        ImGui::TextUnformatted("Portable Folder Structure");
    }
    // Names in one column, what they hold beside them (wrapped when narrow).
    {
        ui::FontScope small(fontSmall);
        float nameW = 0.0f;
        // The widest name is found before the table starts, because a fixed column needs its width
        // up front. It is measured in the small font the rows are drawn in. A widest name of 90
        // and a font size of 14 give a column of 104.
        for (const FolderStructureRow& row : kFolderStructure) nameW = std::max(nameW, ui::textSize(row.name).x);
        const ImVec4 colour(0.65f, 0.75f, 0.88f, 1.0f);
        if (ImGui::BeginTable("##FolderStructure", 2, ImGuiTableFlags_SizingFixedFit)) {
            ImGui::TableSetupColumn("name", ImGuiTableColumnFlags_WidthFixed, nameW + ImGui::GetFontSize());
            // Stretching gives this column a definite right edge, which the wrapped purpose text
            // needs to know where to break.
            ImGui::TableSetupColumn("purpose", ImGuiTableColumnFlags_WidthStretch);
            for (const FolderStructureRow& row : kFolderStructure) {
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ui::coloredText(colour, row.name);
                ImGui::TableNextColumn();
                coloredTextWrapped(colour, row.purpose);
            }
            ImGui::EndTable();
        }
    }
}

}  // namespace ql
