// Controller file browser: path rules, roots, listing, delivery of a pick and
// the window in the headless driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "app/pad_browser.h"
#include "imgui_internal.h"
#include "platform/fs_nofollow.h"
#include "support/temp_dir.h"
#include "ui/app_fixture.h"

namespace ql::test {
namespace {

using Target = QuillonApp::PadBrowserTarget;

TEST(PadBrowserRules, ParentFolders) {
    // A trailing separator is not a component of its own, so "C:\\Games\\" has the same parent as
    // "C:\\Games". The kind of slash is kept as it came, and a path without any separator has no
    // parent, which is told by an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\", "C:\\"},  // a drive root is its own parent: no parent row
        {"C:\\Games", "C:\\"},
        {"C:\\Games\\", "C:\\"},
        {"C:\\Games\\Doom", "C:\\Games"},
        {"Z:/home/bob/", "Z:/home"},
        {"/", "/"},
        {"/home", "/"},
        {"relative", ""},
        {"", ""},
    };
    for (const auto& [dir, parent] : cases) EXPECT_EQ(padBrowserParentDir(dir), parent) << dir;
}

TEST(PadBrowserRules, ExtensionFilter) {
    struct Case {
        const char* filter;
        const char* name;
        bool accepted;
    };
    // The filter is split at commas: ".zip, 7z" gives ".zip" and " 7z", the latter becoming ".7z".
    // The name counts with its last extension alone, so "Game.zip.part" is compared as ".part" and
    // refused. A filter that is empty altogether accepts everything, unlike one with an empty
    // part.
    const Case cases[] = {
        {".zip, 7z", "Game.7Z", true},  // parts trimmed, given a dot, compared lower-cased
        {".zip, 7z", "Game.zip", true},
        {".zip, 7z", "Game.rar", false},
        {".zip, 7z", "Game", false},
        {".zip, 7z", "Game.zip.part", false},
        {"", "anything.bin", true},
        {"", "noext", true},
        {".exe,", "noext", true},  // an empty part matches files without an extension
        {".exe,", "setup.EXE", true},
        {".exe,", "setup.msi", false},
        {" .AppImage ", "tool.appimage", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(padBrowserFilterAccepts(c.filter, c.name), c.accepted) << c.filter << " / " << c.name;
    }
}

TEST(PadBrowserRules, RootHighlightMatchesWholeComponents) {
    struct Case {
        const char* root;
        const char* dir;
        bool lit;
    };
    // Both paths are brought to lower case and forward slashes first. A plain prefix test would
    // then light "bob" for "bobby", so the match has to end at a separator or at the end of the
    // path. The empty root is a prefix of everything and has to be refused separately.
    const Case cases[] = {
        {"C:\\Users\\bob", "C:/Users/bob", true},
        {"C:\\Users\\bob", "c:\\users\\BOB\\Desktop", true},
        {"C:\\Users\\bob", "C:/Users/bobby", false},
        {"C:\\Users\\bob\\", "C:\\Users\\bob", true},
        {"C:\\", "C:\\Users\\bob", true},  // a drive root and Home can both be lit
        {"C:\\", "D:\\", false},
        {"Z:\\", "Z:\\", true},
        {"", "C:\\", false},
    };
    for (const Case& c : cases) EXPECT_EQ(padBrowserRootContains(c.root, c.dir), c.lit) << c.root << " / " << c.dir;
    EXPECT_EQ(padBrowserComparisonForm("C:\\Users\\Bob"), "c:/users/bob");
}

class PadBrowserTest : public ::testing::Test {
protected:
    // The names are chosen to tell the sort orders apart: "beta" stands between "Alpha" and
    // "Empty" when case is ignored, but after both in byte order. "other.rar" is there for the
    // filter and the two dot names for the hidden switch.
    void SetUp() override {
        makeDirs(dir.sub("Alpha"));
        makeDirs(dir.sub("beta"));
        makeDirs(dir.sub(".config"));
        makeDirs(dir.sub("Empty"));
        writeFile(dir.sub("Game.7Z"), "x");
        writeFile(dir.sub("game.zip"), "x");
        writeFile(dir.sub("other.rar"), "x");
        writeFile(dir.sub(".hidden.zip"), "x");
    }
    QuillonApp& app() { return *f.app; }
    // Returns the names in list order, so that one comparison covers sorting, filtering and the
    // parent row.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : f.app->padBrowserEntries) out.push_back(e.name);
        return out;
    }

    AppFixture f;
    TempDir dir;
};

TEST_F(PadBrowserTest, ListingSortsFiltersAndHides) {
    QuillonApp& a = app();
    // The arguments after the title are the folder mode, the extension filter, the start folder
    // and whether closing leads back to the add-game dialog.
    a.openPadBrowser(Target::ImportArchive, "Pick an archive", false, ".zip, 7z", dir.str(), false);
    a.padBrowserWork.finish();  // the listing runs on a worker
    EXPECT_TRUE(a.padBrowserOpen);
    EXPECT_TRUE(a.padBrowserOpenRequest);
    EXPECT_EQ(a.padBrowserDir, dir.str());
    // Folders come before files and are not subject to the filter. Among the files "Game.7Z"
    // precedes "game.zip" because the case of the G is ignored and "7" sorts before "z".
    EXPECT_EQ(names(), (std::vector<std::string>{"..  (Parent Folder)", "Alpha", "beta", "Empty", "Game.7Z", "game.zip"}));
    ASSERT_FALSE(a.padBrowserEntries.empty());
    EXPECT_TRUE(a.padBrowserEntries[0].isParent);
    EXPECT_TRUE(a.padBrowserEntries[0].isDir);
    // The two paths may differ in slashes or case and still name the same folder, so they are
    // compared in the normalized form.
    EXPECT_EQ(padBrowserComparisonForm(a.padBrowserEntries[0].path),
              padBrowserComparisonForm(padBrowserParentDir(dir.str())));
    EXPECT_TRUE(a.padBrowserEntries[1].isDir);
    EXPECT_FALSE(a.padBrowserEntries[4].isDir);

    a.padBrowserShowHidden = true;
    // A refresh can make the list shorter or put other rows in it, so the old cursor position has
    // no meaning afterwards. A value other than 0 is needed here to see the reset.
    a.padBrowserCursor = 3;
    a.refreshPadBrowserEntries();
    a.padBrowserWork.finish();
    EXPECT_EQ(a.padBrowserCursor, 0);
    // Showing hidden entries does not switch off the filter: ".hidden.zip" appears because its
    // extension fits, while "other.rar" stays out.
    EXPECT_EQ(names(), (std::vector<std::string>{"..  (Parent Folder)", ".config", "Alpha", "beta", "Empty",
                                                 ".hidden.zip", "Game.7Z", "game.zip"}));

    // Folder mode lists no files at all.
    a.padBrowserShowHidden = false;
    a.padBrowserFolderMode = true;
    a.refreshPadBrowserEntries();
    a.padBrowserWork.finish();
    EXPECT_EQ(names(), (std::vector<std::string>{"..  (Parent Folder)", "Alpha", "beta", "Empty"}));

    // A drive root has no parent row; a folder that is gone lists nothing.
    a.padBrowserDir = "C:\\";
    a.refreshPadBrowserEntries();
    a.padBrowserWork.finish();
    ASSERT_FALSE(a.padBrowserEntries.empty());
    EXPECT_FALSE(a.padBrowserEntries[0].isParent);
    a.padBrowserDir = dir.sub("gone");
    a.refreshPadBrowserEntries();
    a.padBrowserWork.finish();
    EXPECT_TRUE(a.padBrowserEntries.empty());
}

TEST_F(PadBrowserTest, RootsAndStartFolder) {
    QuillonApp& a = app();
    // The start folder does not exist on purpose, which leads to the fallback checked below.
    a.openPadBrowser(Target::AppImage, "AppImage", false, ".AppImage", dir.sub("not-there"), true);
    a.padBrowserWork.finish();
    EXPECT_TRUE(a.padBrowserShowHidden);  // AppImages often live in hidden folders
    ASSERT_FALSE(a.padBrowserRoots.empty());
    // Under Wine: the Linux root first, then the home folders; each path once.
    EXPECT_EQ(a.padBrowserRoots[0].first, "Linux /");
    EXPECT_EQ(a.padBrowserRoots[0].second, "Z:\\");
    EXPECT_EQ(a.padBrowserDir, "Z:\\");  // a missing start folder falls back to the first root
    EXPECT_EQ(a.padBrowserRootIndex, 0);
    std::set<std::string> forms;
    for (const auto& [label, path] : a.padBrowserRoots) {
        // insert reports false in its second part if the path is already there. Using the
        // comparison form also catches a root listed twice with different slashes or case.
        EXPECT_TRUE(forms.insert(padBrowserComparisonForm(path)).second) << label << " " << path;
    }
    EXPECT_EQ(a.padBrowserRoots.back().first, "Lumaro");
    EXPECT_EQ(a.padBrowserRoots.back().second, a.rootDir);

    // The first opening left both the hidden switch and the return flag on, so this one shows that
    // they are set anew for each opening and not carried over.
    a.openPadBrowser(Target::CoverArt, "Cover", false, ".png", dir.str(), false);
    a.padBrowserWork.finish();
    EXPECT_FALSE(a.padBrowserShowHidden);
    EXPECT_FALSE(a.padBrowserReturnToModal);
}

TEST_F(PadBrowserTest, PickGoesToItsTarget) {
    QuillonApp& a = app();
    GameEntry entry;
    entry.id = "g1";
    entry.title = "Save Game";
    a.games = {entry};

    // One row of the table: setup runs after the common reset and may be empty, then path is
    // delivered as the pick, and check looks at the result. selected becomes the selected game id;
    // an empty string means that no entry is selected.
    struct Case {
        const char* name;
        Target target;
        const char* selected;
        std::function<void(QuillonApp&)> setup;
        std::string path;
        std::function<void(QuillonApp&)> check;
    };
    const std::string packDir = dir.sub("MyPack");
    makeDirs(packDir);
    writeFile(packDir + "\\nvngx_dlss.dll", "dll");
    // The file holds the eight bytes of the PNG signature and no picture data. That is enough for
    // the cover case, while "notes.txt" is the file that gets refused.
    writeFile(dir.sub("cover.png"), "\x89PNG\r\n\x1a\n");
    writeFile(dir.sub("notes.txt"), "x");

    const Case cases[] = {
        {"installer keeps a typed folder name", Target::InstallerExe, "",
         [](QuillonApp& a) { a.installerFolderBuffer = "My Name"; }, "D:\\dl\\setup_game.exe",
         [](QuillonApp& a) {
             EXPECT_EQ(a.installerPathBuffer, "D:\\dl\\setup_game.exe");
             EXPECT_EQ(a.installerFolderBuffer, "My Name");
             EXPECT_EQ(a.addGameTab, int32_t(AddGameTab::Installer));
         }},
        {"archive takes its stem", Target::ImportArchive, "", nullptr, "D:\\dl\\Game.Pack.7z",
         [](QuillonApp& a) {
             EXPECT_TRUE(a.importIsArchive);
             EXPECT_EQ(a.importSourceBuffer, "D:\\dl\\Game.Pack.7z");
             // The stem loses its last extension and no more, so the dot inside "Game.Pack"
             // survives.
             EXPECT_EQ(a.importFolderBuffer, "Game.Pack");
             EXPECT_EQ(a.addGameTab, int32_t(AddGameTab::ImportFolder));
         }},
        {"folder takes its last component", Target::ImportFolder, "", [](QuillonApp& a) { a.importIsArchive = true; },
         "D:\\dl\\My Game\\",
         [](QuillonApp& a) {
             EXPECT_FALSE(a.importIsArchive);
             // The path ends in a backslash, so the name has to be taken from before it; the text
             // after the last separator would be empty.
             EXPECT_EQ(a.importFolderBuffer, "My Game");
         }},
        {"AppImage", Target::AppImage, "", nullptr, "Z:\\home\\u\\Tool-x86_64.AppImage",
         [](QuillonApp& a) {
             EXPECT_EQ(a.appImagePathBuffer, "Z:\\home\\u\\Tool-x86_64.AppImage");
             EXPECT_EQ(a.appImageTitleBuffer, "Tool-x86_64");
             EXPECT_EQ(a.addGameTab, int32_t(AddGameTab::AppImage));
         }},
        {"sync folder without a selected entry changes nothing", Target::SaveSyncFolder, "",
         [](QuillonApp& a) { a.config.saveSyncDir = "old"; }, "D:\\Sync",
         [](QuillonApp& a) {
             EXPECT_EQ(a.config.saveSyncDir, "old");
             EXPECT_TRUE(a.messageLog.empty());
         }},
        {"sync folder", Target::SaveSyncFolder, "g1", nullptr, "D:\\Sync",
         [](QuillonApp& a) {
             EXPECT_EQ(a.config.saveSyncDir, "D:\\Sync");
             // The edit buffer has to follow the stored setting, or the text field would go on
             // showing the old folder.
             EXPECT_EQ(a.editBuffers.saveSyncDir, "D:\\Sync");
             ASSERT_FALSE(a.messageLog.empty());
             EXPECT_EQ(a.messageLog.front().text, "Save sync folder updated!");
         }},
        {"save folder", Target::SaveFolder, "g1", nullptr, "D:\\Saves\\Game",
         [](QuillonApp& a) {
             EXPECT_EQ(a.games[0].savePathOverride, "D:\\Saves\\Game");
             EXPECT_EQ(a.editBuffers.savePathOverride, "D:\\Saves\\Game");
             ASSERT_FALSE(a.messageLog.empty());
             EXPECT_EQ(a.messageLog.front().text, "Custom save folder set for Save Game");
         }},
        {"cover that is no image is refused in red", Target::CoverArt, "g1", nullptr, dir.sub("notes.txt"),
         [](QuillonApp& a) {
             EXPECT_TRUE(a.games[0].coverRel.empty());
             ASSERT_FALSE(a.messageLog.empty());
             EXPECT_EQ(a.messageLog.front().color.x, toast::kRed.x);
         }},
        {"cover", Target::CoverArt, "g1", nullptr, dir.sub("cover.png"),
         [](QuillonApp& a) {
             EXPECT_FALSE(a.games[0].coverRel.empty());
             ASSERT_FALSE(a.messageLog.empty());
             EXPECT_EQ(a.messageLog.front().text, "Updated cover art for Save Game");
         }},
        {"pack for an entry without an install folder is stored and reported in amber", Target::UpscalerPack, "g1",
         nullptr, packDir,
         [](QuillonApp& a) {
             EXPECT_EQ(a.games[0].upscalerMode, "custom");
             EXPECT_TRUE(a.games[0].upscalerEnabled);
             EXPECT_FALSE(a.games[0].customUpscalerPack.empty());
             ASSERT_FALSE(a.messageLog.empty());
             // The folder name is taken from the entry, and the text is compared by its beginning,
             // since the message goes on after the name with the reason for the amber colour.
             EXPECT_EQ(a.messageLog.front().text.rfind("Saved to Upscalers/" + a.games[0].customUpscalerPack, 0), 0u)
                 << a.messageLog.front().text;
             EXPECT_EQ(a.messageLog.front().color.x, toast::kAmber.x);
         }},
        {"custom games folder", Target::CustomGamesFolder, "", nullptr, dir.sub("Alpha"),
         [&](QuillonApp& a) {
             EXPECT_NE(std::find(a.config.customGamesDirs.begin(), a.config.customGamesDirs.end(), dir.sub("Alpha")),
                       a.config.customGamesDirs.end());
         }},
        {"no target does nothing", Target::None, "g1", nullptr, "D:\\x",
         [](QuillonApp& a) { EXPECT_TRUE(a.messageLog.empty()); }},
    };
    // The cases share one game entry, which is not reset between them, so their order counts: the
    // refused cover has to come before the accepted one, or coverRel would no longer be empty when
    // it is checked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What an earlier case could have left behind is cleared first. With an empty log the
        // front message belongs to the case at hand, and a "nothing happened" case can check that
        // the log stayed empty.
        a.messageLog.clear();
        a.selectedGameId = c.selected;
        a.installerFolderBuffer.clear();
        a.padBrowserTarget = c.target;
        a.padBrowserOpen = true;
        a.padBrowserCloseRequest = false;
        a.padBrowserReturnToModal = false;
        a.addGameModalRequested = false;
        if (c.setup) c.setup(a);
        a.completePadBrowserSelection(c.path);
        // Closing does not depend on the target: the browser is shut even where the pick changes
        // nothing, as for Target::None or a sync folder without a selected entry.
        EXPECT_FALSE(a.padBrowserOpen);
        EXPECT_TRUE(a.padBrowserCloseRequest);
        EXPECT_FALSE(a.addGameModalRequested);
        c.check(a);
    }

    // Coming from the dialog, every way out goes back to it, an empty pick too.
    a.padBrowserReturnToModal = true;
    a.padBrowserTarget = Target::InstallerExe;
    // The old text shows that an empty pick closes the browser but is not written to the target's
    // buffer.
    a.installerPathBuffer = "kept";
    a.completePadBrowserSelection("");
    EXPECT_TRUE(a.addGameModalRequested);
    EXPECT_EQ(a.installerPathBuffer, "kept");
}

TEST_F(PadBrowserTest, WindowListsRowsLiterallyAndActsOnClicks) {
    QuillonApp& a = app();
    // In an ImGui label "##" hides the rest of the text, and "%d" would be taken as a placeholder
    // if the name were used as a format string. A folder with both shows whether the row is drawn
    // literally.
    makeDirs(dir.sub("we##ird %d %s"));
    HeadlessUi& ui = *f.ui;
    ui.setBeforeFrame(nullptr);
    // The browser is drawn inside a plain window that fills the display, without the rest of the
    // interface, so texts and items found below come from it.
    ui.setDraw([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("##Root", nullptr, ImGuiWindowFlags_NoDecoration);
        a.renderPadBrowserModal();
        ImGui::End();
    });
    a.openPadBrowser(Target::ImportFolder, "Pick a folder", true, "", dir.str(), true);
    a.padBrowserWork.finish();
    ui.frames(2);
    ImGuiWindow* window = ImGui::FindWindowByName("Controller File Browser##PadBrowserModal");
    ASSERT_NE(window, nullptr);
    // Sized from the font, inside the display.
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    EXPECT_GE(window->Size.x, ImGui::GetFontSize() * 40.0f);
    EXPECT_GE(window->Size.y, ImGui::GetFontSize() * 30.0f);
    EXPECT_GE(window->Pos.x, 0.0f);
    EXPECT_GE(window->Pos.y, 0.0f);
    EXPECT_LE(window->Pos.x + window->Size.x, display.x);
    EXPECT_LE(window->Pos.y + window->Size.y, display.y);
    EXPECT_TRUE(a.padBrowserOpen);
    // The request lasts until the window is drawn, which opens the popup and clears it. Left set,
    // it would ask for the popup again in every frame.
    EXPECT_FALSE(a.padBrowserOpenRequest);

    // Names are drawn as they stand and every row has its own id.
    EXPECT_TRUE(ui.hasText("[DIR]  we##ird %d %s")) << ui.text();
    EXPECT_TRUE(ui.hasText("[A] Open Folder   [X] Select This Folder")) << ui.text();
    // The rows share one label, so their ids have to differ by something else. Equal ids would
    // collapse in the set and leave it smaller than the list.
    std::set<ImGuiID> rowIds;
    for (const UiItem* item : ui.findAll("")) {
        if (item->label == "##pbRow") rowIds.insert(item->id);
    }
    EXPECT_EQ(rowIds.size(), a.padBrowserEntries.size());

    // Double click on a folder row enters it; the empty folder says so.
    int emptyRow = -1;
    for (size_t i = 0; i < a.padBrowserEntries.size(); ++i) {
        if (a.padBrowserEntries[i].name == "Empty") emptyRow = int(i);
    }
    ASSERT_GE(emptyRow, 0);
    std::vector<const UiItem*> rows;
    // The rows are collected in drawing order, so the index found in padBrowserEntries also picks
    // the row on screen.
    for (const UiItem& item : ui.items()) {
        if (item.label == "##pbRow") rows.push_back(&item);
    }
    ASSERT_GT(rows.size(), size_t(emptyRow));
    // The position is copied out before the click, because the row pointers refer to the items of
    // the frame just drawn and the click draws new ones.
    const ImVec2 target = rows[size_t(emptyRow)]->center();
    ui.doubleClickAt(target);
    ui.frames(2);
    a.padBrowserWork.finish();
    EXPECT_EQ(a.padBrowserDir, dir.sub("Empty"));
    ASSERT_EQ(a.padBrowserEntries.size(), 1u);  // only the way up
    // The way up stays, and below it the folder says it is empty.
    ui.frame();
    EXPECT_TRUE(ui.hasText("This folder is empty.")) << ui.text();
    // The folder disappears while listed: nothing, not even the parent row.
    ASSERT_TRUE(removeEmptyDirNoFollow(dir.sub("Empty")));
    a.refreshPadBrowserEntries();
    a.padBrowserWork.finish();
    ui.frames(1);
    EXPECT_TRUE(a.padBrowserEntries.empty());
    EXPECT_TRUE(ui.hasText("This folder is empty.")) << ui.text();

    // Cancel closes and returns to the dialog.
    a.addGameModalRequested = false;
    ASSERT_TRUE(ui.click("Cancel"));
    ui.frames(2);
    EXPECT_FALSE(a.padBrowserOpen);
    EXPECT_TRUE(a.addGameModalRequested);
    // The flag alone would not prove that the window is gone. An entry left on ImGui's popup stack
    // would go on blocking the windows behind it.
    EXPECT_TRUE(GImGui->OpenPopupStack.empty());

    // A pick made by the controller closes the window on its next draw.
    a.openPadBrowser(Target::ImportFolder, "Pick a folder", true, "", dir.str(), false);
    a.padBrowserWork.finish();
    ui.frames(2);
    ASSERT_TRUE(a.padBrowserOpen);
    // The pick arrives between two frames, where an ImGui popup cannot be closed. It is noted in
    // padBrowserCloseRequest, and the next draw closes the popup and clears the request.
    a.completePadBrowserSelection(dir.str());
    ui.frames(2);
    EXPECT_FALSE(a.padBrowserCloseRequest);
    EXPECT_FALSE(a.padBrowserOpen);
    EXPECT_TRUE(GImGui->OpenPopupStack.empty());
}

}  // namespace
}  // namespace ql::test
