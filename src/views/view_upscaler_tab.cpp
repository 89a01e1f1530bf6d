// The FSR / DLSS tab body: detected GPU, the per-game switch, mode, quality
// and sharpening, custom packs (import + install, apply, restore), the DLLs
// found in the game folder and the Steam launch options.
#include "views/upscaler_tab.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/app.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "library/fs_path.h"
#include "library/layout.h"
#include "platform/gpu.h"
#include "platform/host.h"
#include "tools/upscalers.h"
#include "views/detail_rules.h"
#include "views/detail_widgets.h"
#include "views/view_open.h"
#include "views/view_widgets.h"

namespace ql {

namespace {

const ImVec4 kHeading{0.78f, 0.84f, 0.92f, 1.0f};
const ImVec4 kNote{0.55f, 0.6f, 0.68f, 1.0f};
const char* const kUnsafePackPath = "the pack path must not contain \"..\"";

// Joins a pack value to the app's root folder. It makes no safety check of its own, so both
// callers run packPathIsSafe on the value first.
std::string packPathOf(const QuillonApp& app, const std::string& packValue) {
    return resolveUpscalerPackPath(app.rootDir, packValue);
}

}  // namespace

// Works in two stages that fail differently. A failed import leaves the entry untouched and shows
// a red toast. A failed install comes after the pack was stored, so the pack stays selected, the
// entry is saved and the toast is amber with the reason.
void importAndInstallUpscalerPack(QuillonApp& app, GameEntry& entry, const std::string& path) {
    // The tab hands over the file dialog's result unchecked, so an empty path has to end here
    // quietly, with no toast and no change.
    if (path.empty()) return;
    // Read before the mode is overwritten with "custom" below. Only "dlss" gives a hint; any other
    // mode passes an empty one.
    const std::string kindHint = entry.upscalerMode == "dlss" ? "dlss" : "";
    std::string packId, error;
    if (!importCustomUpscalerPack(path, kindHint, app.rootDir, packId, error)) {
        app.pushToast(error, toast::kRed, 4.5);
        return;
    }
    // The entry is updated before the install is tried, so the imported pack remains the game's
    // choice even when the install fails, and the preferred folder is resolved from the updated
    // entry.
    entry.customUpscalerPack = packId;
    entry.upscalerMode = "custom";
    entry.upscalerEnabled = true;
    std::string message;
    bool installed = false;
    // A rejected id skips the install but does not return: `installed` stays false, the reason
    // goes into `error`, and the save, refresh and amber toast below still run.
    if (!packPathIsSafe(packId)) {
        error = kUnsafePackPath;
    } else {
        const std::string preferred = resolveUpscalerPreferredFolder(entry, app.upscalerInstallDir);
        installed = installUpscalerPackToGame(packPathOf(app, packId), app.upscalerInstallDir, preferred, message,
                                              error);
    }
    // Saved whether or not the install worked. The refresh gets true, as the Rescan button's does,
    // because the import may have added a pack to the list; apply and restore pass false.
    app.persist(entry);
    app.refreshUpscalerCache(true);
    if (installed)
        app.pushToast(message, app.currentTheme().accentLight, 4.5);
    else
        app.pushToast("Saved to Upscalers/" + packId + " \u2014 install note: " + error, toast::kAmber, 5.0);
}

// Installs the pack the entry already names. Unlike the import path it changes the entry only
// after success, so a failed install leaves the mode and the switch as they were. The tab disables
// its button while no pack is selected.
void applySelectedUpscalerPack(QuillonApp& app, GameEntry& entry) {
    std::string message, error;
    // The stored value is checked again here, since it comes from the entry and not from an import
    // that has just run. The check must stay ahead of packPathOf, which builds a path from it.
    if (!packPathIsSafe(entry.customUpscalerPack)) {
        app.pushToast(std::string("Install failed: ") + kUnsafePackPath, toast::kRed, 4.5);
        return;
    }
    const std::string preferred = resolveUpscalerPreferredFolder(entry, app.upscalerInstallDir);
    if (!installUpscalerPackToGame(packPathOf(app, entry.customUpscalerPack), app.upscalerInstallDir, preferred,
                                   message, error)) {
        app.pushToast("Install failed: " + error, toast::kRed, 4.5);
        return;
    }
    // Both error returns lie above, so from here on the files are in place and the entry can say
    // so.
    entry.upscalerMode = "custom";
    entry.upscalerEnabled = true;
    app.persist(entry);
    app.refreshUpscalerCache(false);
    app.pushToast(message, app.currentTheme().accentLight, 4.2);
}

// Works on the current install folder and takes no entry, so the selected pack, the mode and the
// switch keep their values and nothing is persisted. The refresh on success brings the file list
// and the restore button's state up to date.
void restoreOriginalUpscalers(QuillonApp& app) {
    std::string message, error;
    if (restoreGameOriginalUpscalers(app.upscalerInstallDir, message, error)) {
        app.refreshUpscalerCache(false);
        app.pushToast(message, app.currentTheme().accentLight, 4.0);
    } else {
        app.pushToast("Restore failed: " + error, toast::kRed, 4.5);
    }
}

// Draws the whole tab afresh on each frame and acts on a widget in the frame it reports a change:
// the entry is edited in place, then persisted. Values read at the top are a frame old for widgets
// drawn after a change, which matters for the labels below.
void QuillonApp::renderInspectorUpscaling(GameEntry& entry) {
    const ThemePalette th = currentTheme();
    // Refreshes only when the cache was made for another game, so frames that stay on one game do
    // no refresh here. It must come before the sections that read the install folder and the DLL
    // list.
    if (upscalerCacheGameId != entry.id) refreshUpscalerCache(false);
    // Taken before the mode combo is drawn, so after a pick the combo's preview shows the old mode
    // for one frame.
    const int modeIndex = upscalerModeIndex(entry.upscalerMode);
    const std::string shortLabel = getUpscalerShortLabel(entry);

    // 1. GPU card.
    ImGui::Spacing();
    // The background colour is needed only while the card begins, so it is popped straight after
    // that and does not tint child windows opened later. scaleRgb darkens the theme colour: a
    // channel of 0.50 becomes 0.44, with alpha set to 1.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::scaleRgb(th.raisedBg, 0.88f, 1.0f));
    beginFittedCard("##GpuDetectCard", 88, ImGuiChildFlags_NavFlattened);
    ImGui::PopStyleColor();
    {
        ui::FontScope f(fontSmall);
        ui::coloredText(th.accentLight, "DETECTED GRAPHICS CARD");
        // The badge follows the heading, or goes below it on a narrow panel.
        const char* badge = gpu.supportsDlss ? "  [DLSS Ready  |  FSR Ready]"
                            : gpu.supportsFsr4 ? "  [FSR 4 / 3.1 Ready]"
                                               : "  [FSR Ready]";
        // Tested in the same order as the badge text, DLSS before FSR 4, so text and colour agree
        // for a card that has both flags.
        const ImVec4 badgeColour = gpu.supportsDlss  ? ImVec4(0.46f, 0.9f, 0.34f, 1)
                                   : gpu.supportsFsr4 ? ImVec4(0.98f, 0.42f, 0.42f, 1)
                                                      : ImVec4(0.45f, 0.78f, 1, 1);
        ui::sameLineOrWrap(ui::textSize(badge).x, ImGui::GetStyle().ItemSpacing.x);
        ui::coloredText(badgeColour, badge);
    }
    {
        ui::FontScope f(fontBold);
        textWrappedColoured(ImGui::GetStyleColorVec4(ImGuiCol_Text), gpu.name);
    }
    {
        ui::FontScope f(fontSmall);
        textWrappedColoured(ImVec4(0.68f, 0.74f, 0.82f, 1), "Recommended for this GPU: " + gpu.recommendedLabel);
    }
    ImGui::EndChild();

    // 2. Switch row.
    ImGui::Spacing();
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::scaleRgb(th.raisedBg, 0.82f, 1.0f));
    beginFittedCard("##UpscaleMasterRow", 56, ImGuiChildFlags_NavFlattened);
    ImGui::PopStyleColor();
    // SetKeyboardFocusHere acts on the next widget, so this block has to sit directly before the
    // toggle. The request is cleared once used, else it would pull focus back on each frame; it
    // stays pending while controller navigation is off.
    if (detailPageOpen && detailContentFocusRequest && imguiGamepadNavOn()) {
        ImGui::SetKeyboardFocusHere();
        detailContentFocusRequest = false;
    }
    // The toggle writes the new state through the pointer before it returns true, so persist and
    // the toast already see the new value.
    if (drawPillToggle("##upscaleMainToggle", &entry.upscalerEnabled,
                       "Turn FSR / DLSS upscaling ON or OFF when launching this game")) {
        persist(entry);
        // Asked for again after the change, since `shortLabel` was taken at the top of the frame.
        const std::string label = getUpscalerShortLabel(entry);
        if (entry.upscalerEnabled) pushToast(entry.title + ": " + label + " enabled", th.accentLight, 3.0);
        else pushToast(entry.title + ": " + label + " disabled", ImVec4(0.74f, 0.78f, 0.86f, 1), 3.0);
    }
    // Applies to the last item, so nothing may be drawn between the toggle and this call.
    ImGui::SetItemDefaultFocus();
    ImGui::SameLine(0, 10);
    // The group keeps both text blocks in one column beside the toggle. Without it the second
    // would start at the card's left edge, under the toggle.
    ImGui::BeginGroup();
    {
        ui::FontScope f(fontBold);
        textWrappedColoured(entry.upscalerEnabled ? th.accentLight : ImVec4(0.72f, 0.76f, 0.84f, 1),
                            "Launch with " + shortLabel + (entry.upscalerEnabled ? "  [ON]" : "  [OFF]"));
    }
    {
        ui::FontScope f(fontSmall);
        textWrappedColoured(ImVec4(0.58f, 0.64f, 0.72f, 1),
                     entry.upscalerEnabled
                         ? "Lumaro applies upscaling flags & selected custom DLLs automatically on Play."
                         : "Off \u2014 launches with stock game files (restores backed-up DLLs if swapped).");
    }
    ImGui::EndGroup();
    ImGui::EndChild();

    // 3-4. Mode.
    ImGui::Spacing();
    ui::coloredText(kHeading, "Upscaler Selection");
    ImGui::SetNextItemWidth(-1);
    if (ui::beginTextCombo("##UpscalerModeCombo")) {
        for (int i = 0; i < kUpscalerModeCount; ++i) {
            const bool selected = i == modeIndex;
            // All rows share the id "##mode", so the pushed index is what tells them apart.
            ImGui::PushID(i);
            if (ui::textSelectable("##mode", upscalerModeLabel(i, gpu), selected)) {
                // The mode is stored as its id string, not as the row number; upscalerModeIndex
                // turns it back into a row on the next frame.
                entry.upscalerMode = upscalerModeId(i);
                persist(entry);
            }
            if (selected) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ui::comboPreviewText(upscalerModeLabel(modeIndex, gpu));
    // Only a note: the choice is kept. It reads the entry and not `modeIndex`, so it appears in
    // the same frame as the pick.
    if (entry.upscalerMode == "dlss" && !gpu.supportsDlss) {
        ui::FontScope f(fontSmall);
        textWrappedColoured(ImVec4(0.96f, 0.68f, 0.22f, 1),
                            "Note: No NVIDIA RTX GPU detected on this PC \u2014 Auto or AMD FSR is recommended.");
    }

    // 5. Quality.
    ImGui::Spacing();
    ui::coloredText(kHeading, "Upscaling Quality Preset");
    ImGui::SetNextItemWidth(-1);
    if (ui::beginTextCombo("##UpscaleQualCombo")) {
        for (int i = 0; i < kUpscalerQualityCount; ++i) {
            const bool selected = i == entry.upscalerQuality;
            if (ImGui::Selectable(upscalerQualityLabel(i), selected)) {
                // The quality is stored as the row number itself, unlike the mode. The rows need
                // no pushed index, as each label serves as its own id and so has to be unique.
                entry.upscalerQuality = i;
                persist(entry);
            }
            if (selected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    // Reads the entry after the combo has run, so a new pick shows at once.
    ui::comboPreviewText(upscalerQualityLabel(entry.upscalerQuality));

    // 6. Sharpening, FSR only.
    if (effectiveUpscalerMode(entry, gpu) == "fsr") {
        // The test above uses the effective mode, worked out from the entry and the GPU, not the
        // stored string alone.
        ImGui::Spacing();
        textWrappedColoured(kHeading, "FSR Sharpening Strength (0 = Soft, 5 = Crisp)");
        ImGui::SetNextItemWidth(-1);
        // Six steps on a slider with a grab like every other slider's.
        float sharpness = float(entry.fsrSharpness);
        if (ui::valueSlider("##FsrSharpSlider", &sharpness, 0.0f, 5.0f, "%.0f")) {
            // The "%.0f" format makes ImGui round the slider to whole steps, so a drag saves once
            // per step crossed and not on each frame. lround guards the conversion: 2.9999 becomes
            // 3, where a plain cast would give 2.
            entry.fsrSharpness = int32_t(std::lround(sharpness));
            persist(entry);
        }
    }

    // 7. Custom packs.
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    {
        ui::FontScope f(fontBold);
        textWrappedColoured(th.accentLight, "Custom FSR / DLSS Installer & DLL Swapper");
    }
    {
        ui::FontScope f(fontSmall);
        textWrappedColoured(ImGui::GetStyleColorVec4(ImGuiCol_Text),
                            "Install any custom nvngx_dlss.dll, amd_fidelityfx_dx12.dll, FSR 3.1/4 DLL, or "
                            "OptiScaler .zip into this game. Lumaro backs up original DLLs automatically "
                            "(.lumaro_orig) and restores them when toggled OFF.");
    }
    ImGui::Spacing();

    // 8. Pack combo.
    std::string preview;
    if (!entry.customUpscalerPack.empty()) {
        // The raw id is the fallback, so a selected pack that is no longer in the list still shows
        // as something; a match in the loop replaces it with the pack's label.
        preview = entry.customUpscalerPack;
        for (const CustomUpscalerPack& pack : customUpscalerPacks)
            if (pack.id == entry.customUpscalerPack) preview = pack.displayLabel;
    } else {
        preview = customUpscalerPacks.empty() ? "No custom packs imported yet..." : "Select saved FSR / DLSS pack...";
    }
    ImGui::SetNextItemWidth(-1);
    if (ui::beginTextCombo("##CustomUpscalerPackCombo")) {
        if (ImGui::Selectable("None (Use Built-in / Driver Latest)", entry.customUpscalerPack.empty())) {
            entry.customUpscalerPack.clear();
            persist(entry);
        }
        for (size_t i = 0; i < customUpscalerPacks.size(); ++i) {
            const CustomUpscalerPack& pack = customUpscalerPacks[i];
            const bool selected = pack.id == entry.customUpscalerPack;
            // Labels come from outside and are drawn as plain text, so they cannot serve as ids;
            // the index keeps the rows apart even when two labels are equal.
            ImGui::PushID(int(i));
            if (ui::textSelectable("##pack", pack.displayLabel, selected)) {
                // A pick selects the pack, moves the mode to "custom" and saves. It installs no
                // files here and leaves the switch alone; Apply Selected Pack does the install.
                entry.customUpscalerPack = pack.id;
                entry.upscalerMode = "custom";
                persist(entry);
            }
            if (selected) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ui::comboPreviewText(preview);

    // 9. Install, apply, restore: only with a game folder.
    ImGui::Spacing();
    const bool noFolder = upscalerInstallDir.empty();
    // Called with a flag rather than inside an `if`, so the EndDisabled after the restore button
    // always has its pair.
    ImGui::BeginDisabled(noFolder);
    ImGui::PushStyleColor(ImGuiCol_Button, th.accent);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, th.accentBright);
    const float buttonHeight = tallButtonHeight();
    if (ui::fittedButton("##InstallUpPack", "Install Custom FSR / DLSS (.dll or .zip)...",
                         ImVec2(ImGui::GetContentRegionAvail().x, buttonHeight))) {
        // With a controller in use the in-app browser is opened and this frame goes on without a
        // path; the target tells it what the choice is for. The file dialog instead returns its
        // path within the call, and the install follows at once.
        if (isUsingControllerRecently()) {
            openPadBrowser(PadBrowserTarget::UpscalerPack, "Select Custom FSR / DLSS DLL or Archive", false,
                           ".dll,.zip,.7z", "", false);
        } else {
            const std::string path =
                browseFileDialog("Select Custom FSR / DLSS DLL or Package (.dll / .zip / .7z)",
                                 "Upscaler DLL / Archive (*.dll;*.zip;*.7z)", "*.dll;*.zip;*.7z", "");
            importAndInstallUpscalerPack(*this, entry, path);
        }
    }
    // Ends the accent colours before the next buttons, so that the install button alone stands
    // out.
    ImGui::PopStyleColor(2);
    // Two buttons to a row where both labels fit in half of it, else one
    // above the other at full width.
    const float full = ImGui::GetContentRegionAvail().x;
    // The 8 is the gap pairGap puts between the buttons: 408 of room gives 200 each, and 200 + 8 +
    // 200 fills the row.
    const float half = (full - 8) * 0.5f;
    // Takes both labels so that a pair shares one width. With a half of 200 and side padding of 8,
    // a longest label of 170 needs 186 and gives half; one of 190 needs 206 and gives the full
    // row.
    auto pairWidth = [&](const char* a, const char* b) {
        const float need = std::max(ImGui::CalcTextSize(a).x, ImGui::CalcTextSize(b).x) +
                           2.0f * ImGui::GetStyle().FramePadding.x;
        return need <= half ? half : full;
    };
    auto pairGap = [&](float width) {
        // An exact float comparison works because pairWidth returns `half` itself, not a
        // recomputed value.
        if (width == half) ImGui::SameLine(0, 8);
    };
    const float packPair = pairWidth("Apply Selected Pack", "Restore Original DLLs");
    // Nested in the folder check: a false here does not enable the button again when the outer
    // block has disabled it.
    ImGui::BeginDisabled(entry.customUpscalerPack.empty());
    if (ImGui::Button("Apply Selected Pack", ImVec2(packPair, buttonHeight))) applySelectedUpscalerPack(*this, entry);
    ImGui::EndDisabled();
    pairGap(packPair);
    ImGui::BeginDisabled(!upscalerHasBackupOrCustom);
    if (ImGui::Button("Restore Original DLLs", ImVec2(packPair, buttonHeight))) restoreOriginalUpscalers(*this);
    ImGui::EndDisabled();
    // Closes the folder check, so opening the Upscalers folder and rescanning stay available
    // without a game folder.
    ImGui::EndDisabled();

    // 10. Folder and rescan.
    const float folderPair = pairWidth("Open Portable Upscalers/ Folder", "Rescan Game DLLs");
    if (ImGui::Button("Open Portable Upscalers/ Folder", ImVec2(folderPair, buttonHeight))) {
        ensurePortableLayout(rootDir, config);
        openFolderOrNotify(*this, wideToUtf8(joinUtf8Path(rootDir, "Upscalers").wstring()));
    }
    pairGap(folderPair);
    if (ImGui::Button("Rescan Game DLLs", ImVec2(folderPair, buttonHeight))) {
        refreshUpscalerCache(true);
        pushToast("Scanned upscaler DLLs & portable packs", th.accentLight, 2.5);
    }

    // 11. Files found in the game.
    ImGui::Spacing();
    // Has no braces of its own, so the small font lasts to the end of the function and covers the
    // Steam section too.
    ui::FontScope smallRest(fontSmall);
    ui::coloredText(ImVec4(0.76f, 0.84f, 0.94f, 1),
                 "Detected Upscaler Files in Game (" + std::to_string(upscalerDlls.size()) + ")");
    if (noFolder) {
        textWrappedColoured(kNote, "DLL swapping applies to Windows / Steam / Installed PC games (Linux env flags "
                                   "still apply on launch).");
    } else if (upscalerDlls.empty()) {
        textWrappedColoured(kNote, "No built-in DLSS/FSR DLLs found in this game folder. You can still use Proton "
                                   "FSR or install a custom OptiScaler pack.");
    } else {
        // The list grows with its rows (the page scrolls), each line wrapped
        // within it.
        beginFittedCard("##GameUpscalerDllList", ImGui::GetFrameHeight(), ImGuiChildFlags_None);
        for (const UpscalerDllInfo& dll : upscalerDlls) {
            bool accent = false;
            // A kind either has its own colour or sets `accent`, in which case the theme's accent
            // is used instead.
            const ImVec4 kindColour = upscalerKindColour(dll.kind, accent);
            ui::coloredText(accent ? th.accentLight : kindColour, "[" + upperAscii(dll.kind) + "]");
            ImGui::SameLine(0, 6);
            const std::string line = upscalerDllLine(dll.relPath, dll.version, dll.hasBackup, dll.inManifest);
            textWrappedColoured(ImGui::GetStyleColorVec4(ImGuiCol_Text), line);
        }
        ImGui::EndChild();
    }

    // 12. Steam launch options.
    if (entry.isSteamGame) {
        ImGui::Spacing();
        ImGui::Separator();
        ImGui::Spacing();
        textWrappedColoured(ImVec4(0.38f, 0.78f, 1, 1), "Steam Proton Launch Options (Linux / Steam Deck)");
        // Built on each frame after the widgets above have run, so it reflects their changes, and
        // the copied text is the very string on screen.
        const std::string options = buildUpscalerSteamLaunchOptions(entry, gpu);
        textWrappedColoured(ImGui::GetStyleColorVec4(ImGuiCol_Text), options);
        if (ImGui::SmallButton("Copy Steam Launch Options##CopyUpOpt")) {
            copyTextToClipboard(options);
            pushToast("Copied Steam Launch Options to clipboard!", th.accentLight, 3.0);
        }
    }
}

}  // namespace ql
