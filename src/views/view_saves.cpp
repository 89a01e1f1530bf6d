// The Saves tab body (Info panel, detail page, Save File Manager) and the
// Save File Manager view. Every action goes through the save tools and is
// followed by a reload of the save cache.
#include <algorithm>
#include <filesystem>
#include <string>

#include "app/app.h"
#include "library/fs_path.h"
#include "platform/host.h"
#include "views/hub_common.h"
#include "views/view_open.h"
#include "views/view_widgets.h"
#include "views/hub_rules.h"

namespace ql {

namespace {

const ImVec4 kCyanText{0.0f, 0.83f, 1.0f, 1.0f};
const ImVec4 kTeal{0.06f, 0.78f, 0.55f, 1.0f};
const ImVec4 kHeadingBlue{0.76f, 0.84f, 0.94f, 1.0f};
const ImVec4 kMutedText{0.5f, 0.58f, 0.7f, 1.0f};
const ImVec4 kSizeText{0.55f, 0.64f, 0.78f, 1.0f};
const ImVec4 kHintText{0.58f, 0.67f, 0.8f, 1.0f};

// Makes the folder and its missing parents, and returns nothing, so a caller can't tell whether it
// worked. The error_code overload stops a filesystem failure from throwing through the frame, and
// an empty path is dropped before it reaches the filesystem.
void createFolderIgnoringErrors(const std::string& path) {
    if (path.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(pathFromUtf8(path), ec);
}

}  // namespace

// Draws from the save cache (saveCacheDir, saveCacheFiles, saveCacheBackups, saveCacheSyncedCount)
// and not from the disk. It doesn't check which game the cache belongs to, so the caller must have
// loaded it for this entry first, as renderSavesHubView does. An action that changes the save
// files, the snapshots or their location has to call refreshSaveCache, or the lists keep showing
// the old state.
void QuillonApp::renderInspectorSaves(GameEntry& entry) {
    const ThemePalette pal = currentTheme();
    const std::string title = entry.title;

    // A picked file, folder or archive brought into the save folder.
    auto importPickedSave = [&](const std::string& path) {
        // The desktop dialogs hand their result straight to this lambda, so a dialog closed
        // without a choice ends here, with no import and no message.
        if (path.empty()) return;
        std::string error, backupName;
        // The entry is saved and the cache reloaded only after a successful import. A failure
        // leaves both as they are and shows the reason from error.
        if (importSaveFromSource(rootDir, entry, config, path, error, backupName)) {
            persist(entry);
            refreshSaveCache();
            pushToast(importedSavesMessage(title, backupName), kTeal, 5.0);
        } else {
            pushToast("Import failed: " + error, toast::kRed, 5.5);
        }
    };

    // --- Location box ---
    ImGui::Spacing();
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.133f, 0.145f, 0.161f, 1.0f));
    // NavFlattened lets keyboard and gamepad navigation move between this box and the controls
    // around it as if they shared one window. Without it the user would have to enter and leave
    // the box as a separate step.
    beginFittedChild("##SavePathBox", 108.0f, ImGuiChildFlags_Borders | ImGuiChildFlags_NavFlattened);
    {
        ui::FontScope small(fontSmall);
        ui::coloredText(kCyanText, "DETECTED SAVE LOCATION");
        // Beside the heading when it fits there, else wrapped below it.
        const std::string where = "(" + saveCacheDir.label + ")";
        // The text is measured while the small font is active, the same font it is drawn in.
        // Measured outside this scope, the choice between same line and wrap would use the wrong
        // width.
        ui::sameLineOrWrap(ui::textSize(where).x, ImGui::GetStyle().ItemSpacing.x);
        coloredTextWrapped(ImVec4(0.6f, 0.7f, 0.84f, 1.0f), where);
        // TextUnformatted doesn't wrap by itself; a wrap position of 0 breaks a long path at the
        // right edge of the box.
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(saveCacheDir.path.c_str());
        ImGui::PopTextWrapPos();
    }
    ImGui::Spacing();
    // The request is cleared only when it is honoured, so it waits until the detail page is open
    // and gamepad navigation is on. SetKeyboardFocusHere acts on the next widget, so this block
    // must stay directly before the Open Folder button.
    if (detailPageOpen && detailContentFocusRequest &&
        (ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableGamepad)) {
        ImGui::SetKeyboardFocusHere();
        detailContentFocusRequest = false;
    }
    if (ImGui::Button("Open Folder##SaveDir", ImVec2(fitWidth("Open Folder##SaveDir", 108), 26))) {
        // The location may be one where no save was ever written, so the folder is created before
        // it is opened. The reload afterwards reads the folder again in its new state.
        createFolderIgnoringErrors(saveCacheDir.path);
        openFolderOrNotify(*this, saveCacheDir.path);
        refreshSaveCache();
    }
    ImGui::SameLine(0.0f, 6.0f);
    if (ImGui::Button("Change Folder##SaveDir", ImVec2(fitWidth("Change Folder##SaveDir", 118), 26))) {
        const std::string pickTitle = "Select Save Folder for " + title;
        // With a recently used controller the in-app browser is opened instead of the desktop
        // dialog. That call yields no path here, so nothing is stored in this branch; the target
        // value tells the browser what the choice is for.
        if (isUsingControllerRecently()) {
            openPadBrowser(PadBrowserTarget::SaveFolder, pickTitle, true, "", "", false);
        } else {
            const std::string picked = browseFolderDialog(pickTitle, "");
            if (!picked.empty()) {
                // The override exists twice, in the entry and in the edit buffer. Both get the new
                // path, so that a field working on the buffer doesn't keep the old one.
                entry.savePathOverride = picked;
                editBuffers.savePathOverride = picked;
                persist(entry);
                refreshSaveCache();
                pushToast("Custom save folder set for " + title, kCyanText, 4.2);
            }
        }
    }
    // The button appears only while an override is set. Clearing both copies and reloading the
    // cache makes the box above show the location found without it.
    if (!entry.savePathOverride.empty()) {
        ImGui::SameLine(0.0f, 6.0f);
        if (ImGui::Button("Auto##SaveReset", ImVec2(fitWidth("Auto##SaveReset", 54), 26))) {
            entry.savePathOverride.clear();
            editBuffers.savePathOverride.clear();
            persist(entry);
            refreshSaveCache();
        }
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();

    // --- Import, export, snapshot ---
    ImGui::Spacing();
    {
        ui::FontScope bold(fontBold);
        ui::coloredText(ImVec4(0.92f, 0.96f, 1.0f, 1.0f), "Import Save From Another PC");
    }
    {
        ui::FontScope small(fontSmall);
        coloredTextWrapped(kHintText, config.autoBackupBeforeSaveImport
                                   ? "Auto-backup enabled: current saves are backed up before importing."
                                   : "Bring in save files, an entire save folder, or a .zip save pack.");
    }
    ImGui::Spacing();
    // Two buttons a row when the labels fit half the width, else one a row.
    float half = (ImGui::GetContentRegionAvail().x - 8.0f) * 0.5f;
    // This one label decides the layout for all four buttons. With 400 pixels available half is
    // 196, so a label of 150 plus 16 of padding fits and the buttons pair up. With 300 available
    // half is 146, the same label doesn't fit, and each button takes the full 300.
    const float widest = ImGui::CalcTextSize("Import .zip Save Pack").x + 2.0f * ImGui::GetStyle().FramePadding.x;
    const bool pairs = widest <= half;
    if (!pairs) half = ImGui::GetContentRegionAvail().x;
    // Called between the two buttons of a pair. The 8 pixel gap is the one taken off when half was
    // worked out, so a pair fills the line exactly; with full-width buttons it does nothing and
    // the next one starts a new line.
    auto nextInRow = [pairs] {
        if (pairs) ImGui::SameLine(0.0f, 8.0f);
    };
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.0f, 0.5f, 0.68f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.0f, 0.62f, 0.84f, 1.0f));
    if (ImGui::Button("Import Save File", ImVec2(half, 32))) {
        if (isUsingControllerRecently())
            openPadBrowser(PadBrowserTarget::SaveImportFile, "Select Save File to Import", false, "", "", false);
        else
            importPickedSave(browseFileDialog("Select Save File", "Save Files (*.*)", "*.*", ""));
    }
    nextInRow();
    if (ImGui::Button("Import Save Folder", ImVec2(half, 32))) {
        const char* pickTitle = "Select Save Folder from Another PC";
        if (isUsingControllerRecently())
            openPadBrowser(PadBrowserTarget::SaveImportFolder, pickTitle, true, "", "", false);
        else
            importPickedSave(browseFolderDialog(pickTitle, ""));
    }
    ImGui::PopStyleColor(2);
    if (ImGui::Button("Import .zip Save Pack", ImVec2(half, 30))) {
        if (isUsingControllerRecently())
            openPadBrowser(PadBrowserTarget::SaveImportPack, "Select Save Pack Archive (.zip / .7z)", false, ".zip,.7z",
                           "", false);
        else
            importPickedSave(browseFileDialog("Select Save Pack Archive", "Archives (*.zip;*.7z)", "*.zip;*.7z", ""));
    }
    nextInRow();
    if (ImGui::Button("Export .zip Pack", ImVec2(half, 30))) {
        std::string zipPath, error;
        if (exportSavePack(rootDir, entry, saveCacheDir.path, zipPath, error)) {
            pushToast("Exported save pack to Saves/Exports/", kTeal, 5.0);
            openFolderOrNotify(*this, joinFsPath(joinFsPath(rootDir, "Saves"), "Exports"));
        } else {
            // The error is shown as it stands, without a prefix, so exportSavePack has to supply a
            // message that makes sense alone. The backup button below relies on createSaveBackup
            // in the same way.
            pushToast(error, toast::kAmber, 4.2);
        }
    }
    if (ImGui::Button("Create Manual Backup Snapshot", ImVec2(-FLT_MIN, 28))) {
        std::string backupName, error;
        if (createSaveBackup(rootDir, entry.id, saveCacheDir.path, backupName, error)) {
            // The snapshot list is drawn further down in this same call, so reloading here makes
            // the new snapshot show up in the current frame.
            refreshSaveCache();
            pushToast("Backup created: " + backupName, pal.accentLight, 4.2);
        } else {
            pushToast(error, toast::kAmber, 4.2);
        }
    }

    // --- Shared sync folder ---
    ImGui::Spacing();
    // Read once, so that the height of the box and the branch drawn inside it agree for the whole
    // frame. A folder picked in this box switches the layout on the next frame.
    const bool hasSyncFolder = !config.saveSyncDir.empty();
    ImGui::PushStyleColor(ImGuiCol_ChildBg,
                          ImVec4(pal.raisedBg.x * 0.85f, pal.raisedBg.y * 0.85f, pal.raisedBg.z * 0.85f, 1.0f));
    beginFittedChild("##CloudSaveSyncBox", saveSyncBoxHeight(hasSyncFolder),
                     ImGuiChildFlags_Borders | ImGuiChildFlags_NavFlattened);
    {
        ui::FontScope small(fontSmall);
        ui::coloredText(pal.accentLight, "CLOUD / SHARED FOLDER SAVE SYNC");
        if (hasSyncFolder) {
            ImGui::TextWrapped("Folder: %s  (%d synced files)", config.saveSyncDir.c_str(), saveCacheSyncedCount);
            if (!entry.lastSaveSync.empty())
                ImGui::TextColored(ImVec4(0.62f, 0.72f, 0.84f, 1.0f), "Last synced: %s", entry.lastSaveSync.c_str());
            ImGui::Spacing();
            const float half2 = (ImGui::GetContentRegionAvail().x - 8.0f) * 0.5f;
            // Shared ending for push and pull. Only a successful sync saves the entry and reloads
            // the cache; the message is shown for both outcomes, and just its colour tells them
            // apart.
            auto reportSync = [&](bool ok, const std::string& message) {
                if (ok) {
                    persist(entry);
                    refreshSaveCache();
                }
                pushToast(message, ok ? pal.accentLight : toast::kAmber, 4.2);
            };
            ImGui::PushStyleColor(ImGuiCol_Button, pal.accent);
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, pal.accentBright);
            if (ImGui::Button("Push to Sync##SyncPush", ImVec2(half2, 26))) {
                std::string message;
                const bool ok = pushSavesToSyncDir(rootDir, entry, config, message);
                reportSync(ok, message);
            }
            ImGui::PopStyleColor(2);
            ImGui::SameLine(0.0f, 8.0f);
            if (ImGui::Button("Pull from Sync##SyncPull", ImVec2(half2, 26))) {
                std::string message;
                const bool ok = pullSavesFromSyncDir(rootDir, entry, config, message);
                reportSync(ok, message);
            }
        } else {
            ImGui::TextWrapped("Point to a Syncthing, OneDrive, Google Drive, NAS, or USB folder to sync saves across PCs.");
            if (ImGui::SmallButton("Set Shared Sync Folder...")) {
                const char* pickTitle = "Select Shared / Cloud Save Sync Folder";
                if (isUsingControllerRecently()) {
                    openPadBrowser(PadBrowserTarget::SaveSyncFolder, pickTitle, true, "", "", false);
                } else {
                    const std::string picked = browseFolderDialog(pickTitle, "");
                    if (!picked.empty()) {
                        // The Settings page edits the buffer and copies it over config on each
                        // change. If only config were set here, the next keystroke there would
                        // bring the old folder back.
                        config.saveSyncDir = picked;
                        editBuffers.saveSyncDir = picked;
                        persistSettings();
                        refreshSaveCache();
                    }
                }
            }
        }
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();

    if (!entry.lastSaveImport.empty()) {
        ui::FontScope small(fontSmall);
        ImGui::TextColored(ImVec4(0.25f, 0.9f, 0.65f, 1.0f), "Last imported: %s", entry.lastSaveImport.c_str());
    }

    // --- Save files ---
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    const float lineAvail = ImGui::GetContentRegionAvail().x;
    ImGui::TextColored(kHeadingBlue, "Current Save Files (%d)", int(saveCacheFiles.size()));
    ImGui::SameLine(rightAlignedX(lineAvail, 54.0f, smallButtonWidth("Refresh")));
    // The reload runs between the heading and the list, so the rows below are already the new ones
    // while the count in the heading follows on the next frame.
    if (ImGui::SmallButton("Refresh##SF")) refreshSaveCache();
    if (saveCacheFiles.empty()) {
        ui::FontScope small(fontSmall);
        ui::coloredText(kMutedText, "No save files detected in this folder yet.");
    } else {
        ImGui::BeginChild("##SaveFilesBox", ImVec2(0.0f, 120.0f), ImGuiChildFlags_Borders);
        const float rowAvail = ImGui::GetContentRegionAvail().x;
        // A plain reference is enough here because nothing inside this loop reloads the cache. A
        // row action that did so would need copies, as in the snapshot list below.
        for (const SaveFileInfo& file : saveCacheFiles) {
            ImGui::TextUnformatted(file.relPath.c_str());
            // The position is counted from the left edge of the child window, so the sizes line up
            // whatever the length of the names. With 400 pixels available they start at 334.
            ImGui::SameLine(rowAvail - 66.0f);
            ui::FontScope small(fontSmall);
            ui::coloredText(kSizeText, formatFileSize(file.sizeBytes));
        }
        ImGui::EndChild();
    }

    // --- Snapshots ---
    ImGui::Spacing();
    ImGui::TextColored(kHeadingBlue, "Backup Snapshots (%d)", int(saveCacheBackups.size()));
    if (saveCacheBackups.empty()) {
        ui::FontScope small(fontSmall);
        coloredTextWrapped(kMutedText, "No snapshots yet. Backups are saved in Saves/Backups/.");
    }
    const float snapAvail = ImGui::GetContentRegionAvail().x;
    // The size is read again on each pass, because Restore can reload the list in the middle of
    // the loop and leave it shorter or longer.
    for (size_t i = 0; i < saveCacheBackups.size(); ++i) {
        ImGui::PushID(int(i));
        // Copies: a restore reloads the list while this row is drawn.
        const std::string name = saveCacheBackups[i].name;
        const std::string snapshotPath = saveCacheBackups[i].path;
        const float restoreX = rightAlignedX(snapAvail, 68.0f, smallButtonWidth("Restore"));
        ImGui::TextUnformatted(name.c_str());
        {
            // Its count and size between the name and Restore, shortened
            // with "...", left out where not even that fits.
            ui::FontScope small(fontSmall);
            const std::string details = "(" + std::to_string(saveCacheBackups[i].fileCount) + " files, " +
                                        formatFileSize(saveCacheBackups[i].totalBytes) + ")";
            // restoreX is relative to the window while GetItemRectMax is in screen coordinates, so
            // the window position is added back. With restoreX 400, the window at 100, the name
            // ending at 300 on screen and a spacing of 8, the room is 400 - 300 + 100 - 16 = 184.
            // It must follow the name directly, since it reads the last item drawn.
            const float room = restoreX - ImGui::GetItemRectMax().x + ImGui::GetWindowPos().x -
                               2.0f * ImGui::GetStyle().ItemSpacing.x;
            if (room >= ui::textSize("(...)").x) {
                ImGui::SameLine();
                ui::coloredText(kSizeText, ui::fitText(details, room));
            }
        }
        ImGui::SameLine(restoreX);
        if (ImGui::SmallButton("Restore")) {
            // The current saves are snapshotted first (when auto-backup is on),
            // so a restore can itself be undone.
            std::string error, safetyName;
            if (restoreSaveBackup(rootDir, entry.id, config, snapshotPath, saveCacheDir.path, error, safetyName)) {
                refreshSaveCache();
                std::string text = "Restored backup " + name;
                if (!safetyName.empty()) text += " (previous saves kept as snapshot " + safetyName + ")";
                pushToast(text, kTeal, 4.2);
            } else {
                pushToast("Restore failed: " + error, toast::kRed, 4.2);
            }
        }
        ImGui::PopID();
    }
}

// The left pane only picks the game; the right pane hands it to renderInspectorSaves. The
// selection is applied between the two, so a click is already reflected on the right in the same
// frame.
void QuillonApp::renderSavesHubView() {
    {
        ui::FontScope titleFont(fontTitle);
        ui::coloredText(ImVec4(0.95f, 0.97f, 1.0f, 1.0f), "Save File Manager");
    }
    coloredTextWrapped(kHintText,
                       "Import saves from another PC, export portable .zip save packs, and manage automatic safety backups.");
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    if (games.empty()) {
        ui::coloredText(ImVec4(0.6f, 0.68f, 0.8f, 1.0f), "Add a game to your library first to manage its save files.");
        return;
    }

    // The two panes fill the page, but keep room for a few rows on a short
    // window (the page scrolls then).
    const float paneH = std::max(ImGui::GetContentRegionAvail().y, ImGui::GetFrameHeightWithSpacing() * 5.0f);
    ImGui::BeginChild("##SaveHubLeft", ImVec2(270.0f, paneH), ImGuiChildFlags_Borders);
    {
        ui::FontScope bold(fontBold);
        ImGui::TextUnformatted("Select Game");
    }
    ImGui::Separator();
    ImGui::Spacing();
    // The click is only noted in the loop and applied after EndChild, so selectGame can't change
    // the selection or the library while the rows are being walked.
    std::string clickedId;
    // One scratch vector serves this list and the visibility table in Settings, which saves an
    // allocation per frame. It holds positions in games that are good for the current pass only,
    // so each user clears and refills it.
    std::vector<int>& rows = listRowScratch;
    rows.clear();
    for (size_t i = 0; i < games.size(); ++i)
        if (savesHubListsEntry(games[i], showHiddenTemporarily)) rows.push_back(int(i));
    // Rows of one height: only the rows in view are laid out.
    ImGuiListClipper clipper;
    clipper.Begin(int(rows.size()));
    while (clipper.Step()) for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
        // The clipper counts filtered rows, not games. If entries 0, 2 and 4 are listed, row 1
        // leads to games[2].
        const size_t i = size_t(rows[size_t(r)]);
        const GameEntry& e = games[i];
        ImGui::PushID(int(i));
        drawGameArtThumb(e, 22.0f, 32.0f, 4.0f);
        ImGui::SameLine(0.0f, 8.0f);
        const float room = ImGui::GetContentRegionAvail().x;
        const std::string shown = ui::fitText(e.title, room - 2.0f * ImGui::GetStyle().FramePadding.x);
        // The height of 32 matches the thumbnail. The clipper works out positions from a single
        // row height, so a row of another height would make the list jump while scrolling.
        if (ui::textSelectable("##sh", shown, e.id == selectedGameId, 0, ImVec2(room, 32.0f))) clickedId = e.id;
        ImGui::PopID();
    }
    clipper.End();
    ImGui::EndChild();
    if (!clickedId.empty()) selectGame(clickedId);

    ImGui::SameLine(0.0f, 16.0f);
    ImGui::BeginChild("##SaveHubRight", ImVec2(0.0f, paneH), ImGuiChildFlags_Borders);
    if (GameEntry* entry = findGameById(selectedGameId)) {
        // Reloaded only when the cache belongs to another game, so the folders aren't read again
        // each frame. It has to come before renderInspectorSaves, which would otherwise show the
        // previous game's files.
        if (saveCacheGameId != entry->id) refreshSaveCache();
        {
            ui::FontScope heading(fontHeading);
            ImGui::Text("%s  \xE2\x80\x94  Saves", entry->title.c_str());
        }
        ImGui::Separator();
        renderInspectorSaves(*entry);
    } else {
        ui::coloredText(kHintText, "Select a game on the left to inspect or import its save files.");
    }
    ImGui::EndChild();
}

}  // namespace ql
