// Every screen of the launcher drawn over a library of hostile and awkward
// entries (format directives, "##" in names, a shared id, long and empty
// titles, non-Latin text, every kind of source): no ImGui check fires, no
// frame repeats an id, and outside text shows as written.
#include <gtest/gtest.h>

#include "views_fixture.h"

namespace ql::test {
namespace {

// Each entry carries its own hazard. A "%" piece does harm only where a text is passed as a printf
// format, "##" hides the rest of an ImGui label, and "###" makes the id from that part alone. The
// test selects most of these entries by id, so an id changed here must change in its list too.
std::vector<GameEntry> awkwardLibrary() {
    std::vector<GameEntry> games;
    GameEntry a = game("fmt", "100%s %n %d%%");
    a.genre = "%s%s%s";
    a.developer = "Dev ##hidden";
    // The 600 letters hold no space, so wrapping finds no word break in them.
    a.description = "%n%n%n%s and a very long line " + std::string(600, 'w');
    a.notes = "notes with %s";
    a.collections = {"Co%sop"};
    games.push_back(a);
    GameEntry b = game("hash", "a##b");
    b.favorite = true;
    b.lastPlayedEpoch = 1766000000;
    games.push_back(b);
    // Two entries under one id: widgets whose ImGui id came from the entry id alone would collide
    // when both are drawn.
    GameEntry c = game("dup", "First of a shared id");
    games.push_back(c);
    GameEntry d = game("dup", "Second of a shared id");
    games.push_back(d);
    GameEntry e = game("long", std::string(300, 'L') + " \xE2\x80\x94 End");
    games.push_back(e);
    GameEntry f = game("empty", "");
    games.push_back(f);
    GameEntry g = game("jp", "\xE5\xA4\xA9\xE7\xA9\xBA\xE3\x81\xAE\xE5\x9F\x8E \xC3\x89dition");
    games.push_back(g);
    GameEntry steam = game("steam_620", "Steam ###weird");
    steam.isSteamGame = true;
    steam.sourceStore = "steam";
    steam.steamAppId = 620;
    steam.protonDbTier = "platinum";
    games.push_back(steam);
    GameEntry rom = game("rom_x", "ROM %s");
    rom.sourceStore = "rom";
    rom.emulatorId = "ps1";
    rom.platformTag = "PS1";
    rom.romPath = "C:\\ROMs\\ps1\\x%s.chd";
    games.push_back(rom);
    GameEntry app = game("app_y", "App ##y");
    app.isAppImage = true;
    app.sourceStore = "appimage";
    app.hostInstallDir = "Z:\\home\\u\\App %s.AppImage";
    games.push_back(app);
    GameEntry epic = game("epic_z", "Epic %n");
    epic.sourceStore = "epic";
    epic.platformTag = "Epic %s";
    epic.launchUri = "com.epicgames.launcher://apps/z?action=launch";
    games.push_back(epic);
    GameEntry hidden = game("hid", "Hidden %s");
    hidden.hidden = true;
    games.push_back(hidden);
    return games;
}

// Both checks are non-fatal, so one bad screen is reported under `where` and the sweep goes on.
void expectCleanFrame(ViewsFixture& v, const std::string& where) {
    v.ui().frames(3);
    EXPECT_TRUE(duplicateIds(v.ui()).empty()) << where << ": " << (duplicateIds(v.ui()).empty() ? "" : duplicateIds(v.ui())[0]);
}

// One fixture serves every sweep, so filter, view, selection and open page carry over from one to
// the next; the resets in between are needed.
TEST(EveryScreen, AwkwardLibraryDrawsEverywhere) {
    LauncherConfig cfg = quietConfig();
    // The second collection's name is nothing but ImGui's id marker, which leaves a label made
    // from it without visible text.
    cfg.collections = {"Co%sop", "##"};
    ViewsFixture v(cfg, awkwardLibrary());
    QuillonApp& app = v.app();

    for (int filter = 0; filter <= 9; ++filter) {
        app.libraryFilter = filter;
        // Filter 9 is the one paired with a collection name; the others run with none active.
        app.activeCollection = filter == 9 ? "Co%sop" : "";
        for (int layout : {0, 1}) {
            app.config.layoutMode = layout;
            expectCleanFrame(v, "filter " + std::to_string(filter) + " layout " + std::to_string(layout));
        }
    }
    // The sweep ended on the "Co%sop" collection, which "a##b" is not in, so its title could not
    // be found without going back to All.
    app.libraryFilter = int32_t(LibraryFilter::All);
    app.config.layoutMode = 1;
    v.ui().frames(2);
    EXPECT_TRUE(v.ui().hasText("100%s %n %d%%")) << "a title is shown as written";
    EXPECT_TRUE(v.ui().hasText("a##b"));

    for (int view = 1; view <= 4; ++view) {
        app.currentView = view;
        expectCleanFrame(v, "view " + std::to_string(view));
    }
    app.currentView = int32_t(MainView::Library);

    // "dup" stands once for both its entries, and the hidden entry is not selected. Ten ids with
    // five inspector tabs and six detail tabs make 110 screens.
    for (const char* id : {"fmt", "hash", "dup", "long", "empty", "jp", "steam_620", "rom_x", "app_y", "epic_z"}) {
        app.selectGame(id);
        // The previous id's pass left the detail page open.
        app.detailPageOpen = false;
        for (int tab = 0; tab <= 4; ++tab) {
            app.inspectorTab = tab;
            expectCleanFrame(v, std::string("inspector ") + id + " tab " + std::to_string(tab));
        }
        app.detailPageOpen = true;
        for (int tab = 0; tab <= 5; ++tab) {
            app.detailTab = tab;
            expectCleanFrame(v, std::string("detail ") + id + " tab " + std::to_string(tab));
        }
    }
    // The detail page is still open from the last pass, so the description is looked for there.
    app.selectGame("fmt");
    app.detailTab = int32_t(DetailTab::Overview);
    v.ui().frames(2);
    EXPECT_TRUE(v.ui().hasText("%n%n%n%s and a very long line"));
    app.detailPageOpen = false;

    for (int tab = 0; tab <= 3; ++tab) {
        // Raised again for each tab, before the frames that draw it.
        app.addGameModalRequested = true;
        app.addGameTab = tab;
        expectCleanFrame(v, "add game tab " + std::to_string(tab));
    }
}

}  // namespace
}  // namespace ql::test
