// The Saves, Proton, ROMs and Settings views and the Add / Install Game
// dialog's tabs.
#include <cstring>
#include <functional>
#include <memory>

#include "app/app.h"
#include "imgui_internal.h"
#include "screen_states.h"
#include "support/temp_dir.h"

namespace ql::screens {
namespace {

// A few save files and one snapshot for the first fixture game.
void withSaves(QuillonApp& app) {
    const std::string root = fixtureRoot();
    test::writeFile(root + "\\Saves\\ember_frontier\\slot1.sav", std::string(48 * 1024, 's'));
    test::writeFile(root + "\\Saves\\ember_frontier\\slot2.sav", std::string(52 * 1024, 's'));
    test::writeFile(root + "\\Saves\\ember_frontier\\profile\\settings.ini", "volume=80\n");
    test::writeFile(root + "\\Saves\\Backups\\ember_frontier\\2025-12-20_18-04-11\\slot1.sav",
                    std::string(47 * 1024, 's'));
    app.selectGame("ember_frontier");
    if (GameEntry* e = app.findGameById("ember_frontier")) e->lastSaveImport = "Dec 20, 2025  18:04";
    app.refreshSaveCache();
}

void showView(QuillonApp& app, MainView view) {
    app.currentView = int32_t(view);
    app.detailPageOpen = false;
}

// Scrolls a window to its end: the one whose name holds `part`, else the
// longest scrolling one (the settings page).
std::function<void(QuillonApp&, int)> scrollToEnd(const char* part) {
    return [part](QuillonApp&, int frame) {
        if (frame < 2) return;
        ImGuiContext& g = *ImGui::GetCurrentContext();
        ImGuiWindow* pick = nullptr;
        for (ImGuiWindow* w : g.Windows) {
            if (w->ScrollMax.y <= 0.0f) continue;
            if (*part && std::strstr(w->Name, part)) {
                pick = w;
                break;
            }
            if (!*part && (!pick || w->ScrollMax.y > pick->ScrollMax.y)) pick = w;
        }
        if (pick) ImGui::SetScrollY(pick, pick->ScrollMax.y);
    };
}

void openDialog(QuillonApp& app, AddGameTab tab) {
    app.addGameModalRequested = true;
    app.addGameTab = int32_t(tab);
}

// The tab bodies as the detail page shows them.
void openDetailTab(QuillonApp& app, DetailTab tab) {
    app.currentView = int32_t(MainView::Library);
    app.detailPageOpen = true;
    app.detailTab = int32_t(tab);
}

Register savesTab("saves_tab", [](QuillonApp& app) {
    withSaves(app);
    openDetailTab(app, DetailTab::Saves);
});

Register savesHub("saves_hub", [](QuillonApp& app) {
    withSaves(app);
    showView(app, MainView::SavesHub);
});
// The lower half: save files and snapshots with their Restore buttons.
Register savesHubBottom(
    "saves_hub_bottom",
    [](QuillonApp& app) {
        withSaves(app);
        showView(app, MainView::SavesHub);
    },
    8, scrollToEnd("SaveHubRight"));
Register protonTab("proton_tab", [](QuillonApp& app) {
    app.selectGame("ember_frontier");
    openDetailTab(app, DetailTab::Proton);
});

Register protonHub("proton_hub", [](QuillonApp& app) {
    app.config.customProtonDirs = {"/home/deck/.steam/root/compatibilitytools.d/GE-Proton9-20",
                                   "/home/deck/.steam/root/compatibilitytools.d/Wine-GE-8-26"};
    app.refreshProtons(false);
    showView(app, MainView::ProtonHub);
});
Register protonHubBottom(
    "proton_hub_bottom", [](QuillonApp& app) { showView(app, MainView::ProtonHub); }, 8, scrollToEnd("##MainArea"));
Register romsHub("roms_hub", [](QuillonApp& app) {
    if (!app.config.emulators.empty()) app.config.emulators.front().emulatorPath = "C:\\Emulators\\PCSX2\\pcsx2-qt.exe";
    showView(app, MainView::RomsHub);
});
Register settingsTop("settings_top", [](QuillonApp& app) {
    app.config.customGamesDirs = {"D:\\SteamLibrary\\Other Games", "E:\\Portable Games"};
    showView(app, MainView::Settings);
});
Register settingsBottom(
    "settings_bottom",
    [](QuillonApp& app) {
        // A key is set: the field shows it masked.
        app.config.steamGridDbApiKey = "demo-key-not-real";
        app.editBuffers.steamGridDbApiKey = app.config.steamGridDbApiKey;
        showView(app, MainView::Settings);
    },
    8, scrollToEnd("##MainArea"));

// The middle of the page, reached with the mouse wheel over it.
Register settingsMiddle(
    "settings_middle", [](QuillonApp& app) { showView(app, MainView::Settings); }, 8,
    [](QuillonApp&, int frame) {
        if (frame == 1)
            if (ImGuiWindow* page = findWindow("##MainArea")) setPointer(page->InnerRect.GetCenter().x, page->InnerRect.GetCenter().y);
        if (frame == 2) ImGui::GetIO().AddMouseWheelEvent(0.0f, -8.0f);
    });

Register addImportArchive("add_game_archive", [](QuillonApp& app) {
    app.importIsArchive = true;
    app.importSourceBuffer = "D:\\Downloads\\Hollow Knight (GOG).zip";
    app.importFolderBuffer = "Hollow Knight";
    openDialog(app, AddGameTab::ImportFolder);
});

Register addInstaller("add_game_installer", [](QuillonApp& app) {
    app.installerPathBuffer = "D:\\Downloads\\setup_vice_city.exe";
    app.installerFolderBuffer = "Grand Theft Auto Vice City";
    openDialog(app, AddGameTab::Installer);
});
Register addImport("add_game_import", [](QuillonApp& app) {
    app.importSourceBuffer = "D:\\Old PC\\Games\\Hollow Knight";
    app.importFolderBuffer = "Hollow Knight";
    openDialog(app, AddGameTab::ImportFolder);
});
Register addImportProgress("add_game_import_progress", [](QuillonApp& app) {
    app.importSourceBuffer = "D:\\Old PC\\Games\\Hollow Knight";
    app.importFolderBuffer = "Hollow Knight";
    auto job = std::make_shared<ImportJobState>();
    job->running = true;
    job->destName = "Hollow Knight";
    job->sourcePath = app.importSourceBuffer;
    job->filesTotal = 1840;
    job->filesDone = 712;
    job->bytesTotal = 9ull * 1024 * 1024 * 1024;
    job->bytesDone = 3ull * 1024 * 1024 * 1024 + 400ull * 1024 * 1024;
    job->setCurrentFile("Hollow Knight_Data\\sharedassets12.assets");
    app.importJob = job;
    openDialog(app, AddGameTab::ImportFolder);
});
Register addAppImage("add_game_appimage", [](QuillonApp& app) {
    app.discoveredAppImagesLoaded = true;
    app.discoveredAppImages = {{"PCSX2", "/home/deck/Applications/pcsx2-v2.2.0-linux-appimage-x64-Qt.AppImage",
                                "~/Applications"},
                               {"RPCS3", "/home/deck/Downloads/rpcs3-v0.0.34-linux64.AppImage", "~/Downloads"},
                               {"Ryujinx", "/home/deck/.share/Ryujinx.AppImage", "~/.share"}};
    app.appImagePathBuffer = "~/.share/Ryujinx.AppImage";
    app.appImageTitleBuffer = "Ryujinx";
    openDialog(app, AddGameTab::AppImage);
});
Register addGuide("add_game_guide", [](QuillonApp& app) { openDialog(app, AddGameTab::DropInGuide); });

}  // namespace
}  // namespace ql::screens
