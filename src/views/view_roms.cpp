// The ROMs & Emulators view: emulator auto-linking, the ROM scan and one
// card per emulator profile with its executable, ROM folder and arguments.
#include <filesystem>
#include <string>

#include "app/app.h"
#include "library/fs_path.h"
#include "library/layout.h"
#include "platform/host.h"
#include "sources/appimages.h"
#include "stores/emulators.h"
#include "stores/roms.h"
#include "views/hub_common.h"
#include "views/view_open.h"
#include "views/view_widgets.h"
#include "views/hub_rules.h"

namespace ql {

namespace {

// The editable part of a card, in the small font.
void drawEmulatorFields(QuillonApp& app, EmulatorProfile& emu) {
    {
        ui::FontScope small(app.fontSmall);
        ImGui::TextUnformatted("Emulator (.exe / .AppImage / flatpak:<id>):");

        // The 102 pixels held back cover the 6 pixel gap and the nominal 92 pixel Browse button,
        // with 4 to spare. The width is set just before the field because it applies to the next
        // item only.
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 102.0f);
        if (ui::inputWithHint("##EmuPath", "e.g. ~/.share/PCSX2.AppImage or flatpak:net.pcsx2.PCSX2",
                              &emu.emulatorPath)) {
            // emu refers to the profile inside config.emulators, so the typed text is already in
            // config when the settings are saved.
            app.persistSettings();
        }
        ImGui::SameLine(0.0f, 6.0f);
        if (ImGui::Button("Browse##EmuBr", ImVec2(fitWidth("Browse##EmuBr", 92), 0))) {
            const std::string picked = browseFileDialog("Select Emulator Executable or AppImage",
                                                        "Emulators (*.AppImage;*.exe;*)", "*.AppImage;*.exe;*",
                                                        findDefaultAppImageStartDir());
            // An empty result leaves the stored path alone, so a dialog closed without a choice
            // neither clears the field nor saves.
            if (!picked.empty()) {
                emu.emulatorPath = picked;
                app.persistSettings();
            }
        }

        // The hint names the folder that a blank field stands for. The Open ROMs Folder button in
        // renderRomsHubView builds the same path, so the two have to change together.
        const std::string romHint = "ROMs Folder (blank = portable ROMs/" + emu.id + "/)";
        // The folder field gets 58 percent of the line after 114 pixels are set aside. With 714
        // available it is 348 wide; the 6 pixel gap, a 92 pixel button and the 10 pixel gap then
        // leave 258 for the arguments.
        ImGui::SetNextItemWidth((ImGui::GetContentRegionAvail().x - 114.0f) * 0.58f);
        if (ui::inputWithHint("##RomDir", romHint.c_str(), &emu.romsDir)) {
            app.persistSettings();
        }
        ImGui::SameLine(0.0f, 6.0f);
        if (ImGui::Button("Folder##RomBr", ImVec2(fitWidth("Folder##RomBr", 92), 0))) {
            const std::string picked = browseFolderDialog("Select ROMs Folder for " + emu.name, "");
            if (!picked.empty()) {
                emu.romsDir = picked;
                app.persistSettings();
            }
        }
        ImGui::SameLine(0.0f, 10.0f);
        // A width of -FLT_MIN stretches the field to the right edge, so it takes whatever the
        // folder field and its button left over.
        ImGui::SetNextItemWidth(-FLT_MIN);
        if (ui::inputWithHint("##ArgTpl", "Args ({rom})", &emu.argsTemplate)) {
            app.persistSettings();
        }
        ImGui::TextColored(ImVec4(0.55f, 0.6f, 0.68f, 1.0f), "Extensions: %s", emu.extensions.c_str());
    }
}

}  // namespace

void QuillonApp::renderRomsHubView() {
    // The built-in profiles are always there, even after the user removed one.
    ensureDefaultEmulators(config);
    const ThemePalette pal = currentTheme();

    {
        ui::FontScope titleFont(fontTitle);
        ui::coloredText(ImVec4(0.96f, 0.97f, 0.98f, 1.0f), "ROMs & Emulators");
    }
    coloredTextWrapped(ImVec4(0.6f, 0.66f, 0.76f, 1.0f),
                       "Drop console ROMs into portable ROMs/<system>/ or pick an existing ROM folder. Lumaro pulls "
                       "SteamGridDB box art and launches directly into fullscreen emulators.");
    ImGui::Spacing();

    ImGui::PushStyleColor(ImGuiCol_Button, pal.accent);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, pal.accentBright);
    if (ImGui::Button("Auto-Detect Installed Emulators", ImVec2(fitWidth("Auto-Detect Installed Emulators", 240), 34))) {
        const int linked = autoDetectEmulators(rootDir, config, games);
        // Detection is handed both config and games, so the whole state is saved and not the
        // settings alone.
        persistAll();
        pushToast(linked < 1 ? std::string("No new unlinked AppImage/Flatpak emulators found \xE2\x80\x94 browse "
                                           "manually below.")
                             : "Auto-linked " + std::to_string(linked) + " emulator(s) from AppImages / Flatpaks!",
                  pal.accentLight, 4.2);
    }
    ImGui::PopStyleColor(2);
    ImGui::SameLine(0.0f, 10.0f);
    if (ImGui::Button("Scan ROMs Now", ImVec2(fitWidth("Scan ROMs Now", 145), 34))) {
        const ScanResult r = scanRomLibraries(rootDir, config, games);
        persistAll();
        // The loop walks the whole library once at least one ROM was added, so older ROM entries
        // still without metadata are queued too. One new ROM and three older unfetched ones give
        // four requests.
        if (r.added > 0 && config.autoFetchMetadata) {
            for (const GameEntry& e : games)
                if (e.sourceStore == "rom" && !e.metadataFetched) queueMetadataForGame(e, false, "");
        }
        pushToast("ROM scan finished: +" + std::to_string(r.added) + " new, " + std::to_string(r.updated) +
                      " existing",
                  pal.accentLight, 3.8);
    }
    ImGui::SameLine(0.0f, 10.0f);
    if (ImGui::Button("Open Portable ROMs/", ImVec2(fitWidth("Open Portable ROMs/", 170), 34))) {
        ensurePortableLayout(rootDir, config);
        openFolderOrNotify(*this, joinFsPath(rootDir, "ROMs"));
    }
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();

    // The cards flow in the page, which scrolls as a whole.
    const ImVec4 cardBg(pal.cardBg.x + 0.015f, pal.cardBg.y + 0.015f, pal.cardBg.z + 0.02f, 1.0f);
    // The list is re-read for every card, so an edit shows everywhere at once.
    for (size_t i = 0; i < config.emulators.size(); ++i) {
        // A reference into the vector, so edits land in config itself. It holds only while nothing
        // in this pass adds or removes profiles; the calls that may do so come before the loop.
        EmulatorProfile& emu = config.emulators[i];
        // Scoped by position: profile ids read from the file may repeat.
        ImGui::PushID(int(i));
        ImGui::PushStyleColor(ImGuiCol_ChildBg, cardBg);
        beginFittedChild("##EmuCard", 148.0f, ImGuiChildFlags_Borders);
        // Measured while the cursor is still at the start of the line. After the title texts and
        // SameLine it would give only the rest of the line, and the button would be placed
        // wrongly.
        const float cardAvail = ImGui::GetContentRegionAvail().x;
        {
            ui::FontScope bold(fontBold);
            ImGui::TextColored(pal.accentLight, "[%s]", emu.systemName.c_str());
            ImGui::SameLine(0.0f, 8.0f);
            ImGui::TextUnformatted(emu.name.c_str());
        }
        ImGui::SameLine(rightAlignedX(cardAvail, 165.0f, smallButtonWidth("Open ROMs Folder")));
        if (ImGui::SmallButton("Open ROMs Folder##OpenR")) {
            // The profile's own folder wins. With romsDir empty and the id "pcsx2" the path
            // becomes ROMs/pcsx2 under rootDir.
            const std::string folder =
                !emu.romsDir.empty() ? emu.romsDir : joinFsPath(joinFsPath(rootDir, "ROMs"), emu.id);
            std::error_code ec;
            // The error_code overload keeps a failed creation from throwing in the middle of a
            // frame, and a folder that already exists is no error. The open call follows in either
            // case.
            std::filesystem::create_directories(pathFromUtf8(folder), ec);
            openFolderOrNotify(*this, folder);
        }
        ImGui::Spacing();
        drawEmulatorFields(*this, emu);
        // The child is closed before its background colour is popped, and the ID scope goes last,
        // the reverse of the order in which they were opened.
        ImGui::EndChild();
        ImGui::PopStyleColor();
        ImGui::Spacing();
        ImGui::PopID();
    }
}

}  // namespace ql
