// The Proton / Linux tab and the Linux & Proton view.
#include <gtest/gtest.h>

#include "hub_test_support.h"
#include "platform/fs_nofollow.h"

namespace ql::test {
namespace {

// Runs the Proton hub view, the per-game Proton tab and the runtime dropdown without a real
// window, and checks what clicks change in the running app, on screen and in the saved library.
// Each test builds an AppFixture from library JSON, hands drawTall a callback that draws the part
// under test, and then clicks items by label. Saves finish in the background, so a test calls
// waitForSaves before it reads the file itself. The JSON built here lists one custom Proton folder
// and one visible game, plus a hidden second game on request, so counts start from known values.
std::string protonLibrary(bool withHidden) {
    GameEntry a = plainEntry("a1", "Alpha Quest");
    GameEntry b = plainEntry("b1", "Beta Hidden");
    b.hidden = true;
    LauncherConfig config;
    config.customProtonDirs = {"/p/GE-Proton9-20"};
    std::vector<GameEntry> games = {a};
    if (withHidden) games.push_back(b);
    return libraryJsonWith(games, config);
}

TEST(ViewProton, AddingACustomFolderAppendsSavesAndRescansOnce) {
    AppFixture f(protonLibrary(false));
    QuillonApp* a = f.app.get();
    drawTall(f, [a] { a->renderProtonHubView(); });
    // A save may still be running after the first draw. It has to finish before the baseline is
    // read, or the byte comparison below could fail on a write the click did not cause.
    a->waitForSaves();
    const std::string before = readFile(f.dir.sub("lumaro.json"));

    // Already listed: nothing changes, the text stays for the user to fix.
    a->editBuffers.customProtonDir = "/p/GE-Proton9-20";
    ASSERT_TRUE(f.ui->click("+ Add Proton"));
    EXPECT_EQ(a->config.customProtonDirs.size(), 1u);
    EXPECT_EQ(a->editBuffers.customProtonDir, "/p/GE-Proton9-20");
    a->waitForSaves();
    // A refused duplicate must leave the file's bytes alone, not just the length of the list.
    EXPECT_EQ(readFile(f.dir.sub("lumaro.json")), before);

    a->editBuffers.customProtonDir = "/p/Wine-Custom";
    ASSERT_TRUE(f.ui->click("+ Add Proton"));
    ASSERT_EQ(a->config.customProtonDirs.size(), 2u);
    EXPECT_EQ(a->config.customProtonDirs[1], "/p/Wine-Custom");
    EXPECT_TRUE(a->editBuffers.customProtonDir.empty());
    // rfind from position 0 can only match at index 0, so a result of 0 means the toast starts
    // with these words; what follows them is left open.
    EXPECT_EQ(newestToast(*a).rfind("Proton list updated", 0), 0u);
    LauncherConfig saved;
    std::vector<GameEntry> games;
    a->waitForSaves();
    ASSERT_TRUE(loadLibrary(f.root(), saved, games));
    EXPECT_EQ(saved.customProtonDirs, a->config.customProtonDirs);
    // One more frame, so that the text searched next is drawn from the list as it stands after the
    // click.
    f.ui->frame();
    EXPECT_TRUE(f.ui->hasText("Wine-Custom"));
    EXPECT_TRUE(f.ui->hasText("(Built-in)"));
}

TEST(ViewProton, PerGameTableSkipsHiddenEntriesAndSavesItsSwitches) {
    AppFixture f(protonLibrary(true));
    QuillonApp* a = f.app.get();
    drawTall(f, [a] { a->renderProtonHubView(); });
    EXPECT_TRUE(f.ui->hasText("Alpha Quest"));
    EXPECT_FALSE(f.ui->hasText("Beta Hidden"));
    // Two entries but one switch: the hidden game has no row. It also means the click by label
    // below can only hit the row of "a1".
    ASSERT_EQ(f.ui->findAll("GameMode").size(), 1u);
    ASSERT_TRUE(f.ui->click("GameMode"));
    std::vector<GameEntry> holder;
    ASSERT_NE(savedEntry(f, "a1", holder), nullptr);
    EXPECT_TRUE(savedEntry(f, "a1", holder)->useGameMode);

    // Set on the running app with no reload, so the next frame alone must bring the hidden row in.
    // Two MangoHud switches then mean one row for each of the two entries.
    a->showHiddenTemporarily = true;
    f.ui->frame();
    EXPECT_TRUE(f.ui->hasText("Beta Hidden"));
    EXPECT_EQ(f.ui->findAll("MangoHud").size(), 2u);
}

TEST(ViewProton, TabSwitchesSaveAndThePrefixFolderIsCreatedAndOpened) {
    AppFixture f(protonLibrary(false));
    QuillonApp* a = f.app.get();
    CaughtOpens opens;
    // The entry is looked up by id on every draw instead of being held by pointer, so the callback
    // stays valid if the games vector moves its elements.
    drawTall(f, [a] { a->renderInspectorProton(*a->findGameById("a1")); });
    EXPECT_TRUE(f.ui->hasText("Prefixes"));
    ASSERT_TRUE(f.ui->click("Enable Esync (PROTON_NO_ESYNC=0)"));
    std::vector<GameEntry> holder;
    // The click toggles the box, so a saved false means that the entry started with Esync on.
    EXPECT_FALSE(savedEntry(f, "a1", holder)->enableEsync);
    ASSERT_TRUE(f.ui->click("Enable MangoHud Overlay (MANGOHUD=1)"));
    EXPECT_TRUE(savedEntry(f, "a1", holder)->useMangoHud);

    ASSERT_TRUE(f.ui->click("Open Prefix Folder"));
    // Nothing earlier in the test makes this folder, so the click has to create it before opening
    // it.
    EXPECT_TRUE(isDirectoryFollow(f.dir.sub("Prefixes/a1")));
    ASSERT_EQ(opens.targets.size(), 1u);
    EXPECT_NE(opens.targets[0].find("a1"), std::string::npos);
}

// Takes a plain id, an absolute path and a climbing relative path through the same tab. For each
// one the folder shown, created and opened must be the same path below the portable root, and the
// save search must end up inside it.
TEST(ViewProton, OpenPrefixFolderUsesTheSaveSearchsIdAndNeverLeavesThePortableFolder) {
    // Ids as a hand-edited lumaro.json may hold them, aimed at a folder of
    // this test's own outside the portable folder.
    TempDir outside;
    // The climbing id starts in Prefixes, so "../../" leads to the parent of the portable folder.
    // From there the last name alone reaches the outside folder, given that both temporary folders
    // share that parent.
    const std::string leaf = lastPathName(outside.str());
    struct Case {
        std::string id;
        // For the climbing id the expected slug is made from the leaf and "/up" only, so the
        // leading "../../" must add nothing to the folder name.
        std::string folder;  // below the portable folder
        std::string rawTarget;  // where the raw id points
    } cases[] = {
        {"a1", "Prefixes/a1", ""},
        {outside.str() + "\\abs", "Prefixes/" + makeSlug(outside.str() + "\\abs"), outside.sub("abs")},
        {"../../" + leaf + "/up", "Prefixes/" + makeSlug(leaf + "/up"), outside.sub("up")},
    };
    for (const Case& c : cases) {
        GameEntry e = plainEntry(c.id, "Prefix Game");
        AppFixture f(libraryJsonWith({e}));
        QuillonApp* a = f.app.get();
        ASSERT_NE(a->findGameById(c.id), nullptr) << c.id;
        // A new capture for each id, so exactly one target is expected every time round.
        CaughtOpens opens;
        drawTall(f, [a, id = c.id] { a->renderInspectorProton(*a->findGameById(id)); });
        const std::string want = f.dir.sub(c.folder);
        EXPECT_TRUE(f.ui->hasText(want)) << c.id;
        ASSERT_TRUE(f.ui->click("Open Prefix Folder"));
        EXPECT_TRUE(isDirectoryFollow(want)) << c.id;
        ASSERT_EQ(opens.targets.size(), 1u) << c.id;
        EXPECT_EQ(opens.targets[0], want);
        // Nothing may appear at the place the raw id names. The plain id names no such place, and
        // its empty rawTarget skips the check.
        if (!c.rawTarget.empty()) EXPECT_FALSE(isDirectoryFollow(c.rawTarget)) << c.id;
        // The save search looks in the same prefix.
        makeDirs(want + "/pfx/drive_c/users/steamuser/Documents/Prefix Game");
        writeFile(want + "/pfx/drive_c/users/steamuser/Documents/Prefix Game/slot1.sav", "s");
        const ResolvedSaveDir saves = resolveGameSaveDir(*a->findGameById(c.id), f.root(), a->config, SaveSearchFolders{});
        EXPECT_TRUE(saves.exists) << c.id;
        // It is not enough that some save folder was found: its path must begin with this entry's
        // prefix folder.
        EXPECT_EQ(saves.path.rfind(want, 0), 0u) << c.id << " " << saves.path;
    }
}

// Two runtimes to choose from; the picker drawn alone, bound to an entry's runtime.
std::vector<ProtonEntry> twoRuntimes() {
    ProtonEntry ge;
    ge.id = "proton:GE-9";
    ge.displayName = "GE-9";
    ge.kind = "proton";
    ge.source = "Custom";
    ProtonEntry native;
    native.id = "native";
    native.displayName = "Native";
    native.kind = "native";
    native.source = "Native";
    // The picker test addresses rows by index in this order: GE-9 is row 0 and Native is row 1.
    return {ge, native};
}

TEST(ViewProton, ARuntimePickerRowChoosesOverItsWholeWidthAndSaves) {
    struct Case {
        const char* what;
        bool allowGlobalDefault;
        std::string start;
        const char* rowId;
        int row;  // among the rows with that id
        // The runtime id expected both in memory and after a reload. Empty means that the entry
        // follows the global default.
        std::string want;
    } cases[] = {
        {"another runtime", true, "proton:GE-9", "##proton", 1, "native"},
        {"Use Global Default", true, "proton:GE-9", "##protonDefault", 0, ""},
        {"the selected one again", true, "native", "##proton", 1, "native"},
        {"the global runtime's picker, without the default row", false, "native", "##proton", 0, "proton:GE-9"},
    };
    for (const Case& c : cases) {
        GameEntry e = plainEntry("a1", "Alpha Quest");
        e.protonId = c.start;
        AppFixture f(libraryJsonWith({e}));
        QuillonApp* a = f.app.get();
        // Replaces the list the app built, so the rows do not depend on the runtimes installed on
        // this machine.
        a->protons = twoRuntimes();
        a->config.defaultProtonId = c.start;
        const bool allow = c.allowGlobalDefault;
        // An entry's picker offers the global default; the global one does not.
        drawTall(f, [a, allow] {
            ImGui::SetNextItemWidth(420.0f);
            GameEntry* entry = a->findGameById("a1");
            if (allow) a->renderProtonDropdown("##Picker", entry->protonId, entry);
            else a->renderProtonDropdown("##Picker", a->config.defaultProtonId, nullptr);
        });
        const UiItem* combo = itemIn(*f.ui, "##HubUnderTest", "##Picker");
        ASSERT_NE(combo, nullptr) << c.what;
        f.ui->clickAt(combo->center());
        f.ui->frame();
        // The next line takes back() of this stack, which is undefined when the stack is empty, so
        // the test stops here if no popup opened.
        ASSERT_FALSE(GImGui->OpenPopupStack.empty()) << c.what;
        const ImGuiWindow* popup = GImGui->OpenPopupStack.back().Window;
        EXPECT_EQ(itemsLabelled(*f.ui, "##protonDefault").size(), allow ? 1u : 0u) << c.what;
        const auto rows = itemsLabelled(*f.ui, c.rowId);
        ASSERT_GT(rows.size(), size_t(c.row)) << c.what;
        // Beside the row's text, near the list's right edge.
        const float x = popup->InnerRect.Max.x - ImGui::GetStyle().WindowPadding.x - 2.0f;
        // Proves that the click point lies past the words. Were the list no wider than its text,
        // the click would land on the label and say nothing about the rest of the row.
        ASSERT_GT(x, rows[size_t(c.row)]->min.x + ImGui::CalcTextSize("Native  [Native]").x) << c.what;
        f.ui->clickAt(ImVec2(x, rows[size_t(c.row)]->center().y));
        f.ui->frame();
        // Picking a row closes the list, also when it is the row already chosen.
        EXPECT_TRUE(GImGui->OpenPopupStack.empty()) << c.what;
        EXPECT_EQ(allow ? a->findGameById("a1")->protonId : a->config.defaultProtonId, c.want) << c.what;
        a->waitForSaves();
        LauncherConfig saved;
        std::vector<GameEntry> games;
        ASSERT_TRUE(loadLibrary(f.root(), saved, games));
        ASSERT_EQ(games.size(), 1u);
        // For "Use Global Default" the entry goes from "proton:GE-9" to an empty id. In the last
        // case the entry is not looked at; the config's default goes from "native" to
        // "proton:GE-9".
        EXPECT_EQ(allow ? games[0].protonId : saved.defaultProtonId, c.want) << c.what;
    }
}

}  // namespace
}  // namespace ql::test
