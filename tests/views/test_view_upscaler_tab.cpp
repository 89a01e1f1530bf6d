// The FSR / DLSS tab: Apply and Restore on a real game folder, the import
// flow's partial failure, refused ".." pack paths, and what shows per mode.
#include <gtest/gtest.h>

#include "detail_test_support.h"
#include "platform/fs_nofollow.h"
#include "views/upscaler_tab.h"

namespace ql::test {
namespace {

// Runs the tab headlessly for one library entry. The fixture sits on the heap and owns the app,
// the UI and the temporary folder, so the files a test writes live as long as this object. Tests
// click in ui(), then compare three things: entry() in memory, saved() as stored, and the files
// under path().
struct UpscalerTab {
    std::unique_ptr<AppFixture> f;
    std::string id;

    // The order matters: prepare writes the game and pack files before the forced cache refresh,
    // so the first frame already lists them. Without prepare the entry has no files on disk.
    explicit UpscalerTab(const GameEntry& entry, const std::function<void(const std::string&)>& prepare = {})
        : f(std::make_unique<AppFixture>(libraryJsonWith({entry}))), id(entry.id) {
        if (prepare) prepare(f->root());
        app().selectGame(id);
        app().refreshUpscalerCache(true);
        QuillonApp* a = f->app.get();
        // The draw callback captures the app pointer and a copy of the id, and looks the entry up
        // on each frame, so it never holds a reference into the library that a change to the list
        // could leave dangling.
        const std::string gameId = id;
        drawInWindow(*f, [a, gameId] {
            if (GameEntry* e = a->findGameById(gameId)) a->renderInspectorUpscaling(*e);
        }, 640);
    }
    QuillonApp& app() { return *f->app; }
    HeadlessUi& ui() { return *f->ui; }
    GameEntry& entry() { return *app().findGameById(id); }
    // Returns a copy, because the pointer found refers into the local holder. An entry missing
    // from the save comes back as a default GameEntry, so a check on its values fails instead of
    // crashing.
    GameEntry saved() {
        std::vector<GameEntry> holder;
        const GameEntry* e = savedEntry(*f, id, holder);
        return e ? *e : GameEntry();
    }
    std::string path(const std::string& rel) const { return f->dir.sub(rel); }
};

// Games/Alpha with the game's own DLSS DLL, and a stored pack with a new one.
void gameAndPack(const std::string& root) {
    // The two DLLs have different contents, so reading the file in the game folder tells which one
    // is installed.
    writeFile(root + "\\Games\\Alpha\\game.exe", "MZ");
    writeFile(root + "\\Games\\Alpha\\nvngx_dlss.dll", "original");
    writeFile(root + "\\Upscalers\\DLSS\\newpack\\nvngx_dlss.dll", "replacement");
}

TEST(UpscalerTab, ApplyAndRestoreUseTheEntrysFolderAndPack) {
    GameEntry e = plainEntry("g1", "Alpha");
    e.customUpscalerPack = "DLSS/newpack";
    UpscalerTab tab(e, gameAndPack);
    EXPECT_EQ(tab.app().upscalerInstallDir, tab.path("Games\\Alpha"));
    EXPECT_TRUE(tab.ui().hasText("nvngx_dlss.dll"));
    EXPECT_TRUE(tab.ui().hasText("Detected Upscaler Files in Game (1)"));

    ASSERT_TRUE(tab.ui().click("Apply Selected Pack"));
    EXPECT_EQ(readFile(tab.path("Games\\Alpha\\nvngx_dlss.dll")), "replacement");
    // The replaced DLL is kept beside the new one under an added suffix. Restore brings these
    // bytes back and leaves no backup behind, as checked below.
    EXPECT_EQ(readFile(tab.path("Games\\Alpha\\nvngx_dlss.dll.lumaro_orig")), "original");
    EXPECT_EQ(tab.entry().upscalerMode, "custom");
    EXPECT_TRUE(tab.entry().upscalerEnabled);
    EXPECT_EQ(tab.saved().upscalerMode, "custom");
    EXPECT_TRUE(tab.saved().upscalerEnabled);
    EXPECT_TRUE(tab.app().upscalerHasBackupOrCustom);
    EXPECT_TRUE(sameColour(newestToastColour(tab.app()), tab.app().currentTheme().accentLight));
    // One more frame draws the list from the state the click left.
    tab.ui().frame();
    EXPECT_TRUE(tab.ui().hasText("[Swapped / Backed Up]"));

    ASSERT_TRUE(tab.ui().click("Restore Original DLLs"));
    EXPECT_EQ(readFile(tab.path("Games\\Alpha\\nvngx_dlss.dll")), "original");
    EXPECT_EQ(fsEntryKindNoFollow(tab.path("Games\\Alpha\\nvngx_dlss.dll.lumaro_orig")), FsEntryKind::None);
    EXPECT_FALSE(tab.app().upscalerHasBackupOrCustom);
}

// The folder name holds what would go wrong if it were used as a format or a label: "%s" and "%n"
// are printf conversions, and ImGui hides what follows "##". The path is expected relative to the
// game folder, with a forward slash.
TEST(UpscalerTab, FileNamesInTheListAreShownAsText) {
    UpscalerTab tab(plainEntry("g1", "Alpha"), [](const std::string& root) {
        writeFile(root + "\\Games\\Alpha\\game.exe", "MZ");
        writeFile(root + "\\Games\\Alpha\\100%s %n##x\\nvngx_dlss.dll", "dll");
    });
    EXPECT_TRUE(tab.ui().hasText("100%s %n##x/nvngx_dlss.dll")) << tab.ui().text();
}

TEST(UpscalerTab, PackPathsWithDotDotAreRefused) {
    GameEntry e = plainEntry("g1", "Alpha");
    // From Upscalers this goes into DLSS, up twice to the root, then into Evil. That folder really
    // holds a DLL, so the install can't fail merely because the pack is missing.
    e.customUpscalerPack = "DLSS/../../Evil";
    UpscalerTab tab(e, [](const std::string& root) {
        gameAndPack(root);
        writeFile(root + "\\Evil\\nvngx_dlss.dll", "evil");
    });
    // Pending saves must land before the snapshot, and again after the click, or a late write
    // could blur the comparison.
    tab.app().waitForSaves();
    const std::string before = readFile(tab.f->dir.sub("lumaro.json"));
    ASSERT_TRUE(tab.ui().click("Apply Selected Pack"));
    EXPECT_EQ(readFile(tab.path("Games\\Alpha\\nvngx_dlss.dll")), "original");
    // rfind with position 0 tests for a prefix, so the reason after it is left open.
    EXPECT_EQ(newestToast(tab.app()).rfind("Install failed: ", 0), 0u);
    EXPECT_TRUE(sameColour(newestToastColour(tab.app()), toast::kRed));
    EXPECT_EQ(tab.entry().upscalerMode, "auto");
    tab.app().waitForSaves();
    EXPECT_EQ(readFile(tab.f->dir.sub("lumaro.json")), before);  // nothing saved
}

TEST(UpscalerTab, ImportKeepsThePackWhenTheInstallFails) {
    // The entry's game folder does not exist, so the install after the import fails.
    GameEntry e = plainEntry("g1", "Gone");
    UpscalerTab tab(e);
    TempDir picked;
    writeFile(picked.sub("nvngx_dlss.dll"), "dll");
    importAndInstallUpscalerPack(tab.app(), tab.entry(), picked.sub("nvngx_dlss.dll"));
    // The import picks the pack's id, so the test reads it back from the entry and expects the
    // same id in the toast, the save and the pack list.
    const std::string pack = tab.entry().customUpscalerPack;
    ASSERT_FALSE(pack.empty());
    EXPECT_EQ(newestToast(tab.app()).rfind("Saved to Upscalers/" + pack + " \u2014 install note: ", 0), 0u)
        << newestToast(tab.app());
    EXPECT_TRUE(sameColour(newestToastColour(tab.app()), toast::kAmber));
    EXPECT_EQ(tab.entry().upscalerMode, "custom");
    EXPECT_TRUE(tab.entry().upscalerEnabled);
    EXPECT_EQ(tab.saved().customUpscalerPack, pack);
    EXPECT_TRUE(tab.saved().upscalerEnabled);
    bool listed = false;
    for (const auto& p : tab.app().customUpscalerPacks) listed = listed || p.id == pack;
    EXPECT_TRUE(listed);

    // An empty pick (cancelled dialog) changes nothing and says nothing.
    const size_t logged = tab.app().messageLog.size();
    importAndInstallUpscalerPack(tab.app(), tab.entry(), "");
    EXPECT_EQ(tab.app().messageLog.size(), logged);
}

TEST(UpscalerTab, WhatShowsPerModeAndGpu) {
    GameEntry e = plainEntry("g1", "Alpha");
    // An unknown mode shows the Auto text but no sharpness slider; the slider appears once the
    // mode is exactly "auto" with "fsr" recommended.
    e.upscalerMode = "weird";
    UpscalerTab tab(e);
    tab.app().gpu.recommendedMode = "fsr";
    tab.app().gpu.recommendedLabel = "AMD FSR 3.1";
    tab.app().gpu.supportsDlss = false;
    tab.ui().frame();
    EXPECT_TRUE(tab.ui().hasText("Auto \u2014 Latest for GPU (AMD FSR 3.1)"));
    EXPECT_EQ(tab.ui().find("##FsrSharpSlider"), nullptr);
    EXPECT_TRUE(tab.ui().hasText("No custom packs imported yet..."));
    EXPECT_TRUE(tab.ui().hasText("  [FSR Ready]"));

    tab.entry().upscalerMode = "auto";
    tab.ui().frame();
    EXPECT_NE(tab.ui().find("##FsrSharpSlider"), nullptr);

    tab.entry().upscalerMode = "dlss";
    tab.ui().frame();
    EXPECT_TRUE(tab.ui().hasText("Note: No NVIDIA RTX GPU detected on this PC"));
    EXPECT_EQ(tab.ui().find("##FsrSharpSlider"), nullptr);

    // No game folder at all (an AppImage): the file buttons do nothing.
    GameEntry app = plainEntry("a1", "Tool");
    app.isAppImage = true;
    app.sourceStore = "appimage";
    // A pack is named, so an empty choice can't be the reason Apply stays silent.
    app.customUpscalerPack = "DLSS/newpack";
    UpscalerTab appTab(app);
    EXPECT_TRUE(appTab.app().upscalerInstallDir.empty());
    EXPECT_TRUE(appTab.ui().hasText("DLL swapping applies to Windows / Steam / Installed PC games"));
    const size_t logged = appTab.app().messageLog.size();
    ASSERT_TRUE(appTab.ui().click("Apply Selected Pack"));
    EXPECT_EQ(appTab.app().messageLog.size(), logged);
}

TEST(UpscalerTab, SwitchAndCombosSave) {
    GameEntry e = plainEntry("g1", "Alpha");
    e.isSteamGame = true;
    e.sourceStore = "steam";
    UpscalerTab tab(e, [](const std::string& root) {
        writeFile(root + "\\Upscalers\\DLSS\\newpack\\nvngx_dlss.dll", "replacement");
    });
    EXPECT_TRUE(tab.ui().hasText("Select saved FSR / DLSS pack..."));
    EXPECT_TRUE(tab.ui().hasText("Steam Proton Launch Options (Linux / Steam Deck)"));
    const UiItem* packs = itemIn(tab.ui(), kHostWindow, "##CustomUpscalerPackCombo");
    ASSERT_NE(packs, nullptr);
    tab.ui().clickAt(packs->center());
    tab.ui().frame();
    EXPECT_TRUE(tab.ui().hasText("[DLSS] newpack"));
    const auto rows = itemsLabelled(tab.ui(), "##pack");
    // The "None" row carries no "##pack" label, so the single stored pack gives exactly one match.
    ASSERT_EQ(rows.size(), 1u);
    tab.ui().clickAt(rows[0]->center());
    // Choosing a row is enough to set and save the pack and the "custom" mode; Apply isn't clicked
    // here.
    EXPECT_EQ(tab.entry().customUpscalerPack, "DLSS/newpack");
    EXPECT_EQ(tab.saved().upscalerMode, "custom");

    tab.ui().frames(2);
    // The combo is looked up again instead of reusing a pointer taken before the later frames.
    packs = itemIn(tab.ui(), kHostWindow, "##CustomUpscalerPackCombo");
    ASSERT_NE(packs, nullptr);
    tab.ui().clickAt(packs->center());
    tab.ui().frame();
    ASSERT_TRUE(tab.ui().click("None (Use Built-in / Driver Latest)"));
    EXPECT_TRUE(tab.saved().customUpscalerPack.empty());
    EXPECT_EQ(tab.saved().upscalerMode, "custom");  // the mode stays
}

}  // namespace
}  // namespace ql::test
