// The Add / Install Game dialog: a modal with four tabs (installer, folder or
// archive import, AppImage, drop-in guide). Its state lives in QuillonApp so
// typed text survives closing and reopening.
#include <algorithm>
#include <string>

#include "app/app.h"
#include "library/layout.h"
#include "platform/host.h"
#include "sources/appimages.h"
#include "views/hub_common.h"
#include "views/view_open.h"
#include "views/view_widgets.h"
#include "views/hub_rules.h"

namespace ql {

namespace {

// Amber marks a request the user can put right, such as an empty source field; red marks an
// operation that was tried and failed. The installer tab picks between them from
// LaunchCheck::warning.
const ImVec4 kWarn = toast::kAmber;
const ImVec4 kError = toast::kRed;
const ImVec4 kCyanText{0.0f, 0.83f, 1.0f, 1.0f};

// Shared by the close paths that also have to drop keyboard focus: passing null to SetWindowFocus
// takes focus away from every window before the popup closes. CloseCurrentPopup acts on the popup
// being drawn, so this has to run between BeginPopupModal and EndPopup.
void closeDialog() {
    ImGui::SetWindowFocus(nullptr);
    ImGui::CloseCurrentPopup();
}

}  // namespace

void QuillonApp::renderAddGameModal() {
    const char* kPopup = "Add / Install Game##QLModal";
    const char* const kTabLabels[4] = {"Run .exe Installer", "Import Folder / .zip", "Add AppImage (Linux)",
                                       "Drop-In Guide"};
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // 640 x 445, wider when the four tab labels need it in the fonts in use.
    const ImGuiStyle& style = ImGui::GetStyle();
    // Sums the tab strip's width: window padding on both sides, then for each label its text,
    // frame padding, inner spacing and 16 px of slack. With 8 px window padding, 4 px frame
    // padding, 4 px inner spacing and labels of 520 px in total, that is 16 + 520 + 4 * 28 = 648,
    // so the dialog opens at 648 instead of 640.
    float tabsWidth = style.WindowPadding.x * 2.0f;
    for (const char* label : kTabLabels)
        tabsWidth += ImGui::CalcTextSize(label).x + style.FramePadding.x * 2.0f + style.ItemInnerSpacing.x + 16.0f;
    // The 445 is a starting height for the appearing frame; the measuring step further down
    // replaces it before the dialog is seen. ImGuiCond_Appearing keeps both calls from overriding
    // the size and position on later frames.
    ImGui::SetNextWindowSize(ImVec2(std::max(640.0f, tabsWidth), 445), ImGuiCond_Appearing);
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // A false result means the popup is not open, and ImGui then forbids the matching EndPopup,
    // hence the early return. Past this point every path has to reach the EndPopup at the bottom.
    if (!ImGui::BeginPopupModal(kPopup, nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar)) {
        // A close asked for while the dialog was already closing is spent:
        // it must not close the dialog the next time it opens.
        addGameModalOpen = false;
        addGameModalCloseRequest = false;
        return;
    }
    addGameModalOpen = true;
    // Honours a close asked for from outside the dialog. The rest of the frame is still drawn so
    // that the Begin/End pairs stay balanced; the popup is gone from the next frame on.
    if (addGameModalCloseRequest) {
        addGameModalCloseRequest = false;
        addGameModalOpen = false;
        closeDialog();
    }
    const ThemePalette pal = currentTheme();
    // The same joined path serves the clipboard text after an installer start, the path shown in
    // the guide and the footer button, so the three agree.
    const std::string gamesDir = joinFsPath(rootDir, config.gamesFolderRel);

    // Browse buttons: the controller file browser while a pad is in use (it
    // reopens this dialog with the pick), else the system dialog.
    const float fieldWidth = ImGui::GetContentRegionAvail().x - 108.0f;
    auto browseButton = [&](const char* label, PadBrowserTarget target) {
        if (!ImGui::Button(label, ImVec2(fitWidth(label, 100), 0))) return;
        if (isUsingControllerRecently()) {
            // The modal has to go before the pad browser opens in its place. The typed fields are
            // members, not locals, so they are still filled in when the dialog comes back.
            closeDialog();
            switch (target) {
                case PadBrowserTarget::InstallerExe:
                    openPadBrowser(target, "Select Game Installer (.exe / .msi)", false, ".exe,.msi", "", true);
                    break;
                case PadBrowserTarget::ImportArchive:
                    openPadBrowser(target, "Select Game Archive (.zip / .7z)", false, ".zip,.7z", "", true);
                    break;
                case PadBrowserTarget::ImportFolder:
                    openPadBrowser(target, "Select Game Folder to Copy into Lumaro", true, "", "", true);
                    break;
                default:
                    openPadBrowser(target, "Select Linux AppImage", false, ".appimage", findDefaultAppImageStartDir(),
                                   true);
                    break;
            }
            return;
        }
        switch (target) {
            case PadBrowserTarget::InstallerExe: {
                const std::string p =
                    browseFileDialog("Select Game Installer", "Installers (*.exe;*.msi)", "*.exe;*.msi", "");
                // An empty result returns before a buffer is touched, so backing out of the file
                // dialog keeps what was typed. The other three cases follow the same rule.
                if (p.empty()) return;
                installerPathBuffer = p;
                // A name the user already typed wins: with "Doom" in the field, picking setup.exe
                // leaves "Doom". The import and AppImage cases below differ, as each pick there
                // overwrites the name field.
                if (installerFolderBuffer.empty()) installerFolderBuffer = pathStem(p);
                break;
            }
            case PadBrowserTarget::ImportArchive: {
                const std::string p =
                    browseFileDialog("Select Game Archive", "Archives (*.zip;*.7z)", "*.zip;*.7z", "");
                if (p.empty()) return;
                importSourceBuffer = p;
                importFolderBuffer = pathStem(p);
                break;
            }
            case PadBrowserTarget::ImportFolder: {
                const std::string p = browseFolderDialog("Select Game Folder to Copy into Lumaro", "");
                if (p.empty()) return;
                importSourceBuffer = p;
                // A folder has no extension to strip, so its name comes from lastPathName where
                // the file cases use pathStem.
                importFolderBuffer = lastPathName(p);
                break;
            }
            default: {
                const std::string p =
                    browseFileDialog("Select Linux AppImage (Alt+. or Ctrl+H shows hidden folders)",
                                     "AppImage (*.AppImage;*.appimage)", "*.AppImage;*.appimage",
                                     findDefaultAppImageStartDir());
                if (p.empty()) return;
                appImagePathBuffer = p;
                appImageTitleBuffer = pathStem(p);
                break;
            }
        }
    };

    // After an AppImage add: select the entry, show it in the library.
    auto showAddedAppImage = [&](int index) {
        // An index of -1 means the new entry could not be located. Selection, metadata and
        // scrolling are then skipped, but the library view with its AppImage filter still opens.
        if (index >= 0) {
            const GameEntry& added = games[size_t(index)];
            if (config.autoFetchMetadata) queueMetadataForGame(added, false, "");
            selectGame(added.id);
            scrollToSelection = true;
        }
        currentView = int32_t(MainView::Library);
        libraryFilter = int32_t(LibraryFilter::AppsEmulators);
        // The detail page and the two pad focus flags are cleared so that the library grid is what
        // shows and the new card can be highlighted; renderGameCard does not highlight a selected
        // card while either focus flag is set.
        detailPageOpen = false;
        sidebarPadFocus = false;
        installedBarFocus = false;
    };

    // One size on every tab: the tallest body, measured while the dialog
    // appears (445 px at least, within the screen). From then on its size
    // stays; a body that grows later scrolls.
    const ImGuiID tallestKey = ImGui::GetID("##tallestTab");
    // The window's own storage keeps the measured height between calls without another member. It
    // outlives a closing of the dialog, so the value is reset on each appearance; otherwise an
    // earlier, taller layout would carry over.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    if (ImGui::IsWindowAppearing()) storage->SetFloat(tallestKey, 0.0f);
    // Read once, before the SetWindowSize below, so the bodies and the footer of one frame all
    // work from the same height.
    const float dialogH = ImGui::GetWindowHeight();
    const float footerH = 46.0f;
    float bodyH = 0.0f;
    auto beginBody = [&](int tab) {
        // The body gets what is left between the cursor and the footer, less one item spacing. The
        // floor of one frame height matters because BeginChild reads zero as "fill the rest" and a
        // negative size as a distance from the far edge.
        bodyH = std::max(dialogH - footerH - ImGui::GetCursorPosY() - style.ItemSpacing.y, ImGui::GetFrameHeight());
        // The colour is taken up when the child begins, so it is popped straight away and children
        // nested inside the body keep their normal background.
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
        // The tab number in the id gives each body its own child window, and so its own scroll
        // position.
        const std::string id = "##AddGameBody" + std::to_string(tab);
        ImGui::BeginChild(id.c_str(), ImVec2(0, bodyH), ImGuiChildFlags_NavFlattened);
        ImGui::PopStyleColor();
    };
    auto endBody = [&]() {
        // Inside the child the cursor rests one item spacing below the last row, so subtracting
        // that spacing gives the height of the content. It has to be read before EndChild, which
        // switches the cursor back to the dialog.
        const float needed = ImGui::GetCursorPosY() - style.ItemSpacing.y;
        ImGui::EndChild();
        // Turns a body's content height into the dialog height it needs. In a 445 px dialog with a
        // 325 px body, content of 400 px asks for 445 + 400 - 325 = 520. The maximum keeps the
        // largest answer of the tabs measured so far.
        storage->SetFloat(tallestKey, std::max(storage->GetFloat(tallestKey, 0.0f), dialogH + needed - bodyH));
    };

    // A tab request lasts one frame. With addGameTab at 2, the third tab gets SetSelected now and
    // the member goes back to -1; left in place, the flag would force that tab every frame and the
    // user could not switch away. A value outside 0 to 3 matches no tab.
    const int requested = addGameTab;
    if (requested >= 0 && requested <= 3) addGameTab = -1;
    auto tabFlags = [&](int tab) {
        return requested == tab ? ImGuiTabItemFlags_SetSelected : ImGuiTabItemFlags_None;
    };

    // --- Installer ---
    auto tabBody0 = [&] {
        ImGui::Spacing();
        ImGui::TextWrapped(
            "Install a Windows game directly into Lumaro's portable Games/ folder. Lumaro creates the "
            "destination folder, copies its exact path to your clipboard (Ctrl+V in the installer), and "
            "automatically adds the game as soon as installation completes.");
        ImGui::Spacing();
        ImGui::TextUnformatted("Installer File (.exe or .msi)");
        // fieldWidth holds back 108 px: the 8 px gap passed to SameLine and the 100 px passed to
        // fitWidth for the Browse button. Change one and the others have to follow.
        ImGui::SetNextItemWidth(fieldWidth);
        ui::inputWithHint("##InstPath", "Select setup.exe or installer...", &installerPathBuffer);
        ImGui::SameLine(0.0f, 8.0f);
        browseButton("Browse...##Inst", PadBrowserTarget::InstallerExe);
        ImGui::Spacing();
        ImGui::TextUnformatted("Destination Folder Name (inside Games/)");
        ImGui::SetNextItemWidth(-FLT_MIN);
        ui::inputWithHint("##InstTarget", "e.g. Grand Theft Auto Vice City", &installerFolderBuffer);
        ImGui::Spacing();
        {
            // The braces end the small font's scope after the preview, so the button below is back
            // in the normal font.
            ui::FontScope small(fontSmall);
            const std::string preview =
                installerTargetPreview(rootDir, config.gamesFolderRel, installerFolderBuffer);
            ImGui::PushTextWrapPos(0.0f);
            ImGui::TextColored(kCyanText, "Target path (auto-copied to clipboard): %s", preview.c_str());
            ImGui::PopTextWrapPos();
        }
        ImGui::Dummy(ImVec2(0, 18));
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.06f, 0.68f, 0.46f, 1.0f));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.09f, 0.80f, 0.55f, 1.0f));
        // The press is stored and acted on after the colours are popped, so nothing that follows
        // runs with the green style still pushed.
        const bool launch = ImGui::Button("Launch Installer into Games/", ImVec2(fitWidth("Launch Installer into Games/", 240), 38));
        ImGui::PopStyleColor(2);
        if (launch) {
            const std::string path = installerPathBuffer;
            const std::string folder = installerFolderBuffer;
            // A non-empty message means the request is refused and no process is started. The
            // running process is passed in so that the check can take it into account.
            const LaunchCheck check = checkInstallerRequest(path, folder, runningProcess.running,
                                                            runningProcess.title);
            std::string error;
            if (!check.message.empty()) {
                pushToast(check.message, check.warning ? kWarn : kError, 4.2);
            } else if (launchInstallerProcess(path, folder, rootDir, config.gamesFolderRel, runningProcess,
                                              error)) {
                // The clipboard is written once the start has succeeded, so a refused or failed
                // start leaves the user's clipboard alone. The local copy of the folder name is
                // used because the buffers are cleared just after. On failure both fields stay
                // filled for another try.
                ImGui::SetClipboardText(joinFsPath(gamesDir, folder).c_str());
                pushToast("Installer started! Target folder path copied to clipboard.", toast::kGreen, 6.0);
                installerPathBuffer.clear();
                installerFolderBuffer.clear();
                ImGui::CloseCurrentPopup();
            } else {
                pushToast("Installer error: " + error, kError, 6.0);
            }
        }
    };
    // --- Import folder / archive ---
    auto tabBody1 = [&] {
        ImGui::Spacing();
        ImGui::TextWrapped(
            "Copy an already-installed game folder, or extract a .zip / .7z archive, into the portable Games/ "
            "folder.");
        ImGui::Spacing();
        if (ImGui::RadioButton("Game Folder", !importIsArchive)) importIsArchive = false;
        ImGui::SameLine(0.0f, 18.0f);
        if (ImGui::RadioButton("Archive (.zip / .7z)", importIsArchive)) importIsArchive = true;
        ImGui::Spacing();
        ImGui::SetNextItemWidth(fieldWidth);
        // Both modes share one source buffer, so switching the radio button keeps the path already
        // typed; the hint, the kind of browser and the action buttons change with it.
        ui::inputWithHint("##ImportSrc", importIsArchive ? "Select .zip or .7z archive..." : "Select game folder...",
                          &importSourceBuffer);
        ImGui::SameLine(0.0f, 8.0f);
        browseButton("Browse...##Imp",
                     importIsArchive ? PadBrowserTarget::ImportArchive : PadBrowserTarget::ImportFolder);
        ImGui::Spacing();
        ImGui::TextUnformatted("Folder Name inside Games/");
        ImGui::SetNextItemWidth(-FLT_MIN);
        ui::inputWithHint("##ImportName", "e.g. Grand Theft Auto Vice City", &importFolderBuffer);
        ImGui::Dummy(ImVec2(0, 14));

        // importJob is null until a job has been created, so the pointer is tested first. While a
        // job runs, the progress bar takes the place of the action buttons, which means a second
        // import cannot be started from here.
        if (importJob && importJob->running) {
            const ImportProgressView progress =
                importProgressView(importJob->bytesDone.load(), importJob->bytesTotal.load(),
                                   importJob->filesDone.load(), importJob->filesTotal.load(), importJob->isArchive);
            ImGui::PushStyleColor(ImGuiCol_PlotHistogram, pal.accent);
            ImGui::ProgressBar(progress.fraction, ImVec2(-FLT_MIN, 22), progress.overlay.c_str());
            ImGui::PopStyleColor();
            {
                ui::FontScope small(fontSmall);
                // Held in a local so that the c_str() passed to the text call stays valid for the
                // whole call.
                const std::string current = importJob->getCurrentFile();
                ImGui::TextColored(ImVec4(0.68f, 0.74f, 0.82f, 1.0f), "Files: %d / %d   %s",
                                   importJob->filesDone.load(), importJob->filesTotal.load(), current.c_str());
            }
            ImGui::Spacing();
            // Closes the dialog without touching the job. Since importJob is a member, reopening
            // this tab during the copy shows the progress again.
            if (ImGui::Button("Continue in Background##ImpBg", ImVec2(fitWidth("Continue in Background##ImpBg", 190), 32))) closeDialog();
            ImGui::SameLine(0.0f, 10.0f);
            ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.62f, 0.18f, 0.18f, 1.0f));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.76f, 0.24f, 0.24f, 1.0f));
            // This raises a flag and does not wait. The progress view stays until the job reports
            // that it is no longer running, and then the buttons return.
            if (ImGui::Button("Cancel Copy##ImpCancel", ImVec2(fitWidth("Cancel Copy##ImpCancel", 126), 32))) importJob->cancelRequested = true;
            ImGui::PopStyleColor(2);
        } else {
            const std::string source = importSourceBuffer;
            // Linking applies to a folder that can be used where it lies, so the button is left
            // out in archive mode.
            if (!importIsArchive) {
                ImGui::PushStyleColor(ImGuiCol_Button, pal.accent);
                ImGui::PushStyleColor(ImGuiCol_ButtonHovered, pal.accentBright);
                bool link = false;
                {
                    ui::FontScope bold(fontBold);
                    link = ImGui::Button("Link Folder Directly (Instant)##LinkDirBtn", ImVec2(fitWidth("Link Folder Directly (Instant)##LinkDirBtn", 236), 38));
                }
                ImGui::PopStyleColor(2);
                // The hover test refers to the last item submitted, so it has to come before the
                // copy button is drawn.
                if (ImGui::IsItemHovered())
                    ImGui::SetTooltip("%s", "Recommended for large game folders! Adds the folder immediately "
                                            "without copying gigabytes of files.");
                if (link) {
                    if (source.empty()) {
                        pushToast("Please pick a source folder first.", kWarn, 4.2);
                    } else {
                        addCustomGamesFolderFromPath(source);
                        // The buffers are cleared because the request has been handed over; source
                        // is a copy, so the call above did not depend on them.
                        importSourceBuffer.clear();
                        importFolderBuffer.clear();
                        closeDialog();
                    }
                }
                // Inside the branch on purpose: in archive mode there is no link button to sit
                // beside, and the extract button starts its own row.
                ImGui::SameLine(0.0f, 10.0f);
            }
            ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.0f, 0.56f, 0.76f, 1.0f));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.0f, 0.68f, 0.90f, 1.0f));
            const char* copyLabel = importIsArchive ? "Extract into Games/" : "Copy into Games/ (Portable)";
            const bool copy = ImGui::Button(copyLabel, ImVec2(fitWidth(copyLabel, 226), 38));
            ImGui::PopStyleColor(2);
            if (copy) {
                const std::string name = importFolderBuffer;
                // The name is checked first but reported second. With both fields empty, the user
                // is told about the missing source before being asked for a folder name.
                const std::string nameProblem = checkImportFolderName(name);
                if (source.empty())
                    pushToast("Please pick a source folder or archive.", kWarn, 4.2);
                else if (!nameProblem.empty())
                    pushToast(nameProblem, kWarn, 4.2);
                else
                    startAsyncImport(importIsArchive, source, name);
            }
        }
    };
    // --- AppImage ---
    auto tabBody2 = [&] {
        // The first scan happens when this body is first laid out. The measuring pass below draws
        // every tab while the dialog appears, so that can be before the user opens this tab. The
        // flag keeps the scan from repeating every frame; the Scan button refreshes the list
        // afterwards.
        if (!discoveredAppImagesLoaded) {
            discoveredAppImages = discoverHostAppImages();
            discoveredAppImagesLoaded = true;
        }
        ImGui::Spacing();
        if (ImGui::Button("Open Host File Manager (Dolphin)", ImVec2(fitWidth("Open Host File Manager (Dolphin)", 248), 30))) {
            std::string dir = findDefaultAppImageStartDir();
            // Falls back to the home directory when no AppImage start folder is found. Both
            // branches below make the same open call, and the drag and drop hint is added when
            // folderToOpen had an answer.
            if (dir.empty()) dir = getUserHomeDir();
            if (!folderToOpen(dir).empty()) {
                openFolderOrNotify(*this, dir);
                pushToast("Opened host file manager \xE2\x80\x94 drag & drop any .AppImage onto Lumaro!",
                          kCyanText, 4.5);
            } else {
                openFolderOrNotify(*this, dir);
            }
        }
        ImGui::SameLine(0.0f, 8.0f);
        if (ImGui::Button("Scan ~/.share & Home", ImVec2(fitWidth("Scan ~/.share & Home", 175), 30))) {
            discoveredAppImages = discoverHostAppImages();
            pushToast("Found " + std::to_string(discoveredAppImages.size()) + " AppImage(s) in ~/.share & Home",
                      toast::kViolet, 3.0);
        }
        ImGui::SameLine(0.0f, 8.0f);
        if (ImGui::Button("Open Apps/", ImVec2(fitWidth("Open Apps/", 105), 30))) {
            // The layout call comes before the open, here and for the two Games/ buttons, as the
            // folder may not exist yet.
            ensurePortableLayout(rootDir, config);
            openFolderOrNotify(*this, joinFsPath(rootDir, "Apps"));
        }
        if (!discoveredAppImages.empty()) {
            ImGui::Spacing();
            {
                ui::FontScope small(fontSmall);
                ImGui::TextColored(ImVec4(0.75f, 0.56f, 1.0f, 1.0f),
                                   "Detected AppImages on this PC (%d found \xE2\x80\x94 click + Add):",
                                   int(discoveredAppImages.size()));
            }
            // Three rows in view (96 px at least); more scroll.
            const float rowsH = 3.0f * ImGui::GetFrameHeightWithSpacing() - style.ItemSpacing.y +
                                2.0f * style.WindowPadding.y;
            // The height covers three rows, the two gaps between them and the padding. With 19 px
            // frames, 4 px spacing and 8 px padding that is 3 * 23 - 4 + 16 = 81, so the 96 px
            // minimum applies; with 30 px frames it is 114.
            ImGui::BeginChild("##DiscoveredAppsBox", ImVec2(0, std::max(96.0f, rowsH)), ImGuiChildFlags_Borders);
            // Measured once before the rows; after a SameLine the remaining width would depend on
            // the length of that row's text.
            const float rowAvail = ImGui::GetContentRegionAvail().x;
            int addIndex = -1;
            for (size_t i = 0; i < discoveredAppImages.size(); ++i) {
                const DiscoveredAppImage& found = discoveredAppImages[i];
                // Each row has a "+ Add" button with the same label, so the row number is what
                // keeps their ids apart.
                ImGui::PushID(int(i));
                ImGui::AlignTextToFramePadding();
                ImGui::TextUnformatted(found.title.c_str());
                ImGui::SameLine();
                {
                    ui::FontScope small(fontSmall);
                    ImGui::TextColored(ImVec4(0.55f, 0.65f, 0.78f, 1.0f), "(%s)", found.location.c_str());
                }
                ImGui::SameLine(rightAlignedX(rowAvail, 66.0f, smallButtonWidth("+ Add")));
                // The pick is only noted here and carried out after EndChild, so the list is not
                // acted on while it is being walked and the child is closed first.
                if (ImGui::SmallButton("+ Add")) addIndex = int(i);
                ImGui::PopID();
            }
            ImGui::EndChild();
            if (addIndex >= 0) {
                const DiscoveredAppImage found = discoveredAppImages[size_t(addIndex)];
                std::string error;
                if (importAppImage(found.path, found.title, appImageCopyToApps, rootDir, games, error)) {
                    persistAll();
                    if (!games.empty()) {
                        // The entry this add produced, found by its path.
                        int index = findAddedAppImage(games, found.path, "");
                        // If the path search finds nothing, the last entry is taken as the new
                        // one.
                        if (index < 0) index = int(games.size()) - 1;
                        showAddedAppImage(index);
                    } else {
                        showAddedAppImage(-1);
                    }
                    // The dialog stays open after an add from the list, so several AppImages can
                    // be added in a row. The path field's button below closes it.
                    pushToast("Added AppImage: " + found.title, toast::kViolet, 4.2);
                } else {
                    pushToast("AppImage error: " + error, kError, 4.2);
                }
            }
        }
        ImGui::Spacing();
        ImGui::TextUnformatted("Or Pick / Paste AppImage Path (supports ~/.share/... or drag & drop)");
        ImGui::SetNextItemWidth(fieldWidth);
        ui::inputWithHint("##AppImgPath", "~/.share/PCSX2.AppImage or browse...", &appImagePathBuffer);
        ImGui::SameLine(0.0f, 8.0f);
        browseButton("Browse...##AppImg", PadBrowserTarget::AppImage);
        ImGui::Spacing();
        ImGui::SetNextItemWidth(260.0f);
        ui::inputWithHint("##AppImgName", "Display Name (e.g. PCSX2)", &appImageTitleBuffer);
        ImGui::SameLine(0.0f, 10.0f);
        // This choice also governs the "+ Add" rows above, since both routes pass
        // appImageCopyToApps to importAppImage.
        if (ImGui::RadioButton("Copy to Apps/", appImageCopyToApps)) appImageCopyToApps = true;
        ImGui::SameLine(0.0f, 10.0f);
        if (ImGui::RadioButton("Link path", !appImageCopyToApps)) appImageCopyToApps = false;
        ImGui::Spacing();
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.46f, 0.24f, 0.80f, 1.0f));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.58f, 0.34f, 0.94f, 1.0f));
        const bool add = ImGui::Button("+ Add AppImage to Lumaro", ImVec2(fitWidth("+ Add AppImage to Lumaro", 230), 34));
        ImGui::PopStyleColor(2);
        if (add) {
            const std::string path = appImagePathBuffer;
            const std::string title = appImageTitleBuffer;
            std::string error;
            // The title may be empty but the path may not. Errors leave both fields as typed.
            if (path.empty()) {
                pushToast("Please choose or paste an .AppImage path first.", kWarn, 4.2);
            } else if (!importAppImage(path, title, appImageCopyToApps, rootDir, games, error)) {
                pushToast("AppImage error: " + error, kError, 5.5);
            } else {
                persistAll();
                int index = findAddedAppImage(games, path, title);
                // The same fallback as for the list, but an empty library leaves the index
                // negative, which showAddedAppImage accepts.
                if (index < 0 && !games.empty()) index = int(games.size()) - 1;
                showAddedAppImage(index);
                pushToast("Added AppImage: " + (title.empty() ? pathStem(path) : title), toast::kViolet, 4.2);
                appImagePathBuffer.clear();
                appImageTitleBuffer.clear();
                closeDialog();
            }
        }
    };
    // --- Drop-in guide ---
    auto tabBody3 = [&] {
        ImGui::Spacing();
        ImGui::TextWrapped(
            "The fastest way to build your portable library is simply moving or copying game folders directly "
            "into:");
        ImGui::Spacing();
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.133f, 0.145f, 0.161f, 1.0f));
        beginFittedChild("##DropGuidePath", 48.0f, ImGuiChildFlags_Borders);
        // Wrapped and in a child whose height is fitted, because the path depends on where the
        // program lives and can be longer than a line.
        coloredTextWrapped(ImVec4(0.0f, 0.85f, 1.0f, 1.0f), gamesDir);
        ImGui::EndChild();
        ImGui::PopStyleColor();
        ImGui::Spacing();
        ImGui::TextWrapped(
            "%s",
            "- Lumaro watches this folder automatically and adds new games within 2 seconds.\n"
            "- Every .exe inside a game folder is detected and smart-ranked (uninstallers & redists are "
            "skipped).\n"
            "- If a game has multiple .exe files, you can switch between them in the Overview panel.\n"
            "- You can also drag & drop a game folder, .zip, .exe installer, or cover .png straight onto Lumaro!");
        ImGui::Dummy(ImVec2(0, 14));
        if (ImGui::Button("Open Games/ Folder Now", ImVec2(fitWidth("Open Games/ Folder Now", 210), 36))) {
            ensurePortableLayout(rootDir, config);
            openFolderOrNotify(*this, gamesDir);
        }
    };

    // One entry point for the visible tab and for the measuring pass, so what is measured is what
    // gets drawn.
    auto drawBody = [&](int tab) {
        switch (tab) {
            case 0: tabBody0(); break;
            case 1: tabBody1(); break;
            case 2: tabBody2(); break;
            default: tabBody3(); break;
        }
    };
    // The position links three things: the label in kTabLabels, the enum value here and the case
    // in drawBody. Reordering one means reordering all of them.
    static constexpr AddGameTab kTabs[4] = {AddGameTab::Installer, AddGameTab::ImportFolder, AddGameTab::AppImage,
                                            AddGameTab::DropInGuide};

    if (ImGui::BeginTabBar("##AddGameTabs")) {
        // Taken after BeginTabBar, so it is the line just under the tab strip where a body starts.
        const float bodyTop = ImGui::GetCursorPosY();
        for (int tab = 0; tab < 4; ++tab) {
            if (!ImGui::BeginTabItem(kTabLabels[tab], nullptr, tabFlags(tab))) continue;
            // Records the tab that is really on screen, whether it came from a request or from a
            // click.
            addGameTabShown = int32_t(kTabs[tab]);
            beginBody(tab);
            drawBody(tab);
            endBody();
            ImGui::EndTabItem();
        }
        // While the dialog appears (a frame ImGui keeps hidden) every tab's
        // body is laid out where it would show, so the dialog has the tallest
        // one's height before it shows.
        if (ImGui::IsWindowAppearing())
            for (int tab = 0; tab < 4; ++tab) {
                // Goes back to the same start for each tab. Without it the bodies would stack, and
                // each would get a smaller bodyH than the one before.
                ImGui::SetCursorPosY(bodyTop);
                beginBody(tab);
                drawBody(tab);
                endBody();
            }
        ImGui::EndTabBar();
    }

    if (ImGui::IsWindowAppearing()) {
        // Applies the lower bound first, then the screen, then a floor of six rows. With a work
        // area 800 px high, a tallest tab of 400 gives 445, one of 520 gives 520, and one of 900
        // gives 776.
        const float h = std::max(std::min(std::max(445.0f, storage->GetFloat(tallestKey, 0.0f)), vp->WorkSize.y - 24.0f),
                                 ImGui::GetFrameHeightWithSpacing() * 6.0f);
        const float w = ImGui::GetWindowWidth();
        ImGui::SetWindowSize(ImVec2(w, h));
        // The opening position was centred for 445 px and a resize keeps the top left corner, so
        // the position is worked out again. Around a centre of (960, 540), a 640 x 520 dialog goes
        // to (640, 280).
        ImGui::SetWindowPos(ImVec2(vp->GetCenter().x - w * 0.5f, vp->GetCenter().y - h * 0.5f));
    }

    // --- Footer ---
    const float footerY = dialogH - footerH;
    // The footer is placed from the window's bottom edge, so it stays put whatever the body above
    // it draws.
    ImGui::SetCursorPosY(footerY);
    ImGui::Separator();
    if (ImGui::Button("Open Games/ in File Explorer", ImVec2(fitWidth("Open Games/ in File Explorer", 265), 30))) {
        ensurePortableLayout(rootDir, config);
        openFolderOrNotify(*this, gamesDir);
    }
    // 116 px is the 100 px passed for the Close button plus a 16 px margin on the right.
    ImGui::SameLine(ImGui::GetWindowWidth() - 116.0f);
    if (ImGui::Button("Close", ImVec2(fitWidth("Close", 100), 30))) {
        addGameModalOpen = false;
        closeDialog();
    }
    ImGui::EndPopup();
}

}  // namespace ql
