// The library screens: grid, list, a hovered card with its menu, the
// installed-folders bar, the empty state, the top bar popups, a running
// game's banner, and the four theme presets.
#include <windows.h>

#include <SDL.h>

#include <cfloat>
#include <initializer_list>
#include <vector>

#include "app/app.h"
#include "imgui.h"
#include "screen_states.h"
#include "platform/host.h"
#include "views/library_rules.h"

namespace ql::screens {
namespace {

constexpr int kFrames = 8;

void libraryAll(QuillonApp& app, int theme) {
    app.config.themePreset = theme;
    app.applyTheme();
    app.libraryFilter = int32_t(LibraryFilter::All);
    app.config.collections = {"Co-Op Nights", "Backlog", "Currently Playing"};
    for (size_t i = 0; i < app.games.size(); ++i) {
        if (i % 3 == 0) app.games[i].collections.push_back("Backlog");
        if (i % 4 == 1) app.games[i].collections.push_back("Co-Op Nights");
    }
}

Register grid("library_grid", [](QuillonApp& app) { libraryAll(app, 0); });

// A card without art whose long title and genre meet its ProtonDB badge.
void longPlaceholderTitle(QuillonApp& app) {
    libraryAll(app, 0);
    app.config.showHeroSpotlight = false;
    app.config.cardScale = 0.8f;
    if (GameEntry* e = app.findGameById("mech_assault_zero")) {
        e->title = "Mech Assault Zero: The Complete Iron Legion Anniversary Collection";
        e->genre = "Shooter, Simulation";
        e->protonDbTier = "platinum";
    }
}
Register gridLongTitle("library_grid_long_title", longPlaceholderTitle);
// Every title long, the pointer over a card: its title on one line.
Register gridLongTitleHover(
    "library_grid_long_title_hover",
    [](QuillonApp& app) {
        longPlaceholderTitle(app);
        for (GameEntry& e : app.games) e.title += ": Definitive Anniversary Edition";
    },
    kFrames, [](QuillonApp&, int frame) { hoverItem(frame, 3, "##card", 1); });

// Only the fixture entries with these ids, in this order.
void keepOnly(QuillonApp& app, std::initializer_list<const char*> ids) {
    std::vector<GameEntry> kept;
    for (const char* id : ids)
        for (const GameEntry& e : app.games)
            if (e.id == id) kept.push_back(e);
    app.games = kept;
    if (!app.games.empty()) app.selectGame(app.games[0].id);
}

// One card of each badge: running, missing, Steam updating / update pending
// / installed, AppImage, Flatpak, ROM, the other launchers, and none.
Register cardBadges("library_card_badges", [](QuillonApp& app) {
    libraryAll(app, 0);
    keepOnly(app, {"ember_frontier", "lost_archive", "steam_730", "steam_1172470", "steam_620", "app_pixel_studio",
                   "flatpak_org_supertux", "rom_skyward_quest", "epic_frostpeak", "gog_witcher_tales", "tri_launcher"});
    app.runningProcess.running = true;
    app.runningProcess.gameId = "ember_frontier";
    app.runningProcess.title = "Ember Frontier";
    app.runningProcess.startedEpoch = nowEpochSeconds() - 600;
    app.runningProcess.processHandle = OpenProcess(SYNCHRONIZE, FALSE, GetCurrentProcessId());
});

// Titles in Japanese, Chinese, Korean, Cyrillic, Greek, Thai and Arabic, and
// one long enough to wrap.
Register scriptTitles("library_titles_in_scripts", [](QuillonApp& app) {
    libraryAll(app, 0);
    keepOnly(app, {"sora_no_shiro", "xianjian", "geomeun_bada", "metro_iskhod", "odysseia", "tamnan", "asatir",
                   "dawn_of_war_2_cr"});
    app.config.layoutMode = 1;  // the list shows every title as text
});

Register hiddenGames("library_hidden", [](QuillonApp& app) {
    libraryAll(app, 0);
    app.libraryFilter = int32_t(LibraryFilter::Hidden);
});

Register list1920("library_list_1920", [](QuillonApp& app) {
    SDL_SetWindowSize(app.window, 1920, 1080);
    libraryAll(app, 0);
    app.config.layoutMode = 1;
    app.config.showInspector = true;
});

Register listTheme1("library_list_theme1", [](QuillonApp& app) {
    libraryAll(app, 1);
    app.config.layoutMode = 1;
});

Register hoverMenu(
    "library_card_hover_menu", [](QuillonApp& app) { libraryAll(app, 0); }, kFrames,
    [](QuillonApp&, int frame) {
        // Second card of the grid, then its right-click menu.
        clickItem(frame, 4, 1, "##card", 1);
    });

Register cardHover(
    "library_card_hover", [](QuillonApp& app) { libraryAll(app, 0); }, kFrames,
    [](QuillonApp&, int frame) { hoverItem(frame, 3, "##card", 1); });

Register installedBar("library_installed_bar_theme2", [](QuillonApp& app) {
    app.config.themePreset = 2;
    app.applyTheme();
    app.libraryFilter = int32_t(LibraryFilter::Installed);
    app.config.customGamesDirs = {"D:\\Games", "E:\\SteamLibrary\\common\\Very Long Folder Name Of Games"};
});

Register empty("library_empty", [](QuillonApp& app) {
    app.games.clear();
    app.selectedGameId.clear();
    app.libraryFilter = int32_t(LibraryFilter::Installed);
});

Register noMatch("library_no_match_theme3", [](QuillonApp& app) {
    libraryAll(app, 3);
    app.searchBuffer = "no such game";
});

Register viewPopup(
    "popup_view", [](QuillonApp& app) { libraryAll(app, 0); }, kFrames,
    [](QuillonApp&, int frame) { clickItem(frame, 3, 0, "##ViewDrop"); });

Register metadataPopup(
    "popup_metadata",
    [](QuillonApp& app) {
        libraryAll(app, 0);
        app.config.steamGridDbApiKey = "not-shown-anywhere";
    },
    kFrames, [](QuillonApp&, int frame) { clickItem(frame, 3, 0, "##MetaDrop"); });

Register messagesPopup(
    "popup_messages",
    [](QuillonApp& app) {
        libraryAll(app, 0);
        app.pushToast("Detected 12 new games, ROMs & apps", app.currentTheme().accentLight, 4.0);
        app.pushToast("Moved to Hidden Games: Neon Drift 2049", toast::kAmber, 3.0);
        app.pushToast("Launch failed: the executable could not be found in the game folder (check the path)",
                      toast::kRed, 4.0);
        app.pushToast("Updated cover art for Ember Frontier", toast::kGreen, 4.2);
    },
    kFrames, [](QuillonApp&, int frame) { clickItem(frame, 3, 0, "##TopMessagesBtn"); });

Register messagesEmpty(
    "popup_messages_empty",
    [](QuillonApp& app) {
        libraryAll(app, 0);
        app.messageLog.clear();
    },
    kFrames, [](QuillonApp&, int frame) { clickItem(frame, 3, 0, "##TopMessagesBtn"); });

Register sidebarCollections(
    "sidebar_collections", [](QuillonApp& app) { libraryAll(app, 0); }, kFrames,
    [](QuillonApp&, int frame) {
        // The sidebar's list scrolled so COLLECTIONS heads it.
        if (frame == 2) scrollItemToTop("+ New##NewCol", ImGui::GetStyle().ItemSpacing.y);
    });

Register runningBanner("library_running_game", [](QuillonApp& app) {
    libraryAll(app, 0);
    if (app.games.empty()) return;
    // The program's own process stands in for the game: it runs all along.
    app.runningProcess.running = true;
    app.runningProcess.gameId = app.games[0].id;
    app.runningProcess.title = app.games[0].title;
    app.runningProcess.startedEpoch = nowEpochSeconds() - 3725;
    app.runningProcess.processHandle = OpenProcess(SYNCHRONIZE, FALSE, GetCurrentProcessId());
    app.selectGame(app.games[0].id);
});

}  // namespace
}  // namespace ql::screens
